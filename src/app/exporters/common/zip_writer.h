#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

struct archive;
class QBuffer;
class QIODevice;
class QSaveFile;

// Writes a deflate-compressed ZIP file with libarchive, entries in the order they are added, under
// the names given (UTF-8, no folders added). The archive is built in a temporary file beside the
// target and renamed into place by commit(), so a failed or abandoned write leaves an earlier file
// at the target untouched. Every failure throws ExportError with a user-facing text.
class ZipWriter {
public:
    explicit ZipWriter(const QString &target_path);
    // In memory: commit() leaves the finished archive in *out, for a package that still needs
    // finishing touches before it is saved.
    explicit ZipWriter(QByteArray *out);
    ~ZipWriter(); // discards the temporary file unless committed

    void add(const QString &entry_name, const QByteArray &bytes);
    // Without compression: for entries a reader must find as they are (an OpenDocument package's
    // "mimetype") and for data that is compressed already (PNG, JPEG).
    void add_stored(const QString &entry_name, const QByteArray &bytes);
    void add_file(const QString &entry_name, const QString &path); // streamed from disk
    void commit();

private:
    void _open();
    void _header(const QString &entry_name, qint64 size);
    [[noreturn]] void _fail(const QString &what);

    QString _target; // the file's path, or a name for the archive in memory
    std::unique_ptr<QSaveFile> _file;
    std::unique_ptr<QBuffer> _buffer;
    QIODevice *_device = nullptr; // _file or _buffer
    archive *_archive = nullptr;
    bool _committed = false;
};
