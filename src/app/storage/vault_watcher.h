#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <utility>

class QFileSystemWatcher;

// Reports changes to the vault's folders made by anyone while the program runs. Folders created (or
// moved in) later are added when their parent reports the change, so their own changes arrive too.
// Hidden folders (and a vault that lies below one) are not watched.
//
// Single files are watched on request (the notes open in the editor): a folder reports entries that
// come and go, but not a file written in place, as editors and sync tools write. A watched file that
// is replaced by another (a save through a temporary file, by this program or another) is watched
// again under its path.
class VaultWatcher : public QObject {
    Q_OBJECT
public:
    explicit VaultWatcher(const QString &vault_path, QObject *parent = nullptr);

    QString vault_path;

    // The folders being watched, as absolute paths.
    QStringList watched_folders() const;

    // Watches one file (an absolute path) until every watch_file call for it has had its
    // unwatch_file. A path with no file yet is watched once a file appears there.
    void watch_file(const QString &abs_path);
    void unwatch_file(const QString &abs_path);
    // The files asked for, as absolute paths.
    QStringList watched_files() const;

signals:
    void directory_changed(const QString &path);
    // A watched file was written, replaced, renamed or deleted.
    void file_changed(const QString &path);

private slots:
    void _on_directory_changed(const QString &path);
    void _on_file_changed(const QString &path);

private:
    void _watch_new_folders(const QString &folder);
    // Watches again every asked-for file that has a file at its path but no watch any more.
    void _rewatch_files();

    QFileSystemWatcher *_watcher;
    QHash<QString, int> _file_requests; // path -> number of watch_file calls not yet undone
    QHash<QString, std::pair<quint64, quint64>> _file_identities; // path -> (device, inode) watched
};
