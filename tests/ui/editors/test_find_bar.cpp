// The find bar over a note: the first match from the cursor, stepping and wrapping, the toggles,
// Escape leaving the match selected, replacing one or all (one undo step), the marks kept to the
// lines in view, and a search that starts over when the tab shows another note.
#include "app/spelling/spell_checker.h"
#include "app/storage/app_settings.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/editor_spelling.h"
#include "app/ui/editors/find_bar.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/note_finder.h"
#include "editor_fixture.h"
#include "vault_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

using vault_fixture::Vault;

namespace {

using editor_fixture::load;

// An editor area on a one-note vault, shown, with the note in and the cursor at `cursor`.
struct Fixture {
    Vault vault;
    std::unique_ptr<EditorArea> area;

    explicit Fixture(const QByteArray &text, int cursor = 0)
    {
        vault.write("n.md", text);
        area = std::make_unique<EditorArea>(vault.fm());
        area->resize(700, 500);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
        QVERIFY(load(*area, "n.md"));
        QTextCursor c = editor()->textCursor();
        c.setPosition(cursor);
        editor()->setTextCursor(c);
    }
    FindBar *bar() const { return area->find_bar; }
    NoteEditor *editor() const { return area->text_editor; }
    QString selected() const { return editor()->textCursor().selectedText(); }
    int selection_start() const { return editor()->textCursor().selectionStart(); }

    // Opens the bar and types a query into it as the user does.
    void search(const QString &query, bool with_replace = false)
    {
        bar()->open(with_replace);
        bar()->find_field->selectAll();
        // One key event carrying the whole text, as an input method sends it: QTest types ASCII only.
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, query);
        QApplication::sendEvent(bar()->find_field, &typed);
        QTRY_VERIFY(bar()->finder()->complete());
        QTest::qWait(0); // the bar's refresh after the last slice
    }
    void press(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, key, modifiers);
        QTest::qWait(0);
    }
};

} // namespace

class TestFindBar : public QObject {
    Q_OBJECT

private slots:
    void typing_selects_the_first_match_from_the_cursor_then_steps_and_wraps()
    {
        Fixture f("uno dos\nuno tres\nuno", 4);
        f.search("uno");
        QVERIFY(f.bar()->isVisible());
        QCOMPARE(f.selection_start(), 8); // the first after the cursor, not the first of the note
        QCOMPARE(f.selected(), QString("uno"));
        QCOMPARE(f.bar()->count_label->text(), QString("2 de 3"));
        f.press(f.bar()->find_field, Qt::Key_Return);
        QCOMPARE(f.selection_start(), 17);
        QCOMPARE(f.bar()->count_label->text(), QString("3 de 3"));
        f.press(f.bar()->find_field, Qt::Key_Return);
        QCOMPARE(f.selection_start(), 0); // wrapped around
        QCOMPARE(f.bar()->count_label->text(), QString("1 de 3"));
        f.press(f.bar()->find_field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(f.selection_start(), 17);
        f.bar()->find_previous();
        QCOMPARE(f.selection_start(), 8);
        // The field keeps the keyboard through all of it.
        QVERIFY(f.bar()->find_field->hasFocus());
    }

    void nothing_found_says_so()
    {
        Fixture f("uno dos", 2);
        f.search("xyz");
        QCOMPARE(f.bar()->count_label->text(), QString("Sin resultados"));
        QVERIFY(!f.editor()->textCursor().hasSelection());
        QCOMPARE(f.editor()->textCursor().position(), 2);
    }

    void toggles_data()
    {
        QTest::addColumn<bool>("match_case");
        QTest::addColumn<bool>("whole_word");
        QTest::addColumn<QString>("count");
        QTest::newRow("neither") << false << false << "1 de 4";
        QTest::newRow("case") << true << false << "1 de 2";
        QTest::newRow("whole word") << false << true << "1 de 3";
        QTest::newRow("both") << true << true << "1 de 1";
    }

    void toggles()
    {
        QFETCH(bool, match_case);
        QFETCH(bool, whole_word);
        QFETCH(QString, count);
        Fixture f("Casa casa casamiento CASA");
        f.search("casa");
        QCOMPARE(f.bar()->count_label->text(), QString("1 de 4"));
        f.bar()->case_button->setChecked(match_case);
        f.bar()->word_button->setChecked(whole_word);
        QTRY_VERIFY(f.bar()->finder()->complete());
        QTRY_COMPARE(f.bar()->count_label->text(), count);
        QCOMPARE(f.selected().compare(QLatin1String("casa"), match_case ? Qt::CaseSensitive : Qt::CaseInsensitive), 0);
    }

    // Escape hands the keyboard back to the note with the match still selected, so typing
    // replaces it; the marks go with the bar.
    void escape_leaves_the_match_selected()
    {
        Fixture f("uno dos tres dos");
        f.search("dos");
        QCOMPARE(f.selection_start(), 4);
        f.press(f.bar()->find_field, Qt::Key_Escape);
        QVERIFY(!f.bar()->isVisible());
        QTRY_VERIFY(f.editor()->hasFocus());
        QCOMPARE(f.selected(), QString("dos"));
        QVERIFY(f.editor()->extraSelections().isEmpty());
        QTest::keyClicks(f.editor(), "X");
        QCOMPARE(f.editor()->toPlainText(), QString("uno X tres dos"));
    }

    // Escape from anywhere in the bar, a toggle with the keyboard as much as the field.
    void escape_from_a_toggle_closes_too()
    {
        Fixture f("uno dos");
        f.search("dos");
        f.bar()->case_button->setFocus();
        f.press(f.bar()->case_button, Qt::Key_Escape);
        QVERIFY(!f.bar()->isVisible());
        QCOMPARE(f.selected(), QString("dos"));
    }

    void a_selection_of_one_line_becomes_the_query_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("query");
        QTest::newRow("a word") << 4 << 7 << "dos";
        QTest::newRow("over a line end: kept out") << 4 << 10 << "";
    }

    void a_selection_of_one_line_becomes_the_query()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, query);
        Fixture f("uno dos\ntres");
        QTextCursor c = f.editor()->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        f.editor()->setTextCursor(c);
        f.bar()->open(false);
        QCOMPARE(f.bar()->find_field->text(), query);
        QVERIFY(f.bar()->find_field->hasFocus());
    }

    // Return in the replace field replaces the current match and goes to the next; a replacement
    // that holds the text looked for is not found again.
    void replace_one_then_go_on()
    {
        Fixture f("a b a c a");
        f.search("a", true);
        QVERIFY(f.bar()->replace_field->isVisible());
        QTest::keyClicks(f.bar()->replace_field, "xax");
        f.bar()->replace_field->setFocus();
        f.press(f.bar()->replace_field, Qt::Key_Return);
        QTRY_COMPARE(f.editor()->toPlainText(), QString("xax b a c a"));
        QTRY_COMPARE(f.selection_start(), 6);
        f.bar()->replace_button->click();
        QTRY_COMPARE(f.editor()->toPlainText(), QString("xax b xax c a"));
        QTRY_COMPARE(f.selection_start(), 12);
        // Each replacement is its own undo step.
        f.editor()->undo();
        QCOMPARE(f.editor()->toPlainText(), QString("xax b a c a"));
    }

    void replace_all_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("whole_word");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("count");
        QTest::newRow("every case") << QByteArray("Gato gato GATO") << "gato" << false << "perro"
                                    << "perro perro perro" << 3;
        QTest::newRow("replacement holds the query") << QByteArray("a a\na") << "a" << false << "aa" << "aa aa\naa" << 3;
        QTest::newRow("whole words only") << QByteArray("té tés\ntéte té") << "té" << true << "café"
                                          << "café tés\ntéte café" << 2;
        QTest::newRow("with nothing") << QByteArray("x**y**x") << "**" << false << "" << "xyx" << 2;
        QTest::newRow("in a table cell") << QByteArray("| a | b |\n|---|---|\n| gato | [[n\\|gato]] |\n")
                                         << "gato" << false << "perro"
                                         << QString() /* checked on disk below */ << 2;
    }

    void replace_all()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, query);
        QFETCH(bool, whole_word);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        QFETCH(int, count);
        Fixture f(text);
        const QString before = f.editor()->toPlainText();
        f.bar()->word_button->setChecked(whole_word);
        f.search(query, true);
        f.bar()->replace_field->setText(replacement);
        QSignalSpy status(f.bar(), &FindBar::status_message);
        f.bar()->replace_all_button->click();
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toString(), count == 1 ? QString("Se reemplazó 1 coincidencia.")
                                                           : QString("Se reemplazaron %1 coincidencias.").arg(count));
        if (!result.isEmpty()) {
            QCOMPARE(f.editor()->toPlainText(), result);
        } else {
            // What is written holds the replacements, the table's Markdown kept.
            QVERIFY(f.area->save_before_leaving());
            QCOMPARE(f.vault.read("n.md"), QByteArray("| a | b |\n|---|---|\n| perro | [[n\\|perro]] |\n"));
        }
        if (!replacement.contains(query, Qt::CaseInsensitive))
            QTRY_COMPARE(f.bar()->count_label->text(), QString("Sin resultados"));
        // One undo step takes all of it back.
        f.editor()->undo();
        QCOMPARE(f.editor()->toPlainText(), before);
    }

    void replace_all_over_a_long_note_data()
    {
        QTest::addColumn<double>("view_at"); // where the view is, as a part of the note's lines
        QTest::newRow("view at the start") << 0.0;
        QTest::newRow("view in the middle") << 0.5;
        QTest::newRow("view at the end") << 0.97;
    }

    // Matches spread over a long note are replaced in one go however the note is laid out again:
    // every one of them, the Markdown of its tables and links kept, in one undo step that gives
    // the file back byte for byte, with the view left on the lines it showed.
    void replace_all_over_a_long_note()
    {
        QFETCH(double, view_at);
        QByteArray text;
        for (int i = 0; i < 6000; ++i) {
            text += "## Gato " + QByteArray::number(i) + "\n\nUn gato con **negrita** y [[Otra|el gato]] que sigue.\n\n";
            if (i % 1000 == 0)
                text += "| a | b |\n|---|---|\n| gato | x |\n\n";
        }
        text += "Fin con gato";
        Fixture f(text);
        QCOMPARE(f.editor()->get_markdown_text().toUtf8(), text);
        QTextDocument *doc = f.editor()->document();
        const QTextBlock shown = doc->findBlockByNumber(int(view_at * (doc->blockCount() - 1)));
        QTextCursor c(shown);
        f.editor()->setTextCursor(c);
        f.search("gato", true);
        const int top_before = f.editor()->cursorForPosition(QPoint(0, 0)).block().blockNumber();
        const int expected = int(QString::fromUtf8(text).count("gato", Qt::CaseInsensitive));
        QCOMPARE(int(f.bar()->finder()->matches().size()), expected);

        f.bar()->replace_field->setText("perro");
        QCOMPARE(f.bar()->replace_all(), expected);
        QByteArray replaced = text;
        replaced.replace("Gato", "perro").replace("gato", "perro");
        QCOMPARE(f.editor()->get_markdown_text().toUtf8(), replaced);
        QVERIFY(!doc->pageSize().isNull());
        QCOMPARE(f.editor()->cursorForPosition(QPoint(0, 0)).block().blockNumber(), top_before);
        // The count is final as soon as the replacement is done.
        QVERIFY(f.bar()->finder()->complete());
        QCOMPARE(int(f.bar()->finder()->matches().size()), 0);
        QTRY_COMPARE(f.bar()->count_label->text(), QString("Sin resultados"));
        QVERIFY(f.area->save_before_leaving());
        QCOMPARE(f.vault.read("n.md"), replaced);

        f.editor()->undo();
        QCOMPARE(f.editor()->get_markdown_text().toUtf8(), text);
        // The note is laid out again after the undo, its cursor in view.
        QTRY_VERIFY(!doc->pageSize().isNull());
        const QRect cursor_rect = f.editor()->cursorRect();
        QVERIFY(f.editor()->viewport()->rect().intersects(cursor_rect));
        QTRY_COMPARE(int(f.bar()->finder()->matches().size()), expected);
        QVERIFY(f.area->save_before_leaving());
        QCOMPARE(f.vault.read("n.md"), text);
        // And it was one step: one redo makes all of it again.
        f.editor()->redo();
        QCOMPARE(f.editor()->get_markdown_text().toUtf8(), replaced);
    }

    // A note that cannot be edited can be searched, not changed.
    void read_mode_finds_but_does_not_replace()
    {
        Fixture f("gato gato");
        f.editor()->setReadOnly(true);
        f.search("gato", true);
        QCOMPARE(f.bar()->count_label->text(), QString("1 de 2"));
        QVERIFY(!f.bar()->replace_button->isEnabled());
        QVERIFY(!f.bar()->replace_all_button->isEnabled());
        f.bar()->replace_field->setText("perro");
        QCOMPARE(f.bar()->replace_all(), 0);
        QCOMPARE(f.editor()->toPlainText(), QString("gato gato"));
        f.editor()->setReadOnly(false);
        QTRY_VERIFY(f.bar()->replace_all_button->isEnabled());
    }

    // Only the lines in view carry marks, the current match in its own colour; a scroll moves
    // them along.
    void marks_only_the_lines_in_view()
    {
        QByteArray text;
        for (int i = 0; i < 3000; ++i)
            text += "línea " + QByteArray::number(i) + " clave\n";
        Fixture f(text);
        f.search("clave");
        QCOMPARE(f.bar()->finder()->matches().size(), size_t(3000));
        QTRY_VERIFY(!f.editor()->extraSelections().isEmpty());

        auto check_marks_in_view = [&] {
            const QList<QTextEdit::ExtraSelection> marks = f.editor()->extraSelections();
            QVERIFY(!marks.isEmpty());
            QVERIFY(marks.size() < 200);
            const int top = f.editor()->cursorForPosition(QPoint(0, 0)).block().blockNumber();
            const int bottom =
                f.editor()->cursorForPosition(f.editor()->viewport()->rect().bottomRight()).block().blockNumber();
            for (const QTextEdit::ExtraSelection &mark : marks) {
                QCOMPARE(mark.cursor.selectedText(), QString("clave"));
                QVERIFY(mark.cursor.block().blockNumber() >= top);
                QVERIFY(mark.cursor.block().blockNumber() <= bottom);
            }
        };
        check_marks_in_view();
        const QColor current = f.editor()->extraSelections().first().format.background().color();
        QVERIFY(current != f.editor()->extraSelections().last().format.background().color());

        f.editor()->verticalScrollBar()->setValue(f.editor()->verticalScrollBar()->maximum());
        QTest::qWait(0);
        check_marks_in_view();
        QVERIFY(f.editor()->extraSelections().last().cursor.block().blockNumber() > 2900);
    }

    // An edit while the bar is open keeps the count true.
    void an_edit_updates_the_count()
    {
        Fixture f("gato perro gato");
        f.search("gato");
        QCOMPARE(f.bar()->count_label->text(), QString("1 de 2"));
        QTextCursor c(f.editor()->document());
        c.movePosition(QTextCursor::End);
        c.insertText(" gato");
        QTRY_COMPARE(f.bar()->count_label->text(), QString("1 de 3"));
    }

    // Another note in the same tab is searched afresh.
    void another_note_is_searched_afresh()
    {
        Fixture f("gato");
        f.vault.write("m.md", "gato gato gato");
        f.search("gato");
        QCOMPARE(f.bar()->count_label->text(), QString("1 de 1"));
        QVERIFY(load(*f.area, "m.md"));
        QTRY_VERIFY(f.bar()->finder()->complete());
        QTRY_COMPARE(f.bar()->finder()->matches().size(), size_t(3));
        f.bar()->find_next();
        QCOMPARE(f.selected(), QString("gato"));
    }

    // F3 after the bar was closed looks for the same text again.
    void find_next_after_closing_repeats_the_search()
    {
        Fixture f("gato perro gato");
        f.search("gato");
        f.bar()->close_bar();
        QCOMPARE(f.selection_start(), 0);
        f.bar()->find_next();
        QTRY_COMPARE(f.selection_start(), 11);
    }
    // The marks and the spelling underlines are drawn together: a misspelt match keeps its
    // underline (the marks come first, so their background does not cover it), and closing the bar
    // takes the marks away and leaves the underlines.
    void marks_and_spelling_underlines_are_drawn_together()
    {
        app_settings::spell_check.write(true);
        app_settings::spell_dictionary.write(QStringLiteral("es_ES"));
        SpellChecker::shared()->preload(QStringLiteral("es_ES"));
        SpellChecker::shared()->wait_for_loads();
        Fixture f("una prueva y otra prueva, nada más");
        const auto kinds = [&] {
            QStringList seen; // "mark:word" or "underline:word", in drawing order
            for (const QTextEdit::ExtraSelection &s : f.editor()->extraSelections()) {
                const bool underline = s.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline;
                seen << (underline ? QStringLiteral("underline:") : QStringLiteral("mark:")) + s.cursor.selectedText();
            }
            return seen;
        };
        QTRY_COMPARE(kinds(), (QStringList{"underline:prueva", "underline:prueva"}));

        f.search("prueva");
        QTRY_COMPARE(kinds(), (QStringList{"mark:prueva", "mark:prueva", "underline:prueva", "underline:prueva"}));
        // A spelling pass (after a scroll or an edit) keeps the marks.
        f.editor()->spelling->refresh();
        QCOMPARE(kinds(), (QStringList{"mark:prueva", "mark:prueva", "underline:prueva", "underline:prueva"}));

        f.press(f.bar()->find_field, Qt::Key_Escape);
        QTRY_COMPARE(kinds(), (QStringList{"underline:prueva", "underline:prueva"}));
        QCOMPARE(f.selected(), QString("prueva"));
    }
};

TANDU_TEST_MAIN(TestFindBar)
#include "test_find_bar.moc"
