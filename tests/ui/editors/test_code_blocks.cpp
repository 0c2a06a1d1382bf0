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
#include <cmath>
#include <memory>

namespace {

struct Fixture {
    NoteEditor editor{nullptr};
    MarkdownHighlighter *highlighter = nullptr;

    Fixture()
    {
        highlighter = new MarkdownHighlighter(editor.document(), &editor);
        editor.highlighter = highlighter;
        editor.resize(900, 600);
    }
    void set(const QString &text)
    {
        editor.setPlainText(text);
        editor.reset_document_state();
        editor.update_extra_selections();
    }
    // The shaded lines, by block number.
    QList<int> shaded() const
    {
        QList<int> blocks;
        for (const QTextEdit::ExtraSelection &s : editor.extraSelections()) {
            blocks << editor.document()->findBlock(s.cursor.selectionStart()).blockNumber();
            if (s.format.background().color() != editor.code_bg_color
                || !s.format.boolProperty(QTextFormat::FullWidthSelection))
                blocks << -1;
        }
        return blocks;
    }
    QList<QToolButton *> visible_buttons() const
    {
        QList<QToolButton *> shown;
        for (QToolButton *b : editor.copy_buttons)
            if (!b->isHidden())
                shown << b;
        return shown;
    }
};

int block_of(const QToolButton *button, const NoteEditor &editor)
{
    return editor.document()->findBlock(button->property("block_position").toInt()).blockNumber();
}

} // namespace

class TestCodeBlocks : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QApplication::clipboard()->clear(); }

    void backgrounds_and_buttons_data();
    void backgrounds_and_buttons();
    void buttons_are_reused_not_destroyed();
    void buttons_sit_at_the_end_of_their_fence_line();
    void many_code_blocks_get_all_their_buttons_and_backgrounds();
    void copy_takes_the_code_lines_data();
    void copy_takes_the_code_lines();
    void copied_turns_back_after_two_seconds();
    void inserted_code_block_data();
    void inserted_code_block();
    void edits_recompute_the_backgrounds_on_the_next_turn();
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

void TestCodeBlocks::backgrounds_and_buttons_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("shaded");
    QTest::addColumn<QList<int>>("buttons"); // the fence of each visible button
    QTest::newRow("no code") << "# Título\ntexto" << QList<int>{} << QList<int>{};
    QTest::newRow("one block, fences included") << "a\n```py\nx = 1\n```\nb" << QList<int>{1, 2, 3} << QList<int>{1};
    QTest::newRow("unterminated block runs to the end") << "a\n```\nuno\ndos" << QList<int>{1, 2, 3} << QList<int>{1};
    QTest::newRow("two blocks") << "```\n1\n```\n\n```js\n2\n```" << QList<int>{0, 1, 2, 4, 5, 6} << QList<int>{0, 4};
    QTest::newRow("fence-like code line gets its own button")
        << "```\n```python dentro\nx\n```" << QList<int>{0, 1, 2, 3} << QList<int>{0, 1};
    QTest::newRow("indented fence is text") << "  ```\nx\n  ```" << QList<int>{} << QList<int>{};
}

void TestCodeBlocks::backgrounds_and_buttons()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, shaded);
    QFETCH(QList<int>, buttons);
    Fixture f;
    f.set(text);
    QCOMPARE(f.shaded(), shaded);
    QList<int> fences;
    for (QToolButton *b : f.visible_buttons()) {
        fences << block_of(b, f.editor);
        QCOMPARE(b->text(), QString("Copiar"));
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(b->parentWidget(), f.editor.viewport());
    }
    QCOMPARE(fences, buttons);
}

void TestCodeBlocks::buttons_are_reused_not_destroyed()
{
    Fixture f;
    f.set("```\n1\n```\n```\n2\n```");
    QCOMPARE(f.editor.copy_buttons.size(), 2);
    QPointer<QToolButton> second = f.editor.copy_buttons.at(1);
    // Delete the first block.
    QTextCursor c(f.editor.document());
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 3);
    c.removeSelectedText();
    f.editor.update_extra_selections();
    QCOMPARE(f.editor.copy_buttons.size(), 2);
    QVERIFY(second);
    QVERIFY(second->isHidden());
    QCOMPARE(f.visible_buttons().size(), 1);
    QCOMPARE(block_of(f.visible_buttons().first(), f.editor), 0);
}

void TestCodeBlocks::buttons_sit_at_the_end_of_their_fence_line()
{
    Fixture f;
    f.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QString("línea %1\n").arg(i);
    text += "```\ncódigo\n```";
    f.set(text);
    QToolButton *button = f.visible_buttons().value(0);
    QVERIFY(button);
    const QTextBlock fence = f.editor.document()->findBlockByNumber(60);
    auto expected_y = [&] {
        const QRect r = f.editor.cursorRect(QTextCursor(fence));
        return r.top() + (r.height() - 20) / 2;
    };
    // 40 pixels, or as wide as "Copiar" needs.
    const int width = std::max(40, button->fontMetrics().horizontalAdvance("Copiar") + 8);
    QCOMPARE(button->size(), QSize(width, 20));
    QCOMPARE(button->x(), f.editor.viewport()->width() - width - 15);
    QCOMPARE(button->y(), expected_y());
    // It follows scrolling and resizing.
    f.editor.verticalScrollBar()->setValue(f.editor.verticalScrollBar()->maximum());
    QCOMPARE(button->y(), expected_y());
    f.editor.resize(700, 500);
    QCOMPARE(button->x(), f.editor.viewport()->width() - width - 15);
    QCOMPARE(button->y(), expected_y());
}

void TestCodeBlocks::many_code_blocks_get_all_their_buttons_and_backgrounds()
{
    Fixture f;
    QString text;
    for (int i = 0; i < 450; ++i)
        text += QString("texto %1\n```\nlínea %1\notra\n```\n").arg(i);
    f.set(text);
    // Made a batch at a time over a few turns of the event loop.
    QTRY_COMPARE(f.editor.copy_buttons.size(), 450);
    QTRY_COMPARE(f.visible_buttons().size(), 450);
    QTRY_COMPARE(f.editor.extraSelections().size(), 450 * 4);
    QCOMPARE(block_of(f.visible_buttons().last(), f.editor), 449 * 5 + 1);
}

void TestCodeBlocks::copy_takes_the_code_lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("copied");
    QTest::newRow("lines between the fences") << "```py\ndef f():\n    return 1\n```\nfuera" << 0
                                              << "def f():\n    return 1";
    QTest::newRow("unterminated block copies to the end") << "```\nuno\ndos" << 0 << "uno\ndos";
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
    QVERIFY(!QApplication::clipboard()->text().contains(QChar::ObjectReplacementCharacter));
}

void TestCodeBlocks::copied_turns_back_after_two_seconds()
{
    Fixture f;
    f.set("```\nx\n```");
    QToolButton *b = f.visible_buttons().value(0);
    b->click();
    QCOMPARE(b->text(), QString("¡Copiado!"));
    // Wide enough for its text, its right edge where it was.
    QVERIFY(b->width() >= b->fontMetrics().horizontalAdvance("¡Copiado!"));
    QCOMPARE(b->x() + b->width(), f.editor.viewport()->width() - 15);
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
    QCOMPARE(f.editor.textCursor().blockNumber(), 1);
    QCOMPARE(f.editor.textCursor().block().text(), QString());
    f.editor.update_extra_selections();
    QCOMPARE(f.visible_buttons().size(), buttons);
}

void TestCodeBlocks::edits_recompute_the_backgrounds_on_the_next_turn()
{
    Fixture f;
    f.set("texto\n");
    QVERIFY(f.editor.extraSelections().isEmpty());
    f.editor.moveCursor(QTextCursor::End);
    f.editor.textCursor().insertText("```\ncode");
    QVERIFY(f.editor.extraSelections().isEmpty()); // not yet: on the next turn of the event loop
    QTRY_COMPARE(f.shaded(), QList<int>({1, 2}));
    // A pass changes nothing in the text, so it reports no change either.
    QSignalSpy changed(&f.editor, &QTextEdit::textChanged);
    f.editor.update_extra_selections();
    QCOMPARE(changed.size(), 0);
    // A load starts without the previous backgrounds, and its edits schedule nothing.
    f.editor.set_loading_state(true);
    QVERIFY(f.editor.extraSelections().isEmpty());
    QVERIFY(f.visible_buttons().isEmpty());
    f.editor.textCursor().insertText("\n```\n\n```\nmás");
    QCoreApplication::processEvents();
    QVERIFY(f.editor.extraSelections().isEmpty());
}

void TestCodeBlocks::backgrounds_come_after_a_load()
{
    vault_fixture::Vault v;
    v.write("c.md", "# T\n```cpp\nint x;\n```\n");
    EditorArea area(v.fm());
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note("c.md", false, "c.md");
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(area.text_editor->extraSelections().isEmpty());
    QTRY_COMPARE(area.text_editor->extraSelections().size(), 3);
    QCOMPARE(area.text_editor->copy_buttons.size(), 1);
    QVERIFY(!area.text_editor->document()->isUndoAvailable());
    QVERIFY(!area.has_unsaved_changes());
}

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
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    Fixture f;
    f.set("```\nx\n```");
    f.editor.apply_theme(theme); // also when the buttons exist already
    f.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    QToolButton *b = f.visible_buttons().value(0);
    QVERIFY(b);
    b->ensurePolished();
    const QColor text = b->palette().color(b->foregroundRole());
    const double a = luminance(text), c = luminance(f.editor.code_bg_color);
    const double ratio = (std::max(a, c) + 0.05) / (std::min(a, c) + 0.05);
    QVERIFY2(ratio >= 3.0, qPrintable(QString("%1 on %2: %3").arg(text.name(), f.editor.code_bg_color.name()).arg(ratio)));
}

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
    QVERIFY2(qAbs(fg.lightnessF() - bg.lightnessF()) > 0.4, qPrintable(theme));
}

void TestCodeBlocks::table_of_contents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("levels") << "# Uno\ntexto\n### Tres\n## Dos"
                            << "## Índice\n* [[#Uno]]\n    * [[#Tres]]\n  * [[#Dos]]\n\n# Uno\ntexto\n### Tres\n## Dos";
    QTest::newRow("an earlier table is not listed")
        << "## Índice\n* [[#A]]\n\n# A" << "## Índice\n* [[#A]]\n\n## Índice\n* [[#A]]\n\n# A";
    QTest::newRow("no header, nothing inserted") << "#sin blanco\ntexto" << "#sin blanco\ntexto";
    QTest::newRow("headers inside code count too") << "```\n# comentario\n```" << "## Índice\n* [[#comentario]]\n\n```\n# comentario\n```";
}

void TestCodeBlocks::table_of_contents()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    Fixture f;
    f.set(text);
    f.editor.moveCursor(QTextCursor::Start);
    f.editor.generate_toc();
    QCOMPARE(f.editor.toPlainText(), expected);
}

void TestCodeBlocks::inserted_lines_are_drawn_as_inactive_lines()
{
    Fixture f;
    f.set("# Uno");
    f.editor.moveCursor(QTextCursor::End);
    f.editor.moveCursor(QTextCursor::Start); // the header is the line being edited
    f.editor.generate_toc();
    // "## Índice" took the header's block; the cursor is on "# Uno" now, so its "##" is hidden.
    const QTextBlock toc = f.editor.document()->begin();
    QCOMPARE(toc.text(), QString("## Índice"));
    bool hashes_hidden = false;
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
    QTest::newRow("case and blanks do not count") << "[[#  capítulo FINAL ]]" << 5 << 80;
    QTest::newRow("no such header") << "[[#Otro]]" << 4 << -1;
    QTest::newRow("beside the link") << "[[#Capítulo Final]] y más" << 22 << -1;
}

void TestCodeBlocks::header_links_scroll_to_their_header()
{
    QFETCH(QString, link);
    QFETCH(int, column);
    QFETCH(int, header);
    Fixture f;
    QString text = link + "\n";
    for (int i = 1; i < 80; ++i)
        text += QString("relleno %1\n").arg(i);
    text += "##   Capítulo final\nfin";
    f.set(text);
    f.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    // Read mode keeps the link text in place, so the click lands where the test expects it.
    f.editor.setReadOnly(true);
    QTextCursor on(f.editor.document());
    on.setPosition(column);
    const QRect r = f.editor.cursorRect(on);
    const QPoint at(r.left() + 1, r.center().y());
    // A plain click only places the cursor; Ctrl+click follows the link.
    QTest::mouseClick(f.editor.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(f.editor.textCursor().blockNumber(), 0);
    QCOMPARE(f.editor.verticalScrollBar()->value(), 0);
    QTest::mouseClick(f.editor.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    if (header < 0) {
        QCOMPARE(f.editor.textCursor().blockNumber(), 0);
        QCOMPARE(f.editor.verticalScrollBar()->value(), 0);
    } else {
        QCOMPARE(f.editor.textCursor().blockNumber(), header);
        QVERIFY(f.editor.textCursor().atBlockStart());
        QVERIFY(f.editor.verticalScrollBar()->value() > 0);
        QVERIFY(f.editor.viewport()->rect().contains(f.editor.cursorRect().center()));
    }
}

TANDU_TEST_MAIN(TestCodeBlocks)
#include "test_code_blocks.moc"
