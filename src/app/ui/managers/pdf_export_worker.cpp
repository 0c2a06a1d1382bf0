/*
 * Runs one PDF export on a worker thread and reports its outcome as a single finished signal. The
 * constructor copies the inputs and works out the image roots on the creating thread; run() then
 * hands those constant members and a resolver closure to the exporter and turns exceptions into
 * text.
 */
#include "app/ui/managers/pdf_export_worker.h"

#include "app/exporters/common/export_error.h"
#include "app/exporters/pdf_exporter.h"
#include "app/storage/file_manager.h"
#include "app/ui/features/image_handler.h"

namespace export_worker {

ImageResolver resolver_for(FileManager *fm, const QString &note_folder)
{
    // The closure owns its copy of the folder but only borrows fm, so the file manager must
    // outlive the export.
    return [fm, note_folder](const QString &src) -> std::optional<QString> {
        if (!fm)
            return std::nullopt;
        return fm->resolve_export_image(src, note_folder);
    };
}

QStringList image_roots_for(FileManager *fm)
{
    if (!fm)
        return {};
    return {fm->root_path, ImageHandler::attachment_folder(fm->root_path)};
}

QString failure_text(const std::exception &e)
{
    // An ExportError supplies its text through message(); other exceptions fall back to what(),
    // read as UTF-8.
    if (const auto *export_error = dynamic_cast<const ExportError *>(&e))
        return export_error->message();
    return QString::fromUtf8(e.what());
}

} // namespace export_worker

PDFExportWorker::PDFExportWorker(const QString &title_, const QString &content_, const QString &path_,
                                 const QString &theme_name_, FileManager *fm_, const QString &base_url_,
                                 QObject *parent)
    : QThread(parent), title(title_), content(content_), path(path_), theme_name(theme_name_), fm(fm_),
      base_url(base_url_), image_roots(export_worker::image_roots_for(fm_))
{
}

void PDFExportWorker::run()
{
    // An exception leaving run() would end the whole program, so the last handler takes even types
    // not derived from std::exception.
    try {
        PDFExporter().export_to_pdf(title, content, path, theme_name, export_worker::resolver_for(fm, base_url),
                                    base_url, image_roots);
        emit finished(true, path);
    } catch (const std::exception &e) {
        emit finished(false, export_worker::failure_text(e));
    } catch (...) {
        emit finished(false, QStringLiteral("Error desconocido al exportar el PDF."));
    }
}
