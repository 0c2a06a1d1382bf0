/*
 * Records which rows of a filtered tree are open, current and scrolled to, and puts that back
 * later. Capturing walks the source model and asks the view through the proxy; restoring goes from
 * stored ids to fresh proxy indexes, so no index has to outlive a reload.
 */
#include "app/ui/tree_view_state.h"

#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"

#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <functional>

namespace {

NoteTreeModel *tree_model(const QSortFilterProxyModel *proxy)
{
    return proxy ? qobject_cast<NoteTreeModel *>(proxy->sourceModel()) : nullptr;
}

QModelIndex view_index(const QSortFilterProxyModel *proxy, const QString &id)
{
    NoteTreeModel *model = tree_model(proxy);
    NoteItem *item = model && !id.isEmpty() ? model->note_items.value(id) : nullptr;
    return item ? proxy->mapFromSource(item->index()) : QModelIndex();
}

} // namespace

TreeViewState TreeViewState::capture(const QTreeView *view, const QSortFilterProxyModel *proxy)
{
    TreeViewState state;
    NoteTreeModel *model = tree_model(proxy);
    if (!model || view->model() != proxy)
        return state;
    std::function<void(QStandardItem *)> walk = [&](QStandardItem *parent) {
        for (int r = 0; r < parent->rowCount(); ++r) {
            NoteItem *item = as_note_item(parent->child(r));
            // A closed folder ends the walk on its branch, so folders left open inside it are not
            // recorded. A row the proxy filters out maps to an invalid index and counts as closed.
            if (!item || !view->isExpanded(proxy->mapFromSource(item->index())))
                continue;
            state.expanded << item->note_id;
            walk(item);
        }
    };
    walk(model->invisibleRootItem());
    state.current_id = view->currentIndex().data(NOTE_ID_ROLE).toString();
    state.scroll = view->verticalScrollBar()->value();
    return state;
}

void TreeViewState::restore(QTreeView *view, QSortFilterProxyModel *proxy) const
{
    // Each id is looked up only once the folders before it are open, since opening a parent can
    // load the row it names.
    for (const QString &id : expanded) {
        const QModelIndex index = view_index(proxy, id);
        if (index.isValid())
            view->expand(index);
    }
    const QModelIndex current = view_index(proxy, current_id);
    if (current.isValid())
        view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    // The range of the scroll bar follows the rows only once the view has laid them out.
    view->doItemsLayout();
    // Set last, because making a row current can itself scroll the view.
    view->verticalScrollBar()->setValue(scroll);
}
