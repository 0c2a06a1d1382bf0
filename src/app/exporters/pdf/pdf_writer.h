#pragma once

#include "app/exporters/common/resource_fetcher.h"

#include <QString>

// The PDF half of the single-note export: the note's title and rendered HTML body to an A4 PDF,
// through the paged layer. Throws ExportError with a user-facing text; the target is replaced only
// when the whole PDF was made. Any thread (no widget, no pixmap).
namespace pdf_writer {

// Returns the number of pages written.
int write_pdf(const QString &title, const QString &body_html, const QString &output_path,
              const QString &theme_name, const ImageResolver &resolver, const QString &base_dir);

} // namespace pdf_writer
