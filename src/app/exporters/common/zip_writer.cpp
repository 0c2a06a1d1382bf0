/*
 * Writes a ZIP archive through libarchive, either to a file or into a byte array. Both
 * constructors choose the _device and call _open(), which makes libarchive send its output there
 * through write_callback(). Entries are then added one after another, and commit() must come last:
 * it finishes the archive and puts the file in place. If the writer is destroyed without it, the
 * target file is left as it was.
 */
#include "app/exporters/common/zip_writer.h"

#include "app/exporters/common/export_error.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <archive.h>
#include <archive_entry.h>

namespace {

// Returning -1 sets no libarchive message, so _fail() can then report the device's own error.
la_ssize_t write_callback(struct archive *, void *client, const void *buffer, size_t length)
{
    auto *device = static_cast<QIODevice *>(client);
    const qint64 written = device->write(static_cast<const char *>(buffer), qint64(length));
    return written < 0 ? -1 : la_ssize_t(written);
}

} // namespace

ZipWriter::ZipWriter(const QString &target_path) : _target(target_path), _file(std::make_unique<QSaveFile>(target_path))
{
    if (!_file->open(QIODevice::WriteOnly))
        throw ExportError(QStringLiteral("No se pudo crear el archivo %1: %2").arg(_target, _file->errorString()));
    // _device only borrows; _file or _buffer keeps ownership.
    _device = _file.get();
    _open();
}

// The archive is written straight into `out`, which must outlive the writer; its earlier content
// is discarded.
ZipWriter::ZipWriter(QByteArray *out) : _target(QStringLiteral("(memoria)")), _buffer(std::make_unique<QBuffer>(out))
{
    _buffer->open(QIODevice::WriteOnly | QIODevice::Truncate);
    _device = _buffer.get();
    _open();
}

void ZipWriter::_open()
{
    _archive = archive_write_new();
    // Format and options must be set before archive_write_open(). A last block of 1 byte turns off
    // padding, so the output ends where the archive ends.
    if (archive_write_set_format_zip(_archive) != ARCHIVE_OK ||
        archive_write_set_format_option(_archive, "zip", "compression", "deflate") != ARCHIVE_OK ||
        archive_write_set_format_option(_archive, "zip", "hdrcharset", "UTF-8") != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(_archive, 1) != ARCHIVE_OK ||
        archive_write_open(_archive, _device, nullptr, write_callback, nullptr) != ARCHIVE_OK)
        _fail(QStringLiteral("preparar"));
}

ZipWriter::~ZipWriter()
{
    if (_archive) {
        // Marks the archive as failed, so that freeing it does not first try to finish it by
        // writing the closing records.
        if (!_committed)
            archive_write_fail(_archive);
        archive_write_free(_archive);
    }
    if (_file && !_committed)
        _file->cancelWriting();
}

// Does not return. It prefers libarchive's message and uses the device's when there is none.
void ZipWriter::_fail(const QString &what)
{
    const QString reason = _archive && archive_error_string(_archive)
                               ? QString::fromUtf8(archive_error_string(_archive))
                               : _device->errorString();
    throw ExportError(QStringLiteral("No se pudo escribir el archivo %1 (%2): %3").arg(_target, what, reason));
}

// The size goes into the header before any data, so callers must know it in advance.
void ZipWriter::_header(const QString &entry_name, qint64 size)
{
    archive_entry *entry = archive_entry_new();
    const QByteArray name = entry_name.toUtf8();
    archive_entry_set_pathname_utf8(entry, name.constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, size);
    archive_entry_set_mtime(entry, QDateTime::currentSecsSinceEpoch(), 0);
    const int status = archive_write_header(_archive, entry);
    // Freed before the status check, because _fail() throws and would leak the entry.
    archive_entry_free(entry);
    if (status != ARCHIVE_OK)
        _fail(entry_name);
}

void ZipWriter::add(const QString &entry_name, const QByteArray &bytes)
{
    _header(entry_name, bytes.size());
    // An empty entry consists of its header alone.
    if (!bytes.isEmpty() && archive_write_data(_archive, bytes.constData(), size_t(bytes.size())) < 0)
        _fail(entry_name);
}

void ZipWriter::add_stored(const QString &entry_name, const QByteArray &bytes)
{
    // The compression is read when each entry's header is written.
    if (archive_write_zip_set_compression_store(_archive) != ARCHIVE_OK)
        _fail(entry_name);
    add(entry_name, bytes);
    // The setting lasts for later entries too, so deflate is restored once this one is written.
    if (archive_write_zip_set_compression_deflate(_archive) != ARCHIVE_OK)
        _fail(entry_name);
}

void ZipWriter::add_file(const QString &entry_name, const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw ExportError(QStringLiteral("No se pudo leer %1: %2").arg(path, in.errorString()));
    _header(entry_name, in.size());
    QByteArray chunk;
    // Reads 1 MiB at a time to keep large files out of memory: 2.5 MiB takes three chunks, then an
    // empty read ends the loop.
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (archive_write_data(_archive, chunk.constData(), size_t(chunk.size())) < 0)
            _fail(entry_name);
    // A read error also yields an empty chunk, so it has to be told apart from the end of the
    // file.
    if (in.error() != QFileDevice::NoError)
        throw ExportError(QStringLiteral("No se pudo leer %1: %2").arg(path, in.errorString()));
}

void ZipWriter::commit()
{
    // Closing writes the ZIP's central directory through the callback, so it must precede the
    // file's commit().
    if (archive_write_close(_archive) != ARCHIVE_OK)
        _fail(QStringLiteral("cerrar"));
    if (_file && !_file->commit())
        throw ExportError(QStringLiteral("No se pudo guardar el archivo %1: %2").arg(_target, _file->errorString()));
    // Set last, so that a throw above still makes the destructor cancel the file.
    _committed = true;
}
