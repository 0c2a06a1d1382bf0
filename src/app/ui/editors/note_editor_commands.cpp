// NoteEditor: the Markdown formatting commands of the format toolbar and the horizontal rule on Enter.
#include "app/ui/editors/note_editor.h"

#include "app/themes/theme_manager.h"
#include "app/ui/editors/markdown_highlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLength>

#include <cmath>

void NoteEditor::toggle_bold() { _wrap_selection(QStringLiteral("**")); }
void NoteEditor::toggle_italic() { _wrap_selection(QStringLiteral("*")); }
void NoteEditor::toggle_underline() { _wrap_selection(QStringLiteral("<u>"), QStringLiteral("</u>")); }
void NoteEditor::toggle_highlight() { _wrap_selection(QStringLiteral("=="), QStringLiteral("==")); }

void NoteEditor::_wrap_selection(const QString &start_marker, const QString &end_marker_arg)
{
    if (!accepts_edits())
        return;
    const QString end_marker = end_marker_arg.isNull() ? start_marker : end_marker_arg;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    if (cursor.hasSelection()) {
        // Only the selected text counts: markers just outside the selection are not looked at. It is
        // taken as the note's Markdown, so drawn tables, images and rules are wrapped as written.
        const QString text = markdown_for_range(cursor.selectionStart(), cursor.selectionEnd());
        const qsizetype markers = start_marker.size() + end_marker.size();
        if (text.startsWith(start_marker) && text.endsWith(end_marker) && text.size() >= markers)
            cursor.insertText(text.mid(start_marker.size(), text.size() - markers));
        else
            cursor.insertText(start_marker + text + end_marker);
        cursor.endEditBlock();
    } else {
        cursor.insertText(start_marker + end_marker);
        cursor.endEditBlock();
        cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, int(end_marker.size()));
    }
    setTextCursor(cursor);
    setFocus();
}

void NoteEditor::toggle_header(int level)
{
    if (!accepts_edits())
        return;
    static const QRegularExpression header(QStringLiteral("^(#+)\\s+(.*)"));
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    const QString text = cursor.selectedText();
    const QString prefix = QString(level, QLatin1Char('#')) + QLatin1Char(' ');

    QString result;
    const QRegularExpressionMatch m = header.match(text);
    if (m.hasMatch())
        result = m.capturedLength(1) == level ? m.captured(2) : prefix + m.captured(2);
    else
        result = prefix + text;
    cursor.insertText(result);
    setTextCursor(cursor);
    setFocus();
}

// Enter on a line made only of "-", "*" and "_" (three or more) turns it into a drawn rule, in one
// undo step. The rule block keeps the characters typed so that saving writes them back in place.
bool NoteEditor::_make_horizontal_rule()
{
    static const QRegularExpression rule_line(QStringLiteral("^[-*_]{3,}$"));
    QTextCursor cursor = textCursor();
    const QString rule = cursor.block().text().trimmed();
    if (!rule_line.match(rule).hasMatch())
        return false;
    // "---" on a note's first line opens its front matter, and the next "---" closes it: both stay
    // text, or the block would vanish from the editor (and its end from the highlighter's sight).
    if (rule == QLatin1String("---")
        && (!cursor.block().previous().isValid() || MarkdownHighlighter::closes_front_matter(cursor.block())))
        return false;

    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The same block format Qt's HTML import gives "<hr>", made in place: inserting the HTML would
    // add a stray empty block when the rule is the first line, and the block after the rule would
    // inherit the rule format.
    QTextBlockFormat rule_format = cursor.blockFormat();
    rule_format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                            QTextLength(QTextLength::PercentageLength, 100));
    rule_format.setProperty(rule_text_property, rule);
    // Qt draws a rule in the block's background colour, or else in a shade of the page that is
    // nearly invisible on the dark themes. A transparent one hides Qt's line; paintEvent (in
    // note_editor_paint.cpp) draws the
    // rule in the theme's colour instead, so a theme switch recolours it without touching the
    // document (and its undo history).
    rule_format.setBackground(Qt::transparent);
    cursor.setBlockFormat(rule_format);
    cursor.insertBlock(QTextBlockFormat());
    cursor.endEditBlock();
    _has_rule_blocks = true;
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

// Where Qt would draw it: across the block's width, in the middle of an empty block and along the
// bottom of one with text. Only the blocks in the repainted area are visited.
void NoteEditor::_paint_rules(QPainter &painter, const QRect &area) const
{
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QAbstractTextDocumentLayout *layout = document()->documentLayout();
    QTextBlock block = cursorForPosition(area.topLeft()).block();
    if (block.previous().isValid())
        block = block.previous(); // a rule lies on the boundary of its block
    painter.setPen(QPen(ThemeManager::get_colors(current_theme).editor.rule, 1));
    for (; block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block).translated(-offset);
        if (rect.top() > area.bottom())
            break;
        const QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth) || rect.bottom() < area.top())
            continue;
        const qreal width = format.lengthProperty(QTextFormat::BlockTrailingHorizontalRulerWidth).value(rect.width());
        const qreal y = std::floor(block.length() == 1 ? rect.top() + rect.height() / 2 : rect.bottom() - 1) + 0.5;
        const qreal middle = rect.left() + rect.width() / 2;
        painter.drawLine(QLineF(middle - width / 2, y, middle + width / 2, y));
    }
}
