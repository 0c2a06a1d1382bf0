#include "app/storage/vault_watcher.h"

#include "app/storage/vault_walk.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>

namespace {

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
}

QStringList VaultWatcher::watched_folders() const
{
    return _watcher->directories();
}

void VaultWatcher::_on_directory_changed(const QString &path)
{
    if (!has_hidden_component(vault_path))
        _watch_new_folders(path);
    diag(QStringLiteral("DEBUG: Directory changed: %1").arg(path));
    emit directory_changed(path);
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
