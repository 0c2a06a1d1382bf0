#include "app/ui/editors/table_handler.h"

#include "app/markdown/pipe_table_row.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "app/utils/diagnostics.h"

#include <QMenu>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace {

// The outermost table around a position below the root frame, or none.
QTextTable *outer_table_at(const QTextDocument *doc, int position)
{
    QTextFrame *frame = doc->frameAt(position);
    QTextTable *outer = nullptr;
    for (; frame && frame != doc->rootFrame(); frame = frame->parentFrame()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            outer = table;
    }
    return outer;
}

// Keeps one undo step open for as long as it lives, whatever leaves the scope.
class EditBlock {
public:
    explicit EditBlock(QTextDocument *doc) : _cursor(doc) { _cursor.beginEditBlock(); }
    ~EditBlock() { _cursor.endEditBlock(); }
    EditBlock(const EditBlock &) = delete;
    EditBlock &operator=(const EditBlock &) = delete;

private:
    QTextCursor _cursor;
};

struct Run {
    QTextBlock first;
    QTextBlock last;
    QStringList lines;
};

// Gives a drawn cell the line its row came from and its place in that line.
void mark_source(QTextTableCell cell, const QString &line, int column)
{
    QTextCharFormat format = cell.format();
    format.setProperty(TableHandler::row_source_property, line);
    format.setProperty(TableHandler::source_column_property, column);
    cell.setFormat(format);
}

} // namespace

QTextTableFormat TableHandler::table_format()
{
    QTextTableFormat format;
    format.setCellPadding(5);
    format.setCellSpacing(0);
    format.setBorder(1);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    return format;
}

bool TableHandler::is_table_line(const QString &line)
{
    return line.trimmed().startsWith(QLatin1Char('|'));
}

QStringList TableHandler::split_cells(const QString &line)
{
    return PipeTableRow::parse(line).cells();
}

bool TableHandler::is_separator_row(const QStringList &cells)
{
    for (const QString &cell : cells) {
        for (const QChar c : cell) {
            if (c != QLatin1Char('-') && c != QLatin1Char(':') && !c.isSpace())
                return false;
        }
    }
    return true;
}

// ---- drawing -----------------------------------------------------------------------------------

void TableHandler::_render_cell_content(QTextCursor &cursor, const QString &text, bool header)
{
    if (text.isEmpty())
        return;
    // The Markdown goes in as written: the highlighter draws its markers as it does outside tables,
    // and what is saved is exactly what is in the cell.
    QTextCharFormat format;
    if (header)
        format.setFontWeight(700);
    cursor.insertText(text, format);
}

void TableHandler::render_tables(NoteEditor *editor, int start_pos, int end_pos)
{
    QTextDocument *doc = editor->document();
    const int doc_end = doc->characterCount() - 1;
    start_pos = std::clamp(start_pos, 0, doc_end);
    end_pos = end_pos < 0 ? doc_end : std::clamp(end_pos, start_pos, doc_end);
    const QTextFrame *root = doc->rootFrame();
    const auto in_root = [&](const QTextBlock &b) { return doc->frameAt(b.position()) == root; };

    // The range, widened to whole runs of table lines: a run that began before the range (the lines
    // of the previous loading chunk) or goes on after it is examined as a whole.
    QTextBlock first = doc->findBlock(start_pos);
    // While a note loads, a run held back at the end of the previous chunk may end right before
    // the range, with the range starting on another kind of line: it is drawn now.
    if (editor->is_loading && !is_table_line(first.text())) {
        const QTextBlock previous = first.previous();
        if (previous.isValid() && in_root(previous) && is_table_line(previous.text()))
            first = previous;
    }
    while (in_root(first) && is_table_line(first.text())) {
        const QTextBlock previous = first.previous();
        if (!previous.isValid() || !in_root(previous) || !is_table_line(previous.text()))
            break;
        first = previous;
    }
    QTextBlock last = doc->findBlock(end_pos);
    while (in_root(last) && is_table_line(last.text())) {
        const QTextBlock next = last.next();
        if (!next.isValid() || !in_root(next) || !is_table_line(next.text()))
            break;
        last = next;
    }

    const std::vector<bool> code = editor->_code_lines(first, last);
    const QTextBlock doc_last = doc->lastBlock();
    std::vector<Run> runs;
    std::optional<Run> current;
    auto close_run = [&] {
        if (current && current->lines.size() >= 2)
            runs.push_back(*current);
        current.reset();
    };
    size_t index = 0;
    for (QTextBlock b = first; b.isValid(); b = b.next(), ++index) {
        const bool table_line = !code.at(index) && in_root(b) && is_table_line(b.text());
        // A frame between two blocks ends a run: their lines are not consecutive.
        if (!table_line || (current && current->last.next() != b))
            close_run();
        if (table_line) {
            if (!current)
                current = Run{b, b, {}};
            current->last = b;
            current->lines << QString(b.text()).remove(QChar::ObjectReplacementCharacter);
        }
        if (b == last)
            break;
    }
    close_run();

    // While a note loads, a run that reaches the end of what has arrived may go on in the next
    // chunk; it is drawn then, as one table, instead of as two halves.
    if (editor->is_loading && editor->more_chunks_pending && !runs.empty()) {
        const Run &tail = runs.back();
        if (tail.last == doc_last || (tail.last.next() == doc_last && doc_last.text().isEmpty()))
            runs.pop_back();
    }
    if (runs.empty())
        return;

    // The lines a table replaces may hold the block the highlighter takes for the cursor's; once
    // they are gone its handle could name one of the new cells, which would then be drawn with its
    // markers shown. Then no block is the active one while drawing, and the cursor's is set again
    // after. Only then: setting it marks a block changed, which has the layout redo every table
    // from there on, and for each chunk of a loading note that made the load quadratic.
    // The handle is compared, never asked for its position: it may name a block already gone.
    bool active_replaced = false;
    if (editor->highlighter && editor->highlighter->active_block.isValid()) {
        const QTextBlock active = editor->highlighter->active_block;
        for (auto run = runs.cbegin(); run != runs.cend() && !active_replaced; ++run) {
            for (QTextBlock b = run->first; b.isValid(); b = b.next()) {
                active_replaced = b == active;
                if (active_replaced || b == run->last)
                    break;
            }
        }
        if (active_replaced)
            editor->highlighter->active_block = QTextBlock();
    }
    EditBlock step(doc);
    try {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (outer_table_at(doc, run->first.position()))
                continue;
            // The rows of the table and the lines they come from; the separator is no row.
            QStringList row_lines{run->lines.first()};
            QString separator_line;
            if (is_separator_row(split_cells(run->lines.at(1))))
                separator_line = run->lines.at(1);
            else
                row_lines << run->lines.at(1);
            row_lines << run->lines.mid(2);
            const int cols = int(split_cells(row_lines.first()).size());
            const int rows = int(row_lines.size());

            QTextCursor cursor(doc);
            cursor.setPosition(run->first.position());
            cursor.setPosition(run->last.position() + run->last.length() - 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();

            QTextTableFormat format = table_format();
            if (!separator_line.isNull())
                format.setProperty(separator_line_property, separator_line);
            format.setProperty(source_columns_property, cols);
            QTextTable *table = cursor.insertTable(rows, cols, format);
            for (int r = 0; r < rows; ++r) {
                const QString &line = row_lines.at(r);
                // Cells beyond the header's count are not drawn (they stay in the line); a short
                // row leaves its last cells empty.
                const QStringList cells = split_cells(line);
                for (int c = 0; c < cols; ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    mark_source(cell, line, c);
                    if (c < cells.size()) {
                        QTextCursor at = cell.firstCursorPosition();
                        _render_cell_content(at, cells.at(c), r == 0);
                    }
                }
            }
        }
    } catch (const std::exception &e) {
        diag(QStringLiteral("Error rendering table: %1").arg(QString::fromUtf8(e.what())));
    }
    if (active_replaced)
        editor->update_highlighting();
}

// ---- inserting and changing --------------------------------------------------------------------

void TableHandler::insert_table(NoteEditor *editor, int rows, int cols)
{
    if (rows < 1 || cols < 1)
        return;
    QTextDocument *doc = editor->document();
    QTextCursor cursor = editor->textCursor();
    cursor.clearSelection();
    // A table inside a cell could never be written as a pipe table: the new one goes after it.
    if (QTextTable *outer = outer_table_at(doc, cursor.position()))
        cursor.setPosition(outer->lastPosition() + 1);
    QTextTableFormat format = table_format();
    format.setProperty(separator_line_property,
                       QStringLiteral("| ") + QStringList(cols, QStringLiteral("---")).join(QStringLiteral(" | "))
                           + QStringLiteral(" |"));
    format.setProperty(source_columns_property, cols);
    cursor.beginEditBlock();
    QTextTable *table = cursor.insertTable(rows, cols, format);
    keep_apart(doc, table);
    cursor.endEditBlock();
    editor->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    editor->setFocus();
}

void TableHandler::_forget_sources(QTextTable *table, int first_row, int rows, int first_col, int cols)
{
    for (int r = first_row; r < first_row + rows; ++r) {
        for (int c = first_col; c < first_col + cols; ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            QTextCharFormat format = cell.format();
            if (!format.hasProperty(row_source_property) && !format.hasProperty(source_column_property))
                continue;
            format.clearProperty(row_source_property);
            format.clearProperty(source_column_property);
            cell.setFormat(format);
        }
    }
}

void TableHandler::keep_apart(QTextDocument *doc, QTextTable *table)
{
    // The empty block next to a table's frame is no line of the file (the walk of the saved text
    // skips it), so a blank line between a table and its neighbour takes two empty blocks.
    auto is_empty_line = [doc](const QTextBlock &b) {
        return b.isValid() && b.text().isEmpty() && !outer_table_at(doc, b.position());
    };
    auto insert_blocks = [doc](int position, int count) {
        QTextCursor at(doc);
        at.setPosition(position);
        for (int i = 0; i < count; ++i)
            at.insertBlock(QTextBlockFormat(), QTextCharFormat());
    };
    // Below first, so that the positions above stay where they are.
    const QTextBlock after = doc->findBlock(table->lastPosition() + 1);
    int empty_after = 0;
    QTextBlock last_empty = after, below = after;
    while (is_empty_line(below)) {
        last_empty = below;
        ++empty_after;
        below = below.next();
    }
    if (below.isValid() && empty_after < 2)
        insert_blocks(empty_after ? last_empty.position() : after.position(), 2 - empty_after);

    if (table->firstPosition() <= 1)
        return;
    const QTextBlock before = doc->findBlock(table->firstPosition() - 1);
    int empty_before = 0;
    QTextBlock first_empty = before, above = before;
    while (is_empty_line(above)) {
        first_empty = above;
        ++empty_before;
        above = above.previous();
    }
    if (above.isValid() && empty_before < 2) {
        if (empty_before)
            insert_blocks(first_empty.position(), 2 - empty_before);
        else
            insert_blocks(before.position() + before.length() - 1, 2);
    }
}

void TableHandler::keep_apart_from_tables(QTextCursor &cursor, int start)
{
    QTextDocument *doc = cursor.document();
    if (outer_table_at(doc, cursor.position()))
        return;
    // The table below the inserted text first: it lies after both positions.
    const QTextBlock last = cursor.block();
    if (QTextTable *below = outer_table_at(doc, last.position() + last.length()))
        keep_apart(doc, below);
    const QTextBlock first = doc->findBlock(start);
    if (first.position() > 0)
        if (QTextTable *above = outer_table_at(doc, first.position() - 1))
            keep_apart(doc, above);
}

void TableHandler::insert_rows(QTextTable *table, int row, int count)
{
    EditBlock step(table->document());
    table->insertRows(row, count);
    _forget_sources(table, row, count, 0, table->columns());
}

void TableHandler::insert_columns(QTextTable *table, int column, int count)
{
    EditBlock step(table->document());
    table->insertColumns(column, count);
    _forget_sources(table, 0, table->rows(), column, count);
}

void TableHandler::remove_row(QTextTable *table, int row)
{
    if (table->rows() <= 1) {
        remove_table(table);
        return;
    }
    EditBlock step(table->document());
    table->removeRows(row, 1);
}

void TableHandler::remove_column(QTextTable *table, int column)
{
    if (table->columns() <= 1) {
        remove_table(table);
        return;
    }
    EditBlock step(table->document());
    table->removeColumns(column, 1);
}

void TableHandler::remove_table(QTextTable *table)
{
    QTextCursor cursor(table->document());
    cursor.setPosition(table->firstPosition() - 1);
    cursor.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

bool TableHandler::move_to_cell(NoteEditor *editor, bool backward)
{
    const QTextCursor cursor = editor->textCursor();
    QTextTable *table = outer_table_at(editor->document(), cursor.position());
    if (!table || !editor->accepts_edits())
        return false;
    QTextTableCell cell = table->cellAt(cursor);
    if (!cell.isValid()) // a cell of a table nested by hand: take the outer one's first
        cell = table->cellAt(0, 0);
    const int cols = table->columns();
    int index = cell.row() * cols + cell.column();
    if (backward) {
        if (index == 0)
            return true; // the first cell: nowhere to go, and no tab typed either
        --index;
    } else {
        if (index == table->rows() * cols - 1)
            insert_rows(table, table->rows(), 1);
        ++index;
    }
    editor->setTextCursor(table->cellAt(index / cols, index % cols).lastCursorPosition());
    return true;
}

void TableHandler::handle_context_menu(NoteEditor *editor, QMenu *menu, const QTextCursor &cursor)
{
    if (!cursor.currentTable() || !editor->accepts_edits())
        return;
    const QPointer<NoteEditor> guard(editor);
    // The cursor follows edits, so the entry acts on the cell that was clicked even if the text
    // moved meanwhile.
    const QTextCursor at = cursor;
    auto add = [&](const QString &text, std::function<void(QTextTable *, int, int)> op) {
        QAction *action = menu->addAction(text);
        QObject::connect(action, &QAction::triggered, menu, [guard, at, op] {
            if (!guard || !guard->accepts_edits())
                return;
            QTextTable *table = at.currentTable();
            if (!table)
                return;
            const QTextTableCell cell = table->cellAt(at);
            if (cell.isValid())
                op(table, cell.row(), cell.column());
        });
    };
    menu->addSeparator();
    add(QStringLiteral("Insertar Fila Arriba"), [](QTextTable *t, int r, int) { insert_rows(t, r, 1); });
    add(QStringLiteral("Insertar Fila Abajo"), [](QTextTable *t, int r, int) { insert_rows(t, r + 1, 1); });
    menu->addSeparator();
    add(QStringLiteral("Insertar Columna Izquierda"), [](QTextTable *t, int, int c) { insert_columns(t, c, 1); });
    add(QStringLiteral("Insertar Columna Derecha"), [](QTextTable *t, int, int c) { insert_columns(t, c + 1, 1); });
    menu->addSeparator();
    add(QStringLiteral("Eliminar Fila"), [](QTextTable *t, int r, int) { remove_row(t, r); });
    add(QStringLiteral("Eliminar Columna"), [](QTextTable *t, int, int c) { remove_column(t, c); });
    menu->addSeparator();
    add(QStringLiteral("Eliminar Tabla"), [](QTextTable *t, int, int) { remove_table(t); });
}
