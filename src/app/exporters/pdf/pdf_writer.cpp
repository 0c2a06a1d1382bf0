#include "app/exporters/pdf/pdf_writer.h"

#include "app/exporters/common/export_error.h"
#include "app/exporters/common/export_html.h"
#include "app/exporters/common/export_images.h"
#include "app/exporters/common/export_text_document.h"
#include "app/exporters/common/list_starts.h"
#include "app/exporters/common/text_direction.h"
#include "app/exporters/pdf/css_rules.h"
#include "app/exporters/pdf/paged_layout.h"
#include "app/exporters/pdf/print_document.h"
#include "app/exporters/pdf/script_fonts.h"
#include "app/themes/theme_manager.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace pdf_writer {

int write_pdf(const QString &title, const QString &body_html, const QString &output_path,
              const QString &theme_name, const ImageResolver &resolver, const QString &base_dir,
              const QStringList &image_roots)
{
    using namespace print_document;
    const PdfColours colours = pdf_colours(theme_name);
    const QString stylesheet = pdf_stylesheet(ThemeManager::get_editor_style(theme_name), colours) +
                               callout_rules(ThemeManager::get_colors(theme_name).blocks, colours);

    ResourceFetcher fetcher(base_dir, resolver, image_roots);
    ExportTextDocument doc(fetcher);
    // Qt's parser drops every rule after an at-rule it does not know; the paged layer reads @page.
    doc.setDefaultStyleSheet(CssRules::without_at_rules(stylesheet));
    const QString body =
        export_html::sanitize(body_html, [&fetcher](const QString &src) { return fetcher.available(src); });
    const QString html = export_html::prepare_for_qt(pdf_html(title, body));
    // Any letter spacing, even 100 %, turns off Qt's optional ligatures: "ﬀ" and "ﬁ" would go
    // into the text layer as single characters, and "different" would not be found in the PDF.
    QFont font = doc.defaultFont();
    font.setLetterSpacing(QFont::PercentageSpacing, 100);
    doc.setDefaultFont(font);
    doc.setHtml(html);
    list_starts::mark(doc, html);
    text_direction::apply(doc);
    script_fonts::cover(doc);

    ExportImages images;
    PagedLayout layer(doc, stylesheet, images);
    images.collect(doc, fetcher, layer.text_area());

    // The PDF engine closes the device it wrote to, which a QSaveFile forbids: the PDF is made in
    // memory and saved atomically afterwards.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    int pages = 0;
    {
        QPdfWriter writer(&buffer);
        const QSizeF points = layer.page_size() * 72.0 / kCssDpi;
        const QPageSize::PageSizeId id = QPageSize::id(points, QPageSize::Point, QPageSize::FuzzyMatch);
        writer.setPageSize(id == QPageSize::Custom ? QPageSize(points, QPageSize::Point) : QPageSize(id));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(int(kCssDpi)); // one device pixel per CSS pixel
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Tandu"));

        layer.layout(&writer);
        QPainter painter;
        if (!painter.begin(&writer))
            throw ExportError(QStringLiteral("No se pudo iniciar el PDF %1.").arg(output_path));
        pages = layer.page_count();
        for (int i = 0; i < pages; ++i) {
            if (i > 0 && !writer.newPage())
                throw ExportError(QStringLiteral("No se pudo añadir una página al PDF %1.").arg(output_path));
            layer.paint(painter, i);
        }
        painter.end();
    }

    // Qt writes neither an outline nor jumps inside the document; they are added to the file.
    bytes = layer.navigation().apply_to(bytes, layer.page_size().height());

    QSaveFile file(output_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ExportError(QStringLiteral("No se pudo guardar el PDF %1: %2").arg(output_path, file.errorString()));
    return pages;
}

} // namespace pdf_writer
