#include "app/ui/editors/table_handler.h"

#include "app/themes/fixed_colors.h"
#include "app/ui/editors/note_editor.h"
#include "app/utils/diagnostics.h"

#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <exception>
#include <vector>

namespace {

const QString default_separator_cell = QStringLiteral("---");

QStringList string_list(const QVariant &value)
{
    return value.toStringList();
}

QString pipe_row(const QStringList &cells)
{
    return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}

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
    // Outer blanks are removed before the outer pipes: a blank before the first "|" or after the
    // last one (an indented line, a trailing space) must not make an empty phantom column.
    const QString s = line.trimmed();
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == QLatin1Char('|'))
        ++begin;
    while (end > begin && s.at(end - 1) == QLatin1Char('|') && !(end - 2 >= begin && s.at(end - 2) == QLatin1Char('\\')))
        --end;
    QStringList cells;
    QString current;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = s.at(i);
        // A wiki link's alias bar ("[[Nota|alias]]") belongs to the link, not to the table: the
        // link up to its closing brackets stays in its cell.
        if (c == QLatin1Char('[') && i + 1 < end && s.at(i + 1) == QLatin1Char('[')) {
            const qsizetype close = s.indexOf(QLatin1String("]]"), i + 2);
            if (close >= 0 && close + 2 <= end && !QStringView(s).mid(i + 2, close - i - 2).contains(u'[')) {
                current += s.mid(i, close + 2 - i).replace(QLatin1String("\\|"), QLatin1String("|"));
                i = close + 1;
                continue;
            }
        }
        if (c == QLatin1Char('\\') && i + 1 < end && s.at(i + 1) == QLatin1Char('|')) {
            current += QLatin1Char('|');
            ++i;
        } else if (c == QLatin1Char('|')) {
            cells << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    cells << current.trimmed();
    return cells;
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

void TableHandler::_render_cell_content(QTextCursor &cursor, const QString &text, const QColor &code_bg_color,
                                        bool header)
{
    static const QRegularExpression markup(QStringLiteral("(\\*\\*.*?\\*\\*|\\*.*?\\*|`.*?`)"));
    QStringList pieces;
    qsizetype last = 0;
    for (auto it = markup.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pieces << text.mid(last, m.capturedStart(0) - last) << m.captured(0);
        last = m.capturedEnd(0);
    }
    pieces << text.mid(last);

    for (const QString &piece : std::as_const(pieces)) {
        if (piece.isEmpty())
            continue;
        QTextCharFormat format;
        QString inserted = piece;
        if (piece.size() > 4 && piece.startsWith(QLatin1String("**")) && piece.endsWith(QLatin1String("**"))) {
            inserted = piece.mid(2, piece.size() - 4);
            format.setFontWeight(700);
            format.setProperty(markup_property, QStringLiteral("**"));
        } else if (piece.size() > 2 && piece.startsWith(QLatin1Char('*')) && piece.endsWith(QLatin1Char('*'))) {
            inserted = piece.mid(1, piece.size() - 2);
            format.setFontItalic(true);
            format.setProperty(markup_property, QStringLiteral("*"));
        } else if (piece.size() > 2 && piece.startsWith(QLatin1Char('`')) && piece.endsWith(QLatin1Char('`'))) {
            inserted = piece.mid(1, piece.size() - 2);
            format.setBackground(code_bg_color);
            format.setFontFamilies({QStringLiteral("Consolas"), QStringLiteral("Monaco"), QStringLiteral("Courier New"),
                                    QStringLiteral("monospace")});
            format.setProperty(markup_property, QStringLiteral("`"));
        }
        if (header)
            format.setFontWeight(700);
        cursor.insertText(inserted, format);
    }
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

    const QColor code_bg =
        editor->code_bg_color.isValid() ? editor->code_bg_color : fixed_colors().unthemed_code_background;
    EditBlock step(doc);
    try {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (outer_table_at(doc, run->first.position()))
                continue;
            const QStringList header = split_cells(run->lines.first());
            qsizetype body_start = 1;
            QString separator_line;
            QStringList separator_cells;
            if (run->lines.size() > 1) {
                const QStringList second = split_cells(run->lines.at(1));
                if (is_separator_row(second)) {
                    separator_line = run->lines.at(1);
                    separator_cells = second;
                    body_start = 2;
                }
            }
            const int cols = int(header.size());
            QList<QStringList> body;
            QVariantList extras{QStringList()};
            for (qsizetype i = body_start; i < run->lines.size(); ++i) {
                const QStringList cells = split_cells(run->lines.at(i));
                body << cells.mid(0, cols);
                extras << QVariant(cells.mid(cols));
            }
            const int rows = int(body.size()) + 1;

            QTextCursor cursor(doc);
            cursor.setPosition(run->first.position());
            cursor.setPosition(run->last.position() + run->last.length() - 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();

            QTextTableFormat format = table_format();
            format.setProperty(source_property, run->lines.join(QLatin1Char('\n')));
            if (!separator_line.isNull()) {
                format.setProperty(separator_line_property, separator_line);
                format.setProperty(separator_cells_property, separator_cells);
            }
            format.setProperty(row_extras_property, extras);
            QTextTable *table = cursor.insertTable(rows, cols, format);
            for (int c = 0; c < cols; ++c) {
                QTextCursor cell = table->cellAt(0, c).firstCursorPosition();
                _render_cell_content(cell, header.at(c), code_bg, true);
            }
            for (int r = 1; r < rows; ++r) {
                const QStringList &cells = body.at(r - 1);
                for (int c = 0; c < cols && c < cells.size(); ++c) {
                    QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
                    _render_cell_content(cell, cells.at(c), code_bg, false);
                }
            }
            format = table->format();
            format.setProperty(signature_property, signature(table));
            table->setFormat(format);
        }
    } catch (const std::exception &e) {
        diag(QStringLiteral("Error rendering table: %1").arg(QString::fromUtf8(e.what())));
    }
}

// ---- saving ------------------------------------------------------------------------------------

QString TableHandler::cell_markdown(const QTextTableCell &cell)
{
    QStringList blocks;
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid())
            continue;
        QString text;
        for (QTextBlock::iterator f = block.begin(); !f.atEnd(); ++f) {
            const QTextFragment fragment = f.fragment();
            QString piece = fragment.text();
            piece.remove(QChar::ObjectReplacementCharacter);
            if (piece.isEmpty())
                continue;
            // A "|" inside a cell would end it: written escaped, as pipe tables allow.
            piece.replace(QLatin1Char('|'), QLatin1String("\\|"));
            const QString marker = fragment.charFormat().property(markup_property).toString();
            text += marker + piece + marker;
        }
        blocks << text;
    }
    // A cell of a pipe table holds one line; its line breaks are written as HTML breaks.
    return blocks.join(QStringLiteral("<br>"));
}

QString TableHandler::signature(const QTextTable *table)
{
    QStringList rows;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columns(); ++c)
            cells << cell_markdown(table->cellAt(r, c));
        rows << cells.join(QChar(0x1f));
    }
    return QStringLiteral("%1x%2").arg(table->rows()).arg(table->columns()) + QChar(0x1e) + rows.join(QChar(0x1e));
}

QString TableHandler::table_markdown(const QTextTable *table)
{
    const QTextTableFormat format = table->format();
    const QVariant source = format.property(source_property);
    if (source.isValid() && signature(table) == format.stringProperty(signature_property))
        return source.toString();

    const int rows = table->rows();
    const int cols = table->columns();
    const QVariantList extras = format.property(row_extras_property).toList();
    auto row_line = [&](int r) {
        QStringList cells;
        for (int c = 0; c < cols; ++c)
            cells << cell_markdown(table->cellAt(r, c));
        if (extras.size() == rows)
            cells << string_list(extras.at(r));
        return pipe_row(cells);
    };
    QStringList lines{row_line(0)};
    const QString separator_line = format.stringProperty(separator_line_property);
    if (!separator_line.isEmpty()) {
        lines << separator_line;
    } else {
        QStringList separator = string_list(format.property(separator_cells_property)).mid(0, cols);
        while (separator.size() < cols)
            separator << default_separator_cell;
        for (QString &cell : separator) {
            if (cell.isEmpty())
                cell = default_separator_cell;
        }
        lines << pipe_row(separator);
    }
    for (int r = 1; r < rows; ++r)
        lines << row_line(r);
    return lines.join(QLatin1Char('\n'));
}

QString TableHandler::cells_markdown(const QTextTable *table, int first_row, int rows, int first_col, int cols)
{
    QStringList lines;
    for (int r = first_row; r < first_row + rows; ++r) {
        QStringList cells;
        for (int c = first_col; c < first_col + cols; ++c)
            cells << cell_markdown(table->cellAt(r, c));
        lines << pipe_row(cells);
        if (r == 0 && rows > 1)
            lines << pipe_row(QStringList(cols, default_separator_cell));
    }
    return lines.join(QLatin1Char('\n'));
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
    format.setProperty(separator_cells_property, QStringList(cols, default_separator_cell));
    QVariantList extras;
    for (int r = 0; r < rows; ++r)
        extras << QVariant(QStringList());
    format.setProperty(row_extras_property, extras);
    cursor.beginEditBlock();
    QTextTable *table = cursor.insertTable(rows, cols, format);
    keep_apart(doc, table);
    cursor.endEditBlock();
    editor->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    editor->setFocus();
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
    QTextTableFormat format = table->format();
    QVariantList extras = format.property(row_extras_property).toList();
    if (extras.size() + count == table->rows()) {
        for (int i = 0; i < count; ++i)
            extras.insert(row, QVariant(QStringList()));
        format.setProperty(row_extras_property, extras);
        table->setFormat(format);
    }
}

void TableHandler::insert_columns(QTextTable *table, int column, int count)
{
    EditBlock step(table->document());
    table->insertColumns(column, count);
    QTextTableFormat format = table->format();
    QStringList separator = string_list(format.property(separator_cells_property));
    while (separator.size() < table->columns() - count)
        separator << default_separator_cell;
    for (int i = 0; i < count; ++i)
        separator.insert(std::min<qsizetype>(column, separator.size()), default_separator_cell);
    format.setProperty(separator_cells_property, separator);
    // The source separator line no longer has the table's columns; it is written from its cells.
    format.clearProperty(separator_line_property);
    table->setFormat(format);
}

void TableHandler::remove_row(QTextTable *table, int row)
{
    if (table->rows() <= 1) {
        remove_table(table);
        return;
    }
    EditBlock step(table->document());
    table->removeRows(row, 1);
    QTextTableFormat format = table->format();
    QVariantList extras = format.property(row_extras_property).toList();
    if (extras.size() == table->rows() + 1) {
        extras.removeAt(row);
        format.setProperty(row_extras_property, extras);
        table->setFormat(format);
    }
}

void TableHandler::remove_column(QTextTable *table, int column)
{
    if (table->columns() <= 1) {
        remove_table(table);
        return;
    }
    EditBlock step(table->document());
    table->removeColumns(column, 1);
    QTextTableFormat format = table->format();
    QStringList separator = string_list(format.property(separator_cells_property));
    if (column < separator.size())
        separator.removeAt(column);
    format.setProperty(separator_cells_property, separator);
    format.clearProperty(separator_line_property);
    table->setFormat(format);
}

void TableHandler::remove_table(QTextTable *table)
{
    QTextCursor cursor(table->document());
    cursor.setPosition(table->firstPosition() - 1);
    cursor.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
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
