#include "app/exporters/document_exporter.h"

#include "app/exporters/common/export_html.h"
#include "app/exporters/common/export_images.h"
#include "app/exporters/common/export_text_document.h"
#include "app/exporters/common/list_starts.h"
#include "app/exporters/docx/docx_writer.h"
#include "app/exporters/odt/odt_package.h"
#include "app/exporters/pdf/print_document.h"
#include "app/storage/file_manager.h"
#include "app/utils/diagnostics.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <array>
#include <QRegularExpression>
#include <QTextDocumentWriter>
#include <QUrl>

namespace {

QString decode_entities(const QString &text)
{
    static const QRegularExpression entity(R"(&(#[0-9]+|#[xX][0-9a-fA-F]+|amp|lt|gt|quot|apos|nbsp);)");
    QString out;
    qsizetype pos = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(pos, m.capturedStart() - pos);
        const QString name = m.captured(1);
        if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X")))
            out += QString::fromUcs4(std::array<char32_t, 1>{char32_t(name.mid(2).toUInt(nullptr, 16))}.data(), 1);
        else if (name.startsWith('#'))
            out += QString::fromUcs4(std::array<char32_t, 1>{char32_t(name.mid(1).toUInt())}.data(), 1);
        else if (name == QLatin1String("amp"))
            out += '&';
        else if (name == QLatin1String("lt"))
            out += '<';
        else if (name == QLatin1String("gt"))
            out += '>';
        else if (name == QLatin1String("quot"))
            out += '"';
        else if (name == QLatin1String("apos"))
            out += '\'';
        else
            out += QChar::Nbsp;
        pos = m.capturedEnd();
    }
    out += QStringView(text).mid(pos);
    return out;
}

// The text area of the documents' A4 page with 2.5 cm margins, in CSS pixels.
QSizeF text_area()
{
    using namespace print_document;
    return {kPageWidthPx - 2 * kMarginPx, kPageHeightPx - 2 * kMarginPx};
}

QString folder_or_current(const std::optional<QString> &base_url)
{
    return base_url && !base_url->isEmpty() ? *base_url : QDir::currentPath();
}

} // namespace

DocumentExporter::DocumentExporter(FileManager *file_manager) : fm(file_manager) {}

namespace {

// Whether the tag around a src attribute (from the "<" before it to the ">" after it) already has
// a width: a sized embed ("![[x.png|160]]") keeps its own.
bool tag_has_width(const QString &html, qsizetype src_start, qsizetype src_end)
{
    const qsizetype open = html.lastIndexOf(u'<', src_start);
    const qsizetype close = html.indexOf(u'>', src_end);
    if (open < 0 || close < 0)
        return false;
    static const QRegularExpression width(QStringLiteral(R"(\swidth\s*=)"));
    return width.match(QStringView(html).mid(open, close - open)).hasMatch();
}

} // namespace

QString DocumentExporter::_rewrite_sources(const QString &html, bool odt, const QString &note_dir) const
{
    if (!fm)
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
        // itself); only the HTML entities the converter wrote are undone here.
        const std::optional<QString> resolved = fm->resolve_export_image(decode_entities(m.captured(1)), note_dir);
        if (!resolved || !export_resources::is_loadable_file(*resolved)) {
            out += m.capturedView(0);
            continue;
        }
        out += QStringLiteral("src=\"%1\"").arg(resolved->toHtmlEscaped());
        if (odt && !tag_has_width(html, m.capturedStart(), m.capturedEnd()))
            out += QStringLiteral(" width=\"600\"");
    }
    out += QStringView(html).mid(pos);
    return out;
}

bool DocumentExporter::export_odt(const QString &html_content, const QString &output_path,
                                  const std::optional<QString> &base_url)
{
    try {
        const QString folder = folder_or_current(base_url);
        const QString html = export_html::prepare_for_qt(_rewrite_sources(html_content, true, base_url.value_or(QString())));
        ResourceFetcher fetcher(folder, {});
        ExportTextDocument doc(fetcher);
        if (base_url)
            doc.setBaseUrl(QUrl::fromLocalFile(QDir(*base_url).absolutePath() + QLatin1Char('/')));
        doc.setHtml(html);
        ExportImages images;
        images.collect(doc, fetcher, text_area());
        odt_package::mark_structure(doc, html, images);

        // Qt's writer makes the text; odt_package finishes the package it leaves incomplete.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QTextDocumentWriter writer(&buffer, "ODF");
        if (!writer.write(&doc)) {
            diag(QStringLiteral("Error exporting ODT: %1").arg(QStringLiteral("no se pudo generar el documento")));
            return false;
        }
        odt_package::write(bytes, doc, images, QFileInfo(output_path).completeBaseName(), output_path);
        return true;
    } catch (const std::exception &e) {
        diag(QStringLiteral("Error exporting ODT: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

bool DocumentExporter::export_docx(const QString &html_content, const QString &output_path,
                                   const std::optional<QString> &base_url)
{
    try {
        const QString folder = folder_or_current(base_url);
        const QString html = _rewrite_sources(html_content, false, base_url.value_or(QString()));
        ResourceFetcher fetcher(folder, {});
        ExportTextDocument doc(fetcher);
        const QString qt_html = export_html::prepare_for_qt(html);
        doc.setHtml(qt_html);
        list_starts::mark(doc, qt_html);
        ExportImages images;
        images.collect(doc, fetcher, text_area());
        DocxWriter(doc, images, QFileInfo(output_path).completeBaseName()).write(output_path);
        return true;
    } catch (const std::exception &e) {
        diag(QStringLiteral("Error exporting DOCX: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}
