#pragma once

#include <QString>
#include <optional>

class FileManager;

// Writes a note's rendered HTML fragment (MarkdownRenderer::process_markdown_content) as an ODT
// (Qt's OpenDocument writer, its package finished by odt_package: styles, headings, tables, lists)
// or a DOCX (our own WordprocessingML writer), with the images embedded.
//
// Before either conversion every src="..." in the HTML is pointed at the file the note means: the
// value as written and, failing that, with its HTML entities and percent-encoding decoded (the
// converter writes "diseño.png" as "dise%C3%B1o.png" and "&" as "&amp;"), each tried first against
// the note's own folder (note_dir), as the editor shows it, then through the file store's
// resolve_file_path. Only regular files up to 100 MiB count; anything else stays as written and is
// treated as missing. Without a file store the HTML goes to the writer unchanged.
//
// Synchronous; no widget, so any thread may call it. Neither operation throws: failures print
// "Error exporting ODT: ..." / "Error exporting DOCX: ..." and return false. The target is written
// atomically (an earlier file survives a failed export).
class DocumentExporter {
public:
    explicit DocumentExporter(FileManager *file_manager = nullptr);

    FileManager *fm; // not owned; may be null

    // base_url: the note's folder (relative sources are found there first). title: the document's
    // title in its properties (front_matter::title_or of the note); empty, the output's file name.
    bool export_odt(const QString &html_content, const QString &output_path,
                    const std::optional<QString> &base_url = std::nullopt, const QString &title = QString());
    bool export_docx(const QString &html_content, const QString &output_path,
                     const std::optional<QString> &base_url = std::nullopt, const QString &title = QString());

    // The source rewriting, with width="600" added for ODT.
    QString _rewrite_sources(const QString &html, bool odt, const QString &note_dir) const;
};
