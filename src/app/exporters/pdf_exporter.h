#pragma once

#include "app/exporters/common/resource_fetcher.h"

#include <QString>
#include <QStringList>

// One note to an A4 PDF: the Markdown rendered to HTML (its front matter left out), the title
// (escaped; the front matter's "title:" when it has one) as a centred heading and the PDF's title,
// the theme's editor stylesheet plus the print rules, laid out in pages by our paged layer
// ("Página n de m" at the foot of every page).
//
// Threading: no state, no widget, no pixmap; the single-note export runs it on its own thread.
// ThemeManager::get_editor_style and the resolver are the only things it calls outside itself.
class PDFExporter {
public:
    // Writes (creates or replaces) output_path. The resolver (the vault's, from the note's folder:
    // FileManager::resolve_export_image) finds the images; without one, relative references are
    // taken against base_url (the note's own folder; "." the current folder). Every failure throws
    // ExportError carrying the text to show; an earlier file at output_path is then left as it was.
    // Images come only from inside image_roots (the vault and the attachment folder; empty allows
    // any); one that cannot be had (remote, missing, outside) shows its alternative text.
    void export_to_pdf(const QString &title, const QString &content, const QString &output_path,
                       const QString &theme_name = QStringLiteral("Light"),
                       const ImageResolver &resolve_image_callback = {},
                       const QString &base_url = QStringLiteral("."),
                       const QStringList &image_roots = {}) const;
};
