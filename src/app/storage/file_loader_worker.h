#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)

// Reads note files on the reader thread, one request at a time, in the order they arrive.
class FileLoaderWorker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // content is no value when the file is missing or could not be read; an empty note gives "".
    void read_finished(const QString &request_id, const std::optional<QString> &content);

public slots:
    void do_read(const QString &request_id, const QString &abs_path);
};
