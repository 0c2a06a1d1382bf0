/*
 * Packs a vault folder into one zip or gzipped tar file and reports the result as a success flag
 * with a message for the user. create_backup picks the format and turns exceptions from the lower
 * layers into that pair. _write_archive walks the vault into a list of items, then passes each to
 * ArchiveWriter, which feeds libarchive; its output goes through a callback straight to the
 * QSaveFile for zip, or through ParallelGzip first for tar. The target is replaced only by the
 * final commit, so an exception before it leaves an earlier backup in place.
 */
#include "app/storage/backup_manager.h"

#include "app/storage/backup_walk.h"
#include "app/storage/parallel_gzip.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Files up to and including this size are read whole before their header is written; larger ones
// are streamed in pieces of chunk_size.
constexpr qint64 whole_read_limit = 4 * 1024 * 1024;
constexpr size_t chunk_size = 1024 * 1024;

struct ArchiveFree {
    void operator()(archive *a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};
struct ResolverFree {
    void operator()(archive_entry_linkresolver *r) const { archive_entry_linkresolver_free(r); }
};

la_ssize_t write_to_gzip(archive *a, void *context, const void *buffer, size_t length)
{
    auto *gzip = static_cast<ParallelGzip *>(context);
    // The message is stored in the archive because check() and write_data() build their
    // BackupError from archive_error_string; the -1 makes the libarchive call in progress fail.
    if (!gzip->write(static_cast<const char *>(buffer), length)) {
        archive_set_error(a, EIO, "%s", gzip->error().toUtf8().constData());
        return -1;
    }
    return la_ssize_t(length);
}

la_ssize_t write_to_save_file(archive *a, void *context, const void *buffer, size_t length)
{
    auto *file = static_cast<QSaveFile *>(context);
    if (file->write(static_cast<const char *>(buffer), qint64(length)) != qint64(length)) {
        archive_set_error(a, EIO, "%s", file->errorString().toUtf8().constData());
        return -1;
    }
    return la_ssize_t(length);
}

void check(archive *a, int status)
{
    // libarchive's statuses fall as they get worse: ARCHIVE_WARN (-20) passes, while
    // ARCHIVE_FAILED (-25) and ARCHIVE_FATAL (-30) throw.
    if (status < ARCHIVE_WARN)
        throw BackupError(QString::fromUtf8(archive_error_string(a)));
}

bool is_utf8(const QByteArray &bytes)
{
    // Decoding replaces invalid bytes with U+FFFD, so the round trip differs: a lone byte E9 comes
    // back as the three bytes EF BF BD.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Names go in as UTF-8 whatever the process locale; a name that is not valid UTF-8 (possible on
// Linux) keeps its bytes.
void set_pathname(archive_entry *e, const QByteArray &name)
{
    if (is_utf8(name))
        archive_entry_update_pathname_utf8(e, name.constData());
    else
        archive_entry_copy_pathname(e, name.constData());
}

void set_symlink(archive_entry *e, const QByteArray &target)
{
    if (is_utf8(target))
        archive_entry_update_symlink_utf8(e, target.constData());
    else
        archive_entry_copy_symlink(e, target.constData());
}

QByteArray read_link(const QByteArray &path)
{
    // readlink adds no terminator and returns the length, so the array is cut to that length;
    // truncate also puts the final zero that constData() readers need.
    QByteArray target(qsizetype(PATH_MAX), Qt::Uninitialized);
    const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
    if (n < 0)
        throw BackupError(backup_errno_text(errno, path));
    target.truncate(qsizetype(n));
    return target;
}

// An open regular file for the length of one add_file call. The constructor throws unless the file
// opens and is regular, so read() has no state to check.
class FileReader {
public:
    explicit FileReader(const QByteArray &path) : _path(path)
    {
        // O_NONBLOCK: if the file was swapped for a FIFO since the walk, opening must not hang.
        _fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (_fd < 0)
            throw BackupError(backup_errno_text(errno, path));
        if (::fstat(_fd, &st) != 0)
            throw BackupError(backup_errno_text(errno, path));
        if (!S_ISREG(st.st_mode))
            throw BackupError(backup_errno_text(EINVAL, path));
        ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) & ~O_NONBLOCK);
        ::posix_fadvise(_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~FileReader() { ::close(_fd); }
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    // Up to max bytes; 0 at the end of the file.
    size_t read(char *buffer, size_t max)
    {
        // A signal can interrupt the call before any byte arrives; that is retried, not reported
        // as an error.
        for (;;) {
            const ssize_t n = ::read(_fd, buffer, max);
            if (n >= 0)
                return size_t(n);
            if (errno != EINTR)
                throw BackupError(backup_errno_text(errno, _path));
        }
    }

    // Taken from the open descriptor, so it describes the very file being read even if the path
    // has since been given to another.
    struct stat st {};

private:
    QByteArray _path;
    int _fd = -1;
};

// Writes walk items as archive entries, one at a time. The archive and the cancel flag are
// borrowed and must outlive the writer; one entry object and one buffer serve every item, so add()
// clears the entry first.
class ArchiveWriter {
public:
    ArchiveWriter(archive *a, bool zip, const std::atomic<bool> &cancel)
        : _a(a), _cancel(cancel), _entry(archive_entry_new()), _buffer(chunk_size)
    {
        // Only tar gets a resolver; in a zip each name carries its own full contents. The strategy
        // depends on archive_format(), so the archive's format must be set before the writer is
        // built.
        if (!zip) {
            _links.reset(archive_entry_linkresolver_new());
            archive_entry_linkresolver_set_strategy(_links.get(), archive_format(a));
        }
    }

    void add(const BackupItem &item)
    {
        archive_entry *e = _entry.get();
        archive_entry_clear(e);
        archive_entry_copy_stat(e, &item.st);
        set_pathname(e, item.name);
        const mode_t type = item.st.st_mode & S_IFMT;
        if (type == S_IFREG) {
            add_file(item);
            return;
        }
        // Folders and links carry no data, yet stat gives them a size (often 4096 for a folder); a
        // header announcing it would promise bytes that never follow.
        archive_entry_set_size(e, 0);
        if (type == S_IFLNK)
            set_symlink(e, read_link(item.path));
        check(_a, archive_write_header(_a, e));
    }

private:
    void add_file(const BackupItem &item)
    {
        archive_entry *e = _entry.get();
        FileReader file(item.path);
        // Replaces the walk's older stat, copied in by add(), with that of the opened file; the
        // pathname set there stays.
        archive_entry_copy_stat(e, &file.st);
        archive_entry_set_filetype(e, AE_IFREG); // a followed link is stored as its target's contents

        // Notes are small and may be rewritten by an autosave while the backup runs: reading the
        // whole file first makes the entry one consistent snapshot with a size that matches.
        if (file.st.st_size <= whole_read_limit) {
            std::vector<char> data;
            // The stat size is only a hint here. If it said 100 bytes and the file has grown to
            // 120, the loop reads to the end and the header says 120.
            data.reserve(size_t(file.st.st_size));
            for (size_t n; (n = file.read(_buffer.data(), _buffer.size())) > 0;)
                data.insert(data.end(), _buffer.data(), _buffer.data() + n);
            archive_entry_set_size(e, la_int64_t(data.size()));
            if (!link_and_write_header(e))
                return;
            write_data(data.data(), data.size());
            return;
        }

        // The header goes out before the data, so this size is a promise: bytes appended during
        // the copy are left out, and a file that ends early aborts the backup.
        const qint64 size = file.st.st_size;
        archive_entry_set_size(e, size);
        if (!link_and_write_header(e))
            return;
        qint64 done = 0;
        while (done < size) {
            if (_cancel.load())
                throw BackupCancelled();
            // Never asks for more than was promised: for 4 MiB plus 10 bytes, after four full
            // chunks want is 10.
            const size_t want = size_t(std::min<qint64>(qint64(_buffer.size()), size - done));
            const size_t n = file.read(_buffer.data(), want);
            if (n == 0)
                throw BackupError("El archivo cambió mientras se copiaba: " + backup_path_text(item.path));
            write_data(_buffer.data(), n);
            done += qint64(n);
        }
    }

    // Tar stores a second name of the same file as a hard link; false when no data follows.
    bool link_and_write_header(archive_entry *e)
    {
        // With a.md and b.md naming one file, the first to arrive is written with its data;
        // linkify turns the second into a header pointing at the first name, and the caller must
        // then write no data.
        if (_links && archive_entry_nlink(e) > 1) {
            archive_entry *spare = nullptr;
            archive_entry_linkify(_links.get(), &e, &spare);
            if (spare)
                archive_entry_free(spare);
            check(_a, archive_write_header(_a, e));
            return archive_entry_hardlink(e) == nullptr;
        }
        check(_a, archive_write_header(_a, e));
        return true;
    }

    void write_data(const char *data, size_t length)
    {
        // libarchive may take fewer bytes than offered, so the rest is offered again. Zero counts
        // as an error, or the loop would never end; an empty file skips it.
        while (length > 0) {
            const la_ssize_t n = archive_write_data(_a, data, length);
            if (n <= 0)
                throw BackupError(QString::fromUtf8(archive_error_string(_a)));
            data += n;
            length -= size_t(n);
        }
    }

    archive *_a;
    const std::atomic<bool> &_cancel;
    std::unique_ptr<archive_entry, EntryFree> _entry;
    // Null for zip. Remembers the multiply linked files already written, so it has to live as long
    // as the whole archive.
    std::unique_ptr<archive_entry_linkresolver, ResolverFree> _links;
    std::vector<char> _buffer;
};

QString absolute_clean(const QString &path)
{
    // Cleaning also drops a trailing slash, "/home/ana/notas/" becoming "/home/ana/notas"; without
    // that, fileName() would be empty and the archive's top folder would lose its name.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

BackupManager::BackupManager(const QString &vault_path) : vault_path(absolute_clean(vault_path)) {}

void BackupManager::set_progress_callback(ProgressCallback callback)
{
    _progress = std::move(callback);
}

void BackupManager::request_cancel()
{
    // Only raises a flag. The backup notices it between items, between chunks of a large file and
    // just before the commit, and stops there by throwing BackupCancelled.
    _cancel.store(true);
}

bool BackupManager::was_cancelled() const
{
    // Set only when a run ended through BackupCancelled, which lets a caller tell a cancelled
    // backup from a failed one, as both return false.
    return _cancelled;
}

std::pair<bool, QString> BackupManager::create_backup(const QString &output_path, const QString &format,
                                                      const std::optional<QString> &password, ZipEncryption encryption)
{
    _cancelled = false;
    // No password and an empty one are the same from here on: a plain zip.
    const QString secret = password.value_or(QString());
    try {
        if (format == QLatin1String("zip")) {
            _write_archive(output_path, true, secret, encryption);
            if (!secret.isEmpty())
                return {true, "Copia de seguridad (protegida) creada en: " + output_path};
            return {true, "Copia de seguridad creada en: " + output_path};
        }
        if (format == QLatin1String("tar")) {
            _write_archive(output_path, false, QString(), encryption); // tar has no password
            return {true, "Copia de seguridad creada en: " + output_path};
        }
        return {false, QStringLiteral("Formato no soportado.")};
    } catch (const BackupCancelled &e) {
        _cancelled = true;
        return {false, e.message()};
    } catch (const BackupError &e) {
        return {false, e.message()};
    } catch (const std::exception &e) {
        return {false, QString::fromLocal8Bit(e.what())};
    }
}

void BackupManager::_write_archive(const QString &output_path, bool zip, const QString &password,
                                   ZipEncryption encryption)
{
    const QString target = absolute_clean(output_path);
    // The temporary file lives beside the target (same file system), so the final rename is atomic.
    QSaveFile out(target);
    // Without the fallback, a folder where no temporary file can be created makes open() fail,
    // instead of the old backup being overwritten in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw BackupError(out.errorString() + ": " + output_path);

    BackupWalkOptions options;
    options.cancel = &_cancel;
    // The output may lie inside the vault. Both the temporary file and an earlier backup at the
    // target are excluded by device and inode, which hold whatever path leads to them.
    struct stat st {};
    if (::fstat(out.handle(), &st) == 0)
        options.excluded.push_back({st.st_dev, st.st_ino});
    if (::stat(QFile::encodeName(target).constData(), &st) == 0)
        options.excluded.push_back({st.st_dev, st.st_ino});
    const bool encrypted = zip && !password.isEmpty();
    if (zip) {
        options.follow_links = true;
        options.files_before_folders = true;
        // The encrypted layout keeps folders and leaves out the editor's ".obsidian" folder at the top.
        options.folder_entries = encrypted;
        options.exclude_top_obsidian = encrypted;
    }

    QString top_name = QFileInfo(vault_path).fileName();
    // Only a vault at the root "/" has no last path component.
    if (top_name.isEmpty())
        top_name = QStringLiteral("Vault");
    const std::vector<BackupItem> items =
        walk_vault(QFile::encodeName(vault_path), QFile::encodeName(top_name), options);

    // Declared before the archive so it outlives it: freeing an archive may still flush into it.
    std::unique_ptr<ParallelGzip> gzip;
    if (!zip)
        gzip = std::make_unique<ParallelGzip>(out, 9);
    std::unique_ptr<archive, ArchiveFree> handle(archive_write_new());
    archive *a = handle.get();
    if (zip) {
        check(a, archive_write_set_format_zip(a));
        check(a, archive_write_set_options(a, "zip:hdrcharset=UTF-8"));
        check(a, archive_write_zip_set_compression_deflate(a));
        if (encrypted) {
            check(a, archive_write_set_options(a, encryption == ZipEncryption::aes256 ? "zip:encryption=aes256"
                                                                                      : "zip:encryption=zipcrypt"));
            check(a, archive_write_set_passphrase(a, password.toUtf8().constData()));
        }
    } else {
        check(a, archive_write_set_format_pax_restricted(a));
    }
    check(a, archive_write_set_bytes_per_block(a, 64 * 1024));
    // A last block size of 1 means the end of the output is not padded to the 64 KiB block.
    check(a, archive_write_set_bytes_in_last_block(a, 1));
    // The context pointer must match the cast in its callback: the QSaveFile for
    // write_to_save_file, the ParallelGzip for write_to_gzip.
    if (zip)
        check(a, archive_write_open2(a, &out, nullptr, write_to_save_file, nullptr, nullptr));
    else
        check(a, archive_write_open2(a, gzip.get(), nullptr, write_to_gzip, nullptr, nullptr));

    // Folders are not counted, here or in the loop below: two folders and three notes report 0 of
    // 3 up to 3 of 3.
    int total = 0;
    for (const BackupItem &item : items)
        total += S_ISDIR(item.st.st_mode) ? 0 : 1;
    int done = 0;
    if (_progress)
        _progress(0, total);
    ArchiveWriter writer(a, zip, _cancel);
    for (const BackupItem &item : items) {
        if (_cancel.load())
            throw BackupCancelled();
        writer.add(item);
        if (!S_ISDIR(item.st.st_mode) && _progress)
            _progress(++done, total);
    }
    // The order matters: closing the archive still sends its ending through the callback, so gzip
    // can finish only afterwards, and the commit must wait until both have delivered their last
    // bytes.
    check(a, archive_write_close(a));
    if (gzip && !gzip->finish())
        throw BackupError(gzip->error() + ": " + output_path);
    // The last chance to cancel: the commit below renames the temporary file over the target.
    if (_cancel.load())
        throw BackupCancelled();
    if (!out.commit())
        throw BackupError(out.errorString() + ": " + output_path);
}
