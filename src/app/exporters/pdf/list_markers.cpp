/*
 * Swaps the markers of some numbered lists for ones painted separately. The link between the steps
 * is a property on the list's format: take() stores the list's style there, and place() looks for
 * it once the document is laid out. place() turns each visible item of such a list into a Marker,
 * and paint() reads only those, so the order is take, layout, place, paint.
 */
#include "app/exporters/pdf/list_markers.h"

#include "app/exporters/common/list_starts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

namespace {

// The style a taken list had: it draws no marker of its own any more.
constexpr int kTakenStyle = QTextFormat::UserProperty + 0x5410;

} // namespace

void ListMarkers::take(QTextDocument &doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextList *list = block.textList();
        // A list comes up again at each of its items; the property shows that it is already
        // switched.
        if (!list || list->format().hasProperty(kTakenStyle))
            continue;
        QTextListFormat format = list->format();
        if (!list_starts::is_numbered(format) || list_starts::start_of(*list) == 1)
            continue;
        // Saved before the next line overwrites it, since place() needs the style to format the
        // number.
        format.setProperty(kTakenStyle, int(format.style()));
        format.setStyle(QTextListFormat::ListStyleUndefined);
        list->setFormat(format);
    }
}

void ListMarkers::place(const QTextDocument &doc, QPaintDevice *device, const QBrush &text)
{
    _markers.clear();
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextList *list = block.textList();
        if (!list || !list->format().hasProperty(kTakenStyle) || !block.isVisible())
            continue;
        const QTextLayout *lines = block.layout();
        if (!lines || lines->lineCount() == 0)
            continue;
        // The list itself must stay without a style, so the saved one is put back on a copy.
        QTextListFormat style = list->format();
        style.setStyle(QTextListFormat::Style(style.intProperty(kTakenStyle)));
        const QString number = list_starts::item_text(style, list_starts::start_of(*list), list->itemNumber(block));

        const QTextCharFormat chars = block.charFormat();
        const QFont font = device ? QFont(chars.font().resolve(doc.defaultFont()), device) : chars.font().resolve(doc.defaultFont());
        const QFontMetricsF metrics(font);
        // Qt's own placement: the block's origin, rounded, plus its first line's text start.
        QPointF origin = layout->blockBoundingRect(block).topLeft().toPoint();
        const QRectF first = lines->lineAt(0).naturalTextRect();
        // Rounded apart from the origin, not as a sum: 10.4 and 10.4 give 20, not 21.
        origin += first.topLeft().toPoint();
        const qreal width = metrics.horizontalAdvance(number);
        const qreal blank = metrics.horizontalAdvance(QLatin1Char(' '));
        const bool rtl = block.textDirection() == Qt::RightToLeft;
        const qreal x = rtl ? origin.x() + first.width() + blank : origin.x() - blank - width;
        const QBrush brush = chars.foreground().style() == Qt::NoBrush ? text : chars.foreground();
        _markers.push_back({number, font, brush, QPointF(x, origin.y()), QRectF(x, origin.y(), width, metrics.height())});
    }
}

void ListMarkers::paint(QPainter &painter, const QRectF &clip) const
{
    for (const Marker &m : _markers) {
        if (!m.rect.intersects(clip))
            continue;
        painter.save();
        painter.setPen(QPen(m.brush, 0));
        QTextLayout layout(m.text, m.font, painter.device());
        // The x from place() already allows for direction, so left must not be mirrored for
        // right-to-left text.
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLeadingIncluded(true);
        layout.endLayout();
        layout.draw(&painter, m.top_left);
        painter.restore();
    }
}
