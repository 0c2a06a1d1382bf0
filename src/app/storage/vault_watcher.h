#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;

// Reports changes to the vault's folders made by anyone while the program runs. Only folders are
// watched, never single files. Folders created (or moved in) later are added when their parent
// reports the change, so their own changes arrive too. Hidden folders (and a vault that lies below
// one) are not watched.
class VaultWatcher : public QObject {
    Q_OBJECT
public:
    explicit VaultWatcher(const QString &vault_path, QObject *parent = nullptr);

    QString vault_path;

    // The folders being watched, as absolute paths.
    QStringList watched_folders() const;

signals:
    void directory_changed(const QString &path);

private slots:
    void _on_directory_changed(const QString &path);

private:
    void _watch_new_folders(const QString &folder);

    QFileSystemWatcher *_watcher;
};
