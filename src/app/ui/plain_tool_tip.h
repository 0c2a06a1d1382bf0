#pragma once

#include <QRect>
#include <QString>

class QHelpEvent;
class QWidget;

// Shows a tooltip whose text came from the disk (a note's name, a search snippet) as plain text:
// Qt takes any tooltip that looks like markup for rich text, so a note called "<b>x</b>" would show
// in bold and one holding <img src=...> would load what it names. An empty text hides the tooltip.
// Meant for a widget's QEvent::ToolTip handling; rect is the area the tooltip belongs to.
void show_plain_tool_tip(const QHelpEvent *event, const QString &text, QWidget *widget, const QRect &rect);
