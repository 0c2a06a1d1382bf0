#pragma once

#include "app/exporters/pdf_exporter.h"

#include <QString>
#include <QStringList>
#include <QThread>

class FileManager;

// What both export threads share: images found through the file store, and the text a failure shows.
namespace export_worker {
// The vault's resolver as seen from a note's folder (absolute).
ImageResolver resolver_for(FileManager *fm, const QString &note_folder);
// Where exported images may come from: the vault and the attachment folder.
QStringList image_roots_for(FileManager *fm);
QString failure_text(const std::exception &e);
} // namespace export_worker

// One note to a PDF on its own thread: the Markdown conversion and the page layout run off the GUI
// thread, which only shows a busy indicator meanwhile. It touches no widget; the file store is used
// only to resolve image paths, which reads the file system and nothing else.
class PDFExportWorker : public QThread {
    Q_OBJECT
public:
    // base_url: the folder relative image references are tried against first (the note's own).
    PDFExportWorker(const QString &title, const QString &content, const QString &path, const QString &theme_name,
                    FileManager *fm, const QString &base_url = QStringLiteral("."), QObject *parent = nullptr);

    const QString title;
    const QString content;
    const QString path;
    const QString theme_name;
    FileManager *const fm; // not owned
    const QString base_url;
    const QStringList image_roots; // read on the GUI thread: the settings are not the worker's

signals:
    // Emitted once, at the end of run(), before the thread's own end: on success the text is the
    // target path, on failure the failure's text. (Hides QThread::finished() by name only; that
    // one is still reached as &QThread::finished.)
    void finished(bool success, const QString &text);

protected:
    void run() override;
};
