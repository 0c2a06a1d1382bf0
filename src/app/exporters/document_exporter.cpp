#include "app/exporters/document_exporter.h"

#include "app/exporters/common/export_html.h"
#include "app/exporters/common/export_images.h"
#include "app/exporters/common/export_text_document.h"
#include "app/exporters/common/list_starts.h"
#include "app/exporters/common/text_direction.h"
#include "app/exporters/docx/docx_writer.h"
#include "app/exporters/odt/odt_package.h"
#include "app/exporters/pdf/print_document.h"
#include "app/storage/file_manager.h"
#include "app/utils/diagnostics.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocumentWriter>
#include <QUrl>

namespace {

// The text area of the documents' A4 page with 2.5 cm margins, in CSS pixels.
QSizeF text_area()
{
    using namespace print_document;
    return {kPageWidthPx - 2 * kMarginPx, kPageHeightPx - 2 * kMarginPx};
}

// Only what the documents can place, and images from where the export may read.
QString sanitized(const QString &html, const ResourceFetcher &fetcher)
{
    return export_html::sanitize(html, [&fetcher](const QString &src) { return fetcher.available(src); });
}

QString folder_or_current(const std::optional<QString> &base_url)
{
    return base_url && !base_url->isEmpty() ? *base_url : QDir::currentPath();
}

} // namespace

DocumentExporter::DocumentExporter(FileManager *file_manager) : fm(file_manager)
{
    if (fm)
        image_roots << fm->root_path;
}

DocumentExporter::DocumentExporter(ImageResolver resolver) : fm(nullptr), _resolver(std::move(resolver)) {}

QString DocumentExporter::_rewrite_sources(const QString &html, const QString &note_dir) const
{
    // The file store's resolver is bound to the note's folder here; a given one already is.
    ImageResolver resolve = _resolver;
    if (!resolve && fm)
        resolve = [store = fm, note_dir](const QString &src) { return store->resolve_export_image(src, note_dir); };
    if (!resolve)
        return html;
    static const QRegularExpression src_re(R"re(src="([^"]+)")re");
    QString out;
    qsizetype pos = 0;
    auto it = src_re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(html).mid(pos, m.capturedStart() - pos);
        pos = m.capturedEnd();
        // The vault's resolver takes the source as the note wrote it (it decodes percent-encoding
        // and drops "#fragment" itself); only the HTML entities the converter wrote are undone here.
        const std::optional<QString> resolved = resolve(export_html::decode_entities(m.captured(1)));
        if (!resolved || !export_resources::is_loadable_file(*resolved)) {
            out += m.capturedView(0);
            continue;
        }
        // No width is added: images keep their natural size (96 dpi), capped at the text area, or
        // the width a sized embed ("![[x.png|160]]") wrote into the tag.
        out += QStringLiteral("src=\"%1\"").arg(resolved->toHtmlEscaped());
    }
    out += QStringView(html).mid(pos);
    return out;
}

bool DocumentExporter::export_odt(const QString &html_content, const QString &output_path,
                                  const std::optional<QString> &base_url)
{
    last_error.clear();
    try {
        const QString folder = folder_or_current(base_url);
        ResourceFetcher fetcher(folder, {}, image_roots);
        const QString html = export_html::prepare_for_qt(
            sanitized(_rewrite_sources(html_content, base_url.value_or(QString())), fetcher));
        ExportTextDocument doc(fetcher);
        if (base_url)
            doc.setBaseUrl(QUrl::fromLocalFile(QDir(*base_url).absolutePath() + QLatin1Char('/')));
        doc.setHtml(html);
        text_direction::apply(doc);
        ExportImages images;
        images.collect(doc, fetcher, text_area());
        odt_package::mark_structure(doc, html, images);

        // Qt's writer makes the text; odt_package finishes the package it leaves incomplete.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QTextDocumentWriter writer(&buffer, "ODF");
        if (!writer.write(&doc)) {
            last_error = QStringLiteral("No se pudo generar el documento.");
            diag(QStringLiteral("Error exporting ODT: %1").arg(last_error));
            return false;
        }
        odt_package::write(bytes, doc, images, title, output_path);
        return true;
    } catch (const std::exception &e) {
        last_error = QString::fromUtf8(e.what());
        diag(QStringLiteral("Error exporting ODT: %1").arg(last_error));
        return false;
    }
}

bool DocumentExporter::export_docx(const QString &html_content, const QString &output_path,
                                   const std::optional<QString> &base_url)
{
    last_error.clear();
    try {
        const QString folder = folder_or_current(base_url);
        ResourceFetcher fetcher(folder, {}, image_roots);
        const QString html = sanitized(_rewrite_sources(html_content, base_url.value_or(QString())), fetcher);
        ExportTextDocument doc(fetcher);
        const QString qt_html = export_html::prepare_for_qt(html);
        doc.setHtml(qt_html);
        list_starts::mark(doc, qt_html);
        text_direction::apply(doc);
        ExportImages images;
        images.collect(doc, fetcher, text_area());
        DocxWriter(doc, images, title).write(output_path);
        return true;
    } catch (const std::exception &e) {
        last_error = QString::fromUtf8(e.what());
        diag(QStringLiteral("Error exporting DOCX: %1").arg(last_error));
        return false;
    }
}
