#pragma once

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
// ones, moves between cells with Tab and offers the table entries of the context menu.
//
// A cell holds its Markdown as written (markers, escapes and all); the highlighter gives it the
// same look as the text outside tables. No state of its own: what a drawn table needs to be saved
// back lives on the formats of the table and of its cells, so it follows rows and columns through
// every change and undo. Each row is written back as the line it came from while its cells are as
// drawn; a changed row keeps that line's blanks around every cell, and the separator row is kept
// as written (table_handler_save.cpp).
class TableHandler {
public:
    TableHandler() = delete;

    // On the table's format: the separator row as written (none when the table has no separator),
    // and the number of columns the table was drawn or inserted with.
    static constexpr int separator_line_property = QTextFormat::UserProperty + 0x202; // QString
    static constexpr int source_columns_property = QTextFormat::UserProperty + 0x205; // int
    // On a cell's format: the line the cell's row was drawn from, and the cell's place among the
    // cells of that line. Rows and columns added later have neither.
    static constexpr int row_source_property = QTextFormat::UserProperty + 0x206;    // QString
    static constexpr int source_column_property = QTextFormat::UserProperty + 0x207; // int

    // Cell padding 5, spacing 0, border 1, the whole available width.
    static QTextTableFormat table_format();

    // Draws the pipe tables among the lines from start_pos to end_pos (the whole document by
    // default), together with the table lines right before and after that range.
    static void render_tables(NoteEditor *editor, int start_pos = 0, int end_pos = -1);
    // Inserts a cell's Markdown at the cursor; header cells are bold.
    static void _render_cell_content(QTextCursor &cursor, const QString &text, bool header = false);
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
    // Tab and Shift+Tab inside a table: the cursor goes to the end of the next (previous) cell's
    // text; Tab in the last cell adds a row first. False when the cursor is in no table (or the
    // editor takes no edits), and the key is left to the editor.
    static bool move_to_cell(NoteEditor *editor, bool backward);

    // A line's cells: each cell's text without its outer blanks, escapes kept (PipeTableRow).
    static QStringList split_cells(const QString &line);
    static bool is_separator_row(const QStringList &cells);
    static bool is_table_line(const QString &line);

    // The Markdown of a drawn table: every row as it was written unless its cells changed.
    static QString table_markdown(const QTextTable *table);
    // Pipe rows of a rectangle of cells (a selection of several cells).
    static QString cells_markdown(const QTextTable *table, int first_row, int rows, int first_col, int cols);
    // A cell's Markdown: its text, with a "|" that would end the cell escaped.
    static QString cell_markdown(const QTextTableCell &cell);

    // The context-menu operations; each is one undo step.
    static void insert_rows(QTextTable *table, int row, int count);
    static void insert_columns(QTextTable *table, int column, int count);
    static void remove_row(QTextTable *table, int row);
    static void remove_column(QTextTable *table, int column);
    static void remove_table(QTextTable *table);

private:
    // New cells copy the format of a neighbour; they must not claim its source line.
    static void _forget_sources(QTextTable *table, int first_row, int rows, int first_col, int cols);
};
