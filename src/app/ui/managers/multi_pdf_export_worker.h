#pragma once

#include "app/exporters/multi_pdf_exporter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <utility>

class FileManager;

// Several notes to PDFs packed into one ZIP file, on its own thread, telling the notes done out of
// the total as it goes. The result is read on the GUI thread once the thread has ended.
class MultiPDFExportWorker : public QThread {
    Q_OBJECT
public:
    MultiPDFExportWorker(const QList<std::pair<QString, QString>> &note_list, const QString &path,
                         const QString &theme_name, FileManager *fm, QObject *parent = nullptr);

    const QList<std::pair<QString, QString>> note_list;
    const QString path;
    const QString theme_name;
    FileManager *const fm; // not owned
    const QStringList image_roots; // read on the GUI thread: the settings are not the worker's

    // Valid once the thread has ended: the exporter's result, or the text of the failure it threw.
    MultiPDFResult result;
    QString error;

signals:
    void progress(int done, int total);

protected:
    void run() override;
};
