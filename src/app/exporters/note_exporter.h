#pragma once

#include "app/exporters/common/resource_fetcher.h"

#include <QString>
#include <QStringList>
#include <optional>

// One note to a PDF, ODT or DOCX file: the single entry that the menus' document export and the
// command line share, so that a file made from a script is the file the window makes.
class NoteExporter {
public:
    enum class Format { Pdf, Odt, Docx };

    // The format a target's extension names (".pdf", ".odt", ".docx", in any case), or nothing.
    static std::optional<Format> format_for(const QString &output_path);

    struct Note {
        QString title;    // the heading of the PDF; the documents' properties take the front matter's
                          // "title:" before it
        QString markdown; // the note's text
        QString folder;   // the note's own folder (the PDF's base for relative references)
        ImageResolver resolver; // finds the images: the vault's resolver from the note's folder
                                // (EmbedResolver::resolve_image); without one, they are taken
                                // relative to `folder`
        QStringList image_roots; // images only from inside these (the vault, the attachment folder)
    };

    // Writes output_path (created or replaced, never left half-written). The theme colours the
    // PDF only. Throws ExportError with the text to show.
    static void export_note(Format format, const Note &note, const QString &output_path,
                            const QString &theme_name = QStringLiteral("Light"));
};
