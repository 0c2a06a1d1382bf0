#pragma once

#include "app/storage/embed_resolver.h"
#include "app/storage/file_loader_worker.h"
#include "app/storage/node_record.h"
#include "app/storage/vault_error.h"
#include "app/storage/vault_search.h"
#include "app/storage/vault_trash.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QThread;
class VaultFileIndex;
class VaultWatcher;

// The one place through which the rest of the program reads and changes the notes of a vault.
// Note ids are paths relative to root_path ("Projects/plan.md"). All operations run on the GUI
// thread, except resolve_file_path, which only reads and may also be called from an export thread.
//
// Writing operations (save, create, delete, rename, move, save_image) go through vault_target first:
// whatever the id and whatever links lie on the way, nothing outside the vault is ever written,
// renamed, moved or deleted. Reading follows links freely.
class FileManager : public QObject {
    Q_OBJECT
public:
    using ReadCallback = std::function<void(const std::optional<QString> &)>;

    explicit FileManager(const QString &vault_path, QObject *parent = nullptr);
    ~FileManager() override; // stops the reader thread (cleanup)

    QString root_path;   // absolute and normalised; symbolic links are kept as they are
    QString images_path; // root_path joined with "images"
    VaultWatcher *watcher = nullptr;
    // Every file of the vault by name, kept current by the watcher and by the operations below.
    VaultFileIndex *file_index = nullptr;

    QThread *loader_thread = nullptr;
    FileLoaderWorker *loader_worker = nullptr; // lives on loader_thread; deleted after the thread stopped

    // Root joined with the id, without any test; an absolute path comes back unchanged.
    QString get_abs_path(const QString &id) const;
    QString _get_abs_path(const QString &id) const;
    QString _get_rel_path(const QString &abs) const;

    bool file_exists(const QString &id) const; // a regular file (a folder gives false)
    // The file a reference found in no particular note names (EmbedResolver, from the root); only
    // regular files of the vault. Any thread.
    std::optional<QString> resolve_file_path(const QString &name) const;
    // Where an embed ("![[x]]", "![](x)") or a link ("[[x]]", "[t](x)") written in the note note_id
    // leads (EmbedResolver's rules over this vault's disk and file index). Reads only, so any thread
    // may call them: export threads, the image pool, the GUI.
    EmbedResolution resolve_embed(const QString &target, const QString &note_id) const;
    EmbedResolution resolve_link(const QString &target, const QString &note_id) const;
    EmbedResolver::World vault_world() const;
    // The image file an exported note's reference names, resolved from the note's folder
    // (absolute; a folder outside the vault counts as the root): only found images, so an export
    // never reads anything else for an image. Any thread.
    std::optional<QString> resolve_export_image(const QString &reference, const QString &note_folder) const;

    QList<NodeRecord> list_files() const;
    // Every note below root (hidden folders left out), as note ids sorted by path without regard to
    // case. Reads only and keeps nothing, so it may run on a worker thread while the window goes on.
    static QStringList list_note_ids(const QString &root);
    QList<NodeRecord> get_children(const std::optional<QString> &folder_id = std::nullopt) const;

    // The one check before anything is written, renamed, moved or deleted: the path to act on (the
    // root joined with the id, normalised) when what the operation reaches lies below the vault's
    // root once every symbolic link on both sides is resolved; no value otherwise. `entry` is for
    // acting on the entry itself (its folders resolved, a link as its last component kept: removing
    // or renaming that acts on the link), `contents` for writing (the path followed to its end).
    enum class Reach { entry, contents };
    std::optional<QString> vault_target(const QString &id_or_abs_path, Reach reach, bool allow_root = false) const;
    // The file, as reading and writing reach it through links, lies inside the vault.
    bool resolves_inside(const QString &id_or_abs_path) const;
    // Why save_note would refuse an existing note before trying: it reaches a file outside the vault,
    // or the file may not be written (no write permission bit, or none for this process).
    enum class WriteBlock { none, outside_vault, read_only };
    WriteBlock write_block(const QString &id) const;

    // A name the tree shows as an image (extension compared case-insensitively; ".svg" included).
    static bool is_image_name(const QString &name);

    std::optional<QString> read_note(const QString &id) const;
    // On failure *error (when given) holds why: the system's message, "La nota es de solo lectura."
    // for a file without write permission, or the refusal of a path outside the vault.
    bool save_note(const QString &id, const QString &text, QString *error = nullptr);
    bool create_note(const QString &id, bool is_folder = false);
    void delete_item(const QString &id_or_abs_path);                           // throws VaultError
    // Deleting as the user deletes: to the trash (VaultTrash), so it can be put back. Throws
    // VaultError, with nothing deleted, when no trash takes the entry.
    TrashedItem trash_item(const QString &id_or_abs_path);
    // Puts a trashed entry back; returns its id. Throws VaultError when it cannot.
    QString restore_item(const TrashedItem &item);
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

    // Full-text search (vault_search.cpp): at most 50 hits, most matches first, and the number of
    // notes that matched in all. Reads only, so it may run on a worker thread; stop (called from
    // several threads) ends it early.
    SearchResults search_content(const QString &query, const std::function<bool()> &stop = {}) const;

    int pending_reads() const { return int(_callbacks.size()); }

signals:
    void read_requested(const QString &request_id, const QString &abs_path);

public slots:
    void _on_read_finished(const QString &request_id, const std::optional<QString> &content);

private:
    void _start_reader();

    QHash<QString, ReadCallback> _callbacks;
};
