#include "app/storage/atomic_write.h"

#include "app/storage/vault_fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomic_write {

namespace {

Result failure(Outcome outcome, int errnum)
{
    return Result{outcome, vault_fs::error_text(errnum)};
}

QString temporary_name(const QString &folder)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QString::fromLatin1(temporary_prefix);
    for (int i = 0; i < 12; ++i)
        name += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return vault_fs::join(folder, name);
}

bool write_everything(int fd, const QByteArray &data, int *errnum)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *errnum = errno;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// The folder's own entry must reach the disk too, or a crash right after the rename could bring
// back the old name's contents. Failing here changes nothing for the caller: the data is written.
void sync_folder(const QString &folder)
{
    const int fd = ::open(vault_fs::encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Why an existing regular file may not be replaced: no write bit for anyone (which access() would
// not say to the superuser), or no write permission for this process. 0 when it may.
int refusal(const QByteArray &name, const struct stat &st)
{
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EACCES;
    if (::access(name.constData(), W_OK) != 0)
        return errno;
    return 0;
}

} // namespace

bool is_read_only(const QString &path)
{
    const QByteArray name = vault_fs::encoded(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int why = refusal(name, st);
    return why == EACCES || why == EROFS;
}

Result write_file(const QString &path, const QByteArray &data)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Through links, as a plain write would go: the link stays a link and its target changes.
    const std::optional<QString> resolved = vault_fs::resolve_links(absolute, true);
    if (!resolved)
        return failure(Outcome::failed, ELOOP);
    const QString target = *resolved;
    const QByteArray target_name = vault_fs::encoded(target);

    struct stat old {};
    const bool exists = ::stat(target_name.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return failure(Outcome::failed, errno);
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return failure(Outcome::failed, EISDIR);
        if (!S_ISREG(old.st_mode))
            return failure(Outcome::failed, EINVAL);
        // A file nobody may write is kept as its owner meant it, also from the superuser.
        if (const int why = refusal(target_name, old))
            return failure(why == EACCES || why == EROFS ? Outcome::read_only : Outcome::failed, why);
    }

    const QString folder = QFileInfo(target).path();
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporary_name(folder);
        // Private until it has the target's mode: the old file may be readable by its owner only.
        fd = ::open(vault_fs::encoded(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return failure(Outcome::failed, errno);
    }
    if (fd < 0)
        return failure(Outcome::failed, EEXIST);
    const QByteArray temporary_name_bytes = vault_fs::encoded(temporary);
    const auto abandon = [&](int errnum) {
        ::close(fd);
        ::unlink(temporary_name_bytes.constData());
        return failure(Outcome::failed, errnum);
    };

    int errnum = 0;
    if (!write_everything(fd, data, &errnum))
        return abandon(errnum);
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (exists) {
        // The owner first: changing it clears the set-id bits, which the mode then brings back.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
            ::fchown(fd, uid_t(-1), old.st_gid); // a member of the group may still keep that
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return abandon(errno);
    }
    if (::close(fd) != 0) {
        const int close_errno = errno;
        ::unlink(temporary_name_bytes.constData());
        return failure(Outcome::failed, close_errno);
    }
    if (::rename(temporary_name_bytes.constData(), target_name.constData()) != 0) {
        const int rename_errno = errno;
        ::unlink(temporary_name_bytes.constData());
        return failure(Outcome::failed, rename_errno);
    }
    sync_folder(folder);
    return Result{Outcome::written, QString()};
}

} // namespace atomic_write
