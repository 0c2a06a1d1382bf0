#include "app/storage/watcher.h"

#include "app/storage/vault_walk.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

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
    diag(QStringLiteral("DEBUG: Directory changed: %1").arg(path));
    emit directory_changed(path);
}
