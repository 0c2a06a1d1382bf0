// Drawn pipe tables: which lines become tables, how their cells look, and that saving gives every
// table back, byte for byte while unchanged and as pipe rows once changed.
#include "app/markdown/pipe_table_row.h"
#include "app/markdown/markdown_renderer.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/table_handler.h"
#include "test_support.h"
#include "vault_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Looks only at the direct children of the root frame: a table nested in another table's cell is
// not in the list. The tests count on document order, with value(0) as the note's first table and
// nullptr if there is none.
QList<QTextTable *> tables_of(QTextDocument *doc)
{
    QList<QTextTable *> tables;
    for (QTextFrame *f : doc->rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(f))
            tables << t;
    return tables;
}

QString cell_text(QTextTable *t, int r, int c)
{
    const QTextTableCell cell = t->cellAt(r, c);
    QTextCursor cursor = cell.firstCursorPosition();
    // Selects from the first to the last position of the same cell, so the text comes without its
    // neighbours and with its Markdown markers as they stand.
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// Rows of a table as "a|b" texts, for compact comparisons.
QStringList rows_of(QTextTable *t)
{
    QStringList rows;
    // A padded cell shows as nothing behind the bar: the line "|4|" in a table of two columns
    // gives "4|". A bar inside a cell looks just like the one put between cells, so tests with
    // such cells need care when read.
    for (int r = 0; r < t->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columns(); ++c)
            cells << cell_text(t, r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Brings a note in without EditorArea and therefore in one piece; tests about loading in chunks
// use EditorArea instead. The text goes in first because the two render calls work on what the
// document already holds.
void draw(NoteEditor &editor, const QString &text)
{
    editor.setPlainText(text);
    editor.reset_document_state();
    editor.render_images();
    editor.render_tables();
}

// The character format of the first character of a cell.
QTextCharFormat cell_format(QTextTable *t, int r, int c)
{
    QTextCursor cursor = t->cellAt(r, c).firstCursorPosition();
    // charFormat() describes the character before the cursor, hence one step to the right. The
    // cell must have text, or the step would leave it. What is read is the document's own format,
    // not the highlighter's, which lives in the block's layout.
    cursor.movePosition(QTextCursor::NextCharacter);
    return cursor.charFormat();
}

// Inserts through a cursor, with no key event involved, so the editor's key handling is not part
// of these tests; edit_cell() is the one that sends real keys.
void type_in_cell(NoteEditor &editor, QTextTable *t, int r, int c, const QString &text)
{
    QTextCursor cursor = t->cellAt(r, c).lastCursorPosition();
    editor.setTextCursor(cursor);
    editor.textCursor().insertText(text);
}

} // namespace

// One object serves all the tests. Each test builds its own editors and vault, so the clipboard is
// the one thing emptied between them.
class TestTables : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QApplication::clipboard()->clear(); }

    void recognition_data();
    void recognition();
    void cells_are_drawn_as_outside_tables_data();
    void cells_are_drawn_as_outside_tables();
    void header_cells_are_bold();
    void a_drawn_table_is_not_drawn_again();
    void nothing_is_drawn_inside_fenced_code_data();
    void nothing_is_drawn_inside_fenced_code();
    void unchanged_tables_are_saved_byte_for_byte_data();
    void unchanged_tables_are_saved_byte_for_byte();
    void a_cell_edit_changes_only_its_line_data();
    void a_cell_edit_changes_only_its_line();
    void row_and_column_changes_keep_the_layout_data();
    void row_and_column_changes_keep_the_layout();
    void tab_moves_between_cells();
    void typed_text_around_a_table_gets_its_own_lines();
    void inserted_table_round_trips();
    void inserted_table_stays_a_table_data();
    void inserted_table_stays_a_table();
    void text_inserted_next_to_a_table_keeps_it_a_table_data();
    void text_inserted_next_to_a_table_keeps_it_a_table();
    void table_is_never_nested();
    void context_menu_offers_table_entries_only_when_editable();
    void delete_table_leaves_no_frame();
    void row_and_column_changes_are_one_undo_step();
    void copy_and_cut_take_the_table_markdown();
    void wrapping_a_selection_keeps_the_table_markdown();
    void table_across_two_chunks_is_one_table_and_comes_back_intact();
    void many_tables_load_and_save_identically();
    void only_the_cursor_cell_shows_its_markers_after_a_load_data();
    void only_the_cursor_cell_shows_its_markers_after_a_load();
};

void TestTables::recognition_data()
{
    QTest::addColumn<QString>("text");
    // One list for each expected table, with its rows as rows_of() writes them. The separator line
    // is not a row and does not appear.
    QTest::addColumn<QList<QStringList>>("tables");
    QTest::newRow("single line stays text") << "| a | b |" << QList<QStringList>{};
    QTest::newRow("header, separator, two rows")
        << "| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 |" << QList<QStringList>{{"a|b", "1|2", "3|4"}};
    // Two neighbouring pipe lines are enough for a table; the separator is optional when reading.
    // Here the second line has letters, so it is kept as a row.
    QTest::newRow("without separator the second line is a row")
        << "|a|b|\n|c|d|" << QList<QStringList>{{"a|b", "c|d"}};
    QTest::newRow("a second line of empty cells is dropped")
        << "|a|b|\n| | |\n|c|d|" << QList<QStringList>{{"a|b", "c|d"}};
    QTest::newRow("indented lines make no phantom column")
        << "  | a | b |\n  |---|---|\n  | 1 | 2 |" << QList<QStringList>{{"a|b", "1|2"}};
    QTest::newRow("trailing blanks make no phantom column")
        << "| a | b | \n|---|---|  \n| 1 | 2 |\t" << QList<QStringList>{{"a|b", "1|2"}};
    // The header sets the width. With two header cells, "|1|2|3|" is drawn as "1|2" and "|4|" is
    // filled up to "4|"; the 3 is not shown but still belongs to the line.
    QTest::newRow("surplus cells are not drawn, short rows padded")
        << "|a|b|\n|-|-|\n|1|2|3|\n|4|" << QList<QStringList>{{"a|b", "1|2", "4|"}};
    QTest::newRow("escaped pipe stays inside its cell, escaped")
        << "| a \\| b | c |\n|---|---|\n| x | y \\|" << QList<QStringList>{{"a \\| b|c", "x|y \\|"}};
    QTest::newRow("pipe of a wiki alias is part of the cell")
        << "| [[Propiedades|propiedades]] | b |\n|---|---|" << QList<QStringList>{{"[[Propiedades|propiedades]]|b"}};
    // The second cell is a span opened with two backticks, so the single ones inside do not close
    // it and the bar between them does not split the cell.
    QTest::newRow("pipe inside a code span is part of the cell")
        << "| `a|b` | ``c`|`d`` |\n|---|---|" << QList<QStringList>{{"`a|b`|``c`|`d``"}};
    // Without its closing mark the backtick or "[[" protects nothing: "| `a | b |" gives the cells
    // "`a" and "b", and "| [[c | d |" gives "[[c" and "d".
    QTest::newRow("an unclosed backtick or bracket splits as usual")
        << "| `a | b |\n| [[c | d |" << QList<QStringList>{{"`a|b", "[[c|d"}};
    QTest::newRow("a wiki link's alias stays inside its cell, an escaped bar as written")
        << "| a | [[Nota|alias]] |\n|---|---|\n| [[Otra\\|b]] | [[x |" << QList<QStringList>{{"a|[[Nota|alias]]", "[[Otra\\|b]]|[[x"}};
    // The line of text directly above the second pair does not prevent a table, it merely ends
    // what came before.
    QTest::newRow("two tables apart") << "|a|\n|b|\n\ntexto\n|c|\n|d|" << QList<QStringList>{{"a", "b"}, {"c", "d"}};
    QTest::newRow("image reference in a cell is text")
        << "|![](x.png)|b|\n|-|-|" << QList<QStringList>{{"![](x.png)|b"}};
}

void TestTables::recognition()
{
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, tables);
    NoteEditor editor(nullptr);
    draw(editor, text);
    const QList<QTextTable *> drawn = tables_of(editor.document());
    // The count is compared first because the loop below indexes the expected list by the drawn
    // one.
    QCOMPARE(drawn.size(), tables.size());
    for (qsizetype i = 0; i < drawn.size(); ++i)
        QCOMPARE(rows_of(drawn.at(i)), tables.at(i));
    for (QTextTable *t : drawn) {
        const QTextTableFormat f = t->format();
        QCOMPARE(f.cellPadding(), 5.0);
        QCOMPARE(f.cellSpacing(), 0.0);
        QCOMPARE(f.border(), 1.0);
        QCOMPARE(f.width(), QTextLength(QTextLength::PercentageLength, 100));
    }
}

void TestTables::cells_are_drawn_as_outside_tables_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("before"); // what the note holds above the table
    QTest::addColumn<QString>("after");  // and after its last line
    // In a big note the lines are coloured while they go in, chunk after chunk, rather than with
    // the whole note: a table in the first chunk or in a later one.
    QString big_note_lines;
    // size() counts characters, not the bytes of the file, and "í" takes two of those in UTF-8, so
    // the note on disk is somewhat larger still. Each repeat ends with an empty line, which keeps
    // the filler apart from a table placed after it.
    while (big_note_lines.size() < 200 * 1024)
        big_note_lines += QStringLiteral("Una línea *de relleno* para llenar la nota.\n\n");
    QTest::newRow("inline code") << "`code`" << QString() << QString();
    QTest::newRow("emphasis") << "*cursiva* y **negrita**" << QString() << QString();
    QTest::newRow("escaped characters") << "a \\| b \\*no\\*" << QString() << QString();
    QTest::newRow("highlight") << "==marcado==" << QString() << QString();
    QTest::newRow("wiki link with alias") << "[[Propiedades|propiedades]]" << QString() << QString();
    QTest::newRow("emphasis, deep in a big note") << "*cursiva* y **negrita**" << big_note_lines << QString();
    QTest::newRow("inline code, deep in a big note") << "`code`" << big_note_lines << QString();
    QTest::newRow("emphasis, at the top of a big note") << "*cursiva* y **negrita**" << QString() << big_note_lines;
    QTest::newRow("wiki link, at the top of a big note") << "[[Propiedades|propiedades]]" << QString() << big_note_lines;
}

// A cell holds its Markdown as written, and the highlighter draws it exactly as it draws the same
// text on a line of its own: the same formats over the same characters, markers hidden.
void TestTables::cells_are_drawn_as_outside_tables()
{
    QFETCH(QString, markdown);
    QFETCH(QString, before);
    QFETCH(QString, after);
    vault_fixture::Vault v;
    // The same Markdown appears twice, in the cell and on a line of its own, so whatever the
    // highlighter does to one can be compared with the other in the same document.
    const QString text = before + "| h |\n|---|\n| " + markdown + " |\n\n" + markdown + "\n\nfin" + after;
    v.write("t.md", text.toUtf8());
    EditorArea area(v.fm());
    // The spy has to exist before load_note() is called, or a signal sent during the call would be
    // missed.
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note("t.md", false, "t.md");
    QTRY_COMPARE(loaded.size(), 1);
    NoteEditor *editor = area.text_editor;
    // The cursor at the end, away from both.
    editor->moveCursor(QTextCursor::End);
    QTextTable *t = tables_of(editor->document()).value(0);
    QVERIFY(t);
    // Taken from row 1, since the cells of the header row are drawn bold.
    const QTextBlock cell = t->cellAt(1, 0).firstCursorPosition().block();
    QCOMPARE(cell.text(), markdown);
    // The search begins behind the table because the cell's own block has the same text and would
    // otherwise be found and compared with itself.
    QTextBlock line = editor->document()->findBlock(t->lastPosition() + 1);
    while (line.isValid() && line.text() != markdown)
        line = line.next();
    QVERIFY(line.isValid());
    // Reads the layout's ranges, where a highlighter leaves its formats; the document's own
    // formats know nothing of them. Written out as text, two lists can be compared at once and a
    // failure shows which range differs.
    auto describe = [](const QTextBlock &b) {
        QStringList ranges;
        for (const QTextLayout::FormatRange &r : b.layout()->formats())
            ranges << QString("%1+%2 %3 %4 %5 %6")
                          .arg(r.start)
                          .arg(r.length)
                          .arg(r.format.foreground().color().name(QColor::HexArgb))
                          .arg(r.format.fontItalic())
                          .arg(r.format.fontWeight())
                          .arg(r.format.fontFamilies().toStringList().join(","));
        return ranges;
    };
    QCOMPARE(describe(cell), describe(line));
    QCOMPARE(area.text_editor->get_markdown_text(), text);
}

void TestTables::header_cells_are_bold()
{
    NoteEditor editor(nullptr);
    draw(editor, "| *cursiva* | b |\n|---|---|\n| c | d |");
    QTextTable *t = tables_of(editor.document()).value(0);
    QVERIFY(t);
    QCOMPARE(rows_of(t), QStringList({"*cursiva*|b", "c|d"}));
    QCOMPARE(cell_format(t, 0, 0).fontWeight(), 700);
    QCOMPARE(cell_format(t, 0, 1).fontWeight(), 700);
    // Checks that the property is absent, not that it is normal: a body cell must carry no weight
    // of its own, so that only the Markdown in it decides how it looks.
    QVERIFY(!cell_format(t, 1, 0).hasProperty(QTextFormat::FontWeight));
}

void TestTables::a_drawn_table_is_not_drawn_again()
{
    NoteEditor editor(nullptr);
    draw(editor, "|a|b|\n|-|-|\n|1|2|");
    // Drawing may be asked for repeatedly on the same document, and must then neither add a second
    // table nor alter what is saved.
    editor.render_tables();
    editor.render_tables();
    QCOMPARE(tables_of(editor.document()).size(), 1);
    QCOMPARE(editor.get_markdown_text(), QString("|a|b|\n|-|-|\n|1|2|"));
}

void TestTables::nothing_is_drawn_inside_fenced_code_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tables");
    QTest::addColumn<int>("images");
    // Inside the block both the pipe lines and the image stay text, while the two pipe lines after
    // the closing fence are drawn: one table, no image.
    QTest::newRow("closed block") << "```\n|a|\n|b|\n![](x.png)\n```\n|c|\n|d|" << 1 << 0;
    // A fence that is not closed reaches to the end of the note, so nothing after it is drawn.
    QTest::newRow("unterminated block") << "texto\n```md\n|a|\n|b|\n![[x.png]]" << 0 << 0;
    // The blank before the backticks stops the line from being a fence, so what follows is
    // ordinary text and gets its table and its image.
    QTest::newRow("indented fence is no fence") << " ```\n|a|\n|b|\n![](x.png)" << 1 << 1;
}

void TestTables::nothing_is_drawn_inside_fenced_code()
{
    QFETCH(QString, text);
    QFETCH(int, tables);
    QFETCH(int, images);
    NoteEditor editor(nullptr);
    draw(editor, text);
    QCOMPARE(tables_of(editor.document()).size(), tables);
    // Each drawn image stands in the document as one object character; the sample texts contain
    // none themselves.
    QCOMPARE(editor.document()->toRawText().count(QChar::ObjectReplacementCharacter), images);
    QCOMPARE(editor.get_markdown_text(), text);
}

void TestTables::unchanged_tables_are_saved_byte_for_byte_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("table alone") << "| a | b |\n|:--|--:|\n| 1 | 2 |";
    QTest::newRow("table with text around") << "Antes\n\n|a|b|\n|---|---|\n|1|2|\n\nDespués";
    QTest::newRow("text right before and after") << "Antes\n|a|\n|b|\nDespués";
    QTest::newRow("trailing line break") << "|a|\n|b|\n";
    QTest::newRow("blank lines after") << "|a|\n|b|\n\n\n";
    // The 3 and the 4 have no column in the drawn table, and the blanks at both ends are not part
    // of a cell. Saving can only return them from the line as it was read, not from the cells.
    QTest::newRow("odd spacing and markup kept") << "  |  **x**  |*y*|`z`|   \n|:-:|---|\n|1|2|3|4|  ";
    QTest::newRow("ragged rows") << "|a|b|c|\n|-|-|-|\n|1|\n|1|2|3|4|5|";
    QTest::newRow("escaped pipes") << "|a \\| b|\n|-|\n|\\||";
    QTest::newRow("two tables separated by a line") << "|a|\n|b|\n\n|c|\n|d|";
    // Images outside the table are drawn and must be left out again when saving, while the
    // reference inside the cell is still plain text.
    QTest::newRow("table with images") << "![](x.png)\n|a|![[y.png]]|\n|-|-|\n![[z.png|300]]";
    QTest::newRow("rule after table") << "|a|\n|b|\n---\ntexto";
}

void TestTables::unchanged_tables_are_saved_byte_for_byte()
{
    QFETCH(QString, text);
    NoteEditor editor(nullptr);
    draw(editor, text);
    // Without this check the test would prove nothing: pipe lines that were never drawn come back
    // unchanged simply because they are text.
    QVERIFY(!tables_of(editor.document()).isEmpty());
    QCOMPARE(editor.get_markdown_text(), text);
    // Moving around and selecting changes nothing either.
    editor.selectAll();
    QCOMPARE(editor.get_markdown_text(), text);
}

namespace {

// Each CJK character is two columns wide: 名前 fills four and is followed by ten blanks, "Field"
// fills five and is followed by nine, so both reach the same pipe at 14. Counting characters
// instead would put the last row out of line.
const QString padded_table = QStringLiteral(
    "| Field         | Type     | Notes        |\n"
    "|---------------|----------|--------------|\n"
    "| id            | integer  | primary key  |\n"
    "| name          | text     |              |\n"
    "| 名前          | 文字列   | CJK          |");
// Holds the three bars that do not separate cells, one in a wiki link, one in a code span and one
// escaped, so an edit beside them shows whether they are still recognised.
const QString linked_table = QStringLiteral(
    "| Enlace | Código | Texto |\n"
    "|---|---|---|\n"
    "| [[Propiedades|propiedades]] | `a|b` | x \\| y |");
// The header has three cells, the rows one and five, and all lines are indented. Edits have to
// cope with a drawn cell that has no text in the line, and with text in the line that has no drawn
// cell.
const QString ragged_table = QStringLiteral(
    "  | a | b | c |\n"
    "  |---|---|---|\n"
    "  | 1 |\n"
    "  | 1 | 2 | 3 | 4 | 5 |");

// An edit of one cell as the user makes it: "type X" types at the end of the cell's text, "at N X"
// types at offset N, "backspace" removes the last character, "clear" empties the cell.
void edit_cell(NoteEditor &editor, QTextTable *t, int r, int c, const QString &edit)
{
    const QTextTableCell cell = t->cellAt(r, c);
    QTextCursor cursor = cell.lastCursorPosition();
    QString typed;
    if (edit.startsWith("type ")) {
        typed = edit.mid(5);
    } else if (edit.startsWith("at ")) {
        // For "at 25 s" the second blank is at index 5, so mid(3, 2) gives the offset 25 and the
        // rest, "s", is typed. Offsets count the characters as written, markers included.
        const qsizetype space = edit.indexOf(' ', 3);
        cursor = cell.firstCursorPosition();
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, edit.mid(3, space - 3).toInt());
        typed = edit.mid(space + 1);
    }
    editor.setTextCursor(cursor);
    editor.setFocus();
    if (edit == "backspace") {
        QTest::keyClick(&editor, Qt::Key_Backspace);
    } else if (edit == "clear") {
        // Both ends stay inside one cell, so this selects text and Delete empties the cell without
        // touching the table's structure.
        QTextCursor all = cell.firstCursorPosition();
        all.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        editor.setTextCursor(all);
        QTest::keyClick(&editor, Qt::Key_Delete);
    } else {
        // keyClicks knows only ASCII keys; other characters arrive as the text of a key event.
        for (const QChar ch : typed) {
            if (ch.unicode() < 128)
                QTest::keyClick(&editor, char(ch.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, &editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
}

} // namespace

void TestTables::a_cell_edit_changes_only_its_line_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");
    // "id" is followed by twelve blanks and "iQd" by eleven, so the pipe stays where it was and
    // the neighbouring lines need no change.
    QTest::newRow("a letter eats one blank of the padding")
        << padded_table << 1 << 0 << "at 1 Q" << 2 << "| iQd           | integer  | primary key  |";
    QTest::newRow("a removed letter leaves the next pipe in place")
        << padded_table << 1 << 1 << "backspace" << 2 << "| id            | intege   | primary key  |";
    // The cell had two blanks before its pipe. Ten more characters use up one; the last blank is
    // kept as the margin, and only then does the pipe move right.
    QTest::newRow("a long text pushes the pipe only past the last blank")
        << padded_table << 1 << 2 << "type (PK) extra" << 2 << "| id            | integer  | primary key(PK) extra |";
    QTest::newRow("text typed into an empty padded cell")
        << padded_table << 2 << 2 << "type x" << 3 << "| name          | text     | x            |";
    // 字 needs two columns, so the three blanks after 文字列 shrink to one and the pipe does not move.
    QTest::newRow("wide characters take two columns")
        << padded_table << 3 << 1 << "type 字" << 4 << "| 名前          | 文字列字 | CJK          |";
    QTest::newRow("header cell") << padded_table << 0 << 0 << "type s" << 0
                                 << "| Fields        | Type     | Notes        |";
    QTest::newRow("a cleared cell keeps its column")
        << padded_table << 1 << 2 << "clear" << 2 << "| id            | integer  |              |";
    QTest::newRow("a table without padding stays without")
        << "|a|bb|\n|-|-|\n|1|22|" << 1 << 1 << "backspace" << 2 << "|1|2|";
    // The pipe behind 2222 is not below the header's pipe, so there is no alignment to keep: the
    // removed digit is not replaced by a blank. In the padded table the same edit does add one.
    QTest::newRow("a row that is not in line is not padded")
        << "| a | bb |\n|---|---|\n| 1 | 2222 |" << 1 << 1 << "backspace" << 2 << "| 1 | 222 |";
    QTest::newRow("tabs as padding stay as they are")
        << "|\ta\t|\tb\t|\n|---|---|\n|\t1\t|\t2\t|" << 1 << 0 << "type 0" << 2 << "|\t10\t|\t2\t|";
    // The line never had a closing pipe and does not gain one: "2" simply becomes "2x".
    QTest::newRow("a row without closing pipe")
        << "| a | b\n|---|---\n| 1 | 2" << 1 << 1 << "type x" << 2 << "| 1 | 2x";
    QTest::newRow("beside a wiki link")
        << linked_table << 1 << 2 << "type !" << 2 << "| [[Propiedades|propiedades]] | `a|b` | x \\| y! |";
    // "[[" takes 2 characters, the name 11, the bar 1 and the alias 11, so offset 25 is right
    // before "]]" and the letter lands at the end of the alias.
    QTest::newRow("inside a wiki alias no blank is added")
        << linked_table << 1 << 0 << "at 25 s" << 2 << "| [[Propiedades|propiedadess]] | `a|b` | x \\| y |";
    // Written plainly, the new bar would split the cell in two when the note is read again. The
    // bar that was escaped before is not escaped a second time.
    QTest::newRow("a typed pipe is escaped")
        << linked_table << 1 << 2 << "type |z" << 2 << "| [[Propiedades|propiedades]] | `a|b` | x \\| y\\|z |";
    // Offset 2 is after "`a", inside the span, where a bar does not split the cell; a backslash
    // there would become part of the code.
    QTest::newRow("a pipe typed inside code stays")
        << linked_table << 1 << 1 << "at 2 |" << 2 << "| [[Propiedades|propiedades]] | `a||b` | x \\| y |";
    // The line had one cell. Typing in the second adds just that one, with blanks like its column;
    // the third, still empty, is not written.
    QTest::newRow("a short row gains a cell laid out like its column")
        << ragged_table << 1 << 1 << "type x" << 2 << "  | 1 | x |";
    QTest::newRow("cells beyond the header stay")
        << ragged_table << 2 << 0 << "type 0" << 3 << "  | 10 | 2 | 3 | 4 | 5 |";
    // Left as typed, the backtick would pair with the one after x, and the span would take the
    // pipe between them along, joining two cells into one. The backslash prevents that.
    QTest::newRow("an open backtick cannot swallow the next cell")
        << "| a | b |\n|---|---|\n| 1 | x` |" << 1 << 0 << "type `" << 2 << "| 1\\` | x` |";
}

// Only the edited row's line differs from the note, and only by what was typed.
void TestTables::a_cell_edit_changes_only_its_line()
{
    QFETCH(QString, table);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, edit);
    QFETCH(int, line);
    QFETCH(QString, expected);
    NoteEditor editor(nullptr);
    const QString text = "Intro\n" + table + "\nFin";
    draw(editor, text);
    QTextTable *t = tables_of(editor.document()).value(0);
    QVERIFY(t);
    edit_cell(editor, t, row, col, edit);

    const QStringList before = text.split('\n');
    const QStringList after = editor.get_markdown_text().split('\n');
    // An edit inside a cell must neither add nor remove a line. Checked first, as the loop goes
    // through both lists with the same index.
    QCOMPARE(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (i == line + 1)
            QCOMPARE(after.at(i), expected);
        else
            QCOMPARE(after.at(i), before.at(i));
    }
    // Read back, every cell holds the Markdown the editor wrote for it (a backtick it had to
    // escape aside), and the note is written back as it now is.
    NoteEditor reopened(nullptr);
    draw(reopened, editor.get_markdown_text());
    QTextTable *again = tables_of(reopened.document()).value(0);
    QVERIFY(again);
    QCOMPARE(again->rows(), t->rows());
    QCOMPARE(again->columns(), t->columns());
    // Both sides go through seal_cell() because a cell may come back with an escaped backtick
    // where the first editor still shows a bare one.
    for (int r = 0; r < t->rows(); ++r)
        for (int c = 0; c < t->columns(); ++c)
            QCOMPARE(PipeTableRow::seal_cell(TableHandler::cell_markdown(again->cellAt(r, c))),
                     PipeTableRow::seal_cell(TableHandler::cell_markdown(t->cellAt(r, c))));
    QCOMPARE(reopened.get_markdown_text(), editor.get_markdown_text());
}

void TestTables::row_and_column_changes_keep_the_layout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("expected");
    // "Ana" has one cell more than the header and "Luis" one less, so each change also has to deal
    // with lines that do not fit the columns.
    const QString source = "| Nombre | *Nota* |\n|:---|---:|\n| Ana | **9** | extra |\n| Luis |";
    // Inserting at 2 puts the row below Ana, since the header is row 0. Its cells are as wide as
    // those above, 5 blanks for " Ana " and 7 for " **9** "; the extra cell has no counterpart.
    QTest::newRow("row inserted: laid out like the row above")
        << source << "insert row" << 2 << 0
        << "| Nombre | *Nota* |\n|:---|---:|\n| Ana | **9** | extra |\n|     |       |\n| Luis |";
    QTest::newRow("row inserted in a padded table")
        << padded_table << "insert row" << 2 << 0
        << padded_table.section('\n', 0, 2) + "\n|               |          |              |\n"
               + padded_table.section('\n', 3);
    // All the lines gain a cell in front, the separator included; otherwise its alignments would
    // move to the wrong columns. The cell beyond the header stays at its row's end.
    QTest::newRow("column inserted: the separator follows")
        << source << "insert column" << 0 << 0
        << "|  | Nombre | *Nota* |\n|----|:---|---:|\n|  | Ana | **9** | extra |\n|  | Luis |";
    // The right alignment goes on with its column, and "extra" stays. Luis loses its only cell, so
    // the line gets an empty one, 7 blanks wide like " **9** ", and does not disappear.
    QTest::newRow("column removed") << source << "remove column" << 0 << 0
                                    << "| *Nota* |\n|---:|\n| **9** | extra |\n|       |";
    QTest::newRow("row removed") << source << "remove row" << 1 << 0 << "| Nombre | *Nota* |\n|:---|---:|\n| Luis |";
    QTest::newRow("no separator is added where there was none")
        << "|a|b|\n|c|d|" << "type !" << 1 << 1 << "|a|b|\n|c|d!|";
    QTest::newRow("row added and removed again is unchanged") << source << "insert and remove row" << 1 << 0 << source;
    // Row 3 and column 2 are the last cell. Tab leads into the first cell of the new row, which is
    // why the z ends up in the first column.
    QTest::newRow("Tab in the last cell adds a row like the last one")
        << padded_table << "tab and type z" << 3 << 2
        << padded_table + "\n| z             |          |              |";
}

void TestTables::row_and_column_changes_keep_the_layout()
{
    QFETCH(QString, text);
    QFETCH(QString, change);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, expected);
    NoteEditor editor(nullptr);
    draw(editor, "Intro\n" + text + "\nFin");
    QTextTable *t = tables_of(editor.document()).value(0);
    QVERIFY(t);
    if (change.startsWith("type ")) {
        type_in_cell(editor, t, row, col, change.mid(5));
    } else if (change == "insert row") {
        TableHandler::insert_rows(t, row, 1);
    } else if (change == "insert column") {
        TableHandler::insert_columns(t, col, 1);
    } else if (change == "remove column") {
        TableHandler::remove_column(t, col);
    } else if (change == "remove row") {
        TableHandler::remove_row(t, row);
    } else if (change == "insert and remove row") {
        // The removal takes out the row just inserted, at the same index, and the saved text must
        // show no trace of either step.
        TableHandler::insert_rows(t, row, 1);
        TableHandler::remove_row(t, row);
    } else if (change == "tab and type z") {
        editor.setTextCursor(t->cellAt(row, col).lastCursorPosition());
        QTest::keyClick(&editor, Qt::Key_Tab);
        QTest::keyClicks(&editor, "z");
    }
    QCOMPARE(editor.get_markdown_text(), "Intro\n" + expected + "\nFin");
}

void TestTables::tab_moves_between_cells()
{
    NoteEditor editor(nullptr);
    draw(editor, "| a | b |\n|---|---|\n| 1 | 2 |\n\nfuera");
    QTextTable *t = tables_of(editor.document()).value(0);
    QVERIFY(t);
    // Drawing leaves steps of its own on the stack; without them, the two undos further down can
    // only reach what this test did.
    editor.document()->clearUndoRedoStacks();
    // The point is (column, row), the reverse of cellAt(row, column): QPoint(1, 0) is the second
    // cell of the header.
    const auto at = [&] {
        const QTextTableCell cell = t->cellAt(editor.textCursor());
        return QPoint(cell.column(), cell.row());
    };
    editor.setTextCursor(t->cellAt(0, 0).firstCursorPosition());
    QTest::keyClick(&editor, Qt::Key_Tab);
    QCOMPARE(at(), QPoint(1, 0));
    QCOMPARE(editor.textCursor().position(), t->cellAt(0, 1).lastCursorPosition().position());
    QTest::keyClick(&editor, Qt::Key_Tab);
    QCOMPARE(at(), QPoint(0, 1));
    // Shift+Tab usually arrives as Backtab, but may also come as Tab with the Shift modifier, as
    // in the loop below; both have to go back.
    QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(at(), QPoint(1, 0));
    // The first press goes from (1, 0) to (0, 0) and the other two have to stay there.
    for (int i = 0; i < 3; ++i) // the first cell is as far back as it goes
        QTest::keyClick(&editor, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(at(), QPoint(0, 0));
    QCOMPARE(editor.get_markdown_text(), QString("| a | b |\n|---|---|\n| 1 | 2 |\n\nfuera"));

    // Tab in the last cell adds a row and goes into it; undo takes the row away again.
    editor.setTextCursor(t->cellAt(1, 1).lastCursorPosition());
    QTest::keyClick(&editor, Qt::Key_Tab);
    QCOMPARE(t->rows(), 3);
    QCOMPARE(at(), QPoint(0, 2));
    QTest::keyClicks(&editor, "3");
    // The new row's second cell is three blanks wide, like " 2 " in the row above.
    QCOMPARE(editor.get_markdown_text(), QString("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 |   |\n\nfuera"));
    QVERIFY(!editor.get_markdown_text().contains('\t'));
    // Two steps are expected, the typed 3 and then the added row.
    editor.undo();
    editor.undo();
    QCOMPARE(t->rows(), 2);

    // Outside a table Tab is a tab.
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Tab);
    QVERIFY(editor.get_markdown_text().endsWith("fuera\t"));
}

void TestTables::typed_text_around_a_table_gets_its_own_lines()
{
    NoteEditor editor(nullptr);
    draw(editor, "Antes\n|a|\n|b|\nDespués");
    QTextTable *t = tables_of(editor.document()).value(0);
    QVERIFY(t);
    // The empty lines Qt shows above and below the table.
    QTextCursor above(editor.document());
    // The position before the frame belongs to an empty line that is there only for Qt's sake: it
    // is not saved while empty, but becomes a line of the note as soon as it has text.
    above.setPosition(t->firstPosition() - 1);
    above.insertText("arriba");
    QTextCursor below(editor.document());
    // The position is asked for after the first insertion, since "arriba" has moved the table six
    // characters on.
    below.setPosition(t->lastPosition() + 1);
    below.insertText("abajo");
    QCOMPARE(editor.get_markdown_text(), QString("Antes\narriba\n|a|\n|b|\nabajo\nDespués"));
}

void TestTables::inserted_table_round_trips()
{
    NoteEditor editor(nullptr);
    editor.setPlainText("uno\n\ndos");
    QTextCursor c(editor.document());
    // "uno" and its line break take positions 0 to 3, so 4 is the empty line, which the table is
    // to take over.
    c.setPosition(4);
    editor.setTextCursor(c);
    editor.insert_table(2, 2);
    QTextTable *t = editor.textCursor().currentTable();
    QVERIFY(t);
    // The cursor has to wait in the first header cell, so that the user can go on typing at once;
    // the next line relies on that.
    QCOMPARE(editor.textCursor().position(), t->cellAt(0, 0).firstPosition());
    editor.textCursor().insertText("Col");
    const QString saved = editor.get_markdown_text();
    QCOMPARE(saved, QString("uno\n\n| Col |  |\n| --- | --- |\n|  |  |\n\ndos"));

    NoteEditor reopened(nullptr);
    draw(reopened, saved);
    QTextTable *again = tables_of(reopened.document()).value(0);
    QVERIFY(again);
    QCOMPARE(rows_of(again), QStringList({"Col|", "|"}));
    QCOMPARE(reopened.get_markdown_text(), saved);
}

// Whatever stands around the insertion point, the saved Markdown is a table for the exporters: a
// line of text right above or below pipe rows would make them a paragraph or one more row.
void TestTables::inserted_table_stays_a_table_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("saved");
    const QString table = "| Col |  |\n| --- | --- |\n|  |  |";
    // "Un párrafo" is ten characters long, so the cursor is at the end of its line and an empty
    // line has to be added on both sides.
    QTest::newRow("end of a paragraph") << "Un párrafo\nsigue" << 10 << "Un párrafo\n\n" + table + "\n\nsigue";
    QTest::newRow("blank line between paragraphs") << "uno\n\ndos" << 4 << "uno\n\n" + table + "\n\ndos";
    // Position 5 is the middle one of three empty lines. The table takes that one, the other two
    // separate it from the text, and no more are added.
    QTest::newRow("two blank lines already") << "uno\n\n\n\ndos" << 5 << "uno\n\n" + table + "\n\ndos";
    QTest::newRow("end of the note") << "Último" << 6 << "Último\n\n" + table;
    QTest::newRow("empty note") << "" << 0 << table;
    // The line is cut at the cursor: its two halves become separate paragraphs with the table
    // between them.
    QTest::newRow("middle of a line") << "antesdespués" << 5 << "antes\n\n" + table + "\n\ndespués";
}

void TestTables::inserted_table_stays_a_table()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, saved);
    NoteEditor editor(nullptr);
    editor.setPlainText(text);
    QTextCursor c(editor.document());
    c.setPosition(position);
    editor.setTextCursor(c);
    editor.insert_table(2, 2);
    editor.textCursor().insertText("Col");
    const QString markdown = editor.get_markdown_text();
    QCOMPARE(markdown, saved);
    // Renders the saved text the way the exporters do. Rows that had been drawn into a
    // neighbouring paragraph would give no table, or would show "| Col" as literal text.
    const QString html = MarkdownRenderer::process_markdown_content(markdown);
    QCOMPARE(html.count("<table>"), 1);
    QVERIFY2(!html.contains("| Col"), qPrintable(html));
}

void TestTables::text_inserted_next_to_a_table_keeps_it_a_table_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("saved");
    const QString table = "| a | b |\n|---|---|\n| 1 | 2 |";
    // The block brings an empty line on each side, so its first fence does not count as one more
    // line of the table and "y" stays a paragraph of its own.
    QTest::newRow("code block right below") << "below" << "x\n\n" + table + "\n\n```\n\n```\n\ny";
    QTest::newRow("code block right above") << "above" << "x\n\n```\n\n```\n\n" + table + "\n\ny";
}

void TestTables::text_inserted_next_to_a_table_keeps_it_a_table()
{
    QFETCH(QString, where);
    QFETCH(QString, saved);
    NoteEditor editor(nullptr);
    draw(editor, "x\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\ny");
    QTextTable *t = tables_of(editor.document()).value(0);
    QVERIFY(t);
    // The empty lines touching the table's frame: the one a command would write into.
    const QTextBlock target = where == "below" ? editor.document()->findBlock(t->lastPosition() + 1)
                                               : editor.document()->findBlock(t->firstPosition() - 1);
    // Makes sure the cursor is really placed on the empty line that touches the frame; starting
    // from a line with text would test something else.
    QVERIFY(target.text().isEmpty());
    editor.setTextCursor(QTextCursor(target));
    editor.insert_code_block("");
    const QString markdown = editor.get_markdown_text();
    QCOMPARE(markdown, saved);
    QCOMPARE(MarkdownRenderer::process_markdown_content(markdown).count("<table>"), 1);
}

void TestTables::table_is_never_nested()
{
    NoteEditor editor(nullptr);
    draw(editor, "|a|\n|b|");
    QTextTable *t = tables_of(editor.document()).value(0);
    editor.setTextCursor(t->cellAt(0, 0).firstCursorPosition());
    editor.insert_table(2, 2);
    // The new table exists, but beside the first: tables_of() sees top-level tables only, so two
    // here and no child frame below mean no nesting.
    QCOMPARE(tables_of(editor.document()).size(), 2);
    QVERIFY(t->childFrames().isEmpty());
}

void TestTables::context_menu_offers_table_entries_only_when_editable()
{
    NoteEditor editor(nullptr);
    draw(editor, "|a|b|\n|-|-|\n|1|2|");
    QTextTable *t = tables_of(editor.document()).value(0);
    QMenu menu;
    TableHandler::handle_context_menu(&editor, &menu, t->cellAt(1, 1).firstCursorPosition());
    QStringList texts;
    for (QAction *a : menu.actions())
        texts << (a->isSeparator() ? QString("-") : a->text());
    // Compares the complete menu, order and separators included, so a new entry or changed wording
    // has to be repeated here.
    QCOMPARE(texts, QStringList({"-", "Insertar Fila Arriba", "Insertar Fila Abajo", "-", "Insertar Columna Izquierda",
                                 "Insertar Columna Derecha", "-", "Eliminar Fila", "Eliminar Columna", "-",
                                 "Eliminar Tabla"}));
    // The entry acts on the clicked cell: its row goes.
    menu.actions().at(7)->trigger();
    QCOMPARE(rows_of(t), QStringList({"a|b"}));

    QMenu outside;
    // A new cursor starts at position 0, the empty line above the table, so it is outside although
    // the table is all the note holds.
    QTextCursor text_cursor(editor.document());
    TableHandler::handle_context_menu(&editor, &outside, text_cursor);
    QVERIFY(outside.actions().isEmpty());

    editor.setReadOnly(true);
    QMenu read_only;
    TableHandler::handle_context_menu(&editor, &read_only, t->cellAt(0, 0).firstCursorPosition());
    QVERIFY(read_only.actions().isEmpty());
}

void TestTables::delete_table_leaves_no_frame()
{
    NoteEditor editor(nullptr);
    draw(editor, "Antes\n|a|b|\n|-|-|\n|1|2|\nDespués");
    TableHandler::remove_table(tables_of(editor.document()).value(0));
    QVERIFY(tables_of(editor.document()).isEmpty());
    // One empty line stays where the table was, keeping the texts above and below it from becoming
    // one paragraph.
    QCOMPARE(editor.get_markdown_text(), QString("Antes\n\nDespués"));
}

void TestTables::row_and_column_changes_are_one_undo_step()
{
    NoteEditor editor(nullptr);
    const QString text = "|a|b|\n|:-|-:|\n|1|2|";
    draw(editor, text);
    // Drawing the table must not count here, because the last check wants an empty stack after a
    // single undo.
    editor.document()->clearUndoRedoStacks();
    QTextTable *t = tables_of(editor.document()).value(0);
    TableHandler::insert_columns(t, 1, 1);
    QVERIFY(editor.get_markdown_text() != text);
    editor.undo();
    QCOMPARE(t->columns(), 2);
    // The undo has to bring back more than the cells: the alignments and the compact lines must
    // again be those of the note.
    QCOMPARE(editor.get_markdown_text(), text);
    QVERIFY(!editor.document()->isUndoAvailable());
}

void TestTables::copy_and_cut_take_the_table_markdown()
{
    NoteEditor editor(nullptr);
    const QString table = "| a | b |\n|:-|-:|\n| 1 | 2 |";
    draw(editor, "Antes\n" + table + "\nDespués");
    editor.selectAll();
    editor.copy();
    // A table selected as a whole is copied as the note has it, with its ":-" and "-:" alignments.
    QCOMPARE(QApplication::clipboard()->text(), "Antes\n" + table + "\nDespués");

    // Several cells: their rows as pipe rows.
    QTextTable *t = tables_of(editor.document()).value(0);
    QTextCursor cells = t->cellAt(0, 0).firstCursorPosition();
    // A selection from one cell to another covers whole cells, so ending at the first position of
    // the last one still includes its text.
    cells.setPosition(t->cellAt(1, 1).firstPosition(), QTextCursor::KeepAnchor);
    editor.setTextCursor(cells);
    editor.copy();
    // A selection of cells is written as new rows, so the separator is a plain "---" for each
    // column and the alignments do not come along.
    QCOMPARE(QApplication::clipboard()->text(), QString("| a | b |\n| --- | --- |\n| 1 | 2 |"));

    // Cut and paste elsewhere: the same Markdown, drawn again as a table.
    QTextCursor whole(editor.document());
    // Starts on the empty line above the frame and ends on the one below, so the frame itself lies
    // inside the selection and is removed with its contents, not just emptied.
    whole.setPosition(t->firstPosition() - 1);
    whole.setPosition(t->lastPosition() + 1, QTextCursor::KeepAnchor);
    editor.setTextCursor(whole);
    editor.cut();
    QVERIFY(tables_of(editor.document()).isEmpty());
    QCOMPARE(QApplication::clipboard()->text(), table);
    QTextCursor end(editor.document());
    end.movePosition(QTextCursor::End);
    // Pipe rows count only from the start of a line; pasted right behind "Después" the first one
    // would be part of that text.
    end.insertText("\n");
    editor.setTextCursor(end);
    editor.paste();
    QCOMPARE(tables_of(editor.document()).size(), 1);
    QCOMPARE(editor.get_markdown_text(), "Antes\n\nDespués\n" + table);
    editor.undo(); // the paste with its drawing is one step
    QVERIFY(tables_of(editor.document()).isEmpty());
}

void TestTables::wrapping_a_selection_keeps_the_table_markdown()
{
    NoteEditor editor(nullptr);
    draw(editor, "x\n|a|\n|b|\ny");
    editor.selectAll();
    editor.toggle_bold();
    // The markers go around the selected text as a whole, while the table in the middle is given
    // back as its pipe lines and not as loose cell texts.
    QCOMPARE(editor.get_markdown_text(), QString("**x\n|a|\n|b|\ny**"));
}

void TestTables::table_across_two_chunks_is_one_table_and_comes_back_intact()
{
    vault_fixture::Vault v;
    // The first chunk ends in the middle of the table's third line.
    QString text = QString(EditorArea::chunk_size - 12, QLatin1Char('x')) + "\n|a|b|\n|-|-|\n|1|2|\n|3|4|\nfin";
    v.write("t.md", text.toUtf8());
    EditorArea area(v.fm());
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note("t.md", false, "t.md");
    QTRY_COMPARE(loaded.size(), 1);
    const QList<QTextTable *> drawn = tables_of(area.text_editor->document());
    QCOMPARE(drawn.size(), 1);
    QCOMPARE(rows_of(drawn.at(0)), QStringList({"a|b", "1|2", "3|4"}));
    QCOMPARE(area.text_editor->get_markdown_text(), text);
    // The load left nothing to undo and nothing modified.
    QVERIFY(!area.text_editor->document()->isUndoAvailable());
    QVERIFY(!area.has_unsaved_changes());
    // A row drawn from either chunk keeps its line through an edit of another.
    type_in_cell(*area.text_editor, drawn.at(0), 2, 1, "0");
    QString edited = text;
    // The rows of the table come from different chunks, so the line to change must be found again
    // whichever of them delivered it.
    edited.replace("|3|4|", "|3|40|");
    QCOMPARE(area.text_editor->get_markdown_text(), edited);
}

void TestTables::many_tables_load_and_save_identically()
{
    vault_fixture::Vault v;
    QString text;
    // Each table has alignments and inline markup, so a lost separator or a marker dropped in just
    // one of the 40 shows in the comparison of the whole text.
    for (int t = 0; t < 40; ++t) {
        text += QString("## Tabla %1\n\n| Col A | Col B | Col C |\n|:---|:---:|---:|\n").arg(t);
        for (int r = 0; r < 10; ++r)
            text += QString("| a%1 | **b%1** | `c%1` |\n").arg(r);
        text += "\n";
    }
    v.write("muchas.md", text.toUtf8());
    EditorArea area(v.fm());
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note("muchas.md", false, "muchas.md");
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(tables_of(area.text_editor->document()).size(), 40);
    QCOMPARE(area.text_editor->get_markdown_text(), text);
    v.age("muchas.md");
    area.save_current_note(true);
    QVERIFY(v.aged("muchas.md")); // unedited: nothing written
}

// The highlighter shows the markers of the cursor's line only. Drawing a table replaces lines, and
// the line it took for the cursor's may be among them; wherever the tables of a note arrive during
// its load, no cell is left showing its markers but the one the cursor is in.
void TestTables::only_the_cursor_cell_shows_its_markers_after_a_load_data()
{
    QTest::addColumn<QString>("text");
    const QString table = "| **h** | b |\n|---|---|\n| **x** | `y` |\n| **z** | w |\n";
    QString filler;
    // Filled until it is at least one chunk long, so a table behind it cannot be in the first
    // chunk even if the chunk size changes.
    while (filler.size() < EditorArea::chunk_size)
        filler += "Una línea de relleno para pasar de un trozo al siguiente.\n";
    QTest::newRow("table on the note's first line") << table + "\nfin";
    QTest::newRow("table in a later chunk") << filler + "\n" + table + "\nfin";
    QTest::newRow("tables in the first and a later chunk") << table + "\n" + filler + "\n" + table + "\nfin";
}

void TestTables::only_the_cursor_cell_shows_its_markers_after_a_load()
{
    QFETCH(QString, text);
    vault_fixture::Vault v;
    v.write("t.md", text.toUtf8());
    EditorArea area(v.fm());
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note("t.md", false, "t.md");
    QTRY_COMPARE(loaded.size(), 1);
    NoteEditor *editor = area.text_editor;
    const QList<QTextTable *> tables = tables_of(editor->document());
    QVERIFY(!tables.isEmpty());
    // Whether the first character of a cell ("*" of "**x**", "`" of "`y`") is drawn.
    auto marker_shown = [](QTextTable *t, int r, int c) {
        // Hidden markers are still in the text; they are drawn fully transparent. The range that
        // starts at character 0 decides, and if there is none the character is drawn plainly and
        // counts as shown.
        const QTextBlock block = t->cellAt(r, c).firstCursorPosition().block();
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            if (range.start == 0 && range.length > 0)
                return range.format.foreground().color().alpha() != 0;
        return true;
    };
    auto shown_cells = [&] {
        QStringList shown;
        // Cells 0,1 ("b") and 2,1 ("w") are left out because they have no marker and would count
        // as shown. That leaves four cells per table: 0,0 and 1,0 and 1,1 and 2,0.
        for (qsizetype i = 0; i < tables.size(); ++i)
            for (int r = 0; r < tables.at(i)->rows(); ++r)
                for (int c = 0; c < 2; ++c)
                    if ((r > 0 || c == 0) && !(r == 2 && c == 1) && marker_shown(tables.at(i), r, c))
                        shown << QString("%1:%2,%3").arg(i).arg(r).arg(c);
        return shown;
    };
    editor->moveCursor(QTextCursor::End);
    // The cursor is on the last line, outside the tables, so a cell listed here was left over from
    // the load.
    QCOMPARE(shown_cells(), QStringList());
    editor->setTextCursor(tables.constLast()->cellAt(1, 1).firstCursorPosition());
    // With two tables the last has index 1, so the list is expected to be just "1:1,1"; with one
    // table it is "0:1,1".
    QCOMPARE(shown_cells(), QStringList(QString("%1:1,1").arg(tables.size() - 1)));
    editor->setTextCursor(tables.constFirst()->cellAt(0, 0).firstCursorPosition());
    // Going to another cell has to hide the markers of the one just left as well as show its own,
    // even when the two cells are in different tables.
    QCOMPARE(shown_cells(), QStringList("0:0,0"));
    QCOMPARE(editor->get_markdown_text(), text);
}

TANDU_TEST_MAIN(TestTables)
#include "test_table_handler.moc"
