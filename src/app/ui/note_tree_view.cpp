#include "app/ui/note_tree_view.h"

#include <QCursor>
#include <QHoverEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>

bool NoteTreeView::viewportEvent(QEvent *event)
{
    // Qt repaints only the item part of the row the mouse leaves; its tinted indentation must go too.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        const QModelIndex now = event->type() == QEvent::HoverLeave
                                    ? QModelIndex()
                                    : indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        if (now != _hovered) {
            _update_row(_hovered);
            _update_row(now);
            _hovered = now;
        }
        break;
    }
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}

void NoteTreeView::focusInEvent(QFocusEvent *event)
{
    QItemSelectionModel *selection = selectionModel();
    if (!selection || currentIndex().isValid()) {
        QTreeView::focusInEvent(event);
        return;
    }
    // Qt makes the first row current here (without selecting it); that is nobody's choice, so it
    // is neither announced nor kept.
    const QSignalBlocker blocker(selection);
    QTreeView::focusInEvent(event);
    selection->clearCurrentIndex();
    viewport()->update();
}

void NoteTreeView::_update_row(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QRect item = visualRect(index);
    viewport()->update(QRect(0, item.y(), viewport()->width(), item.height()));
}

void NoteTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Qt paints the indentation with the item's box before it calls drawBranches: it is kept out
    // of that drawing and painted here alone.
    int level = rootIsDecorated() ? 1 : 0;
    for (QModelIndex parent = index.parent(); parent.isValid() && parent != rootIndex(); parent = parent.parent())
        ++level;
    const int width = level * indentation();
    const int x = columnViewportPosition(0);
    const QRect branches(isRightToLeft() ? x + columnWidth(0) - width : x, option.rect.y(), width, option.rect.height());
    painter->save();
    painter->setClipRegion(QRegion(viewport()->rect()).subtracted(branches), Qt::IntersectClip);
    QTreeView::drawRow(painter, option, index);
    painter->restore();
    if (width > 0) {
        _painting_branches = true;
        drawBranches(painter, branches, index);
        _painting_branches = false;
    }
}

void NoteTreeView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    if (!_painting_branches)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state & ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);

    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    const bool hovered = viewport()->underMouse() && mouse.y() >= rect.top() && mouse.y() <= rect.bottom();
    // The item's box, wider than the indentation on both sides, drawn aside and cut so that its
    // bar, margin and corners are left out.
    const auto paint_box = [&](QStyle::State state) {
        const int spare = 2 * indentation();
        QStyleOptionViewItem panel = option;
        panel.state = base | state;
        panel.rect = QRect(0, 0, rect.width() + 2 * spare, rect.height());
        panel.index = index;
        const qreal ratio = viewport()->devicePixelRatioF();
        QImage box(panel.rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        box.setDevicePixelRatio(ratio);
        box.fill(Qt::transparent);
        {
            QPainter box_painter(&box);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &panel, &box_painter, this);
        }
        painter->drawImage(rect, box, QRectF(spare * ratio, 0, rect.width() * ratio, rect.height() * ratio));
    };
    // The item itself gets a hovered row's box twice (Qt's row background, then the item's own),
    // which with a translucent tint shows: the indentation is given the same layers.
    if (hovered)
        paint_box(QStyle::State_MouseOver);
    if (selected || hovered)
        paint_box((selected ? QStyle::State_Selected : QStyle::State_None) | (hovered ? QStyle::State_MouseOver : QStyle::State_None));

    if (!model() || !model()->hasChildren(index))
        return;
    QStyleOptionViewItem arrow = option;
    const bool last = !index.sibling(index.row() + 1, 0).isValid();
    arrow.state = base | QStyle::State_Item | QStyle::State_Children |
                  (isExpanded(index) ? QStyle::State_Open : QStyle::State_None) |
                  (last ? QStyle::State_None : QStyle::State_Sibling);
    const int width = indentation();
    arrow.rect = isRightToLeft() ? QRect(rect.left(), rect.top(), width, rect.height())
                                 : QRect(rect.right() + 1 - width, rect.top(), width, rect.height());
    arrow.index = index;
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &arrow, painter, this);
}
