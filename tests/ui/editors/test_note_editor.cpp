// The note editor's own behaviour: formatting commands, header toggle, horizontal rule, wheel,
// zoom, margins, read mode, the loading lock and the text it hands to the save.
#include "app/themes/theme_manager.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Selection given as [anchor, position] in the initial text; -1 means "cursor at anchor, no selection".
void select(NoteEditor &editor, int anchor, int position)
{
    // This cursor is separate from the editor's own, so nothing changes in the editor until
    // setTextCursor() hands it over at the end.
    QTextCursor c(editor.document());
    c.setPosition(anchor);
    // Position 0 is a real target; only a negative one leaves the cursor without a selection.
    // KeepAnchor keeps the first position as the anchor, so a selection can also run backwards.
    if (position >= 0)
        c.setPosition(position, QTextCursor::KeepAnchor);
    editor.setTextCursor(c);
}

// Builds a wheel event with both kinds of delta: pixel is what a touchpad reports, angle is in
// eighths of a degree, 120 for one notch of a mouse wheel. An empty pixel delta stands for a plain
// mouse.
QWheelEvent wheel(QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), pixel, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                       false);
}

// Joins 400 short lines without a newline at the end. The wheel test needs this length: the scroll
// bar clamps its value, so the document has to be well over 1000 pixels taller than the view.
QString long_text()
{
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("línea %1 con algo de texto").arg(i);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Qt Test runs every private slot as a test of its own; a slot ending in _data fills the table
// over which its namesake runs once per row. Each test builds its own editor, so no state passes
// from one to the next.
class TestNoteEditor : public QObject {
    Q_OBJECT
private slots:
    void wrap_selection_data();
    void wrap_selection();
    void toggle_header_data();
    void toggle_header();
    void horizontal_rule_on_enter_data();
    void horizontal_rule_on_enter();
    void horizontal_rule_is_one_undo_step();
    void horizontal_rule_is_drawn_visibly_data();
    void horizontal_rule_is_drawn_visibly();
    void shift_enter_breaks_the_line();
    void markdown_text_keeps_what_was_typed_data();
    void markdown_text_keeps_what_was_typed();
    void wheel_scrolls_and_control_wheel_does_nothing();
    void text_zoom_has_a_floor_only();
    void margins_centre_the_text_column_data();
    void margins_centre_the_text_column();
    void loading_state_refuses_every_kind_of_input();
    void read_mode_refuses_input_and_leaves_on_demand();
    void locked_editor_stays_locked_out_of_read_mode();
    void context_menu_ends_with_reveal_entry();
    void reveal_without_note_prints_warning();
    void apply_theme_adds_no_undo_step();
    void a_word_wider_than_the_column_wraps();
};

// Positions count characters of the text before the command, except for "cursor", which is where
// the cursor must stand in the text after it.
void TestNoteEditor::wrap_selection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("cursor");
    // With nothing selected both markers go in at 1 and the cursor ends between them, 1 + 2 = 3,
    // ready for typing the bold text.
    QTest::newRow("bold without selection") << "ab" << 1 << -1 << "bold" << "a****b" << 3;
    // With a selection the cursor ends behind the closing marker: 2 + 4 + 2 = 8.
    QTest::newRow("bold wraps selection") << "hola mundo" << 0 << 4 << "bold" << "**hola** mundo" << 8;
    // The selection 0 to 8 takes in the markers, so two characters go at either end and the cursor
    // stands after the four that are left.
    QTest::newRow("bold toggles off its own markers") << "**hola** mundo" << 0 << 8 << "bold" << "hola mundo" << 4;
    // Only the selected text is examined, not what surrounds it: "hola" alone carries no markers,
    // so it is wrapped again. The cursor ends at 2 + (2 + 4 + 2) = 10.
    QTest::newRow("inner word gets a second pair") << "**hola**" << 2 << 6 << "bold" << "****hola****" << 10;
    // "*" both starts and ends with the marker, but one character can't be the opening and the
    // closing one at once. It has to be wrapped like any other text.
    QTest::newRow("single star is too short to unwrap") << "*" << 0 << 1 << "italic" << "***" << 3;
    QTest::newRow("italic") << "x" << 0 << 1 << "italic" << "*x*" << 3;
    // The two markers differ in length here: 3 + 1 + 4 = 8. Code that used one length for both
    // ends would fail on this row or the next.
    QTest::newRow("underline") << "x" << 0 << 1 << "underline" << "<u>x</u>" << 8;
    QTest::newRow("underline off") << "<u>x</u>" << 0 << 8 << "underline" << "x" << 1;
    QTest::newRow("highlight without selection") << "" << 0 << -1 << "highlight" << "====" << 2;
    // The line break counts as one position, so the selection is 3 long and the cursor ends at 2 +
    // 3 + 2 = 7. The pair goes round the whole selection, not round each line.
    QTest::newRow("selection over two lines") << "a\nb" << 0 << 3 << "bold" << "**a\nb**" << 7;
}

void TestNoteEditor::wrap_selection()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    QFETCH(int, cursor);
    NoteEditor editor(nullptr);
    editor.setPlainText(text);
    select(editor, anchor, position);
    // The last branch takes every other name, so a new row with a misspelt command would run the
    // highlight.
    if (command == "bold")
        editor.toggle_bold();
    else if (command == "italic")
        editor.toggle_italic();
    else if (command == "underline")
        editor.toggle_underline();
    else
        editor.toggle_highlight();
    QCOMPARE(editor.toPlainText(), expected);
    QCOMPARE(editor.textCursor().position(), cursor);
    // The selection is gone afterwards, so the same command given again acts at the cursor and not
    // on the text just wrapped.
    QVERIFY(!editor.textCursor().hasSelection());
}

void TestNoteEditor::toggle_header_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain line becomes level 1") << "Título" << 1 << "# Título";
    QTest::newRow("level 2 on a level-1 header") << "# Título" << 2 << "## Título";
    // Asking for the level the line already has takes away the hashes and all the blanks after
    // them.
    QTest::newRow("same level removes it") << "##    Título" << 2 << "Título";
    // Changing the level rewrites the whole prefix, so the four blanks become one.
    QTest::newRow("other level collapses blanks") << "###    Título" << 1 << "# Título";
    // The blank after the hashes stays even with no title yet, so that what is typed next makes a
    // header.
    QTest::newRow("level 3 on an empty line") << "" << 3 << "### ";
    // Hashes count as a header only with a blank after them. "#etiqueta" is therefore plain text,
    // kept whole behind the new prefix.
    QTest::newRow("hash glued to a word is no header") << "#etiqueta" << 1 << "# #etiqueta";
}

void TestNoteEditor::toggle_header()
{
    QFETCH(QString, line);
    QFETCH(int, level);
    QFETCH(QString, expected);
    NoteEditor editor(nullptr);
    // The lines before and after are there to show that only the cursor's line changes. "antes"
    // and its line break take 6 characters, so position 6 is the start of the line under test.
    editor.setPlainText(QStringLiteral("antes\n") + line + QStringLiteral("\ndespués"));
    select(editor, 6, -1);
    editor.toggle_header(level);
    QCOMPARE(editor.toPlainText(), QStringLiteral("antes\n") + expected + QStringLiteral("\ndespués"));
    // The cursor moves from the start of the line to its end: for "# Título", 8 characters long,
    // to 6 + 8 = 14.
    QCOMPARE(editor.textCursor().position(), 6 + int(expected.size()));
}

void TestNoteEditor::horizontal_rule_on_enter_data()
{
    QTest::addColumn<QString>("text");    // the cursor goes to the end of the last line
    QTest::addColumn<bool>("rule");
    QTest::addColumn<QString>("saved");   // what the save would write afterwards
    QTest::newRow("three dashes") << "texto\n---" << true << "texto\n---\n";
    // The three characters may be mixed in one rule, and the save writes back the very ones that
    // were typed, not a standard "---".
    QTest::newRow("mixed characters") << "texto\n*_-*" << true << "texto\n*_-*\n";
    // Blanks around the characters don't prevent the rule, but they are not kept in the saved
    // text.
    QTest::newRow("blanks around") << "texto\n  ___  " << true << "texto\n___\n";
    // Being on the first line is no obstacle in itself: "***" can't open front matter, while "---"
    // in the same place can and stays text.
    QTest::newRow("first line") << "***" << true << "***\n";
    QTest::newRow("dashes with blanks between") << "- - -" << false << "- - -\n";
    QTest::newRow("two dashes") << "--" << false << "--\n";
    QTest::newRow("text after dashes") << "---a" << false << "---a\n";
    // Front matter fences stay lines of text: the block is the note's metadata, not two rules.
    QTest::newRow("front matter opening") << "---" << false << "---\n";
    QTest::newRow("front matter closing") << "---\ntitle: x\n---" << false << "---\ntitle: x\n---\n";
    // Once the front matter is closed, "---" makes a rule again, so the decision depends on the
    // lines above and not on the current line alone.
    QTest::newRow("rule after front matter") << "---\ntitle: x\n---\ntexto\n---" << true << "---\ntitle: x\n---\ntexto\n---\n";
}

void TestNoteEditor::horizontal_rule_on_enter()
{
    QFETCH(QString, text);
    QFETCH(bool, rule);
    QFETCH(QString, saved);
    NoteEditor editor(nullptr);
    editor.setPlainText(text);
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.get_markdown_text(), saved);
    // Enter has added a block after the line, so the line that was typed is now the last but one.
    const QTextBlock rule_block = editor.document()->lastBlock().previous();
    // A rule is a property of the block's format, and the block's text is empty. Its characters
    // are then no longer in the document's text, and get_markdown_text() has to put them back, as
    // the comparison above checks. Without a rule it is the other way round: no property, and the
    // text still there.
    QCOMPARE(rule_block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth), rule);
    QCOMPARE(rule_block.text().isEmpty(), rule);
    // The line after the rule is an ordinary line, and typing there goes after the rule.
    QVERIFY(!editor.document()->lastBlock().blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
    QTest::keyClicks(&editor, QStringLiteral("z"));
    QCOMPARE(editor.get_markdown_text(), saved + QStringLiteral("z"));
}

void TestNoteEditor::horizontal_rule_is_one_undo_step()
{
    NoteEditor editor(nullptr);
    editor.setPlainText(QStringLiteral("a\n---"));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return);
    // A single undo has to bring back the dashes and remove the rule's format together; otherwise
    // the user would pass through a state with an empty line or a rule that still has its text.
    editor.undo();
    QCOMPARE(editor.get_markdown_text(), QStringLiteral("a\n---"));
    QVERIFY(!editor.document()->lastBlock().blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
}

void TestNoteEditor::horizontal_rule_is_drawn_visibly_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("next_theme"); // switched to after the rule is drawn
    const QStringList themes = ThemeManager::get_available_themes();
    // The next theme is taken modulo the list's size, so the last theme switches to the first and
    // each is tested both as the starting theme and as the one switched to.
    for (int i = 0; i < themes.size(); ++i)
        QTest::addRow("%s", qPrintable(themes[i])) << themes[i] << themes[(i + 1) % themes.size()];
}

// The rule is a line of the theme's rule colour across the page, standing out from the page as a
// line must (3:1), under every theme and after a theme switch, which must not touch the document.
void TestNoteEditor::horizontal_rule_is_drawn_visibly()
{
    QFETCH(QString, theme);
    QFETCH(QString, next_theme);
    NoteEditor editor(nullptr);
    editor.apply_theme(theme);
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setPlainText(QStringLiteral("hola\n---"));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return);
    // Counted after the rule is in, so that any step added by the theme switches below shows up as
    // a difference.
    const int undo_steps = editor.document()->availableUndoSteps();

    for (const QString &shown : {theme, next_theme}) {
        editor.apply_theme(shown);
        const QImage page = editor.viewport()->grab().toImage();
        const QColor rule = ThemeManager::get_colors(shown).editor.rule;
        // Sampled next to the bottom right corner, which the two short lines at the top don't
        // reach.
        const QColor background = page.pixelColor(page.width() - 2, page.height() - 2);
        int rule_rows = 0;
        // Counts the pixel rows that are mostly rule: a row counts when more than three quarters
        // of its pixels have exactly the rule's colour, more than 255 in an image 340 pixels wide.
        // The threshold leaves out stray text pixels that happen to match.
        for (int y = 0; y < page.height(); ++y) {
            int across = 0;
            for (int x = 0; x < page.width(); ++x)
                across += page.pixelColor(x, y) == rule;
            rule_rows += across > page.width() * 3 / 4;
        }
        // Exactly one row: none would mean the rule was not drawn or kept the previous theme's
        // colour, and two would mean a thicker or a second line.
        QVERIFY2(rule_rows == 1, qPrintable(QStringLiteral("%1: %2 rows of %3").arg(shown).arg(rule_rows).arg(rule.name())));
        QVERIFY2(test_support::contrast_ratio(rule, background) >= 3.0,
                 qPrintable(QStringLiteral("%1: %2 on %3").arg(shown, rule.name(), background.name())));
    }
    QCOMPARE(editor.document()->availableUndoSteps(), undo_steps);
    QCOMPARE(editor.get_markdown_text(), QStringLiteral("hola\n---\n"));
}

void TestNoteEditor::shift_enter_breaks_the_line()
{
    NoteEditor editor(nullptr);
    editor.setPlainText(QStringLiteral("---"));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier); // no rule either
    QTest::keyClicks(&editor, QStringLiteral("b"));
    QCOMPARE(editor.get_markdown_text(), QStringLiteral("---\nb"));
    // A line separator would break the line on screen but leave one block. Two blocks show that
    // the new line is a real paragraph.
    QCOMPARE(editor.document()->blockCount(), 2);
}

void TestNoteEditor::markdown_text_keeps_what_was_typed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // QTextDocument's own toPlainText() turns no-break spaces into ordinary ones and line
    // separators into newlines. The rows with these characters check that the saved text goes
    // through no such change.
    const QString nbsp(QChar(0x00A0));
    QTest::newRow("no-break spaces stay") << QStringLiteral("«") + nbsp + QStringLiteral("hola") + nbsp + QStringLiteral("»")
                                          << QStringLiteral("«") + nbsp + QStringLiteral("hola") + nbsp + QStringLiteral("»");
    // U+FFFC is the character a QTextDocument uses in place of an embedded object. It is not part
    // of the Markdown, so it must not reach the save.
    QTest::newRow("object characters go") << QStringLiteral("![a](b.png)") + QChar(0xFFFC) + QStringLiteral("\nx")
                                          << QStringLiteral("![a](b.png)\nx");
    QTest::newRow("line separator of the file kept") << QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b")
                                                     << QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b");
    QTest::newRow("empty lines kept") << QStringLiteral("\n\na\n\n") << QStringLiteral("\n\na\n\n");
    QTest::newRow("tabs and trailing blanks") << QStringLiteral("\tx  \n  ") << QStringLiteral("\tx  \n  ");
}

void TestNoteEditor::markdown_text_keeps_what_was_typed()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    NoteEditor editor(nullptr);
    QTextCursor c(editor.document());
    c.insertText(text);
    QCOMPARE(editor.get_markdown_text(), expected);
    // The slow path (taken once a rule exists) gives the same text.
    editor.moveCursor(QTextCursor::Start);
    editor.setPlainText(QStringLiteral("---"));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return);
    // A new QTextCursor starts at position 0, wherever the editor's own cursor is, so it has to be
    // moved before inserting.
    QTextCursor end(editor.document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    QCOMPARE(editor.get_markdown_text(), QStringLiteral("---\n") + expected);
}

void TestNoteEditor::wheel_scrolls_and_control_wheel_does_nothing()
{
    NoteEditor editor(nullptr);
    editor.resize(600, 300);
    editor.setPlainText(long_text());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QScrollBar *bar = editor.verticalScrollBar();
    // Starting well inside the range leaves room to scroll both ways without being clamped.
    bar->setValue(1000);

    QWheelEvent notch_down = wheel({}, {0, -120});
    QApplication::sendEvent(editor.viewport(), &notch_down);
    // With no pixel delta the bar moves by half the angle: -120 gives 60 pixels down, from 1000 to
    // 1060.
    QCOMPARE(bar->value(), 1060);
    QWheelEvent touchpad = wheel({0, 25}, {0, -120});
    QApplication::sendEvent(editor.viewport(), &touchpad);
    // When both deltas are present the pixels win and are used as they are: 1060 - 25 = 1035. The
    // angle would have led to 1120.
    QCOMPARE(bar->value(), 1035);
    QWheelEvent odd = wheel({}, {0, 45}); // half of 45, truncated toward zero
    QApplication::sendEvent(editor.viewport(), &odd);
    // 45 / 2 gives 22, so 1035 - 22 = 1013; rounding up would give 1012.
    QCOMPARE(bar->value(), 1013);

    const int size = editor.current_font_size;
    QWheelEvent control = wheel({}, {0, 120}, Qt::ControlModifier);
    QApplication::sendEvent(editor.viewport(), &control);
    // Scrolling in spite of the modifier would have brought the bar to 953, and zooming would have
    // changed the font size checked next.
    QCOMPARE(bar->value(), 1013);
    QCOMPARE(editor.current_font_size, size);
}

void TestNoteEditor::text_zoom_has_a_floor_only()
{
    NoteEditor editor(nullptr);
    QCOMPARE(editor.current_font_size, 14);
    // Ten steps down from 14 would reach 4; the size stops at 8 and further steps are ignored.
    for (int i = 0; i < 10; ++i)
        editor.textZoomOut();
    QCOMPARE(editor.current_font_size, 8);
    // The stored size and the widget's real font are separate values, so both are checked.
    QCOMPARE(editor.font().pointSize(), 8);
    editor.zoomIn(5); // whatever the range, one step
    // One step from 8, not five; the floor leaves no debt of ignored steps to be worked off first.
    QCOMPARE(editor.current_font_size, 9);
    for (int i = 0; i < 40; ++i)
        editor.textZoomIn();
    QCOMPARE(editor.current_font_size, 49);
    editor.zoomOut();
    QCOMPARE(editor.font().pointSize(), 48);
}

// Up to 800 the side margin is a fixed 30. Beyond that it is half of the excess, in whole pixels:
// 1 / 2 = 0 for 801 and 200 / 2 = 100 for 1000. The margin therefore drops from 30 to 0 as the
// width passes 800.
void TestNoteEditor::margins_centre_the_text_column_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("side");
    QTest::newRow("narrow") << 500 << 30;
    QTest::newRow("exactly 800") << 800 << 30;
    QTest::newRow("801 rounds down") << 801 << 0;
    QTest::newRow("1000") << 1000 << 100;
}

void TestNoteEditor::margins_centre_the_text_column()
{
    QFETCH(int, width);
    QFETCH(int, side);
    NoteEditor editor(nullptr);
    editor.resize(width, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Called directly, so that the result doesn't hang on which resize events have been handled by
    // now.
    editor.update_margins();
    // contentsRect() leaves out the widget's frame, so the differences below are the margins
    // alone. QRect's right() and bottom() are the last pixel inside, but as both sides use them
    // the offset cancels out.
    const QRect inner = editor.contentsRect();
    const QRect view = editor.viewport()->geometry();
    QCOMPARE(view.left() - inner.left(), side);
    QCOMPARE(inner.right() - view.right(), side);
    QCOMPARE(view.top() - inner.top(), 20);
    QCOMPARE(inner.bottom() - view.bottom(), 20);
}

// While a note loads, typed text would land between two chunks and be saved there.
void TestNoteEditor::loading_state_refuses_every_kind_of_input()
{
    NoteEditor editor(nullptr);
    editor.setPlainText(QStringLiteral("parte uno"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.set_loading_state(true);
    QVERIFY(!editor.isReadOnly()); // not read mode: only input is held back
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("xyz"));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    // Pasting takes another way in than typed letters, so it is tried with text that would be
    // noticed.
    QApplication::clipboard()->setText(QStringLiteral("pegado"));
    QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    // The formatting commands are called as methods, not through key events, so holding back the
    // keyboard is not enough: they have to respect the loading state too.
    editor.toggle_bold();
    editor.toggle_header(1);
    QCOMPARE(editor.toPlainText(), QStringLiteral("parte uno"));

    editor.set_loading_state(false);
    // Typing works again as soon as loading ends, at the end of the text where the cursor was
    // moved during loading.
    QTest::keyClicks(&editor, QStringLiteral("!"));
    QCOMPARE(editor.toPlainText(), QStringLiteral("parte uno!"));
}

void TestNoteEditor::read_mode_refuses_input_and_leaves_on_demand()
{
    NoteEditor editor(nullptr);
    editor.setPlainText(QStringLiteral("a"));
    editor.setReadOnly(true);
    QVERIFY(editor.isReadOnly());
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("b"));
    QCOMPARE(editor.toPlainText(), QStringLiteral("a"));
    editor.setReadOnly(false);
    QTest::keyClicks(&editor, QStringLiteral("b"));
    QCOMPARE(editor.toPlainText(), QStringLiteral("ab"));
}

void TestNoteEditor::locked_editor_stays_locked_out_of_read_mode()
{
    NoteEditor editor(nullptr);
    editor.setPlainText(QStringLiteral("aviso"));
    editor.set_locked(true);
    // The lock and read mode are independent reasons to refuse input: turning read mode off must
    // not lift the lock as a side effect.
    editor.setReadOnly(false);
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("b"));
    QCOMPARE(editor.toPlainText(), QStringLiteral("aviso"));
    QVERIFY(!editor.accepts_edits());
}

void TestNoteEditor::context_menu_ends_with_reveal_entry()
{
    NoteEditor editor(nullptr);
    editor.setPlainText(QStringLiteral("texto"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QStringList entries;
    // The timer is started before the event is sent because sendEvent() comes back only after the
    // menu has closed. The menu's own event loop runs the lambda, which reads the entries while
    // the menu is open.
    QTimer::singleShot(0, &editor, [&] {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *a : menu->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // Without this the menu would stay open and the test would wait in sendEvent().
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), editor.viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(editor.viewport(), &event);
    // Has to come before the look at the last two entries: a failed QVERIFY leaves the function,
    // so an empty list is never indexed. It also shows that other entries precede the added one.
    QVERIFY(entries.size() > 3);
    QCOMPARE(entries.last(), QStringLiteral("Abrir en explorador de archivos"));
    QCOMPARE(entries.at(entries.size() - 2), QStringLiteral("-"));
}

void TestNoteEditor::reveal_without_note_prints_warning()
{
    // Set up before the call, so that the warning is printed while the capture is in place.
    test_support::DiagCapture capture;
    NoteEditor editor(nullptr);
    editor.reveal_current_note();
    QVERIFY(capture.contains(QStringLiteral("WARNING: No current note path set in editor.")));
}

void TestNoteEditor::apply_theme_adds_no_undo_step()
{
    NoteEditor editor(nullptr);
    editor.setPlainText(QStringLiteral("x"));
    // setPlainText() clears the undo history, so any step found later comes from the theme or the
    // zoom.
    QVERIFY(!editor.document()->isUndoAvailable());
    editor.apply_theme(QStringLiteral("Dark"));
    editor.textZoomIn();
    QVERIFY(!editor.document()->isUndoAvailable());
    // Restyling must not mark the document as modified either, since its text is still what was
    // loaded.
    QVERIFY(!editor.document()->isModified());
}

void TestNoteEditor::a_word_wider_than_the_column_wraps()
{
    NoteEditor editor(nullptr);
    editor.resize(600, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The long word has no place where it could break, so wrapping at word boundaries alone would
    // leave it on one very wide line.
    editor.setPlainText("antes\n" + QString(20000, QLatin1Char('a')) + "\ndespués");
    const QTextBlock line = editor.document()->findBlockByNumber(1);
    // The result is not used: the call makes the layout reach this block, so that the lines
    // counted next exist.
    editor.document()->documentLayout()->blockBoundingRect(line);
    // Broken into lines that fit the column, with nothing to scroll sideways.
    QVERIFY(line.layout()->lineCount() > 10);
    for (int i = 0; i < line.layout()->lineCount(); ++i)
        QVERIFY(line.layout()->lineAt(i).naturalTextWidth() <= editor.viewport()->width());
    QCOMPARE(editor.horizontalScrollBar()->maximum(), 0);
}

TANDU_TEST_MAIN(TestNoteEditor)
#include "test_note_editor.moc"
