#pragma once

#include "app/storage/vault_trash.h"

#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>

class FileManager;
class NoteItem;
class NoteTreeModel;
class QMenu;
class QSortFilterProxyModel;
class QTimer;
class QTreeView;

// The vault's tree at the left of the main window: opens, creates, renames, deletes and (by drag
// and drop) moves notes and folders, and tells the window what the user chose through its signals.
// The search may put a list of results into tree_view in place of proxy_model; the sidebar then
// acts on the result rows, which carry their note id in NOTE_ID_ROLE and are never folders.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(FileManager *fm, QWidget *parent = nullptr);

    FileManager *fm; // not owned
    QTreeView *tree_view;
    NoteTreeModel *model;
    QSortFilterProxyModel *proxy_model;

    // Quiet time after the last change on disk before the tree is read again.
    static constexpr int refresh_delay_ms = 500;

    // Creation flows: each asks for a name and creates the entry with its row.
    void add_root_note();
    void add_root_folder();
    void add_child_note();
    void add_child_folder();
    void add_sibling_note();
    void add_sibling_folder();
    void rename_note();  // "Cambiar nombre" on the current row
    // Renames an entry to a name the user typed elsewhere (a note's title). False when the name
    // is refused or the rename failed (the alert has been shown).
    bool rename_item_to(const QString &id, const QString &name);
    // A note "Sin título" ("Sin título 1", "Sin título 2"... when taken) in a folder, or at the top
    // level without one; its id, or no value when it could not be made (the alert has been shown).
    std::optional<QString> create_untitled_note(const std::optional<QString> &folder_id);
    // Asks for a name and makes a folder in a folder, or at the top level without one.
    void add_folder_in(const std::optional<QString> &folder_id);
    void delete_note();  // "Eliminar" on the current row, to the trash, after a confirmation
    // The confirmation's text for an entry: what it is, and for a folder how much it holds.
    QString deletion_question(const QString &id, bool is_folder, const QString &title) const;

    // Makes a loaded note's row current and shows it; does nothing for ids not in the tree.
    void select_note(const QString &note_id);
    // (note id, display text) of every selected row, folders included, without repeats.
    QList<QPair<QString, QString>> get_selected_notes() const;

    // The context menu for a point of the view's viewport; the caller owns it.
    QMenu *build_context_menu(const QPoint &viewport_pos);

    // Reads the tree again, keeping expanded folders, the current row and the scroll position.
    void reload_keeping_state();

public slots:
    // Connected to the current-changed signal of the view's selection model (the search connects
    // it again for each results model it shows).
    void on_selection_changed(const QModelIndex &current, const QModelIndex &previous = {});

signals:
    void note_selected(const QString &note_id, bool is_folder, const QString &title);
    // "export_pdf" with a note id; "note_deleted" with the id, once the entry is gone from disk.
    void action_requested(const QString &action, const QVariant &argument);
    void open_in_new_tab(const QString &note_id, bool is_folder, const QString &title);
    // A note or folder got a new id through a rename or a drag-and-drop move. For a folder every
    // id below old_id changed the same way (old_id + "/x" is now new_id + "/x").
    void item_renamed(const QString &old_id, const QString &new_id);
    // A note made by one of the creation flows; it is the current row by then, and so opened.
    void note_created(const QString &note_id);
    // Entries of the vault changed on disk (coalesced, as the tree's reload; the program's own
    // saves count too).
    void disk_changed();
    // An entry went to the trash through "Eliminar"; `title` is its row's text. Follows
    // action_requested("note_deleted"), so the tabs are settled by then.
    void item_trashed(const TrashedItem &item, const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One row of the view: a tree entry or a search result (is_result).
    struct Entry {
        QString id; // empty for the "Loading..." placeholder
        bool is_folder = false;
        QString text;
        QPersistentModelIndex view_index;
        bool is_result = false;
    };

    bool _showing_tree() const;
    std::optional<Entry> _entry_at(const QModelIndex &view_index) const;
    std::optional<Entry> _current_entry() const;
    NoteItem *_tree_item(const Entry &entry) const;
    QModelIndex _view_index_of(const QString &note_id) const;

    void _on_clicked(const QModelIndex &index);
    void _on_expanded(const QModelIndex &index);
    void _show_context_menu(const QPoint &pos);
    void _emit_selected(const Entry &entry);
    bool _show_plain_tooltip(QEvent *event);

    // Creation, rename and delete (sidebar_flows.cpp).
    void _create(const QString &title, const QString &label, bool trim, bool is_folder,
                 const std::optional<QString> &parent_id, const QString &expand_id = {});
    bool _accept_name(const QString &name);
    bool _rename(const Entry &entry, const QString &name);
    // False, after telling the user, when the entry's file name would not fit the file system.
    bool _accept_length(const QString &file_name);

    // Changes on disk (sidebar_refresh.cpp).
    void _on_directory_changed(const QString &path);
    void _refresh_from_disk();
    bool _folder_differs_from_disk(const QString &abs_path) const;

    QTimer *_refresh_timer;
    QSet<QString> _changed_folders;
    int _flows_running = 0;    // a dialog of a flow is open: reloads wait for it
    QString _last_selected_id; // the last id announced through note_selected
};
