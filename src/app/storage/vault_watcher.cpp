#include "app/storage/vault_watcher.h"

#include "app/storage/vault_walk.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFile>
#include <QSet>
#include <optional>

#include <sys/stat.h>

namespace {

// The file at a path, told apart from another file later put under the same name.
std::optional<std::pair<quint64, quint64>> file_identity(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return std::pair<quint64, quint64>(st.st_dev, st.st_ino);
}

bool has_hidden_component(const QString &path)
{
    const QStringList parts = QDir::fromNativeSeparators(QDir::cleanPath(path)).split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts)
        if (part.startsWith(u'.'))
            return true;
    return false;
}

} // namespace

VaultWatcher::VaultWatcher(const QString &vault_path_, QObject *parent)
    : QObject(parent), vault_path(vault_path_), _watcher(new QFileSystemWatcher(this))
{
    // Folders only: a vault path that is a file is not watched at all.
    if (QFileInfo(vault_path).isDir())
        _watcher->addPath(vault_path);

    // Hidden folders and everything below them are never watched, so a vault that lies below a
    // hidden folder is watched at its root only, and hidden folders (a version-control folder
    // with thousands of sub-folders) need not be walked.
    if (!has_hidden_component(vault_path)) {
        QStringList folders;
        walk_vault(vault_path, WalkOptions{}, [&](const WalkFolder &folder) {
            if (!folder.id.isEmpty())
                folders.append(folder.path);
            return true;
        });
        if (!folders.isEmpty())
            _watcher->addPaths(folders);
    }

    connect(_watcher, &QFileSystemWatcher::directoryChanged, this, &VaultWatcher::_on_directory_changed);
    connect(_watcher, &QFileSystemWatcher::fileChanged, this, &VaultWatcher::_on_file_changed);
}

QStringList VaultWatcher::watched_folders() const
{
    return _watcher->directories();
}

void VaultWatcher::_on_directory_changed(const QString &path)
{
    if (!has_hidden_component(vault_path))
        _watch_new_folders(path);
    _rewatch_files();
    diag(QStringLiteral("DEBUG: Directory changed: %1").arg(path));
    emit directory_changed(path);
}

void VaultWatcher::watch_file(const QString &abs_path)
{
    if (abs_path.isEmpty())
        return;
    if (++_file_requests[abs_path] == 1)
        _rewatch_files();
}

void VaultWatcher::unwatch_file(const QString &abs_path)
{
    const auto it = _file_requests.find(abs_path);
    if (it == _file_requests.end())
        return;
    if (--it.value() > 0)
        return;
    _file_requests.erase(it);
    _file_identities.remove(abs_path);
    if (_watcher->files().contains(abs_path))
        _watcher->removePath(abs_path);
}

QStringList VaultWatcher::watched_files() const
{
    return _file_requests.keys();
}

void VaultWatcher::_on_file_changed(const QString &path)
{
    diag(QStringLiteral("DEBUG: File changed: %1").arg(path));
    emit file_changed(path);
    // A file renamed over the watched one, or deleted, ends the system's watch on it: the file
    // now at the path (if any) is watched from here on.
    _rewatch_files();
}

void VaultWatcher::_rewatch_files()
{
    if (_file_requests.isEmpty())
        return;
    const QStringList current = _watcher->files();
    QStringList replaced;
    for (auto it = _file_requests.cbegin(); it != _file_requests.cend(); ++it) {
        const QString &path = it.key();
        const auto identity = file_identity(path);
        if (!identity)
            continue; // nothing there now; watched again when a file appears
        const bool watched = current.contains(path);
        // The system watches a file, not a name: until the replaced file is gone the watch stays on
        // it, and the new file under the name would go unseen.
        if (watched && _file_identities.value(path) == *identity)
            continue;
        if (watched)
            _watcher->removePath(path);
        if (_watcher->addPath(path)) {
            _file_identities.insert(path, *identity);
            replaced << path;
        }
    }
    // Whatever was written to the new file before its watch began is reported with it.
    for (const QString &path : std::as_const(replaced))
        emit file_changed(path);
}

void VaultWatcher::_watch_new_folders(const QString &folder)
{
    // Only the direct sub-folders of the changed folder can be new; each one not watched yet is
    // walked with everything below it (a folder moved in from elsewhere brings its own tree).
    const std::optional<QList<vault_fs::DirEntry>> entries = vault_fs::read_dir(folder);
    if (!entries)
        return;
    QSet<QString> watched;
    for (const QString &path : _watcher->directories())
        watched.insert(QFileInfo(path).canonicalFilePath());
    QStringList added;
    for (const vault_fs::DirEntry &entry : *entries) {
        if (!entry.is_dir || entry.name.startsWith(u'.'))
            continue;
        const QString child = vault_fs::join(folder, entry.name);
        // Canonical paths, so a link back to a watched folder (or the vault) is not walked again.
        if (watched.contains(QFileInfo(child).canonicalFilePath()))
            continue;
        walk_vault(child, WalkOptions{}, [&](const WalkFolder &f) {
            const QString canonical = QFileInfo(f.path).canonicalFilePath();
            if (!watched.contains(canonical)) {
                watched.insert(canonical);
                added.append(f.path);
            }
            return true;
        });
    }
    if (!added.isEmpty())
        _watcher->addPaths(added);
}
