#pragma once

// A button of one of an editor area's notices, found by its text, as a user would click it.

#include "app/ui/editor_area.h"
#include "app/ui/notice_bar.h"

#include <QPushButton>
#include <QtTest>

inline QPushButton *notice_button(EditorArea &area, const QString &text)
{
    for (QPushButton *button : area.notice_bar->findChildren<QPushButton *>())
        if (button->text() == text && button->isVisibleTo(area.notice_bar))
            return button;
    qFatal("no notice button %s", qPrintable(text));
}
