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
// Before either conversion every src="..." in the HTML is pointed at the image file the note means,
// found by the vault's resolver from the note's own folder (note_dir), as the editor shows it: its
// HTML entities undone ("&amp;"), percent-encoding ("dise%C3%B1o.png"), "#fragment" and size
// suffixes understood, nothing outside the vault. Only regular image files up to 100 MiB count;
// anything else stays as written and is treated as missing. Images keep the width a sized embed
// gives them, else their natural size (96 dpi), capped at the text area. Without a file store or
// a resolver the HTML goes to the writer unchanged.
//
// Synchronous; no widget, so any thread may call it. Neither operation throws: failures print
// "Error exporting ODT: ..." / "Error exporting DOCX: ..." and return false. The target is written
// atomically (an earlier file survives a failed export).
class DocumentExporter {
public:
    explicit DocumentExporter(FileManager *file_manager = nullptr);
    // Without an open file store (the command-line export): images are found through `resolver`,
    // the vault's resolver already bound to the note's folder.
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

    // The source rewriting (each src pointed at the file the resolver finds).
    QString _rewrite_sources(const QString &html, const QString &note_dir) const;

private:
    ImageResolver _resolver; // the one given; with only a file store, its resolve_export_image
};
