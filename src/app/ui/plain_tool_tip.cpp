/*
 * Escapes the text so that markup characters display literally, and places the tooltip at the
 * event's global position.
 */
#include "app/ui/plain_tool_tip.h"

#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

void show_plain_tool_tip(const QHelpEvent *event, const QString &text, QWidget *widget, const QRect &rect)
{
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), widget, rect);
}
