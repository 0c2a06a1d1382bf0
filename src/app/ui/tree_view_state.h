#pragma once

#include <QString>
#include <QStringList>

class QSortFilterProxyModel;
class QTreeView;

// What the user sees of the sidebar's tree: the folders open, the current row and how far the view
// is scrolled, by note id, so that it survives the model being read again or the view showing
// something else for a while (search results).
struct TreeViewState {
    QStringList expanded; // top-down: a folder comes before the folders below it
    QString current_id;
    int scroll = 0;

    // The state of view, which shows proxy over a NoteTreeModel.
    static TreeViewState capture(const QTreeView *view, const QSortFilterProxyModel *proxy);
    // Opens the folders again (which reads those not loaded, through the view's expanded signal),
    // makes the row current and scrolls back. Entries that are gone are passed over. Making the row
    // current goes through the selection model's signals: callers that must not announce it block
    // them or connect after.
    void restore(QTreeView *view, QSortFilterProxyModel *proxy) const;
};
