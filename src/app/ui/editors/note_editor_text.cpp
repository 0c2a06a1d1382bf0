// NoteEditor: the Markdown text that is written back to the note's file, and that copy, cut, drag
// and the formatting commands take of a selection.
#include "app/ui/editors/note_editor.h"

#include "app/ui/editors/table_handler.h"

#include <QMimeData>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Characters of the document that stand for something drawn, not typed: the object character of a
// drawn image and the frame markers. They never reach the file.
void strip_drawing_characters(QString &text)
{
    text.remove(QChar::ObjectReplacementCharacter);
    text.remove(QChar(0xFDD0)); // QTextBeginningOfFrame
    text.remove(QChar(0xFDD1)); // QTextEndOfFrame
}

QString rule_text(const QTextBlock &block)
{
    if (block.text().isEmpty()) {
        const QVariant rule = block.blockFormat().property(NoteEditor::rule_text_property);
        if (rule.isValid())
            return rule.toString();
    }
    return QString();
}

QString block_markdown(const QTextBlock &block)
{
    const QString rule = rule_text(block);
    if (!rule.isNull())
        return rule;
    QString text = block.text();
    strip_drawing_characters(text);
    return text;
}

// One unit of the note's lines, in document order.
//   line:  an ordinary block, one line of the file;
//   drawn_table: a drawn table, its Markdown lines;
//   glue:  the empty block Qt keeps before or after a table frame. It is no line of the file: the
//          table stands on the line it replaced, so the line break after the table's last line is
//          the separator of the empty block after it.
struct Item {
    enum Kind { line, drawn_table, glue } kind;
    QTextBlock block;           // line and glue
    QTextTable *table = nullptr; // table
};

QTextTable *outer_table(const QTextDocument *doc, int position)
{
    QTextTable *outer = nullptr;
    for (QTextFrame *f = doc->frameAt(position); f && f != doc->rootFrame(); f = f->parentFrame()) {
        if (auto *t = qobject_cast<QTextTable *>(f))
            outer = t;
    }
    return outer;
}

// Walks the items from the one holding `from` on; `visit` returns false to stop.
template <class Visit> void walk_items(const QTextDocument *doc, QTextBlock block, Visit &&visit)
{
    bool after_table = false;
    if (block.isValid()) {
        if (QTextTable *t = outer_table(doc, block.position()))
            block = doc->findBlock(t->firstPosition());
    }
    while (block.isValid()) {
        if (QTextTable *table = outer_table(doc, block.position())) {
            if (!visit(Item{Item::drawn_table, QTextBlock(), table}))
                return;
            block = doc->findBlock(table->lastPosition() + 1);
            after_table = true;
            continue;
        }
        const QTextBlock next = block.next();
        const QTextTable *next_table = next.isValid() ? outer_table(doc, next.position()) : nullptr;
        const bool before_table = next_table && next_table->firstPosition() == next.position();
        const bool glue = (before_table || after_table) && block_markdown(block).isEmpty();
        if (!visit(Item{glue ? Item::glue : Item::line, block, nullptr}))
            return;
        after_table = false;
        block = next;
    }
}

} // namespace

// toPlainText would turn every no-break space into an ordinary one and every U+2028 into a line
// feed, changing characters the user never touched; the raw text keeps them. (Typing never puts a
// U+2028 into the document: Shift+Enter breaks the line like Enter, see keyPressEvent.)
QString NoteEditor::get_markdown_text() const
{
    const QTextDocument *doc = document();
    if (!_has_rule_blocks && doc->rootFrame()->childFrames().isEmpty()) {
        QString text = doc->toRawText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        strip_drawing_characters(text);
        return text;
    }
    QStringList lines;
    walk_items(doc, doc->begin(), [&](const Item &item) {
        if (item.kind == Item::drawn_table)
            lines << TableHandler::table_markdown(item.table);
        else if (item.kind == Item::line)
            lines << block_markdown(item.block);
        return true;
    });
    return lines.join(QLatin1Char('\n'));
}

// A line break of the file lies at the separator of a line, or of the empty block after a table;
// the separator before a table's frame belongs to the table. The text of a range is that of the
// items it touches, a drawn table always whole, joined by the breaks the range covers.
QString NoteEditor::markdown_for_range(int from, int to) const
{
    const QTextDocument *doc = document();
    from = std::clamp(from, 0, doc->characterCount() - 1);
    to = std::clamp(to, from, doc->characterCount() - 1);
    if (from == to)
        return QString();

    // Inside one table the range is text of its cells.
    QTextTable *from_table = outer_table(doc, from);
    if (from_table && from_table == outer_table(doc, to) && from >= from_table->firstPosition()
        && to <= from_table->lastPosition()) {
        QTextCursor cursor(const_cast<QTextDocument *>(doc));
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        QString text = cursor.selectedText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        strip_drawing_characters(text);
        return text;
    }

    QString out;
    bool break_pending = false;
    bool previous_was_table = false;
    walk_items(doc, doc->findBlock(from), [&](const Item &item) {
        if (item.kind == Item::drawn_table) {
            if (item.table->firstPosition() - 1 >= to)
                return false;
            if (break_pending)
                out += QLatin1Char('\n');
            break_pending = false;
            out += TableHandler::table_markdown(item.table);
            previous_was_table = true;
            return true;
        }
        const QTextBlock block = item.block;
        const int start = block.position();
        if (start >= to)
            return false;
        const int separator = start + block.length() - 1;
        const bool has_separator = block.next().isValid();
        if (item.kind == Item::line) {
            if (break_pending)
                out += QLatin1Char('\n');
            break_pending = false;
            const QString rule = rule_text(block);
            if (!rule.isNull()) {
                out += rule;
            } else {
                const int clip_from = std::max(from, start) - start;
                const int clip_to = std::min(to, separator) - start;
                if (clip_to > clip_from) {
                    QString text = block.text().mid(clip_from, clip_to - clip_from);
                    strip_drawing_characters(text);
                    out += text;
                }
            }
            if (has_separator && separator >= from && separator < to)
                break_pending = true;
        } else if (previous_was_table && has_separator && separator >= from && separator < to) {
            break_pending = true;
        }
        previous_was_table = false;
        return true;
    });
    if (break_pending)
        out += QLatin1Char('\n');
    return out;
}

QMimeData *NoteEditor::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    if (cursor.hasComplexSelection() && cursor.currentTable()) {
        int first_row = 0, rows = 0, first_col = 0, cols = 0;
        cursor.selectedTableCells(&first_row, &rows, &first_col, &cols);
        data->setText(TableHandler::cells_markdown(cursor.currentTable(), first_row, rows, first_col, cols));
    } else {
        data->setText(markdown_for_range(cursor.selectionStart(), cursor.selectionEnd()));
    }
    return data;
}
