// The underlines of misspelt words in the note editor, checked against the real Spanish and English
// dictionaries: which words of a note get one, that drawing them changes neither the text nor the
// undo history, the context menu's corrections, the personal list and ignoring from the menu, the
// language of the note's front matter, and checking only what is on screen.
#include "app/spelling/spell_checker.h"
#include "app/storage/app_settings.h"
#include "app/themes/theme_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/editor_spelling.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "spelling_fixture.h"
#include "test_support.h"
#include "vault_fixture.h"

#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>

namespace {

// The members build on each other in declaration order: the checker keeps its personal list inside
// the temporary folder, and the editor is given a pointer to the checker. They are destroyed in
// reverse, so the editor goes before the checker it points to and the folder goes last.
struct Fixture {
    QTemporaryDir dir;
    SpellChecker checker{DictionaryCatalog::default_folders(), dir.filePath(QStringLiteral("personal.txt"))};
    NoteEditor editor{nullptr};
    MarkdownHighlighter *highlighter = nullptr;

    Fixture()
    {
        // The editor is the highlighter's parent and deletes it, so the plain pointers kept here
        // and in the editor need no clean-up.
        highlighter = new MarkdownHighlighter(editor.document(), &editor);
        editor.highlighter = highlighter;
        editor.spelling->set_checker(&checker);
        // Which lines get checked depends on what the view shows, so the editor needs a real size
        // and has to be shown before a test reads any underlines.
        editor.resize(900, 600);
        editor.show();
        // Both dictionaries are in memory before the constructor returns. That is why tests can
        // compare the underlines straight after set(), without waiting for a load.
        for (const char *name : {"es_ES", "en_US"})
            checker.preload(QLatin1String(name));
        checker.wait_for_loads();
    }
    // The text as a loaded note: no undo history, not modified, checked.
    void set(const QString &text)
    {
        // The order matters: undo is off while the text goes in, so the load leaves no step
        // behind, and the modified flag is cleared after everything that could set it. Tests that
        // expect exactly one undo step rely on this empty history.
        editor.document()->setUndoRedoEnabled(false);
        editor.setPlainText(text);
        editor.reset_document_state();
        editor.document()->setUndoRedoEnabled(true);
        editor.document()->setModified(false);
        // Runs the check at once instead of leaving it to the event loop.
        editor.spelling->refresh();
    }
    QStringList underlined() const
    {
        QStringList words;
        for (const QTextEdit::ExtraSelection &s : editor.spelling->selections())
            words << s.cursor.selectedText();
        return words;
    }
    // One past the start of the first occurrence, so the position lies inside the word: "prueva"
    // starts at 12 in "Esto es una prueva", which gives 13. A word that is not in the text gives
    // -1 + 1 = 0, the start of the note, so callers must pass one that is there.
    int position_of(const QString &word) const { return int(editor.toPlainText().indexOf(word)) + 1; }
    // The context menu's spelling entries for the word, in a menu of their own.
    std::unique_ptr<QMenu> menu_for(const QString &word)
    {
        auto menu = std::make_unique<QMenu>();
        editor.spelling->add_menu_entries(menu.get(), position_of(word));
        return menu;
    }
    // Matches the whole label exactly and returns null when no entry has it; callers verify the
    // result before they trigger it. The action belongs to the menu, so the menu must outlive its
    // use.
    static QAction *action(QMenu &menu, const QString &text)
    {
        for (QAction *a : menu.actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
};

} // namespace

// Qt Test runs init() before each test function, and again before each row of those with a _data
// slot.
class TestEditorSpelling : public QObject {
    Q_OBJECT
private slots:
    void init();
    void underlines_misspelt_words_only_data();
    void underlines_misspelt_words_only();
    void underlining_changes_neither_text_nor_history();
    void suggestion_replaces_the_word_in_one_undo_step();
    void menu_adds_to_the_personal_list_and_ignores_data();
    void menu_adds_to_the_personal_list_and_ignores();
    void a_right_word_gets_no_menu_entries();
    void language_follows_front_matter_edits();
    void typing_checks_the_new_words();
    void only_the_blocks_on_screen_are_checked();
    void read_mode_and_checking_off_show_nothing();
    void underline_takes_the_theme_colour_data();
    void underline_takes_the_theme_colour();
    void a_loaded_note_is_checked_and_saved_unchanged();
    void no_dictionary_changes_nothing();
};

void TestEditorSpelling::init()
{
    QVERIFY2(spelling_fixture::real_dictionaries_installed(),
             "hunspell-es and hunspell-en-us must be installed (scripts/setup.sh)");
    // Written again before each test and row, so a value left by an earlier one does not carry
    // over.
    app_settings::spell_check.write(true);
    app_settings::spell_dictionary.write(QString());
}

void TestEditorSpelling::underlines_misspelt_words_only_data()
{
    QTest::addColumn<QString>("text");
    // The expected words are in document order with repeats kept, because underlined() returns one
    // entry per underline.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one typo") << u"Esto es una prueva"_qs << QStringList{"prueva"};
    // "camión" and "camion" stand in the same sentence: only the one without its accent is wrong.
    QTest::newRow("accents, ñ and a hyphen")
        << u"La cigüeña del camión franco-alemán llegó mañana; la camion no."_qs << QStringList{"camion"};
    QTest::newRow("fenced code and inline code are not prose")
        << u"Bien\n```python\nprueva errror\n```\nUsa `prueva` y una prueva"_qs << QStringList{"prueva"};
    // Each misspelling here sits in a target, a file name, a URL or an address. The visible words,
    // such as "texto" and "alias", are spelt right, so nothing is expected.
    QTest::newRow("links, wiki links, images, URLs and addresses")
        << u"Ver [texto](rutaa/archivoo.md), [[Notaa|alias]], ![[capturaa.png#frag|100]], "
           u"https://sitioo.es/paginaa y juann@correoo.es"_qs
        << QStringList{};
    QTest::newRow("HTML, tags, digits and capitals")
        << u"<span class=\"rojoo\">bien</span> #etiquetaa mp3 ONU"_qs << QStringList{};
    // "autorr" is misspelt too, but it is a key; "prueva" is in that key's value and is reported.
    QTest::newRow("front matter: keys skipped, values checked")
        << u"---\nautorr: Una prueva\netiquetas: [uno]\n---\nTexto"_qs << QStringList{"prueva"};
    // "tset" is expected twice, once from the title in the front matter and once from the body, so
    // the note's language applies to both.
    QTest::newRow("front matter in English")
        << u"---\nlang: en\ntitle: A tset\n---\nThis is a tset of speling."_qs
        << QStringList{"tset", "tset", "speling"};
    // Both words are wrong in Spanish, so an empty result shows that the check does not fall back
    // to another dictionary when the note's language has none.
    QTest::newRow("front matter in a language not installed")
        << u"---\nlang: xq\n---\nprueva tset"_qs << QStringList{};
    QTest::newRow("Hebrew and Chinese words in a Spanish note")
        << u"שלום עולם 你好 y una prueva"_qs << QStringList{"prueva"};
    // The link's target "destinoo" is skipped and its alias passes, while the cell after the link
    // is still checked.
    QTest::newRow("table row with a wiki link in a cell")
        << u"| [[destinoo|Alias bueno]] | celda malaa |"_qs << QStringList{"malaa"};
}

void TestEditorSpelling::underlines_misspelt_words_only()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    Fixture f;
    f.set(text);
    QCOMPARE(f.underlined(), expected);
}

void TestEditorSpelling::underlining_changes_neither_text_nor_history()
{
    Fixture f;
    // The spy is connected before the text is set and cleared afterwards, so it counts only what
    // the second pass and the scroll cause.
    QSignalSpy changed(f.editor.document(), &QTextDocument::contentsChanged);
    f.set(u"Esto es una prueva"_qs);
    changed.clear();
    f.editor.spelling->refresh();
    f.editor.verticalScrollBar()->setValue(1);
    // Lets work queued by the scroll run first, so that a change it made to the document would be
    // counted below.
    QCoreApplication::processEvents();
    QCOMPARE(f.underlined(), QStringList{"prueva"});
    QCOMPARE(changed.size(), 0);
    QVERIFY(!f.editor.document()->isUndoAvailable());
    QVERIFY(!f.editor.document()->isModified());
    QCOMPARE(f.editor.get_markdown_text(), u"Esto es una prueva"_qs);
    // Drawn by the editor as a wavy underline among its extra selections.
    int underlines = 0;
    // Looks at the editor's own list, not the one spelling keeps, to show that the underline
    // really reaches the drawing. Each comparison adds 0 or 1.
    for (const QTextEdit::ExtraSelection &s : f.editor.extraSelections())
        underlines += s.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline;
    QCOMPARE(underlines, 1);
}

void TestEditorSpelling::suggestion_replaces_the_word_in_one_undo_step()
{
    Fixture f;
    f.set(u"Esto es una prueva de texto.\nOtra línea."_qs);
    std::unique_ptr<QMenu> menu = f.menu_for(QStringLiteral("prueva"));
    QAction *suggestion = Fixture::action(*menu, QStringLiteral("prueba"));
    QVERIFY(suggestion);
    QCOMPARE(menu->actions().first(), suggestion); // the best one first
    int offered = 0;
    // Suggestions are told apart from the menu's other entries by their bold font.
    for (QAction *a : menu->actions())
        offered += !a->isSeparator() && a->font().bold();
    QVERIFY(offered >= 1 && offered <= SpellChecker::max_suggestions);

    suggestion->trigger();
    QCOMPARE(f.editor.get_markdown_text(), u"Esto es una prueba de texto.\nOtra línea."_qs);
    f.editor.spelling->refresh();
    QCOMPARE(f.underlined(), QStringList{});
    // A single undo has to bring back the old text and also empty the history; a replacement made
    // of two steps would fail one of these checks.
    f.editor.undo();
    QCOMPARE(f.editor.get_markdown_text(), u"Esto es una prueva de texto.\nOtra línea."_qs);
    QVERIFY(!f.editor.document()->isUndoAvailable());
    f.editor.redo();
    QCOMPARE(f.editor.get_markdown_text(), u"Esto es una prueba de texto.\nOtra línea."_qs);

    // In read mode nothing is underlined, so there is nothing to correct.
    f.set(u"Esto es una prueva"_qs);
    // The menu is asked for right after the switch, with no wait, so it must be empty even before
    // the event loop has run.
    f.editor.setReadOnly(true);
    QVERIFY(f.menu_for(QStringLiteral("prueva"))->actions().isEmpty());
}

void TestEditorSpelling::menu_adds_to_the_personal_list_and_ignores_data()
{
    // "saved" is the exact content expected in the personal list's file: the word and a line end
    // after adding it, nothing after ignoring it.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("add") << u"Añadir al diccionario"_qs << QByteArray("zorblax\n");
    QTest::newRow("ignore") << u"Ignorar en esta sesión"_qs << QByteArray();
}

void TestEditorSpelling::menu_adds_to_the_personal_list_and_ignores()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, saved);
    Fixture f;
    f.set(u"Un zorblax y otro zorblax, y una prueva"_qs);
    QCOMPARE(f.underlined(), (QStringList{"zorblax", "zorblax", "prueva"}));
    // The menu is opened on the first "zorblax" only, yet both underlines must go, since the
    // choice applies to the word and not to the place clicked.
    const std::unique_ptr<QMenu> menu = f.menu_for(QStringLiteral("zorblax"));
    QAction *action = Fixture::action(*menu, entry);
    QVERIFY(action);
    action->trigger();
    // Every editor hears the checker; this one checks again on the next turn.
    QTRY_COMPARE(f.underlined(), QStringList{"prueva"});
    QCOMPARE(test_support::read_file(f.checker.personal().path()), saved);
    QCOMPARE(f.editor.get_markdown_text(), u"Un zorblax y otro zorblax, y una prueva"_qs);
}

void TestEditorSpelling::a_right_word_gets_no_menu_entries()
{
    Fixture f;
    f.set(u"Esto es una prueva"_qs);
    QVERIFY(f.menu_for(QStringLiteral("Esto"))->actions().isEmpty());
    // A click right after the word's last letter still means the word.
    auto menu = std::make_unique<QMenu>();
    // The text has 18 characters, so this is position 18, just past the final letter of "prueva".
    f.editor.spelling->add_menu_entries(menu.get(), int(f.editor.toPlainText().size()));
    QVERIFY(Fixture::action(*menu, QStringLiteral("Ignorar en esta sesión")));
}

void TestEditorSpelling::language_follows_front_matter_edits()
{
    Fixture f;
    f.set(u"---\nlang: es\n---\nThis is a tset"_qs);
    QCOMPARE(f.underlined(), (QStringList{"This", "tset"}));
    // note_language() gives the value as the front matter has it, "es", while dictionary() below
    // gives the name of the dictionary in use, such as "en_US".
    QCOMPARE(f.editor.spelling->note_language(), QStringLiteral("es"));
    // Blocks count from 0, so this is the "lang: es" line. It is edited in three steps and passes
    // through incomplete values; the wait below is for the language it ends with.
    QTextCursor c(f.editor.document()->findBlockByNumber(1));
    c.movePosition(QTextCursor::EndOfBlock);
    c.deletePreviousChar();
    c.deletePreviousChar();
    c.insertText(QStringLiteral("en"));
    QTRY_COMPARE(f.underlined(), QStringList{"tset"});
    // dictionary() is empty when none applies; value_or() then gives a string to compare, so the
    // check fails with a message instead of reading an empty optional.
    QCOMPARE(f.editor.spelling->dictionary().value_or(QString()), QStringLiteral("en_US"));
    // Removing the front matter's closing fence leaves no front matter: the menu's language again.
    QTextCursor fence(f.editor.document()->findBlockByNumber(2));
    fence.select(QTextCursor::BlockUnderCursor);
    fence.removeSelectedText();
    QTRY_COMPARE(f.editor.spelling->dictionary().value_or(QString()), QStringLiteral("es_ES"));
}

void TestEditorSpelling::typing_checks_the_new_words()
{
    Fixture f;
    f.set(u"Una frase bien escrita"_qs);
    QCOMPARE(f.underlined(), QStringList{});
    f.editor.moveCursor(QTextCursor::End);
    // Key events go through the editor as typing does, and refresh() is not called: the edit
    // itself has to start the check.
    QTest::keyClicks(&f.editor, QStringLiteral(" con errror"));
    QTRY_COMPARE(f.underlined(), QStringList{"errror"});
    // Three deletions turn "errror" into "err", which is still wrong, so the underline must follow
    // the shortened word and not merely vanish.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&f.editor, Qt::Key_Backspace);
    QTRY_COMPARE(f.underlined(), QStringList{"err"});
}

void TestEditorSpelling::only_the_blocks_on_screen_are_checked()
{
    Fixture f;
    QStringList lines;
    // Every line holds one misspelt word, so the blocks that have an underline show which blocks
    // were checked.
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("Línea con una prueva número %1").arg(i);
    f.set(lines.join(u'\n'));
    const auto checked_lines = [&] {
        QList<int> blocks;
        for (const QTextEdit::ExtraSelection &s : f.editor.spelling->selections())
            blocks << s.cursor.block().blockNumber();
        return blocks;
    };
    const QList<int> top = checked_lines();
    QVERIFY(!top.isEmpty());
    QCOMPARE(top.first(), 0);
    // A loose limit that does not depend on the font: 100 lines in a window 600 pixels high would
    // leave 6 pixels for each.
    QVERIFY2(top.size() < 100, qPrintable(QString::number(top.size())));
    f.editor.verticalScrollBar()->setValue(f.editor.verticalScrollBar()->maximum());
    QTRY_VERIFY(!checked_lines().isEmpty() && checked_lines().last() == 2999);
    // Underlines of lines that have left the view are dropped, not added to, so their number stays
    // small however far one scrolls.
    QVERIFY(!checked_lines().contains(0));
}

void TestEditorSpelling::read_mode_and_checking_off_show_nothing()
{
    Fixture f;
    f.set(u"Esto es una prueva"_qs);
    // From here on nothing calls refresh(); each change has to reach the underlines by itself,
    // which is why every comparison waits.
    f.editor.setReadOnly(true);
    QTRY_COMPARE(f.underlined(), QStringList{});
    f.editor.setReadOnly(false);
    QTRY_COMPARE(f.underlined(), QStringList{"prueva"});
    // This and the calls below are made on the checker, not on the editor, so they also test that
    // the editor listens to it.
    f.checker.set_enabled(false);
    QTRY_COMPARE(f.underlined(), QStringList{});
    f.checker.set_enabled(true);
    QTRY_COMPARE(f.underlined(), QStringList{"prueva"});
    // The dictionary of the menu applies to notes without a language of their own.
    f.checker.set_current_dictionary(QStringLiteral("en_US"));
    // "es" is not in the list: the English dictionary is expected to accept it.
    QTRY_COMPARE(f.underlined(), (QStringList{"Esto", "una", "prueva"}));
}

void TestEditorSpelling::underline_takes_the_theme_colour_data()
{
    QTest::addColumn<QString>("theme");
    for (const char *theme : {"Light", "Dark"})
        QTest::newRow(theme) << QString::fromLatin1(theme);
}

void TestEditorSpelling::underline_takes_the_theme_colour()
{
    QFETCH(QString, theme);
    Fixture f;
    f.set(u"Una prueva"_qs);
    // The theme is applied after the text was checked, and the colour is read with no wait or new
    // pass, so underlines already there must change at once.
    f.editor.apply_theme(theme);
    const QColor expected = ThemeManager::get_colors(theme).highlighter.misspelt;
    // The size is compared first, so that first() is not called on an empty list.
    QCOMPARE(f.editor.spelling->selections().size(), 1);
    QCOMPARE(f.editor.spelling->selections().first().format.underlineColor(), expected);
    int found = 0;
    for (const QTextEdit::ExtraSelection &s : f.editor.extraSelections())
        found += s.format.underlineColor() == expected;
    QCOMPARE(found, 1);
}

void TestEditorSpelling::a_loaded_note_is_checked_and_saved_unchanged()
{
    vault_fixture::Vault v;
    // The table is drawn as a table: its cells are blocks of their own.
    const QByteArray note = "---\nlang: en\n---\n# Headr\n\nSome txt with ![[a.png|100]] and [[Ot|aliass]].\n\n"
                            "| Name   | Valeu |\n|--------|-------|\n| [[destt|Aliass]] | cell |\n\nThe ennd.\n";
    v.write("n.md", note);
    EditorArea area(v.fm());
    area.resize(900, 600);
    area.show();
    QTemporaryDir dir;
    SpellChecker checker(DictionaryCatalog::default_folders(), dir.filePath(QStringLiteral("p.txt")));
    area.text_editor->spelling->set_checker(&checker);
    // Connected before the load starts, so the signal cannot be missed.
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note("n.md", false, "n.md");
    QTRY_COMPARE(loaded.size(), 1);
    // The dictionary is read after the load asked for it; the underlines follow.
    const auto words = [&] {
        QStringList w;
        for (const QTextEdit::ExtraSelection &s : area.text_editor->spelling->selections())
            w << s.cursor.selectedText();
        return w;
    };
    // The order runs through the table's cells as through the rest of the note. Both link aliases
    // are reported, while the targets "destt" and "Ot" are not.
    QTRY_COMPARE(words().join(u"|"), QStringLiteral("Headr|txt|aliass|Valeu|Aliass|ennd"));
    QVERIFY(area.text_editor->document()->rootFrame()->childFrames().size() == 1); // the table
    QVERIFY(!area.has_unsaved_changes());
    QVERIFY(!area.text_editor->document()->isUndoAvailable());
    QVERIFY(area.save_current_note(true).ok);
    // The table's columns are unevenly padded, its link being wider than the header cell, and they
    // must come back byte for byte.
    QCOMPARE(v.read("n.md"), note);
}

void TestEditorSpelling::no_dictionary_changes_nothing()
{
    Fixture f;
    // The folder is never created, so this checker finds no dictionary; it takes the place of the
    // fixture's own in the editor.
    SpellChecker none({f.dir.filePath(QStringLiteral("no_dictionaries"))}, f.dir.filePath(QStringLiteral("p.txt")));
    f.editor.spelling->set_checker(&none);
    f.set(u"Esto es una prueva"_qs);
    QCoreApplication::processEvents();
    QCOMPARE(f.underlined(), QStringList{});
    // Without a dictionary no word counts as wrong, so the menu does not even offer to add or
    // ignore it.
    QVERIFY(f.menu_for(QStringLiteral("prueva"))->actions().isEmpty());
    QVERIFY(!f.editor.spelling->dictionary().has_value());
}

TANDU_TEST_MAIN(TestEditorSpelling)
#include "test_editor_spelling.moc"
