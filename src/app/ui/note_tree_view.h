#pragma once

#include <QTreeView>

// The sidebar's tree. Qt's style-sheet style paints every indentation step of a selected or
// hovered row as a copy of the item's own box, accent bar, margin and rounded corners included, so
// a note two folders deep showed three bars and two empty boxes in front of its name. Here the
// indentation takes the row's tint once, as one stretch, and a folder's arrow on its own; the item
// keeps its bar and corners.
//
// Getting the keyboard focus without a current row (Tab, or a popup menu closing) makes no row
// current: Qt would make the first one current, and the sidebar would open it as if chosen.
class NoteTreeView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

protected:
    bool viewportEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    void _update_row(const QModelIndex &index);
    QPersistentModelIndex _hovered;
    mutable bool _painting_branches = false; // Qt's own call, whose drawing is clipped away, does nothing
};
