/*
 * Picks an output format from a file extension and sends one note down one of two paths. A PDF is
 * made straight from the markdown, while ODT and DOCX first go through HTML and a
 * DocumentExporter. That exporter reports failure by return value, which is turned into an
 * ExportError here.
 */
#include "app/exporters/note_exporter.h"

#include "app/exporters/common/export_error.h"
#include "app/exporters/document_exporter.h"
#include "app/exporters/pdf_exporter.h"
#include "app/markdown/front_matter.h"
#include "app/markdown/markdown_renderer.h"

#include <QFileInfo>

std::optional<NoteExporter::Format> NoteExporter::format_for(const QString &output_path)
{
    // Only the part after the last dot counts: "notes.v2.PDF" gives "pdf", and a name without a
    // dot gives nothing.
    const QString suffix = QFileInfo(output_path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    if (suffix == QLatin1String("odt"))
        return Format::Odt;
    if (suffix == QLatin1String("docx"))
        return Format::Docx;
    return std::nullopt;
}

void NoteExporter::export_note(Format format, const Note &note, const QString &output_path, const QString &theme_name)
{
    if (format == Format::Pdf) {
        PDFExporter().export_to_pdf(note.title, note.markdown, output_path, theme_name, note.resolver, note.folder,
                                    note.image_roots);
        return;
    }
    const QString html = MarkdownRenderer::process_markdown_content(note.markdown);
    DocumentExporter exporter(note.resolver);
    // The documents' properties carry the note's own title, from its front matter when it has one.
    exporter.title = note.title;
    // The front matter wins whenever it yields a title value; otherwise note.title, set above,
    // stays.
    if (const auto block = front_matter::find(note.markdown))
        if (const auto title = front_matter::value(*block, QStringLiteral("title")))
            exporter.title = *title;
    exporter.image_roots = note.image_roots;
    // Everything that is not Docx lands in the ODT branch, so a new Format value needs its own
    // case before this line.
    const bool ok = format == Format::Docx ? exporter.export_docx(html, output_path, note.folder)
                                           : exporter.export_odt(html, output_path, note.folder);
    if (!ok)
        throw ExportError(exporter.last_error.isEmpty() ? QStringLiteral("Ocurrió un error al exportar el documento.")
                                                        : exporter.last_error);
}
