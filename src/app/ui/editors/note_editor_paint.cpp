// NoteEditor: what is drawn for the blocks on screen, and the signal that the view moved.
//
// The document lays out and paints only what is in view; the marks drawn here keep to the same
// rule, so that a note of megabytes costs per paint what a short one costs.
#include "app/ui/editors/note_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

void NoteEditor::add_block_painter(PaintLayer layer, BlockPainter painter)
{
    (layer == PaintLayer::under_text ? _painters_under : _painters_over).push_back(std::move(painter));
    viewport()->update();
}

QList<NoteEditor::VisibleBlock> NoteEditor::visible_blocks(const QRect &area) const
{
    QList<VisibleBlock> blocks;
    const QTextDocument *doc = document();
    // Without a page size the document lays nothing out, so nothing is on screen.
    if (doc->pageSize().isNull())
        return blocks;
    const QRect view = area.isNull() ? viewport()->rect() : area & viewport()->rect();
    if (view.isEmpty())
        return blocks;
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const qreal top = view.top() + offset.y();
    const qreal bottom = view.bottom() + 1 + offset.y();
    // The layout finds the block at a height by its check points, without walking the note.
    QTextBlock block = doc->findBlock(std::max(0, layout->hitTest(QPointF(0, top), Qt::FuzzyHit)));
    // A hit in a gap (a rule's margin) may land below a block that still reaches into the view.
    for (QTextBlock previous = block.previous(); previous.isValid(); previous = previous.previous()) {
        if (!previous.isVisible())
            continue;
        if (layout->blockBoundingRect(previous).bottom() <= top)
            break;
        block = previous;
    }
    for (; block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.isNull() || rect.top() >= bottom)
            break;
        if (rect.bottom() > top)
            blocks.append({block, rect.translated(-offset)});
    }
    return blocks;
}

void NoteEditor::paintEvent(QPaintEvent *event)
{
    // Rules are drawn over the text in the theme's colour (see _make_horizontal_rule).
    const auto paint_rules = [&] {
        if (!_has_rule_blocks)
            return;
        QPainter painter(viewport());
        _paint_rules(painter, event->rect());
    };
    // Quote bars, callout boxes and the front matter block go behind everything else.
    {
        QPainter painter(viewport());
        _paint_blocks(painter, event->rect());
    }
    if (_painters_under.empty() && _painters_over.empty()) {
        QTextEdit::paintEvent(event);
        paint_rules();
        return;
    }
    const QList<VisibleBlock> blocks = visible_blocks(event->rect());
    const auto paint_layer = [&](const std::vector<BlockPainter> &painters) {
        if (painters.empty() || blocks.isEmpty())
            return;
        QPainter painter(viewport());
        painter.setClipRegion(event->region());
        for (const BlockPainter &paint : painters) {
            for (const VisibleBlock &visible : blocks) {
                painter.save();
                paint(painter, visible.block, visible.rect);
                painter.restore();
            }
        }
    };
    paint_layer(_painters_under);
    QTextEdit::paintEvent(event);
    paint_layer(_painters_over);
    paint_rules();
}

// Edits and layout steps come many to a turn of the event loop; the view is looked at once, after
// the layout has caught up with them (the document reports a change before its layout follows).
void NoteEditor::_schedule_view_update()
{
    if (!_view_timer->isActive())
        _view_timer->start();
}

void NoteEditor::_on_view_moved()
{
    _view_timer->stop();
    // While the page is put aside nothing is laid out, and the view has no line to remember.
    if (!document()->pageSize().isNull() && !is_loading)
        _tracked_view = view_anchor();
    update_copy_buttons();
    emit visible_blocks_changed();
}

NoteEditor::ViewAnchor NoteEditor::view_anchor() const
{
    QTextDocument *doc = document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const int scroll = verticalScrollBar()->value();
    const QTextBlock top = doc->findBlock(std::max(0, layout->hitTest(QPointF(0, scroll), Qt::FuzzyHit)));
    ViewAnchor view;
    view.block = QTextCursor(top.isValid() ? top : doc->firstBlock());
    view.offset = scroll - layout->blockBoundingRect(view.block.block()).top();
    return view;
}

void NoteEditor::restore_view(const ViewAnchor &view)
{
    if (view.block.isNull() || view.block.document() != document() || document()->pageSize().isNull())
        return;
    const qreal top = document()->documentLayout()->blockBoundingRect(view.block.block()).top() + view.offset;
    QScrollBar *bar = verticalScrollBar();
    // QTextEdit learns the note's new height a moment later; the range must hold the place now.
    if (bar->maximum() < int(top))
        bar->setMaximum(int(top));
    bar->setValue(int(top));
}

void NoteEditor::_lay_out_after_bulk_change()
{
    if (!_bulk_unlaid)
        return;
    _bulk_unlaid = false;
    // A load in the meantime brings its own page.
    if (!document()->pageSize().isNull() || is_loading)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    document()->setPageSize(_bulk_page);
    fit_page_height();
    restore_view(_tracked_view);
    // Where the change left the cursor is shown, as after any undo.
    ensureCursorVisible();
    QApplication::restoreOverrideCursor();
}
