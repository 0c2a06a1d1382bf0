#pragma once

#include "app/storage/vault_trash.h"

#include <QHash>
#include <QStandardItemModel>
#include <QString>
#include <optional>

class FileManager;
class NoteItem;

// The vault's folders, notes and images as a one-column item model, read lazily: a reload reads the
// top level only, and a folder is read the first time it is expanded (until then it holds one
// "Loading..." placeholder row and carries true in LOADING_ROLE). It also creates, deletes and
// (by drag and drop) moves entries through the file store.
//
// Invariant: note_items maps the id of every NoteItem in the model to that item, and nothing else;
// rows removed by any means (deletion, reload, a view removing rows) leave the map with them.
class NoteTreeModel : public QStandardItemModel {
    Q_OBJECT
public:
    static inline const QString MIME_TYPE = QStringLiteral("application/x-tandu-note-id");

    explicit NoteTreeModel(FileManager *fm, QObject *parent = nullptr);

    FileManager *fm; // not owned: the main window owns the vault's file store
    QHash<QString, NoteItem *> note_items;

    void load_notes();
    void fetch_children(const QModelIndex &index);
    void refresh_icons();

    // Creates the entry on disk and its row; the new id, or no value when it could not be created
    // (among others when an entry of that name exists already).
    std::optional<QString> add_note(const QString &title,
                                    const std::optional<QString> &parent_id = std::nullopt,
                                    bool is_folder = false);
    // Moves the entry (a folder with everything in it) to the trash, then removes the row; returns
    // where it went, for an undo. Throws VaultError from the file store and leaves the tree
    // unchanged then.
    TrashedItem delete_note(const QString &note_id);

    // Gives a live item a new id (after a rename) and keeps the map in step.
    void set_item_id(NoteItem *item, const QString &new_id);
    // Moves an item whose title changed to the row its title now sorts to among its siblings;
    // returns whether it moved. Its rows below go with it.
    bool place_sorted(NoteItem *item);
    // The order of the tree, as the file store lists a folder: folders first, then names in
    // natural order.
    static bool sorts_before(bool folder_a, const QString &title_a, bool folder_b, const QString &title_b);
    NoteItem *item_for_id(const QString &note_id) const { return note_items.value(note_id); }
    // A folder by flag, or any item that has rows.
    static bool counts_as_folder(const NoteItem *item);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // The drag payload: one QDataStream string per id, no count in front.
    static QByteArray encode_ids(const QStringList &ids);
    // The ids of a payload, or no value when it is truncated or malformed.
    static std::optional<QStringList> decode_ids(const QByteArray &payload);

signals:
    // A drop moved an entry; for a folder every id below old_id changed prefix as well.
    void item_moved(const QString &old_id, const QString &new_id);
    // A dragged entry could not be moved (an entry of its name is in the target folder, or the
    // file store refused); message says so to the user.
    void move_failed(const QString &message);

private:
    NoteItem *_make_item(const QString &id, const QString &title, bool is_folder);
    void _append_children(QStandardItem *parent, const std::optional<QString> &folder_id);
    void _forget_subtree(QStandardItem *item);
    void _remember_subtree(QStandardItem *item);
    // The row at which an entry belongs among parent's rows (which are in tree order), leaving
    // out the row skip.
    int _sorted_row(QStandardItem *parent, bool is_folder, const QString &title, int skip = -1) const;
    void _insert_sorted(QStandardItem *parent, NoteItem *item);
    void _on_rows_about_to_be_removed(const QModelIndex &parent, int first, int last);
};
