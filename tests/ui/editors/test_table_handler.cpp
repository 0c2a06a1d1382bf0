// Drawn pipe tables: which lines become tables, how their cells look, and that saving gives every
// table back, byte for byte while unchanged and as pipe rows once changed.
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
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// Rows of a table as "a|b" texts, for compact comparisons.
QStringList rows_of(QTextTable *t)
{
    QStringList rows;
    for (int r = 0; r < t->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columns(); ++c)
            cells << cell_text(t, r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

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
    cursor.movePosition(QTextCursor::NextCharacter);
    return cursor.charFormat();
}

void type_in_cell(NoteEditor &editor, QTextTable *t, int r, int c, const QString &text)
{
    QTextCursor cursor = t->cellAt(r, c).lastCursorPosition();
    editor.setTextCursor(cursor);
    editor.textCursor().insertText(text);
}

} // namespace

class TestTables : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QApplication::clipboard()->clear(); }

    void recognition_data();
    void recognition();
    void cell_markup_becomes_formats();
    void a_drawn_table_is_not_drawn_again();
    void nothing_is_drawn_inside_fenced_code_data();
    void nothing_is_drawn_inside_fenced_code();
    void unchanged_tables_are_saved_byte_for_byte_data();
    void unchanged_tables_are_saved_byte_for_byte();
    void changed_table_is_written_as_pipe_rows_data();
    void changed_table_is_written_as_pipe_rows();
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
};

void TestTables::recognition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("tables");
    QTest::newRow("single line stays text") << "| a | b |" << QList<QStringList>{};
    QTest::newRow("header, separator, two rows")
        << "| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 |" << QList<QStringList>{{"a|b", "1|2", "3|4"}};
    QTest::newRow("without separator the second line is a row")
        << "|a|b|\n|c|d|" << QList<QStringList>{{"a|b", "c|d"}};
    QTest::newRow("a second line of empty cells is dropped")
        << "|a|b|\n| | |\n|c|d|" << QList<QStringList>{{"a|b", "c|d"}};
    QTest::newRow("indented lines make no phantom column")
        << "  | a | b |\n  |---|---|\n  | 1 | 2 |" << QList<QStringList>{{"a|b", "1|2"}};
    QTest::newRow("trailing blanks make no phantom column")
        << "| a | b | \n|---|---|  \n| 1 | 2 |\t" << QList<QStringList>{{"a|b", "1|2"}};
    QTest::newRow("surplus cells are not drawn, short rows padded")
        << "|a|b|\n|-|-|\n|1|2|3|\n|4|" << QList<QStringList>{{"a|b", "1|2", "4|"}};
    QTest::newRow("escaped pipe stays inside its cell")
        << "| a \\| b | c |\n|---|---|\n| x | y \\|" << QList<QStringList>{{"a | b|c", "x|y |"}};
    QTest::newRow("a wiki link's alias stays inside its cell")
        << "| a | [[Nota|alias]] |\n|---|---|\n| [[Otra\\|b]] | [[x |" << QList<QStringList>{{"a|[[Nota|alias]]", "[[Otra|b]]|[[x"}};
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

void TestTables::cell_markup_becomes_formats()
{
    NoteEditor editor(nullptr);
    draw(editor, "| *cursiva* | **negrita** |\n|---|---|\n| `code` | ** |");
    QTextTable *t = tables_of(editor.document()).value(0);
    QVERIFY(t);
    QCOMPARE(rows_of(t), QStringList({"cursiva|negrita", "code|**"}));
    const QTextCharFormat header_italic = cell_format(t, 0, 0);
    QVERIFY(header_italic.fontItalic());
    QCOMPARE(header_italic.fontWeight(), 700);
    QCOMPARE(cell_format(t, 0, 1).fontWeight(), 700);
    const QTextCharFormat code = cell_format(t, 1, 0);
    QCOMPARE(code.background().color(), editor.code_bg_color);
    QVERIFY(code.fontFamilies().toStringList().contains("monospace"));
    QVERIFY(!cell_format(t, 1, 1).hasProperty(QTextFormat::FontWeight));
}

void TestTables::a_drawn_table_is_not_drawn_again()
{
    NoteEditor editor(nullptr);
    draw(editor, "|a|b|\n|-|-|\n|1|2|");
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
    QTest::newRow("closed block") << "```\n|a|\n|b|\n![](x.png)\n```\n|c|\n|d|" << 1 << 0;
    QTest::newRow("unterminated block") << "texto\n```md\n|a|\n|b|\n![[x.png]]" << 0 << 0;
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
    QTest::newRow("odd spacing and markup kept") << "  |  **x**  |*y*|`z`|   \n|:-:|---|\n|1|2|3|4|  ";
    QTest::newRow("ragged rows") << "|a|b|c|\n|-|-|-|\n|1|\n|1|2|3|4|5|";
    QTest::newRow("escaped pipes") << "|a \\| b|\n|-|\n|\\||";
    QTest::newRow("two tables separated by a line") << "|a|\n|b|\n\n|c|\n|d|";
    QTest::newRow("table with images") << "![](x.png)\n|a|![[y.png]]|\n|-|-|\n![[z.png|300]]";
    QTest::newRow("rule after table") << "|a|\n|b|\n---\ntexto";
}

void TestTables::unchanged_tables_are_saved_byte_for_byte()
{
    QFETCH(QString, text);
    NoteEditor editor(nullptr);
    draw(editor, text);
    QVERIFY(!tables_of(editor.document()).isEmpty());
    QCOMPARE(editor.get_markdown_text(), text);
    // Moving around and selecting changes nothing either.
    editor.selectAll();
    QCOMPARE(editor.get_markdown_text(), text);
}

void TestTables::changed_table_is_written_as_pipe_rows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("expected");
    const QString source = "| Nombre | *Nota* |\n|:---|---:|\n| Ana | **9** | extra |\n| Luis |";
    QTest::newRow("typed in a cell")
        << source << "type !" << 2 << 0
        << "| Nombre | *Nota* |\n|:---|---:|\n| Ana | **9** | extra |\n| Luis! |  |";
    QTest::newRow("a typed pipe is escaped") << "|a|b|\n|-|-|\n|1|2|" << "type |3" << 1 << 1
                                             << "| a | b |\n|-|-|\n| 1 | 2\\|3 |";
    QTest::newRow("a wiki link's bar is written escaped")
        << "|a|b|\n|-|-|\n|1|[[Nota|alias]]|" << "type !" << 1 << 0 << "| a | b |\n|-|-|\n| 1! | [[Nota\\|alias]] |";
    QTest::newRow("typed in the header, no bold written")
        << "|a|\n|-|\n|1|" << "type b" << 0 << 0 << "| ab |\n|-|\n| 1 |";
    QTest::newRow("row inserted") << source << "insert row" << 2 << 0
                                  << "| Nombre | *Nota* |\n|:---|---:|\n| Ana | **9** | extra |\n|  |  |\n| Luis |  |";
    QTest::newRow("column inserted")
        << source << "insert column" << 0 << 0
        << "|  | Nombre | *Nota* |\n| --- | :--- | ---: |\n|  | Ana | **9** | extra |\n|  | Luis |  |";
    QTest::newRow("column removed") << source << "remove column" << 0 << 0
                                    << "| *Nota* |\n| ---: |\n| **9** | extra |\n|  |";
    QTest::newRow("row removed") << source << "remove row" << 1 << 0 << "| Nombre | *Nota* |\n|:---|---:|\n| Luis |  |";
    QTest::newRow("no separator in the source gets one")
        << "|a|b|\n|c|d|" << "type !" << 1 << 1 << "| a | b |\n| --- | --- |\n| c | d! |";
    QTest::newRow("row added and removed again is unchanged") << source << "insert and remove row" << 1 << 0 << source;
}

void TestTables::changed_table_is_written_as_pipe_rows()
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
    if (change.startsWith("type "))
        type_in_cell(editor, t, row, col, change.mid(5));
    else if (change == "insert row")
        TableHandler::insert_rows(t, row, 1);
    else if (change == "insert column")
        TableHandler::insert_columns(t, col, 1);
    else if (change == "remove column")
        TableHandler::remove_column(t, col);
    else if (change == "remove row")
        TableHandler::remove_row(t, row);
    else if (change == "insert and remove row") {
        TableHandler::insert_rows(t, row, 1);
        TableHandler::remove_row(t, row);
    }
    QCOMPARE(editor.get_markdown_text(), "Intro\n" + expected + "\nFin");
}

void TestTables::typed_text_around_a_table_gets_its_own_lines()
{
    NoteEditor editor(nullptr);
    draw(editor, "Antes\n|a|\n|b|\nDespués");
    QTextTable *t = tables_of(editor.document()).value(0);
    QVERIFY(t);
    // The empty lines Qt shows above and below the table.
    QTextCursor above(editor.document());
    above.setPosition(t->firstPosition() - 1);
    above.insertText("arriba");
    QTextCursor below(editor.document());
    below.setPosition(t->lastPosition() + 1);
    below.insertText("abajo");
    QCOMPARE(editor.get_markdown_text(), QString("Antes\narriba\n|a|\n|b|\nabajo\nDespués"));
}

void TestTables::inserted_table_round_trips()
{
    NoteEditor editor(nullptr);
    editor.setPlainText("uno\n\ndos");
    QTextCursor c(editor.document());
    c.setPosition(4);
    editor.setTextCursor(c);
    editor.insert_table(2, 2);
    QTextTable *t = editor.textCursor().currentTable();
    QVERIFY(t);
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
    QTest::newRow("end of a paragraph") << "Un párrafo\nsigue" << 10 << "Un párrafo\n\n" + table + "\n\nsigue";
    QTest::newRow("blank line between paragraphs") << "uno\n\ndos" << 4 << "uno\n\n" + table + "\n\ndos";
    QTest::newRow("two blank lines already") << "uno\n\n\n\ndos" << 5 << "uno\n\n" + table + "\n\ndos";
    QTest::newRow("end of the note") << "Último" << 6 << "Último\n\n" + table;
    QTest::newRow("empty note") << "" << 0 << table;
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
    const QString html = MarkdownRenderer::process_markdown_content(markdown);
    QCOMPARE(html.count("<table>"), 1);
    QVERIFY2(!html.contains("| Col"), qPrintable(html));
}

void TestTables::text_inserted_next_to_a_table_keeps_it_a_table_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("saved");
    const QString table = "| a | b |\n|---|---|\n| 1 | 2 |";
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
    QCOMPARE(texts, QStringList({"-", "Insertar Fila Arriba", "Insertar Fila Abajo", "-", "Insertar Columna Izquierda",
                                 "Insertar Columna Derecha", "-", "Eliminar Fila", "Eliminar Columna", "-",
                                 "Eliminar Tabla"}));
    // The entry acts on the clicked cell: its row goes.
    menu.actions().at(7)->trigger();
    QCOMPARE(rows_of(t), QStringList({"a|b"}));

    QMenu outside;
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
    QCOMPARE(editor.get_markdown_text(), QString("Antes\n\nDespués"));
}

void TestTables::row_and_column_changes_are_one_undo_step()
{
    NoteEditor editor(nullptr);
    const QString text = "|a|b|\n|:-|-:|\n|1|2|";
    draw(editor, text);
    editor.document()->clearUndoRedoStacks();
    QTextTable *t = tables_of(editor.document()).value(0);
    TableHandler::insert_columns(t, 1, 1);
    QVERIFY(editor.get_markdown_text() != text);
    editor.undo();
    QCOMPARE(t->columns(), 2);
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
    QCOMPARE(QApplication::clipboard()->text(), "Antes\n" + table + "\nDespués");

    // Several cells: their rows as pipe rows.
    QTextTable *t = tables_of(editor.document()).value(0);
    QTextCursor cells = t->cellAt(0, 0).firstCursorPosition();
    cells.setPosition(t->cellAt(1, 1).firstPosition(), QTextCursor::KeepAnchor);
    editor.setTextCursor(cells);
    editor.copy();
    QCOMPARE(QApplication::clipboard()->text(), QString("| a | b |\n| --- | --- |\n| 1 | 2 |"));

    // Cut and paste elsewhere: the same Markdown, drawn again as a table.
    QTextCursor whole(editor.document());
    whole.setPosition(t->firstPosition() - 1);
    whole.setPosition(t->lastPosition() + 1, QTextCursor::KeepAnchor);
    editor.setTextCursor(whole);
    editor.cut();
    QVERIFY(tables_of(editor.document()).isEmpty());
    QCOMPARE(QApplication::clipboard()->text(), table);
    QTextCursor end(editor.document());
    end.movePosition(QTextCursor::End);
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
}

void TestTables::many_tables_load_and_save_identically()
{
    vault_fixture::Vault v;
    QString text;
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

TANDU_TEST_MAIN(TestTables)
#include "test_table_handler.moc"
