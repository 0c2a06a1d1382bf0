#pragma once

#include <QBrush>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;
class QPaintDevice;
class QTextDocument;

// The numbers of ordered lists that do not count from 1 (list_starts), for the PDF. Qt 6.4 draws
// every list's numbers from 1, so these lists are switched to drawing no marker and their numbers
// are drawn here instead, where and as Qt draws its own: right-aligned a blank's width before the
// first line of each item, in the item's font and colour.
class ListMarkers {
public:
    // Before layout: takes over the markers of the lists that start elsewhere than at 1.
    void take(QTextDocument &doc);
    // After the final layout: where each taken marker goes, in document coordinates.
    void place(const QTextDocument &doc, QPaintDevice *device, const QBrush &text);
    // Draws the markers that meet `clip` (document coordinates, the painter set up as for the
    // document's own drawing).
    void paint(QPainter &painter, const QRectF &clip) const;

    struct Marker {
        QString text;
        QFont font;
        QBrush brush;
        QPointF top_left;
        QRectF rect;
    };
    const std::vector<Marker> &markers() const { return _markers; }

private:
    std::vector<Marker> _markers;
};
