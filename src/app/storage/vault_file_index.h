#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

class QThreadPool;

// Every file of the vault by name, so that a note may name an attachment or another note by its bare
// file name wherever the file lies, without a walk of the vault per reference. Files in hidden
// folders (and below them) are left out, as everywhere else in the vault.
//
// The index is built by one walk on a worker thread of its own when it is made, and kept current
// afterwards: the watcher reports each changed folder (refresh_folder), which is read again on the
// worker; the program's own renames, moves, creations and deletions are applied at once as well
// (the watcher's report confirms them later). Lookups may come from any thread (export threads, the
// image pool, the GUI); they wait for the first walk, never for later updates.
class VaultFileIndex : public QObject {
    Q_OBJECT
public:
    explicit VaultFileIndex(const QString &root_path, QObject *parent = nullptr);
    ~VaultFileIndex() override; // waits for the worker

    QString root_path;
    // How long after a refresh found new folders they are read again (see _recheck_later).
    static constexpr int recheck_delay_ms = 500;

    // Blocks until the first walk is done; returns at once afterwards.
    void wait_until_built() const;
    bool is_built() const;

    // Ids (paths relative to the root, "/"-separated) of the files named exactly `name`, in no
    // particular order. Case-insensitive variant for names typed by hand (links).
    QStringList ids_named(const QString &name) const;
    QStringList ids_named_ignoring_case(const QString &name) const;
    // Every note (".md" file) of the vault, and every file, in no particular order.
    QStringList note_ids() const;
    QStringList file_ids() const;
    // Counts the changes taken in; a reader can tell whether anything changed since it looked.
    quint64 revision() const;

    // GUI thread. The folder (absolute, as the watcher reports it) is read again on the worker: its
    // files replace the ones known, new sub-folders are walked, vanished ones dropped with all below.
    void refresh_folder(const QString &abs_path);
    // Changes the program made itself, applied at once. A folder's id covers all below it.
    void entry_added(const QString &id);
    void entry_removed(const QString &id);
    void entry_moved(const QString &old_id, const QString &new_id);

signals:
    // On the GUI thread, after a change from disk was taken in.
    void changed();

private:
    struct Folder {
        QStringList files; // names, in listing order
    };

    void _build();
    void _drain_pending();
    void _refresh(const QString &folder_id);
    void _recheck_later(const QString &folder_id, const QStringList &children);
    // Both under the write lock.
    void _set_files(const QString &folder_id, const QStringList &names);
    void _drop_folder_tree(const QString &folder_id);
    void _add_file(const QString &id);
    void _remove_file(const QString &id);
    QString _folder_id_of(const QString &abs_path) const;
    void _announce();

    mutable QReadWriteLock _lock;
    QHash<QString, Folder> _folders;              // folder id ("" for the root) -> its files
    QHash<QString, QStringList> _by_name;         // file name -> ids
    QHash<QString, QStringList> _by_folded_name;  // lower-cased file name -> ids
    quint64 _revision = 0;

    mutable QMutex _state_mutex;
    mutable QWaitCondition _built_condition;
    bool _built = false;
    bool _stopping = false;
    QSet<QString> _pending;     // folder ids waiting for a refresh
    bool _drain_scheduled = false;

    QThreadPool *_worker;
};
