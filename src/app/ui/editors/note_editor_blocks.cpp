// NoteEditor: the blocks painted behind the text of block quotes (a bar per level), callouts (a
// tinted box with a bar in the kind's colour) and front matter (a muted box). The highlighter marks
// those lines with block states; the paint reads them for the lines on screen only, so neither an
// edit nor a scroll ever walks the whole note.
#include "app/markdown/callout.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <optional>

namespace {

constexpr qreal kCalloutBar = 4;
constexpr qreal kQuoteBar = 3;
constexpr qreal kRadius = 5;
// How far a box that goes on above or below the viewport is drawn past it: its rounded corners
// belong to lines that are not on screen.
constexpr qreal kBeyond = 2 * kRadius + 2;

// The left and right edges of the character at `position` of a block's first line, in document
// coordinates: where a ">" marker stands, whichever way the line runs.
std::pair<qreal, qreal> char_edges(const QTextBlock &block, const QRectF &rect, int position)
{
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {rect.left(), rect.left()};
    const QTextLine line = layout->lineAt(0);
    const qreal a = line.cursorToX(position);
    const qreal b = line.cursorToX(position + 1);
    return {rect.left() + std::min(a, b), rect.left() + std::max(a, b)};
}

// The direction of the first letter of text that has one; none for text without letters.
std::optional<bool> right_to_left(QStringView text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL:
            return false;
        case QChar::DirR:
        case QChar::DirAL:
            return true;
        default:
            break;
        }
    }
    return std::nullopt;
}

// Which way a callout runs: its title's, for Qt lays the title line out by the "[!type]" before
// it, which is hidden; a callout without a title runs as its first line below.
bool callout_right_to_left(const QTextBlock &title)
{
    const QString text = title.text();
    if (const std::optional<bool> own = right_to_left(QStringView(text).mid(text.indexOf(u']') + 1)))
        return *own;
    const QTextBlock next = title.next();
    return next.isValid() && block_state::callout_kind(next.userState()) >= 0 && next.textDirection() == Qt::RightToLeft;
}

struct Run {
    bool open = false;
    int kind = -1; // callout kind; -1 for the front matter
    bool right_to_left = false;
    qreal top = 0, bottom = 0;
    qreal left = 0, right = 0; // the box
    qreal bar = 0;             // the bar's outer edge
};

} // namespace

// Boxes behind the text, drawn by paintEvent (note_editor_paint.cpp) before anything else.
void NoteEditor::_paint_blocks(QPainter &painter, const QRect &area)
{
    if (!highlighter)
        return;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF visible = QRectF(area).translated(offset);
    const int at = layout->hitTest(QPointF(0, visible.top()), Qt::FuzzyHit);
    QTextBlock block = at >= 0 ? document()->findBlock(at) : document()->begin();
    // The hit may land inside a table cell or partway through a run: start one block earlier so the
    // first painted line knows what came before it.
    if (block.previous().isValid())
        block = block.previous();

    const BlockColors &colors = highlighter->block_colors();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-offset);

    Run run;
    const auto flush = [&](bool goes_on) {
        if (!run.open)
            return;
        run.open = false;
        if (goes_on)
            run.bottom += kBeyond;
        QPainterPath box;
        box.addRoundedRect(QRectF(run.left, run.top, run.right - run.left, run.bottom - run.top), kRadius, kRadius);
        if (run.kind < 0) {
            painter.fillPath(box, colors.front_matter_fill);
            return;
        }
        const QString kind = callout::kind_name(callout::Kind(run.kind));
        painter.fillPath(box, colors.callout_fill(kind));
        painter.save();
        painter.setClipPath(box);
        const qreal x = run.right_to_left ? run.bar - kCalloutBar : run.bar;
        painter.fillRect(QRectF(x, run.top, kCalloutBar, run.bottom - run.top), colors.callout_accent(kind));
        painter.restore();
    };

    for (; block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const int state = block.userState();
        if (rect.top() > visible.bottom()) {
            const bool goes_on = run.kind < 0 ? block_state::front_matter_continues(state) || state == block_state::front_matter_close
                                              : block_state::callout_kind(state) == run.kind && !block_state::is_callout_title(state);
            flush(goes_on);
            break;
        }
        const bool front_matter = block_state::in_front_matter(state);
        const int kind = block_state::callout_kind(state);
        const bool starts_callout = block_state::is_callout_title(state);
        const bool continues = run.open && !starts_callout
                               && ((front_matter && run.kind < 0) || (kind >= 0 && kind == run.kind));
        if (!continues)
            flush(false);
        if (!front_matter && !block_state::is_quote(state))
            continue;

        const QList<int> markers = front_matter ? QList<int>() : MarkdownHighlighter::quote_marker_positions(block.text());
        const bool rtl = block.textDirection() == Qt::RightToLeft;
        if (front_matter || kind >= 0) {
            if (continues) {
                run.bottom = rect.bottom();
            } else {
                // A box whose first line is above the screen goes on past its top.
                const bool from_above = front_matter ? state != block_state::front_matter_open : !starts_callout;
                const bool run_rtl = starts_callout ? callout_right_to_left(block) : rtl;
                run = {true, front_matter ? -1 : kind, run_rtl, rect.top() - (from_above ? kBeyond : 0),
                       rect.bottom(), rect.left(), rect.right(), run_rtl ? rect.right() : rect.left()};
                // A box starts where its ">" stands (a quote may be indented by a few blanks).
                if (!markers.isEmpty() && !run_rtl && !rtl) {
                    run.left = char_edges(block, rect, markers.front()).first;
                    run.bar = run.left;
                }
            }
        }
        // A bar for every plain quote level (inside a callout, the levels below its own).
        for (qsizetype level = kind >= 0 ? 1 : 0; level < markers.size(); ++level) {
            const auto [left, right] = char_edges(block, rect, markers[level]);
            const qreal x = rtl ? right - kQuoteBar : left;
            painter.fillRect(QRectF(x, rect.top(), kQuoteBar, rect.height()), colors.quote_bar);
        }
    }
    flush(false);
}
