/*
 * Renders a note's Markdown to HTML and passes it to write_pdf() with the theme, resolver and
 * folders unchanged; exceptions go through to the caller.
 */
#include "app/exporters/pdf_exporter.h"

#include "app/exporters/pdf/pdf_writer.h"
#include "app/markdown/front_matter.h"
#include "app/markdown/markdown_renderer.h"

void PDFExporter::export_to_pdf(const QString &title, const QString &content, const QString &output_path,
                                const QString &theme_name, const ImageResolver &resolve_image_callback,
                                const QString &base_url, const QStringList &image_roots) const
{
    const QString body = MarkdownRenderer::process_markdown_content(content);
    // The title is looked up in the Markdown source, because the rendered body no longer has the
    // front matter.
    pdf_writer::write_pdf(front_matter::title_or(content, title), body, output_path, theme_name, resolve_image_callback,
                          base_url, image_roots);
}
