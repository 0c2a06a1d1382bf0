/*
 * Wraps the system's file calls for the vault, with paths as QString turned into bytes just before
 * each call. Failures come back as a false or empty result, with a text or errno value through a
 * pointer, mostly worded by error_text. Paths are checked in two ways: is_inside compares text
 * alone, while reaches_inside first has resolve_links follow the symbolic links on disk and then
 * compares. The functions share no state and can be called in any order.
 */
#include "app/storage/vault_fs.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vault_fs {

QString error_text(int errnum)
{
    // These texts end up in the program's alerts; the system's own are English whatever the
    // desktop's language. The rare others keep the system's wording.
    switch (errnum) {
    case ENOENT: return QStringLiteral("No existe el archivo o la carpeta");
    case EEXIST: return QStringLiteral("Ya existe");
    case EACCES:
    case EPERM: return QStringLiteral("Permiso denegado");
    case ENOSPC: return QStringLiteral("No queda espacio en el disco");
    case EDQUOT: return QStringLiteral("Se ha superado la cuota de disco");
    case EROFS: return QStringLiteral("El sistema de archivos es de solo lectura");
    case ENOTDIR: return QStringLiteral("No es una carpeta");
    case EISDIR: return QStringLiteral("Es una carpeta");
    case ENOTEMPTY: return QStringLiteral("La carpeta no está vacía");
    case EXDEV: return QStringLiteral("Está en otro disco");
    case EINVAL: return QStringLiteral("Operación no válida");
    case ENAMETOOLONG: return QStringLiteral("El nombre es demasiado largo");
    case EBUSY: return QStringLiteral("El recurso está ocupado");
    case EIO: return QStringLiteral("Error de entrada/salida");
    case ELOOP: return QStringLiteral("Demasiados enlaces simbólicos");
    case EMFILE:
    case ENFILE: return QStringLiteral("Demasiados archivos abiertos");
    default: return qt_error_string(errnum);
    }
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The result is always false, so a caller can report and leave in one statement. A null `error`
// skips the text.
bool fail(QString *error, int errnum)
{
    if (error)
        *error = error_text(errnum);
    return false;
}

// No value means the listing failed; an empty folder gives an empty list.
std::optional<QList<DirEntry>> read_dir(const QString &path, QString *error, int *errnum)
{
    DIR *dir = ::opendir(encoded(path).constData());
    if (!dir) {
        if (errnum)
            *errnum = errno;
        fail(error, errno);
        return std::nullopt;
    }
    // The descriptor belongs to `dir` and is closed with it. Looking names up through it needs no
    // full path for each entry.
    const int fd = ::dirfd(dir);
    QList<DirEntry> entries;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    while (dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        // Skips exactly "." and ".."; names such as ".git" or "..a" stay.
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        DirEntry entry;
        entry.name = QFile::decodeName(n);
        unsigned char type = e->d_type;
        // Some file systems do not report the type. Here anything that is neither link nor folder
        // counts as a file; if the look-up fails too, both flags stay false.
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        entry.is_link = type == DT_LNK;
        entry.is_dir = type == DT_DIR;
        if (entry.is_link) {
            struct stat st;
            // This call follows the link, so a link to a folder has both flags set. A dangling
            // link makes it fail and counts as no folder.
            entry.is_dir = ::fstatat(fd, n, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.append(std::move(entry));
        errno = 0;
    }
    // Saved before closedir, which may overwrite errno.
    const int read_errno = errno;
    ::closedir(dir);
    if (read_errno != 0) {
        if (errnum)
            *errnum = read_errno;
        fail(error, read_errno);
        // The entries read so far are discarded, so a caller cannot take a partial listing for a
        // full one.
        return std::nullopt;
    }
    return entries;
}

bool entry_exists(const QString &path)
{
    struct stat st;
    // lstat looks at the entry itself, so a dangling link exists too.
    return ::lstat(encoded(path).constData(), &st) == 0;
}

bool is_real_dir(const QString &path)
{
    struct stat st;
    // A link to a folder gives false here, unlike is_dir in read_dir.
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString join(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return folder;
    // An absolute name replaces the folder: "/v" with "/x" gives "/x".
    if (QDir::isAbsolutePath(name))
        return name;
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

std::pair<QString, QString> split_ext(const QString &name)
{
    // Leading dots belong to the name: in ".bashrc" `first` is 1 and the last dot is at 0, so
    // there is no extension. "..a.md" splits into "..a" and ".md". A name without dots gives -1
    // and also has none.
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
    // The closing slash keeps "/vault2" from counting as inside "/vault". The comparison is plain
    // text, so ".." must already be gone from the path.
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    return normalised_path.startsWith(prefix);
}

// Works through a list of components, adding each to `resolved` and putting a link's target back
// at the front of the list. A path whose end does not exist yet still resolves; relative paths and
// too many links give no value.
std::optional<QString> resolve_links(const QString &absolute_path, bool follow_last)
{
    if (!absolute_path.startsWith(u'/'))
        return std::nullopt;
    // The system gives up after 40 links on one path; so do we.
    constexpr int max_links = 40;
    int links = 0;
    QStringList pending = absolute_path.split(u'/', Qt::SkipEmptyParts);
    QString resolved; // "" is the root; otherwise "/a/b"
    // "/a/b" becomes "/a", and "/a" becomes "". At the root lastIndexOf gives -1, which max turns
    // into 0, so ".." stays there.
    const auto up = [&resolved] { resolved.truncate(std::max<qsizetype>(0, resolved.lastIndexOf(u'/'))); };
    bool walking = true; // false once a component was missing: the rest is taken as written
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == u'.')
            continue;
        // Applied after the links before it were followed, as the system does: "link/.." is the
        // parent of the target, not the folder holding the link.
        if (part == QLatin1String("..")) {
            up();
            continue;
        }
        const QString candidate = resolved + u'/' + part;
        // Without follow_last the final component stays as named, which suits operations that act
        // on a link and not on its target.
        if (!walking || (pending.isEmpty() && !follow_last)) {
            resolved = candidate;
            continue;
        }
        struct stat st;
        if (::lstat(encoded(candidate).constData(), &st) != 0) {
            walking = false;
            resolved = candidate;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = candidate;
            continue;
        }
        // Also ends loops: two links pointing at each other give no value at the 41st step.
        if (++links > max_links)
            return std::nullopt;
        // A link's size is the length of its target, but some file systems report 0, hence the
        // fixed size for those.
        QByteArray target(st.st_size > 0 ? qsizetype(st.st_size) + 1 : 4096, '\0');
        const ssize_t n = ::readlink(encoded(candidate).constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            walking = false;
            resolved = candidate;
            continue;
        }
        // readlink writes no closing zero byte; its result is the real length.
        target.truncate(n);
        const QString link = QFile::decodeName(target);
        // An absolute target starts again at the root; a relative one starts from the link's
        // folder, as the link's own name was never added. "/v/l" pointing to "../x" goes from "/v"
        // to "" and then "/x".
        if (link.startsWith(u'/'))
            resolved.clear();
        pending = link.split(u'/', Qt::SkipEmptyParts) + pending;
    }
    return resolved.isEmpty() ? QStringLiteral("/") : resolved;
}

bool reaches_inside(const QString &absolute_path, const QString &root, bool follow_last, bool allow_root)
{
    // The root is resolved as well, because the vault may itself be reached through a link. If
    // either path has no result, the answer is false.
    const std::optional<QString> canonical_root = resolve_links(root, true);
    const std::optional<QString> reached = resolve_links(absolute_path, follow_last);
    return canonical_root && reached && is_inside(*reached, *canonical_root, allow_root);
}

bool is_plain_name(const QString &name)
{
    // A zero character is refused because the system calls would end the name there.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains(u'/')
           && !name.contains(QDir::separator()) && !name.contains(QChar(0));
}

bool name_too_long(const QString &name)
{
    // The limit counts bytes, not characters: in UTF-8, 128 times "ñ" is 256 bytes, over Linux's
    // 255.
    return encoded(name).size() > NAME_MAX;
}

bool write_all(QFileDevice &file, const QByteArray &data, QString *error)
{
    qint64 done = 0;
    // One write may take only part of the data, so the rest is offered again. A result of 0 counts
    // as failure, or the loop might never end. On success the data may still be in the file
    // object's buffer.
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
    // stat follows links, so a link to a folder is accepted as the folder.
    if (::stat(encoded(clean).constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? true : fail(error, ENOTDIR);
    const qsizetype slash = clean.lastIndexOf(u'/');
    // Parents are made first, by recursion: "/a/b/c" asks for "/a/b", which asks for "/a". There
    // the slash is at 0 and the recursion ends.
    if (slash > 0 && !make_path(clean.left(slash), error))
        return false;
    if (::mkdir(encoded(clean).constData(), 0777) != 0 && errno != EEXIST)
        return fail(error, errno);
    return true;
}

bool make_dir(const QString &path, QString *error)
{
    // Unlike make_path, this needs the parent to exist and fails when the folder is already there.
    // The process's umask narrows the mode.
    if (::mkdir(encoded(path).constData(), 0777) != 0)
        return fail(error, errno);
    return true;
}

// `errnum` is written on failure without a check, so it must not be null.
bool rename_no_replace(const QString &from, const QString &to, int *errnum)
{
    const QByteArray f = encoded(from);
    const QByteArray t = encoded(to);
    // The system checks and renames in one step, so nothing can appear at the target in between.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    *errnum = errno;
    if (*errnum == EEXIST) {
        // On a case-insensitive file system "Note.md" -> "note.md" finds the entry itself.
        struct stat a, b;
        // Equal device and inode numbers mean both names lead to one file, so the plain rename
        // overwrites no other.
        if (::lstat(f.constData(), &a) == 0 && ::lstat(t.constData(), &b) == 0
            && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
            if (::rename(f.constData(), t.constData()) == 0)
                return true;
            *errnum = errno;
        }
        return false;
    }
    // Other errors, such as a missing source or denied permission, are final; only these may mean
    // that the flag is not supported.
    if (*errnum != EINVAL && *errnum != ENOSYS && *errnum != ENOTSUP)
        return false;
    // File systems without RENAME_NOREPLACE: check, then rename (EINVAL also means "folder into
    // itself", which the plain rename reports again).
    struct stat st;
    // lstat, so a dangling link at the target also counts as taken.
    if (::lstat(t.constData(), &st) == 0) {
        *errnum = EEXIST;
        return false;
    }
    if (::rename(f.constData(), t.constData()) == 0)
        return true;
    *errnum = errno;
    return false;
}

} // namespace vault_fs
