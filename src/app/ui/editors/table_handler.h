#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextFormat>
#include <QTextTableFormat>

class NoteEditor;
class QMenu;
class QTextCursor;
class QTextDocument;
class QTextTable;
class QTextTableCell;

// Draws the Markdown pipe tables of a note as real tables of the editor's document, inserts new
// ones and offers the table entries of the context menu. No state of its own: what a drawn table
// needs to be saved back lives on the table's format, so it follows the table through edits and undo:
//   - its source lines, written back byte for byte while the table is as it was drawn;
//   - a signature of the cells as drawn, which tells whether the user changed anything;
//   - the source separator row and the source cells beyond the header's count, kept when a changed
//     table is written as pipe rows.
class TableHandler {
public:
    TableHandler() = delete;

    static constexpr int source_property = QTextFormat::UserProperty + 0x200;         // QString
    static constexpr int signature_property = QTextFormat::UserProperty + 0x201;      // QString
    static constexpr int separator_line_property = QTextFormat::UserProperty + 0x202; // QString
    static constexpr int separator_cells_property = QTextFormat::UserProperty + 0x203; // QStringList
    static constexpr int row_extras_property = QTextFormat::UserProperty + 0x204;      // QVariantList of QStringList
    // On the character formats of cell text: the Markdown markers the piece was written with
    // ("**", "*" or "`"). The header's own bold carries none, so it is never written as "**".
    static constexpr int markup_property = QTextFormat::UserProperty + 0x210;

    // Cell padding 5, spacing 0, border 1, the whole available width.
    static QTextTableFormat table_format();

    // Draws the pipe tables among the lines from start_pos to end_pos (the whole document by
    // default), together with the table lines right before and after that range.
    static void render_tables(NoteEditor *editor, int start_pos = 0, int end_pos = -1);
    static void _render_cell_content(QTextCursor &cursor, const QString &text, const QColor &code_bg_color,
                                     bool header = false);
    // Leaves a blank line before and after the new table, so that the Markdown written for it
    // stays a table (a line of text next to a pipe table joins it as a paragraph or a row).
    static void insert_table(NoteEditor *editor, int rows = 2, int cols = 2);
    // After a command inserted text from `start` to `cursor`: when its first or last line touches
    // a drawn table (the line just below or just above it), an empty line is put between them; the
    // cursor stays in its text. Inside a cell nothing changes.
    static void keep_apart_from_tables(QTextCursor &cursor, int start);
    // A blank line between `table` and the lines above and below it, where there are any.
    static void keep_apart(QTextDocument *doc, QTextTable *table);
    static void handle_context_menu(NoteEditor *editor, QMenu *menu, const QTextCursor &cursor);

    // A line's cells: outer blanks and outer "|" removed, split at each "|" that is not escaped as
    // "\|", each piece trimmed and "\|" turned into "|".
    static QStringList split_cells(const QString &line);
    static bool is_separator_row(const QStringList &cells);
    static bool is_table_line(const QString &line);

    // The Markdown of a drawn table: its source lines while unchanged, otherwise pipe rows with a
    // separator row after the header.
    static QString table_markdown(const QTextTable *table);
    // Pipe rows of a rectangle of cells (a selection of several cells).
    static QString cells_markdown(const QTextTable *table, int first_row, int rows, int first_col, int cols);
    static QString cell_markdown(const QTextTableCell &cell);
    static QString signature(const QTextTable *table);

    // The context-menu operations; they keep the bookkeeping of the table's format in step.
    static void insert_rows(QTextTable *table, int row, int count);
    static void insert_columns(QTextTable *table, int column, int count);
    static void remove_row(QTextTable *table, int row);
    static void remove_column(QTextTable *table, int column);
    static void remove_table(QTextTable *table);
};
