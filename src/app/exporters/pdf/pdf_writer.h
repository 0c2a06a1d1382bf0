#pragma once

#include "app/exporters/common/resource_fetcher.h"

#include <QString>
#include <QStringList>

// The PDF half of the single-note export: the note's title and rendered HTML body to an A4 PDF,
// through the paged layer. Throws ExportError with a user-facing text; the target is replaced only
// when the whole PDF was made. Any thread (no widget, no pixmap).
namespace pdf_writer {

// Returns the number of pages written.
// image_roots: the folders images may come from (ResourceFetcher); empty allows any.
int write_pdf(const QString &title, const QString &body_html, const QString &output_path,
              const QString &theme_name, const ImageResolver &resolver, const QString &base_dir,
              const QStringList &image_roots = {});

} // namespace pdf_writer
