/*
 * Keeps a plain-text field at a height set from its document and font, centres its text column
 * through viewport margins, and keeps line breaks out of typed and pasted text. Text changes,
 * resizes and showing all end in the same height calculation.
 */
#include "app/ui/editors/title_editor.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <algorithm>

TitleEditor::TitleEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &TitleEditor::update_height);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this](int) { update_height(); });
    update_height();
}

void TitleEditor::update_height()
{
    // The plain-text layout reports its height in lines, so the font's line height is the floor.
    const qreal doc_height = std::max<qreal>(document()->size().height(), fontMetrics().height());
    const QMargins m = contentsMargins();
    // With a 20-pixel line height and zero contents margins, one line gives 20 + 10 = 30 pixels.
    setFixedHeight(int(doc_height + m.top() + m.bottom()) + 10);
}

void TitleEditor::update_margins()
{
    // The text column is at most 800 pixels: a width of 1000 gives 100 on each side, while 800
    // gives the fixed 30.
    const int side = width() > 800 ? (width() - 800) / 2 : 30;
    setViewportMargins(side, 0, side, 0);
}

void TitleEditor::keyPressEvent(QKeyEvent *event)
{
    const bool is_return = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (is_return) {
        // Shift+Return too: a line break has no place in a file name.
        emit return_pressed();
        // Returning before the base handler is what stops the key from splitting the block.
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit escape_pressed();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TitleEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText())
        return;
    // The "+" turns a whole run into one space, so "a\r\nb" becomes "a b".
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
    insertPlainText(source->text().replace(breaks, QStringLiteral(" ")));
}

void TitleEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    update_margins();
    update_height();
}

void TitleEditor::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    update_margins();
    update_height();
}
