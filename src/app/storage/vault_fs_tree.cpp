// vault_fs: removing and copying whole trees of entries.
#include "app/storage/vault_fs.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vault_fs {

namespace {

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

bool copy_file_data(const QByteArray &from, const QByteArray &to, const struct stat &st, bool *created,
                    int *errnum)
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
    *created = true;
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

struct CopiedDir {
    QByteArray path;
    struct stat st;
};

// Copies from -> to; *created tells whether `to` was made by us (so it may be removed on failure).
// Copied folders stay writable for us until the whole copy is done (their modes and times are
// listed in *dirs and applied afterwards), so a partial copy can always be removed again.
bool copy_entry(const QString &from, const QString &to, bool *created, QList<CopiedDir> *dirs, int *errnum)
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
    if (S_ISREG(st.st_mode))
        return copy_file_data(src, dst, st, created, errnum);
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
    dirs->append(CopiedDir{dst, st});
    const auto entries = read_dir(from, nullptr, errnum);
    if (!entries)
        return false;
    for (const DirEntry &e : *entries) {
        bool child_created = false;
        if (!copy_entry(join(from, e.name), join(to, e.name), &child_created, dirs, errnum))
            return false;
    }
    return true;
}

} // namespace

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

bool move_across_devices(const QString &from, const QString &to, QString *error)
{
    bool created = false;
    int errnum = 0;
    QList<CopiedDir> dirs;
    if (!copy_entry(from, to, &created, &dirs, &errnum)) {
        if (created) {
            QString ignored;
            remove_entry(to, &ignored);
        }
        return fail(error, errnum);
    }
    // Deepest first: setting a folder's times must come after its contents are complete.
    for (auto it = dirs.crbegin(); it != dirs.crend(); ++it) {
        ::chmod(it->path.constData(), it->st.st_mode & 07777);
        copy_times(it->st, AT_FDCWD, it->path.constData(), 0);
    }
    return remove_entry(from, error);
}

} // namespace vault_fs
