#pragma once

#include "app/storage/file_loader_worker.h"
#include "app/storage/node_record.h"
#include "app/storage/vault_error.h"
#include "app/storage/vault_search.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QThread;
class VaultWatcher;

// The one place through which the rest of the program reads and changes the notes of a vault.
// Note ids are paths relative to root_path ("Projects/plan.md"). All operations run on the GUI
// thread, except resolve_file_path, which only reads and may also be called from an export thread.
//
// Writing operations (save, create, delete, rename, move, save_image) refuse any id whose
// normalised path is not below root_path, so a crafted id can never reach a file outside the vault.
class FileManager : public QObject {
    Q_OBJECT
public:
    using ReadCallback = std::function<void(const std::optional<QString> &)>;

    explicit FileManager(const QString &vault_path, QObject *parent = nullptr);
    ~FileManager() override; // stops the reader thread (cleanup)

    QString root_path;   // absolute and normalised; symbolic links are kept as they are
    QString images_path; // root_path joined with "images"
    VaultWatcher *watcher = nullptr;

    QThread *loader_thread = nullptr;
    FileLoaderWorker *loader_worker = nullptr; // lives on loader_thread; deleted after the thread stopped

    // Root joined with the id, without any test; an absolute path comes back unchanged.
    QString get_abs_path(const QString &id) const;
    QString _get_abs_path(const QString &id) const;
    QString _get_rel_path(const QString &abs) const;

    bool file_exists(const QString &id) const; // a regular file (a folder gives false)
    std::optional<QString> resolve_file_path(const QString &name) const;
    // The same search in the vault at root_path, for callers that read a vault without opening it
    // (the command-line export): nothing is created, watched or started.
    static std::optional<QString> resolve_in_vault(const QString &root_path, const QString &name);

    QList<NodeRecord> list_files() const;
    QList<NodeRecord> get_children(const std::optional<QString> &folder_id = std::nullopt) const;

    std::optional<QString> read_note(const QString &id) const;
    bool save_note(const QString &id, const QString &text);
    bool create_note(const QString &id, bool is_folder = false);
    void delete_item(const QString &id_or_abs_path);                           // throws VaultError
    QString rename_item(const QString &old_id, const QString &new_name);       // throws VaultError
    std::optional<QString> move_item(const QString &id, const std::optional<QString> &new_parent_id);
    // folder is relative to the vault: "." and "/" mean its root, a leading "/" is dropped, and a
    // folder that would lie outside the vault ("../x") is refused.
    QString save_image(const QByteArray &data, const QString &file_name,
                       const QString &folder = "images");                     // throws VaultError

    // Returns at once; callback runs later on the GUI thread with the text or no value.
    void read_note_async(const QString &id, ReadCallback callback);
    // Stops the reader thread and waits for it; does nothing when it is not running. Requests
    // made after it are never answered.
    void cleanup();

    // Full-text search (file_manager_search.cpp): at most 50 hits in walk order. Reads only, so it
    // may run on a worker thread; stop (called from several threads) ends it early.
    QList<SearchHit> search_content(const QString &query, const std::function<bool()> &stop = {}) const;

    int pending_reads() const { return int(_callbacks.size()); }

signals:
    void read_requested(const QString &request_id, const QString &abs_path);

public slots:
    void _on_read_finished(const QString &request_id, const std::optional<QString> &content);

private:
    void _start_reader();
    // The normalised absolute path of id when it lies below root_path (or is the root itself,
    // when allow_root); no value otherwise.
    std::optional<QString> _vault_path(const QString &id, bool allow_root) const;

    QHash<QString, ReadCallback> _callbacks;
};
