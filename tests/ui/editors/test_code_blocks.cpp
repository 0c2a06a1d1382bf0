// Fenced code blocks in the editor: their background, the pool of "Copiar" buttons and what they copy;
// inserting a block; the table of contents and the header links that scroll to their header.
#include "app/themes/theme_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "test_support.h"
#include "vault_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// An editor shown at a fixed 900 by 600 with a highlighter attached. The tests read painted pixels
// and widget geometry, so the editor has to be on screen and laid out before they look at it.
struct Fixture {
    NoteEditor editor{nullptr};
    MarkdownHighlighter *highlighter = nullptr;

    Fixture()
    {
        highlighter = new MarkdownHighlighter(editor.document(), &editor);
        editor.highlighter = highlighter;
        editor.resize(900, 600);
        editor.show();
        (void)QTest::qWaitForWindowExposed(&editor);
    }
    // Loads a text and refreshes at once: the text goes in first, then the document state is
    // reset, then backgrounds and buttons are worked out. Calling the update directly lets tests
    // check right after set() without running the event loop.
    void set(const QString &text)
    {
        editor.setPlainText(text);
        editor.reset_document_state();
        editor.update_extra_selections();
    }
    // The lines on screen drawn on the code background, by block number: what the viewport shows at
    // its right edge (right of the copy buttons), so a background that does not span the whole width
    // of the text column does not count.
    QList<int> shaded() const
    {
        // The check works on a rendered picture of the viewport, not on the list of extra
        // selections, so it also catches a background that is set but not painted.
        const QImage shot = editor.viewport()->grab().toImage();
        QList<int> blocks;
        for (QTextBlock b = editor.document()->begin(); b.isValid(); b = b.next()) {
            // The rectangle of a cursor at the block's start, in viewport coordinates. For a
            // wrapped block this is its first visual line, so one sample stands for the whole
            // block.
            const QRect r = editor.cursorRect(QTextCursor(b));
            // Blocks scrolled out of view have no pixel in the picture to look at.
            if (r.center().y() < 0 || r.center().y() >= shot.height())
                continue;
            // Four pixels from the right edge lies outside the buttons, which end 15 pixels from
            // it, and so reads the background and not a button.
            if (shot.pixelColor(shot.width() - 4, r.center().y()) == editor.code_bg_color)
                blocks << b.blockNumber();
        }
        return blocks;
    }
    // The pool keeps buttons that are not in use, hidden, so its size says nothing about what
    // shows. isHidden() tells the two apart by the button's own state, whatever its parent's.
    QList<QToolButton *> visible_buttons() const
    {
        QList<QToolButton *> shown;
        for (QToolButton *b : editor.copy_buttons)
            if (!b->isHidden())
                shown << b;
        // In the order of their fences, top to bottom.
        std::sort(shown.begin(), shown.end(), [](QToolButton *a, QToolButton *b) { return a->y() < b->y(); });
        return shown;
    }
};

// A button remembers its fence as a character position in the "block_position" property; this
// turns it into a block number. A button without the property would read as position 0, hence
// block 0.
int block_of(const QToolButton *button, const NoteEditor &editor)
{
    return editor.document()->findBlock(button->property("block_position").toInt()).blockNumber();
}

} // namespace

// Qt Test runs the private slots in order, calling a test once per row of its _data slot. Tests
// build their own editor, so the clipboard is what they share.
class TestCodeBlocks : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test and each data row. The clipboard belongs to the whole application, so
    // text copied by one row would otherwise still be there for the next.
    void cleanup() { QApplication::clipboard()->clear(); }

    void backgrounds_and_buttons_data();
    void backgrounds_and_buttons();
    void buttons_are_reused_not_destroyed();
    void buttons_sit_at_the_end_of_their_fence_line();
    void many_code_blocks_get_their_buttons_and_backgrounds_where_they_show();
    void a_button_stays_with_its_fence_while_the_view_scrolls();
    void copy_takes_the_code_lines_data();
    void copy_takes_the_code_lines();
    void copied_turns_back_after_two_seconds();
    void inserted_code_block_data();
    void inserted_code_block();
    void edits_recolour_the_backgrounds();
    void backgrounds_come_after_a_load();
    void copy_buttons_are_readable_on_every_code_background_data();
    void copy_buttons_are_readable_on_every_code_background();
    void plain_code_is_readable_on_every_code_background_data();
    void plain_code_is_readable_on_every_code_background();
    void table_of_contents_data();
    void table_of_contents();
    void inserted_lines_are_drawn_as_inactive_lines();
    void header_links_scroll_to_their_header_data();
    void header_links_scroll_to_their_header();
};

// Blocks count from 0, one per line of text. The closing fence belongs to the shaded blocks but
// has no button of its own.
void TestCodeBlocks::backgrounds_and_buttons_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("shaded");
    QTest::addColumn<QList<int>>("buttons"); // the fence of each visible button
    QTest::newRow("no code") << "# Título\ntexto" << QList<int>{} << QList<int>{};
    // Blocks are 0 "a", 1 "```py", 2 "x = 1", 3 "```", 4 "b": the three in the middle are shaded
    // and the button belongs to block 1.
    QTest::newRow("one block, fences included") << "a\n```py\nx = 1\n```\nb" << QList<int>{1, 2, 3} << QList<int>{1};
    QTest::newRow("unterminated block runs to the end") << "a\n```\nuno\ndos" << QList<int>{1, 2, 3} << QList<int>{1};
    // Block 3 is the empty line between the two code blocks; its absence from the list shows that
    // the backgrounds do not run together.
    QTest::newRow("two blocks") << "```\n1\n```\n\n```js\n2\n```" << QList<int>{0, 1, 2, 4, 5, 6} << QList<int>{0, 4};
    // "```python dentro" does not close the open block: blocks 1 and 2 stay shaded and block 3 is
    // the closing fence. The line still gets a button, as it looks like an opening fence.
    QTest::newRow("fence-like code line gets its own button")
        << "```\n```python dentro\nx\n```" << QList<int>{0, 1, 2, 3} << QList<int>{0, 1};
    // A fence counts only at column 0, so two blanks before it leave plain text without background
    // or button.
    QTest::newRow("indented fence is text") << "  ```\nx\n  ```" << QList<int>{} << QList<int>{};
}

void TestCodeBlocks::backgrounds_and_buttons()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, shaded);
    QFETCH(QList<int>, buttons);
    Fixture f;
    f.set(text);
    // Compares the whole list, so a line shaded by mistake fails just like one left plain.
    QCOMPARE(f.shaded(), shaded);
    // Gathered from the buttons' own positions, top to bottom, which checks both how many show and
    // which fence they belong to.
    QList<int> fences;
    for (QToolButton *b : f.visible_buttons()) {
        fences << block_of(b, f.editor);
        QCOMPARE(b->text(), QString("Copiar"));
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        // Being children of the viewport, the buttons share its coordinates with cursorRect(),
        // which the position tests below count on.
        QCOMPARE(b->parentWidget(), f.editor.viewport());
    }
    QCOMPARE(fences, buttons);
}

// Removing a block must hide its spare button and keep it in the pool. The remaining fence is then
// served by the first button, although the second one used to be its own.
void TestCodeBlocks::buttons_are_reused_not_destroyed()
{
    Fixture f;
    f.set("```\n1\n```\n```\n2\n```");
    QCOMPARE(f.editor.copy_buttons.size(), 2);
    // A QPointer turns null when its object is deleted, so it can tell a hidden button from a
    // destroyed one without touching freed memory.
    QPointer<QToolButton> second = f.editor.copy_buttons.at(1);
    // Delete the first block.
    QTextCursor c(f.editor.document());
    // Three steps to the next block with the anchor kept select blocks 0 to 2 with their line
    // breaks. What remains is "```\n2\n```", whose fence is now block 0.
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 3);
    c.removeSelectedText();
    f.editor.update_extra_selections();
    QCOMPARE(f.editor.copy_buttons.size(), 2);
    QVERIFY(second);
    QVERIFY(second->isHidden());
    QCOMPARE(f.visible_buttons().size(), 1);
    QCOMPARE(block_of(f.visible_buttons().first(), f.editor), 0);
}

// Checks size and place of a button against the line of its fence, through scrolling and resizing
// and without calling the update by hand: the editor has to react to both by itself.
void TestCodeBlocks::buttons_sit_at_the_end_of_their_fence_line()
{
    Fixture f;
    QString text;
    // Sixty lines, blocks 0 to 59, push the code out of the first view and make the fence block
    // 60.
    for (int i = 0; i < 60; ++i)
        text += QString("línea %1\n").arg(i);
    text += "```\ncódigo\n```";
    f.set(text);
    // The fence lies below the view: it has no button until it is scrolled into view.
    QVERIFY(f.visible_buttons().isEmpty());
    f.editor.verticalScrollBar()->setValue(f.editor.verticalScrollBar()->maximum());
    // value(0) gives a null pointer for an empty list where first() would assert, so a missing
    // button ends in a plain test failure on the next line.
    QToolButton *button = f.visible_buttons().value(0);
    QVERIFY(button);
    const QTextBlock fence = f.editor.document()->findBlockByNumber(60);
    // Worked out anew on each call, because cursorRect() moves with the scroll position. The 20
    // pixel button is centred in its line: a line at 100 that is 26 high puts it at 103.
    auto expected_y = [&] {
        const QRect r = f.editor.cursorRect(QTextCursor(fence));
        return r.top() + (r.height() - 20) / 2;
    };
    // 40 pixels, or as wide as "Copiar" needs.
    const int width = std::max(40, button->fontMetrics().horizontalAdvance("Copiar") + 8);
    QCOMPARE(button->size(), QSize(width, 20));
    // The button ends 15 pixels before the viewport's right edge. With a viewport 880 wide and a
    // button 40 wide, x is 825.
    QCOMPARE(button->x(), f.editor.viewport()->width() - width - 15);
    QCOMPARE(button->y(), expected_y());
    // It follows scrolling and resizing.
    f.editor.verticalScrollBar()->setValue(f.editor.verticalScrollBar()->maximum() - 30);
    QCOMPARE(button->y(), expected_y());
    // A narrower editor moves the right edge, so x changes with the viewport while the button
    // stays the same object.
    f.editor.resize(700, 600);
    QVERIFY(!button->isHidden());
    QCOMPARE(button->x(), f.editor.viewport()->width() - width - 15);
    QCOMPARE(button->y(), expected_y());
    // Scrolled out of view, the fence gives its button back to the pool.
    f.editor.verticalScrollBar()->setValue(0);
    QVERIFY(f.visible_buttons().isEmpty());
}

// With a long note the work has to follow the view: whatever is on screen is complete, while the
// pool stays small however many blocks the text holds.
void TestCodeBlocks::many_code_blocks_get_their_buttons_and_backgrounds_where_they_show()
{
    Fixture f;
    QString text;
    // Each round adds five lines: text, fence, two code lines, closing fence. So a block number
    // modulo 5 is 0 for plain text, 1 for an opening fence and 2 to 4 for the rest of the code.
    for (int i = 0; i < 450; ++i)
        text += QString("texto %1\n```\nlínea %1\notra\n```\n").arg(i);
    f.set(text);
    QScrollBar *bar = f.editor.verticalScrollBar();
    qsizetype most_buttons = 0;
    // The top, a third down, a little past the middle and the very end. The loop ends at the
    // bottom, which the click on the last button below relies on.
    for (int value : {0, bar->maximum() / 3, bar->maximum() / 2 + 7, bar->maximum()}) {
        bar->setValue(value);
        // Lets pending updates and repaints run before the view is examined.
        QCoreApplication::processEvents();
        // Every fence on screen has its button, at its own line, and every code line its background.
        QList<int> fences_on_screen, code_on_screen;
        for (QTextBlock b = f.editor.document()->begin(); b.isValid(); b = b.next()) {
            const QRect r = f.editor.cursorRect(QTextCursor(b));
            if (r.center().y() < 0 || r.center().y() >= f.editor.viewport()->height())
                continue;
            // Only fences wholly inside the viewport must have a button; one cut by an edge is not
            // demanded.
            if (b.blockNumber() % 5 == 1 && r.top() >= 0 && r.bottom() < f.editor.viewport()->height())
                fences_on_screen << b.blockNumber();
            // Shading is sampled at the middle of a line, so here a line counts once its middle is
            // in view, the same condition shaded() uses.
            if (b.blockNumber() % 5 != 0)
                code_on_screen << b.blockNumber();
        }
        // Without a fence on screen the loop further down would check nothing and still pass.
        QVERIFY(!fences_on_screen.isEmpty());
        QList<int> buttons;
        for (QToolButton *b : f.visible_buttons()) {
            if (b->y() >= 0 && b->y() + b->height() <= f.editor.viewport()->height())
                buttons << block_of(b, f.editor);
        }
        // Checked in one direction: a fence in view needs its button, while extra buttons are left
        // to the limit on the pool after the loop.
        for (int fence : fences_on_screen)
            QVERIFY2(buttons.contains(fence), qPrintable(QString("fence %1 at scroll %2").arg(fence).arg(value)));
        QCOMPARE(f.shaded(), code_on_screen);
        // Counts hidden buttons too, so a pool that grew with each scroll position would show up
        // here.
        most_buttons = std::max(most_buttons, f.editor.copy_buttons.size());
    }
    // Buttons are made for the fences on screen, not for all 450.
    QVERIFY2(most_buttons <= 12, qPrintable(QString::number(most_buttons)));
    // The last one copies its own block.
    f.visible_buttons().last()->click();
    QCOMPARE(QApplication::clipboard()->text(), QString("línea 449\notra"));
}

// Buttons are shared out again as the view moves, so one could end up at another fence while still
// showing the answer to a click. The clicked button must keep its fence, its text and its place on
// the line.
void TestCodeBlocks::a_button_stays_with_its_fence_while_the_view_scrolls()
{
    Fixture f;
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QString("texto %1\n```\nlínea %1\n```\n").arg(i);
    f.set(text);
    QScrollBar *bar = f.editor.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    // The second button on screen, not the first: handing buttons out again from the top would
    // give it to a different fence once another one appears above.
    QToolButton *clicked = f.visible_buttons().value(1);
    QVERIFY(clicked);
    const int fence = block_of(clicked, f.editor);
    // The click also marks the button, since its changed text shows whether it is still the one
    // that was used.
    clicked->click();
    QCOMPARE(clicked->text(), QString("¡Copiado!"));
    // Scrolling by a line brings another fence into view above; the clicked one keeps its button.
    bar->setValue(bar->value() - 25);
    QCoreApplication::processEvents();
    QCOMPARE(block_of(clicked, f.editor), fence);
    QCOMPARE(clicked->text(), QString("¡Copiado!"));
    const QRect r = f.editor.cursorRect(QTextCursor(f.editor.document()->findBlockByNumber(fence)));
    QCOMPARE(clicked->y(), r.top() + (r.height() - 20) / 2);
    // Text typed above the view moves the buttons with their lines.
    QTextCursor top(f.editor.document());
    // A separate cursor at position 0 adds one whole line, so the blocks below move down by one
    // and the stored position of the fence has to move too.
    top.insertText("una línea más\n");
    QCoreApplication::processEvents();
    // The same button now reports the next block number: the fence that was block 81, say, is
    // block 82.
    QCOMPARE(block_of(clicked, f.editor), fence + 1);
    const QRect moved = f.editor.cursorRect(QTextCursor(f.editor.document()->findBlockByNumber(fence + 1)));
    QCOMPARE(clicked->y(), moved.top() + (moved.height() - 20) / 2);
}

// The "button" column is an index into the visible buttons, top to bottom, not a block number.
void TestCodeBlocks::copy_takes_the_code_lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("copied");
    // Neither the fences nor the line break before the closing one are copied, and the text after
    // the block stays out.
    QTest::newRow("lines between the fences") << "```py\ndef f():\n    return 1\n```\nfuera" << 0
                                              << "def f():\n    return 1";
    QTest::newRow("unterminated block copies to the end") << "```\nuno\ndos" << 0 << "uno\ndos";
    // Button 1 belongs to "```sh" at block 2 and copies from the line below it up to the closing
    // fence, leaving out "antes".
    QTest::newRow("fence-like line starts its own copy") << "```\nantes\n```sh\nls\n```" << 1 << "ls";
    QTest::newRow("empty block") << "```\n```" << 0 << "";
}

void TestCodeBlocks::copy_takes_the_code_lines()
{
    QFETCH(QString, text);
    QFETCH(int, button);
    QFETCH(QString, copied);
    Fixture f;
    f.set(text);
    QToolButton *b = f.visible_buttons().value(button);
    QVERIFY(b);
    b->click();
    QCOMPARE(QApplication::clipboard()->text(), copied);
    // U+FFFC is what a QTextDocument holds in place of an embedded object. The buttons lie over
    // the text, so it must not turn up in copied code.
    QVERIFY(!QApplication::clipboard()->text().contains(QChar::ObjectReplacementCharacter));
}

// The answer to a click is temporary: the button grows for the longer text, then goes back to its
// first label and size.
void TestCodeBlocks::copied_turns_back_after_two_seconds()
{
    Fixture f;
    f.set("```\nx\n```");
    QToolButton *b = f.visible_buttons().value(0);
    b->click();
    QCOMPARE(b->text(), QString("¡Copiado!"));
    // Wide enough for its text, its right edge where it was.
    QVERIFY(b->width() >= b->fontMetrics().horizontalAdvance("¡Copiado!"));
    // The right edge is the fixed one, so the longer text makes the button grow to the left.
    QCOMPARE(b->x() + b->width(), f.editor.viewport()->width() - 15);
    // Polls with the event loop running, so a timer can fire, and goes on as soon as the label is
    // back. It allows up to four seconds, which leaves room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(b->text(), QString("Copiar"), 4000);
    QCOMPARE(b->size(), QSize(std::max(40, b->fontMetrics().horizontalAdvance("Copiar") + 8), 20));
}

void TestCodeBlocks::inserted_code_block_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("buttons");
    QTest::newRow("on an empty line") << "" << 0 << "```python\n\n```" << 1;
    // Its opening line is no fence; the closing one, "```b" at column 0, opens a block of its own.
    QTest::newRow("in the middle of a line") << "ab" << 1 << "a```python\n\n```b" << 1;
}

// The block goes in at the editor's own cursor, so the test has to set that one; moving a free
// QTextCursor alone would change nothing.
void TestCodeBlocks::inserted_code_block()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, expected);
    QFETCH(int, buttons);
    Fixture f;
    f.set(text);
    QTextCursor c(f.editor.document());
    c.setPosition(position);
    f.editor.setTextCursor(c);
    f.editor.insert_code_block();
    QCOMPARE(f.editor.toPlainText(), expected);
    // In both rows block 1 is the empty line between the two fences, where the user goes on
    // typing.
    QCOMPARE(f.editor.textCursor().blockNumber(), 1);
    QCOMPARE(f.editor.textCursor().block().text(), QString());
    f.editor.update_extra_selections();
    QCOMPARE(f.visible_buttons().size(), buttons);
}

// Follows one text through typing, closing the block and a load, checking what the editor does by
// itself and what it holds back.
void TestCodeBlocks::edits_recolour_the_backgrounds()
{
    Fixture f;
    f.set("texto\n");
    QCOMPARE(f.shaded(), QList<int>());
    f.editor.moveCursor(QTextCursor::End);
    // Gives the blocks "texto", "```" and "code". The block is still open, so it is shaded to the
    // end of the text.
    f.editor.textCursor().insertText("```\ncode");
    // No update is called here; the check is repeated until the editor has reacted to the edit on
    // its own.
    QTRY_COMPARE(f.shaded(), QList<int>({1, 2}));
    QTRY_COMPARE(f.visible_buttons().size(), 1);
    // Closing the block and writing after it: the line after the closing fence is plain again.
    f.editor.textCursor().insertText("\n```\ndespués");
    QTRY_COMPARE(f.shaded(), QList<int>({1, 2, 3}));
    // A look at the view changes nothing in the text, so it reports no change either.
    QSignalSpy changed(&f.editor, &QTextEdit::textChanged);
    f.editor.update_extra_selections();
    QCOMPARE(changed.size(), 0);
    // A load starts without the previous buttons, and its edits bring none back.
    f.editor.set_loading_state(true);
    QVERIFY(f.visible_buttons().isEmpty());
    // Adds a second block while loading. The events processed next give a pending update the
    // chance to run, so the test would notice if one brought the buttons back.
    f.editor.textCursor().insertText("\n```\n\n```\nmás");
    QCoreApplication::processEvents();
    QVERIFY(f.visible_buttons().isEmpty());
    // The state has to be left before the update: the buttons of both blocks, the old one and the
    // one added during the load, appear together.
    f.editor.set_loading_state(false);
    f.editor.update_extra_selections();
    QCOMPARE(f.visible_buttons().size(), 2);
}

// Takes the way a real note takes, from a file through EditorArea, where the backgrounds must
// arrive without any help from the test.
void TestCodeBlocks::backgrounds_come_after_a_load()
{
    vault_fixture::Vault v;
    v.write("c.md", "# T\n```cpp\nint x;\n```\n");
    EditorArea area(v.fm());
    area.resize(900, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Set up before the load starts, so the signal is counted however early it comes.
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note("c.md", false, "c.md");
    QTRY_COMPARE(loaded.size(), 1);
    NoteEditor &editor = *area.text_editor;
    // The same pixel check as in Fixture, for an editor owned by the area. Blocks are not tested
    // for being in view, as the five short lines of this note fit.
    const auto shaded = [&] {
        const QImage shot = editor.viewport()->grab().toImage();
        QList<int> blocks;
        for (QTextBlock b = editor.document()->begin(); b.isValid(); b = b.next())
            if (shot.pixelColor(shot.width() - 4, editor.cursorRect(QTextCursor(b)).center().y()) == editor.code_bg_color)
                blocks << b.blockNumber();
        return blocks;
    };
    // Polled, because the signal that the note is loaded may come before its backgrounds are
    // painted.
    QTRY_COMPARE(shaded(), QList<int>({1, 2, 3}));
    QCOMPARE(editor.copy_buttons.size(), 1);
    QVERIFY(!editor.copy_buttons.first()->isHidden());
    // Colouring and buttons are not edits: a note just opened has nothing to undo and nothing to
    // save.
    QVERIFY(!editor.document()->isUndoAvailable());
    QVERIFY(!area.has_unsaved_changes());
}

// Takes its rows from the theme manager, so a new theme is tested without touching this file.
void TestCodeBlocks::copy_buttons_are_readable_on_every_code_background_data()
{
    QTest::addColumn<QString>("theme");
    for (const QString &theme : ThemeManager::get_available_themes())
        QTest::newRow(qPrintable(theme)) << theme;
}

void TestCodeBlocks::copy_buttons_are_readable_on_every_code_background()
{
    QFETCH(QString, theme);
    // WCAG contrast ratio of two colours.
    auto luminance = [](const QColor &c) {
        // Undoes the sRGB curve: the formula needs linear light, and very dark values follow a
        // straight line instead of a power.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    Fixture f;
    f.set("```\nx\n```");
    f.editor.apply_theme(theme); // also when the buttons exist already
    QToolButton *b = f.visible_buttons().value(0);
    QVERIFY(b);
    // Applies the style now, so that the palette read on the next line holds the colours the
    // button is drawn with.
    b->ensurePolished();
    const QColor text = b->palette().color(b->foregroundRole());
    const double a = luminance(text), c = luminance(f.editor.code_bg_color);
    // The lighter colour goes on top, so the order of the two does not matter. White on black
    // gives 1.05 / 0.05 = 21, equal colours give 1; the test asks for at least 3.
    const double ratio = (std::max(a, c) + 0.05) / (std::min(a, c) + 0.05);
    QVERIFY2(ratio >= 3.0, qPrintable(QString("%1 on %2: %3").arg(text.name(), f.editor.code_bg_color.name()).arg(ratio)));
}

// Colours are written in lower case because QColor::name() returns them that way and the test
// compares strings.
void TestCodeBlocks::plain_code_is_readable_on_every_code_background_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("color");
    // #D0D0D0 where the code background is dark; the theme's code text colour where it is light.
    QTest::newRow("Light") << "Light" << "#18181b";
    QTest::newRow("Dark") << "Dark" << "#d0d0d0";
    QTest::newRow("Dracula") << "Dracula" << "#d0d0d0";
    QTest::newRow("AnuPpuccin") << "AnuPpuccin" << "#d0d0d0";
    QTest::newRow("Midnight Gold") << "Midnight Gold" << "#d0d0d0";
}

void TestCodeBlocks::plain_code_is_readable_on_every_code_background()
{
    QFETCH(QString, theme);
    QFETCH(QString, color);
    Fixture f;
    f.highlighter->set_theme(theme);
    QCOMPARE(f.highlighter->code_format.foreground().color().name(), color);
    // Enough contrast against the background it is drawn on.
    const QColor bg = ThemeManager::get_code_bg_color(theme);
    const QColor fg = f.highlighter->code_format.foreground().color();
    // Compares HSL lightness from 0 to 1. #d0d0d0 is at about 0.82, so its background must be
    // below about 0.42; #18181b is at 0.1 and needs one above 0.5.
    QVERIFY2(qAbs(fg.lightnessF() - bg.lightnessF()) > 0.4, qPrintable(theme));
}

void TestCodeBlocks::table_of_contents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Entries keep the order of the text and are indented two blanks per level below the first:
    // level 3 gets four, level 2 gets two. A blank line separates the table from the note.
    QTest::newRow("levels") << "# Uno\ntexto\n### Tres\n## Dos"
                            << "## Índice\n* [[#Uno]]\n    * [[#Tres]]\n  * [[#Dos]]\n\n# Uno\ntexto\n### Tres\n## Dos";
    // The old table stays in the text and a new one goes above it; its own header, "Índice", is
    // what the list leaves out.
    QTest::newRow("an earlier table is not listed")
        << "## Índice\n* [[#A]]\n\n# A" << "## Índice\n* [[#A]]\n\n## Índice\n* [[#A]]\n\n# A";
    // Without a blank after the "#" a line is no header, and with no headers the text must stay
    // exactly as it was.
    QTest::newRow("no header, nothing inserted") << "#sin blanco\ntexto" << "#sin blanco\ntexto";
    QTest::newRow("headers inside code count too") << "```\n# comentario\n```" << "## Índice\n* [[#comentario]]\n\n```\n# comentario\n```";
}

void TestCodeBlocks::table_of_contents()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    Fixture f;
    f.set(text);
    // The table is expected at the top of the note, so the cursor is put there before it is made.
    f.editor.moveCursor(QTextCursor::Start);
    f.editor.generate_toc();
    QCOMPARE(f.editor.toPlainText(), expected);
}

void TestCodeBlocks::inserted_lines_are_drawn_as_inactive_lines()
{
    Fixture f;
    f.set("# Uno");
    // The cursor is at the start already after the text is set; going to the end first makes the
    // next line a real move.
    f.editor.moveCursor(QTextCursor::End);
    f.editor.moveCursor(QTextCursor::Start); // the header is the line being edited
    f.editor.generate_toc();
    // "## Índice" took the header's block; the cursor is on "# Uno" now, so its "##" is hidden.
    const QTextBlock toc = f.editor.document()->begin();
    QCOMPARE(toc.text(), QString("## Índice"));
    bool hashes_hidden = false;
    // The highlighter's formats live in the block's layout, not in the text. Hidden markers are
    // still there, drawn transparent, so the loop looks for such a range over the two "#"
    // characters.
    for (const QTextLayout::FormatRange &r : toc.layout()->formats())
        if (r.start == 0 && r.length == 2 && r.format.foreground().color() == QColor(Qt::transparent))
            hashes_hidden = true;
    QVERIFY(hashes_hidden);
}

void TestCodeBlocks::header_links_scroll_to_their_header_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("column"); // where the click lands in the link line
    QTest::addColumn<int>("header"); // the block the cursor goes to, -1 for no move
    QTest::newRow("on the title") << "* [[#Capítulo Final]]" << 8 << 80;
    QTest::newRow("on the brackets") << "* [[#Capítulo Final]]" << 2 << 80;
    // The link and the header differ in case and in the blanks around the title, yet they must
    // match.
    QTest::newRow("case and blanks do not count") << "[[#  capítulo FINAL ]]" << 5 << 80;
    QTest::newRow("no such header") << "[[#Otro]]" << 4 << -1;
    // The link takes columns 0 to 18; column 22 is the "m" of "más", past its end.
    QTest::newRow("beside the link") << "[[#Capítulo Final]] y más" << 22 << -1;
}

void TestCodeBlocks::header_links_scroll_to_their_header()
{
    QFETCH(QString, link);
    QFETCH(int, column);
    QFETCH(int, header);
    Fixture f;
    QString text = link + "\n";
    // Filler in blocks 1 to 79 makes the header block 80 and puts it below the first view, so
    // reaching it takes a scroll.
    for (int i = 1; i < 80; ++i)
        text += QString("relleno %1\n").arg(i);
    text += "##   Capítulo final\nfin";
    f.set(text);
    // Read mode keeps the link text in place, so the click lands where the test expects it.
    f.editor.setReadOnly(true);
    QTextCursor on(f.editor.document());
    on.setPosition(column);
    const QRect r = f.editor.cursorRect(on);
    // One pixel right of the cursor position falls inside the character at that column, not on the
    // border with the one before.
    const QPoint at(r.left() + 1, r.center().y());
    // A plain click only places the cursor; Ctrl+click follows the link.
    QTest::mouseClick(f.editor.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(f.editor.textCursor().blockNumber(), 0);
    QCOMPARE(f.editor.verticalScrollBar()->value(), 0);
    QTest::mouseClick(f.editor.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    // A click that leads nowhere must leave both the cursor and the scroll position alone.
    if (header < 0) {
        QCOMPARE(f.editor.textCursor().blockNumber(), 0);
        QCOMPARE(f.editor.verticalScrollBar()->value(), 0);
    } else {
        QCOMPARE(f.editor.textCursor().blockNumber(), header);
        QVERIFY(f.editor.textCursor().atBlockStart());
        QVERIFY(f.editor.verticalScrollBar()->value() > 0);
        // Scrolling somewhere is not enough: the header line itself has to end up in view.
        QVERIFY(f.editor.viewport()->rect().contains(f.editor.cursorRect().center()));
    }
}

TANDU_TEST_MAIN(TestCodeBlocks)
#include "test_code_blocks.moc"
