// The sidebar following changes that other programs make on disk.
#include "app/ui/sidebar.h"

#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"
#include "app/storage/file_manager.h"
#include "app/ui/tree_view_state.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>

namespace {

// Hidden below the vault root: the vault itself may lie below a hidden folder (~/.notes) and
// must still follow its own changes.
bool in_hidden_folder(const QString &path, const QString &root)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString clean_root = QDir::cleanPath(QDir::fromNativeSeparators(root));
    QString rel = clean;
    if (clean == clean_root)
        rel.clear();
    else if (clean.startsWith(clean_root + u'/'))
        rel = clean.mid(clean_root.size() + 1);
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts)
        if (part.startsWith(u'.') && part != QLatin1String("."))
            return true;
    return false;
}

using Listing = QSet<QPair<QString, bool>>;

} // namespace

void Sidebar::_on_directory_changed(const QString &path)
{
    if (in_hidden_folder(path, fm->root_path)) {
        diag(QStringLiteral("DEBUG Sidebar: Ignoring change in hidden folder: %1").arg(path));
        return;
    }
    diag(QStringLiteral("DEBUG Sidebar: Directory changed %1, scheduling refresh...").arg(path));
    _changed_folders.insert(QDir::cleanPath(path));
    _refresh_timer->start(); // restarted by every change: one reload per burst
}

bool Sidebar::_folder_differs_from_disk(const QString &abs_path) const
{
    QStandardItem *shown = nullptr;
    std::optional<QString> folder_id;
    if (abs_path == QDir::cleanPath(fm->root_path)) {
        shown = model->invisibleRootItem();
    } else {
        folder_id = fm->_get_rel_path(abs_path);
        NoteItem *item = model->note_items.value(*folder_id);
        if (!item || item->data(LOADING_ROLE).toBool())
            return false; // not in the tree, or never read: nothing shown can be stale
        shown = item;
    }
    Listing on_screen;
    for (int r = 0; r < shown->rowCount(); ++r)
        if (const NoteItem *child = as_note_item(shown->child(r)))
            on_screen.insert({child->note_id, child->is_folder});
    Listing on_disk;
    for (const NodeRecord &record : fm->get_children(folder_id))
        on_disk.insert({record.id, record.is_folder});
    // Compared as sets: rows added from the sidebar sit at the end until the next reload, and
    // saving a note (a temporary file renamed over it) changes the folder but not its entries.
    return on_screen != on_disk;
}

void Sidebar::_refresh_from_disk()
{
    if (_flows_running > 0) {
        _refresh_timer->start(); // a dialog holds on to a row: after it closes
        return;
    }
    const QSet<QString> changed = std::exchange(_changed_folders, {});
    bool stale = false;
    for (const QString &path : changed)
        stale = stale || _folder_differs_from_disk(path);
    if (stale)
        reload_keeping_state();
    emit disk_changed();
}

void Sidebar::reload_keeping_state()
{
    diag(QStringLiteral("DEBUG Sidebar: Reloading the tree after changes on disk"));
    const bool tree = _showing_tree();
    const TreeViewState state = tree ? TreeViewState::capture(tree_view, proxy_model) : TreeViewState();

    // Silenced: the note that was current is open already and must not be loaded again.
    const QSignalBlocker blocker(this);
    model->load_notes();
    if (tree)
        state.restore(tree_view, proxy_model);
}
