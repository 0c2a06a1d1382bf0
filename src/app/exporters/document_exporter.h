#pragma once

#include <QString>
#include <optional>

class FileManager;

// Writes a note's rendered HTML fragment (MarkdownRenderer::process_markdown_content) as an ODT
// (Qt's OpenDocument writer, its package finished by odt_package: styles, headings, tables, lists)
// or a DOCX (our own WordprocessingML writer), with the images embedded.
//
// Before either conversion every src="..." in the HTML is pointed at the image file the note means,
// found by the vault's resolver from the note's own folder (note_dir), as the editor shows it: its
// HTML entities undone ("&amp;"), percent-encoding ("dise%C3%B1o.png"), "#fragment" and size
// suffixes understood, nothing outside the vault. Only regular image files up to 100 MiB count;
// anything else stays as written and is treated as missing. For ODT an image without a width of
// its own is shown 600 pixels wide. Without a file store the HTML goes to the writer unchanged.
//
// Synchronous; no widget, so any thread may call it. Neither operation throws: failures print
// "Error exporting ODT: ..." / "Error exporting DOCX: ..." and return false. The target is written
// atomically (an earlier file survives a failed export).
class DocumentExporter {
public:
    explicit DocumentExporter(FileManager *file_manager = nullptr);

    FileManager *fm; // not owned; may be null

    // base_url: the note's folder (relative sources are found there first).
    bool export_odt(const QString &html_content, const QString &output_path,
                    const std::optional<QString> &base_url = std::nullopt);
    bool export_docx(const QString &html_content, const QString &output_path,
                     const std::optional<QString> &base_url = std::nullopt);

    // The source rewriting, with width="600" added for ODT.
    QString _rewrite_sources(const QString &html, bool odt, const QString &note_dir) const;
};
