#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;

// Reports changes to the vault's folders made by anyone while the program runs. Only folders are
// watched, never single files, and the set is fixed when the watcher is built: folders created
// later are not added. Hidden folders (and a vault that lies below one) are not watched.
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
    QFileSystemWatcher *_watcher;
};
