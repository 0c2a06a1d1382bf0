#pragma once

#include <QImage>
#include <QObject>
#include <QRunnable>
#include <QString>

// Carries one load's result from a pool thread back to the GUI thread. Created on the GUI thread
// with its loader, so a queued connection to it delivers there.
class ImageLoaderSignals : public QObject {
    Q_OBJECT
signals:
    // path is the key as requested, never the file found; image is null when nothing was loaded.
    void finished(const QString &path, const QImage &image);
};

// One background load: finds the file, decodes it and hands it to the processor. Touches no shared
// state; the pool deletes it after it ran.
class ImageLoader : public QRunnable {
public:
    using Processor = QImage (*)(const QImage &);

    ImageLoader(const QString &path, Processor processor, const QString &root_path,
                const QString &attachment_folder = QString());

    QString path;
    Processor processor;
    QString root_path;
    QString attachment_folder; // absolute; searched after the usual places, may be empty
    // The loader's "signals" object ("signals" itself is a Qt keyword). Not owned: deleted on the GUI
    // thread once its result has been delivered.
    ImageLoaderSignals *loader_signals;

    void run() override;
};
