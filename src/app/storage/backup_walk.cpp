/*
 * Turns a vault folder into the flat, ordered list of items an archive is built from, without
 * opening any file's contents. walk_vault checks the root and starts a Walker, which recurses:
 * list() reads and sorts one folder, resolve() settles what each entry counts as, and
 * walk_children() appends it or descends. Cancellation and unreadable folders leave as exceptions,
 * so a caller gets the whole list or none.
 */
#include "app/storage/backup_walk.h"

#include "app/utils/diagnostics.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

BackupError::BackupError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString BackupError::message() const
{
    return QString::fromStdString(what());
}

QString backup_path_text(const QByteArray &path)
{
    return QFile::decodeName(path);
}

QString backup_errno_text(int err, const QByteArray &path)
{
    return QString::fromLocal8Bit(std::strerror(err)) + ": " + backup_path_text(path);
}

namespace {

struct Child {
    QByteArray name;
    struct stat st {};
    bool is_dir = false;
};

class Walker {
public:
    Walker(const BackupWalkOptions &options, std::vector<BackupItem> &out) : _o(options), _out(out) {}

    void walk(const QByteArray &path, const QByteArray &name, const struct stat &st, int depth)
    {
        // Checked once per folder entered, not per file.
        if (_o.cancel && _o.cancel->load())
            throw BackupCancelled();
        // A folder that is its own ancestor (a link or bind mount pointing upwards) would never end.
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        // Only the chain from the root down is compared. With links followed, a link in /v/a to /v
        // is skipped because /v is on the chain, but two sibling links to one folder are both
        // walked.
        if (std::find(_ancestors.begin(), _ancestors.end(), id) != _ancestors.end()) {
            diag("WARNING: skipped " + backup_path_text(path));
            return;
        }
        _ancestors.push_back(id);
        walk_children(path, name, st, depth);
        _ancestors.pop_back();
    }

private:
    void walk_children(const QByteArray &path, const QByteArray &name, const struct stat &st, int depth)
    {
        // Added before the children, so a folder's entry precedes its contents; this includes the
        // root, under the top name.
        if (_o.folder_entries)
            _out.push_back({path, name, st});

        std::vector<Child> children = list(path);
        std::vector<Child> folders;
        for (Child &c : children) {
            const QByteArray child_path = path + '/' + c.name;
            const QByteArray child_name = name + '/' + c.name;
            if (!resolve(child_path, c))
                continue;
            // Only directly under the root; a .obsidian folder deeper down is kept.
            if (depth == 0 && _o.exclude_top_obsidian && c.is_dir && c.name == ".obsidian")
                continue;
            if (c.is_dir) {
                // For a folder a holding x, beside a file b, the tar order is a, a/x, b, while the
                // ZIP order gives b before a/x.
                if (_o.files_before_folders)
                    folders.push_back(c);
                else
                    walk(child_path, child_name, c.st, depth + 1);
                continue;
            }
            // Matched by device and inode, so a hard link or a followed link to an excluded file
            // is left out too.
            if (is_excluded(c.st))
                continue;
            _out.push_back({child_path, child_name, c.st});
        }
        for (const Child &c : folders)
            walk(path + '/' + c.name, name + '/' + c.name, c.st, depth + 1);
    }

    std::vector<Child> list(const QByteArray &path)
    {
        DIR *dir = ::opendir(path.constData());
        if (!dir)
            throw BackupError(backup_errno_text(errno, path));
        std::vector<Child> children;
        const int fd = ::dirfd(dir);
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // must be zero before the call.
        errno = 0;
        while (dirent *e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            Child c;
            c.name = QByteArray(e->d_name);
            if (::fstatat(fd, e->d_name, &c.st, AT_SYMLINK_NOFOLLOW) != 0) {
                // Saved first, because closedir may change errno.
                const int err = errno;
                ::closedir(dir);
                throw BackupError(backup_errno_text(err, path + '/' + c.name));
            }
            children.push_back(std::move(c));
            errno = 0;
        }
        const int err = errno;
        ::closedir(dir);
        if (err != 0)
            throw BackupError(backup_errno_text(err, path));
        // Byte order of UTF-8 names is code point order: stable across machines and file systems.
        std::sort(children.begin(), children.end(), [](const Child &a, const Child &b) { return a.name < b.name; });
        return children;
    }

    // Decides what a directory entry becomes; false when it is left out.
    bool resolve(const QByteArray &path, Child &c)
    {
        // When links are not followed, a link to a folder keeps its own lstat data, so it is
        // listed as an item and never entered.
        if (S_ISLNK(c.st.st_mode) && _o.follow_links) {
            struct stat target {};
            if (::stat(path.constData(), &target) != 0) {
                diag("WARNING: skipped " + backup_path_text(path)); // dangling link or a loop of links
                return false;
            }
            // From here the type, exclusion and ancestor checks all see the target instead of the
            // link.
            c.st = target;
        }
        c.is_dir = S_ISDIR(c.st.st_mode);
        if (c.is_dir || S_ISREG(c.st.st_mode) || S_ISLNK(c.st.st_mode))
            return true;
        // FIFOs, sockets and devices: reading one could block forever or never end.
        if (_o.follow_links || S_ISSOCK(c.st.st_mode)) {
            diag("WARNING: skipped " + backup_path_text(path));
            return false;
        }
        return true;
    }

    bool is_excluded(const struct stat &st) const
    {
        return std::any_of(_o.excluded.begin(), _o.excluded.end(), [&](const auto &id) {
            return id.first == st.st_dev && id.second == st.st_ino;
        });
    }

    const BackupWalkOptions &_o;
    std::vector<BackupItem> &_out;
    std::vector<std::pair<dev_t, ino_t>> _ancestors;
};

} // namespace

BackupCancelled::BackupCancelled() : BackupError(QStringLiteral("Copia de seguridad cancelada.")) {}

std::vector<BackupItem> walk_vault(const QByteArray &root, const QByteArray &top_name,
                                   const BackupWalkOptions &options)
{
    struct stat st {};
    // stat follows links, so a root that is itself a link is walked as the folder it points to,
    // whatever follow_links says.
    if (::stat(root.constData(), &st) != 0)
        throw BackupError(backup_errno_text(errno, root));
    if (!S_ISDIR(st.st_mode))
        throw BackupError(backup_errno_text(ENOTDIR, root));
    std::vector<BackupItem> items;
    Walker(options, items).walk(root, top_name, st, 0);
    return items;
}
