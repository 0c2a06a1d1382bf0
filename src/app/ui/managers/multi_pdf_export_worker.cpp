/*
 * Exports several notes to one ZIP on its own thread: the constructor stores the inputs and run()
 * leaves its outcome in result or error, to be read once the thread has ended.
 */
#include "app/ui/managers/multi_pdf_export_worker.h"

#include "app/ui/managers/pdf_export_worker.h"

MultiPDFExportWorker::MultiPDFExportWorker(const QList<std::pair<QString, QString>> &note_list_, const QString &path_,
                                           const QString &theme_name_, FileManager *fm_, QObject *parent)
    : QThread(parent), note_list(note_list_), path(path_), theme_name(theme_name_), fm(fm_),
      image_roots(export_worker::image_roots_for(fm_))
{
}

void MultiPDFExportWorker::run()
{
    // An exception that left run() would end the program, so both handlers turn it into text for
    // the completion step.
    try {
        MultiPDFExporter exporter(fm);
        exporter.image_roots = image_roots;
        exporter.progress = [this](int done, int total) { emit progress(done, total); };
        // No resolver of ours: the exporter resolves each note's images from that note's folder.
        result = exporter.export_multiple(note_list, path, theme_name);
    } catch (const std::exception &e) {
        error = export_worker::failure_text(e);
    } catch (...) {
        error = QStringLiteral("Error desconocido al exportar las notas.");
    }
}
