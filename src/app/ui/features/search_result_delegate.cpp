/*
 * Draws search hits as two-line rows, the closing row as one faded line, and leaves rows without
 * result data to the base delegate. paint lets the style draw background, selection and icon with
 * the text emptied, then places title, folder and passage itself through draw_line. fit_snippet
 * picks the part of the passage to show and returns the hit's position inside that shortened text,
 * which paint turns into the marked range. sizeHint tests the same roles as paint, so the two must
 * change together.
 */
#include "app/ui/features/search_result_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// Characters are never split inside a surrogate pair.
int back_to_char_start(const QString &s, int i)
{
    // With a pair at positions 2 and 3, i = 3 gives 2; position 0 and the end of the text come
    // back unchanged.
    return (i > 0 && i < s.size() && s.at(i).isLowSurrogate()) ? i - 1 : i;
}

// The colour of secondary text: the text colour, faded towards the background.
QColor quiet(const QPalette &palette)
{
    QColor c = palette.color(QPalette::Text);
    c.setAlphaF(0.6f);
    return c;
}

// Draws text at the left (or, right-to-left, the right) of rect, one line, vertically centred.
void draw_line(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, const QColor &color,
               const QList<QTextLayout::FormatRange> &formats = {})
{
    QTextLayout layout(text, font, painter->device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(QApplication::layoutDirection());
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    line.setLineWidth(rect.width());
    layout.endLayout();
    const qreal width = line.naturalTextWidth();
    const qreal x = QApplication::isRightToLeft() ? rect.right() + 1 - width : rect.left();
    const qreal y = rect.top() + (rect.height() - line.height()) / 2.0;
    painter->save();
    // The clip keeps text wider than rect from spilling over its neighbours; save and restore hand
    // the painter back with its former clip and pen.
    painter->setClipRect(rect);
    painter->setPen(color);
    layout.draw(painter, QPointF(x - line.x(), y));
    painter->restore();
}

} // namespace

void SearchResultDelegate::set_match_colors(const QColor &background, const QColor &text)
{
    _match_bg = background;
    _match_text = text;
}

SearchResultDelegate::Shown SearchResultDelegate::fit_snippet(const QString &snippet, int match_start,
                                                              int match_length, const QFontMetrics &metrics, int width)
{
    // The start is bounded first, so the upper limit for the length cannot fall below zero, which
    // std::clamp requires.
    match_start = std::clamp(match_start, 0, int(snippet.size()));
    match_length = std::clamp(match_length, 0, int(snippet.size()) - match_start);
    const int match_end = match_start + match_length;
    if (metrics.horizontalAdvance(snippet) <= width)
        return {snippet, match_start, match_length};

    const QString match = snippet.mid(match_start, match_length);
    const int ellipsis = metrics.horizontalAdvance(kEllipsis);
    const int match_width = metrics.horizontalAdvance(match);
    if (match_width + 2 * ellipsis >= width) {
        // The hit alone is too wide. Width for the leading ellipsis is set aside and elidedText
        // adds its own at the end, so the hit begins at 1 and the mark covers the closing ellipsis
        // too.
        const QString cut = metrics.elidedText(match, Qt::ElideRight, std::max(0, width - ellipsis));
        return {kEllipsis + cut, 1, int(cut.size())};
    }

    // The largest count of characters taken next to the hit (before it when before is true) that
    // fits in room, found by halving since widths grow with the count.
    const auto widest = [&](bool before, int available, int room) {
        int lo = 0, hi = available;
        while (lo < hi) {
            // Rounded up so that lo = mid makes progress: with lo 3 and hi 4, mid is 4; rounded
            // down it would stay 3 and the loop would not end.
            const int mid = lo + (hi - lo + 1) / 2;
            const QString part = before ? snippet.mid(match_start - mid, mid) : snippet.mid(match_end, mid);
            if (metrics.horizontalAdvance(part) <= room)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    };
    // Both ellipses are reserved, even if one turns out not to be needed. At 10 pixels for each
    // character and ellipsis, width 100 and a hit of 3 characters leave room 50 and before_room
    // 16: 1 character goes before, and the remaining 40 pixels take 4 after. If just 2 follow the
    // hit, before is measured again with 30 pixels and becomes 3.
    int room = width - match_width - 2 * ellipsis;
    const int before_room = room / 3;
    int before = widest(true, match_start, before_room);
    const int after = widest(false, int(snippet.size()) - match_end,
                             room - metrics.horizontalAdvance(snippet.mid(match_start - before, before)));
    // Room the text after the hit does not need goes to the text before it.
    if (match_end + after >= snippet.size())
        before = widest(true, match_start, room - metrics.horizontalAdvance(snippet.mid(match_end, after)));

    int from = back_to_char_start(snippet, match_start - before);
    if (from < match_start - before)
        from += 2; // a pair cut in two is left out whole
    // Skipping half a pair can step past match_start when no text was taken before the hit; the
    // hit must keep its first unit.
    from = std::min(from, match_start);
    const int to = back_to_char_start(snippet, match_end + after);
    QString text = snippet.mid(from, to - from);
    // Counted within the shortened text: a hit at 20 with from at 19 starts at 1, and at 2 once
    // the ellipsis stands in front.
    int start = match_start - from;
    if (from > 0) {
        text.prepend(kEllipsis);
        ++start;
    }
    if (to < snippet.size())
        text.append(kEllipsis);
    return {text, start, match_length};
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(RESULT_SNIPPET_ROLE).isValid() || index.data(RESULT_MORE_ROLE).toBool()) {
        const QFontMetrics metrics(option.font);
        // With a line spacing of 16 the row asks for 46 pixels; a greater height from the base
        // class is kept.
        size.setHeight(std::max(size.height(), 2 * metrics.lineSpacing() + 14));
    }
    return size;
}

void SearchResultDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    const bool more = index.data(RESULT_MORE_ROLE).toBool();
    if (!more && !index.data(RESULT_SNIPPET_ROLE).isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString title = opt.text;
    opt.text.clear(); // the style draws background, selection and icon; the text is drawn here
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    text_rect.adjust(2, 0, -2, 0);
    const QColor text_color = opt.palette.color(QPalette::Text);

    if (more) {
        QFont font = opt.font;
        font.setItalic(true);
        draw_line(painter, text_rect, title, font, quiet(opt.palette));
        return;
    }

    const QFontMetrics metrics(opt.font);
    const int line_height = metrics.lineSpacing();
    // Centres both lines as one block: in a text_rect 46 high with 16 per line, 7 pixels stay free
    // above.
    const int top = text_rect.top() + (text_rect.height() - 2 * line_height) / 2;
    const QRect first(text_rect.left(), top, text_rect.width(), line_height);
    const QRect second(text_rect.left(), top + line_height, text_rect.width(), line_height);

    // Title, then the folder, which gives way first when the row is narrow.
    QFont title_font = opt.font;
    title_font.setWeight(QFont::DemiBold);
    const QFontMetrics title_metrics(title_font);
    const QString shown_title = title_metrics.elidedText(title, Qt::ElideRight, first.width());
    const int title_width = title_metrics.horizontalAdvance(shown_title);
    draw_line(painter, first, shown_title, title_font, text_color);
    const QString folder = index.data(RESULT_FOLDER_ROLE).toString();
    const int gap = metrics.horizontalAdvance(QLatin1Char(' ')) * 2;
    // In 200 pixels, a title of 150 and a gap of 8 leave 42 for the folder; with nothing left it
    // is not drawn.
    if (!folder.isEmpty() && title_width + gap < first.width()) {
        QFont folder_font = opt.font;
        folder_font.setPointSizeF(std::max(1.0, folder_font.pointSizeF() * 0.9));
        const QFontMetrics folder_metrics(folder_font);
        QRect rest = first;
        if (QApplication::isRightToLeft())
            rest.setRight(first.right() - title_width - gap);
        else
            rest.setLeft(first.left() + title_width + gap);
        draw_line(painter, rest, folder_metrics.elidedText(folder, Qt::ElideMiddle, rest.width()), folder_font,
                  quiet(opt.palette));
    }

    const Shown shown = fit_snippet(index.data(RESULT_SNIPPET_ROLE).toString(),
                                    index.data(RESULT_MATCH_START_ROLE).toInt(),
                                    index.data(RESULT_MATCH_LENGTH_ROLE).toInt(), metrics, second.width());
    QTextLayout::FormatRange mark;
    mark.start = shown.start;
    mark.length = shown.length;
    // The mark's foreground overrides the quiet pen draw_line sets, and each colour falls back to
    // the palette on its own.
    mark.format.setBackground(_match_bg.isValid() ? _match_bg : opt.palette.color(QPalette::Highlight));
    mark.format.setForeground(_match_text.isValid() ? _match_text : opt.palette.color(QPalette::HighlightedText));
    draw_line(painter, second, shown.text, opt.font, quiet(opt.palette), {mark});
}
