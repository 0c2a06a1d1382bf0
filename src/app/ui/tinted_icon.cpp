/*
 * Recolours an icon by rendering it at two pixel densities and flooding each rendering with one
 * colour through its own alpha.
 */
#include "app/ui/tinted_icon.h"

#include <QPainter>
#include <QPixmap>

QIcon tinted_icon(const QIcon &source, const QSize &size, const QColor &color)
{
    if (source.isNull() || !color.isValid())
        return source;
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = source.pixmap(size, ratio);
        if (pixmap.isNull())
            continue;
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // Filled in logical units, because the painter already scales by the pixmap's ratio.
        painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result.isNull() ? source : result;
}
