#include "app/storage/vault_fs.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vault_fs {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool fail(QString *error, int errnum)
{
    if (error)
        *error = error_text(errnum);
    return false;
}

// Closes a descriptor on every path out of a function.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

// Removes the folder `name` inside parent_fd. Every folder is opened with O_NOFOLLOW relative to
// its parent, so a folder swapped for a link while we work is never entered.
bool remove_tree_at(int parent_fd, const char *name, int *errnum)
{
    const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *errnum = errno;
        return false;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        *errnum = errno;
        ::close(fd);
        return false;
    }
    bool ok = true;
    errno = 0;
    while (dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        bool is_dir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                *errnum = errno;
                ok = false;
                break;
            }
            is_dir = S_ISDIR(st.st_mode);
        }
        if (is_dir) {
            if (!remove_tree_at(fd, e->d_name, errnum)) {
                ok = false;
                break;
            }
        } else if (::unlinkat(fd, e->d_name, 0) != 0) {
            *errnum = errno;
            ok = false;
            break;
        }
        errno = 0;
    }
    if (ok && errno != 0) {
        *errnum = errno;
        ok = false;
    }
    ::closedir(dir);
    if (ok && ::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) {
        *errnum = errno;
        ok = false;
    }
    return ok;
}

void copy_times(const struct stat &st, int dir_fd, const char *path, int flags)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(dir_fd, path, times, flags);
}

bool copy_file_data(const QByteArray &from, const QByteArray &to, const struct stat &st, int *errnum)
{
    Fd in(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0) {
        *errnum = errno;
        return false;
    }
    Fd out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
    if (out.fd < 0) {
        *errnum = errno;
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *errnum = errno;
            return false;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                *errnum = errno;
                return false;
            }
            done += w;
        }
    }
    // The source is removed right after the copy: the data must be on disk before that.
    if (::fsync(out.fd) != 0) {
        *errnum = errno;
        return false;
    }
    copy_times(st, AT_FDCWD, to.constData(), 0);
    return true;
}

// Copies from -> to; *created tells whether `to` was made by us (so it may be removed on failure).
bool copy_entry(const QString &from, const QString &to, bool *created, int *errnum)
{
    *created = false;
    const QByteArray src = encoded(from);
    const QByteArray dst = encoded(to);
    struct stat st;
    if (::lstat(src.constData(), &st) != 0) {
        *errnum = errno;
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
        const ssize_t n = ::readlink(src.constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            *errnum = errno;
            return false;
        }
        target.truncate(n);
        if (::symlink(target.constData(), dst.constData()) != 0) {
            *errnum = errno;
            return false;
        }
        *created = true;
        copy_times(st, AT_FDCWD, dst.constData(), AT_SYMLINK_NOFOLLOW);
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        const bool ok = copy_file_data(src, dst, st, errnum);
        // O_EXCL failing means someone else's entry is there; anything later is our own file.
        *created = ok || *errnum != EEXIST;
        return ok;
    }
    if (!S_ISDIR(st.st_mode)) {
        // Pipes, sockets and devices are not notes; refusing keeps the move from hanging or
        // silently dropping them.
        *errnum = EOPNOTSUPP;
        return false;
    }
    if (::mkdir(dst.constData(), 0700) != 0) {
        *errnum = errno;
        return false;
    }
    *created = true;
    const auto entries = read_dir(from, nullptr, errnum);
    if (!entries)
        return false;
    for (const DirEntry &e : *entries) {
        bool child_created = false;
        if (!copy_entry(join(from, e.name), join(to, e.name), &child_created, errnum))
            return false;
    }
    ::chmod(dst.constData(), st.st_mode & 07777);
    copy_times(st, AT_FDCWD, dst.constData(), 0);
    return true;
}

} // namespace

QString error_text(int errnum)
{
    return qt_error_string(errnum);
}

std::optional<QList<DirEntry>> read_dir(const QString &path, QString *error, int *errnum)
{
    DIR *dir = ::opendir(encoded(path).constData());
    if (!dir) {
        if (errnum)
            *errnum = errno;
        fail(error, errno);
        return std::nullopt;
    }
    const int fd = ::dirfd(dir);
    QList<DirEntry> entries;
    errno = 0;
    while (dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        DirEntry entry;
        entry.name = QFile::decodeName(n);
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        entry.is_link = type == DT_LNK;
        entry.is_dir = type == DT_DIR;
        if (entry.is_link) {
            struct stat st;
            entry.is_dir = ::fstatat(fd, n, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.append(std::move(entry));
        errno = 0;
    }
    const int read_errno = errno;
    ::closedir(dir);
    if (read_errno != 0) {
        if (errnum)
            *errnum = read_errno;
        fail(error, read_errno);
        return std::nullopt;
    }
    return entries;
}

bool entry_exists(const QString &path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0;
}

bool is_real_dir(const QString &path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString join(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return folder;
    if (QDir::isAbsolutePath(name))
        return name;
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

std::pair<QString, QString> split_ext(const QString &name)
{
    qsizetype first = 0;
    while (first < name.size() && name[first] == u'.')
        ++first;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < first)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

bool is_inside(const QString &normalised_path, const QString &root, bool allow_root)
{
    if (normalised_path == root)
        return allow_root;
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    return normalised_path.startsWith(prefix);
}

bool is_plain_name(const QString &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains(u'/')
           && !name.contains(QDir::separator()) && !name.contains(QChar(0));
}

bool write_all(QFileDevice &file, const QByteArray &data, QString *error)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            if (error)
                *error = file.errorString();
            return false;
        }
        done += n;
    }
    return true;
}

bool make_path(const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(path);
    struct stat st;
    if (::stat(encoded(clean).constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? true : fail(error, ENOTDIR);
    const qsizetype slash = clean.lastIndexOf(u'/');
    if (slash > 0 && !make_path(clean.left(slash), error))
        return false;
    if (::mkdir(encoded(clean).constData(), 0777) != 0 && errno != EEXIST)
        return fail(error, errno);
    return true;
}

bool make_dir(const QString &path, QString *error)
{
    if (::mkdir(encoded(path).constData(), 0777) != 0)
        return fail(error, errno);
    return true;
}

bool remove_entry(const QString &path, QString *error)
{
    const QByteArray p = encoded(path);
    struct stat st;
    if (::lstat(p.constData(), &st) != 0)
        return fail(error, errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(p.constData()) != 0)
            return fail(error, errno);
        return true;
    }
    // The folder itself can only go when its parent is writable; finding that out after its
    // contents were removed would leave an empty shell and lost files for nothing.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QByteArray parent = encoded(slash > 0 ? path.left(slash) : QStringLiteral("/"));
    if (::access(parent.constData(), W_OK | X_OK) != 0)
        return fail(error, errno);
    int errnum = 0;
    if (!remove_tree_at(AT_FDCWD, p.constData(), &errnum))
        return fail(error, errnum);
    return true;
}

bool rename_no_replace(const QString &from, const QString &to, int *errnum)
{
    const QByteArray f = encoded(from);
    const QByteArray t = encoded(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    *errnum = errno;
    if (*errnum == EEXIST) {
        // On a case-insensitive file system "Note.md" -> "note.md" finds the entry itself.
        struct stat a, b;
        if (::lstat(f.constData(), &a) == 0 && ::lstat(t.constData(), &b) == 0
            && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
            if (::rename(f.constData(), t.constData()) == 0)
                return true;
            *errnum = errno;
        }
        return false;
    }
    if (*errnum != EINVAL && *errnum != ENOSYS && *errnum != ENOTSUP)
        return false;
    // File systems without RENAME_NOREPLACE: check, then rename (EINVAL also means "folder into
    // itself", which the plain rename reports again).
    struct stat st;
    if (::lstat(t.constData(), &st) == 0) {
        *errnum = EEXIST;
        return false;
    }
    if (::rename(f.constData(), t.constData()) == 0)
        return true;
    *errnum = errno;
    return false;
}

bool move_across_devices(const QString &from, const QString &to, QString *error)
{
    bool created = false;
    int errnum = 0;
    if (!copy_entry(from, to, &created, &errnum)) {
        if (created) {
            QString ignored;
            remove_entry(to, &ignored);
        }
        return fail(error, errnum);
    }
    return remove_entry(from, error);
}

} // namespace vault_fs
