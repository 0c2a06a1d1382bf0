#pragma once

#include "app/exporters/common/resource_fetcher.h"

#include <QString>
#include <QStringList>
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
    // Without an open file store (the command-line export): images are found through `resolver`,
    // which plays the part of the file store's resolve_file_path.
    explicit DocumentExporter(ImageResolver resolver);

    FileManager *fm; // not owned; may be null
    // The document's title in its properties (the note's title); empty leaves it out.
    QString title;
    // Why the last export returned false, in the words shown to the user.
    QString last_error;
    // The folders images may come from (the vault and the attachment folder); the file store's
    // root when one is given. Empty allows any.
    QStringList image_roots;

    // base_url: the note's folder (relative sources are found there first).
    bool export_odt(const QString &html_content, const QString &output_path,
                    const std::optional<QString> &base_url = std::nullopt);
    bool export_docx(const QString &html_content, const QString &output_path,
                     const std::optional<QString> &base_url = std::nullopt);

    // The source rewriting. No width is added: images are shown at their natural size (96 dpi),
    // capped at the text area.
    QString _rewrite_sources(const QString &html, const QString &note_dir) const;

private:
    ImageResolver _resolver; // fm's resolve_file_path, or the one given
};
