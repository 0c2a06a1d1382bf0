#pragma once

#include "app/exporters/multi_pdf_exporter.h"

#include <QList>
#include <QString>
#include <QThread>
#include <utility>

class FileManager;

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

signals:
    // Emitted once, at the end of run(), before the thread's own end: on success the text is the
    // target path, on failure the failure's text. (Hides QThread::finished() by name only; that
    // one is still reached as &QThread::finished.)
    void finished(bool success, const QString &text);

protected:
    void run() override;
};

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

    // Valid once the thread has ended: the exporter's result, or the text of the failure it threw.
    MultiPDFResult result;
    QString error;

signals:
    void progress(int done, int total);

protected:
    void run() override;
};
