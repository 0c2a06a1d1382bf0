// The tabbed editor: one tab always, the tab bar from two tabs on, close buttons that close the tab
// they sit on, saving before a tab goes, and the accessors the rest of the program uses.
#include "app/themes/theme_manager.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/title_editor.h"
#include "app/ui/tabbed_editor_area.h"
#include "dialog_recorder.h"
#include "file_size_limit.h"
#include "notice_button.h"
#include "vault_fixture.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

using vault_fixture::Vault;

namespace {

QPushButton *close_button(TabbedEditorArea &tabs, int index)
{
    return qobject_cast<QPushButton *>(tabs.tab_widget->tabBar()->tabButton(index, QTabBar::RightSide));
}

QStringList tab_texts(const TabbedEditorArea &tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs.tab_widget->count(); ++i)
        texts << tabs.tab_widget->tabText(i);
    return texts;
}

bool wait_loaded(EditorArea *area)
{
    QSignalSpy loaded(area, &EditorArea::note_loaded);
    return loaded.wait(5000);
}

} // namespace

class TestTabbedEditorArea : public QObject {
    Q_OBJECT
private slots:
    void starts_with_one_empty_tab();
    void tab_bar_shows_from_two_tabs();
    void closing_last_tab_empties_it_after_saving();
    void close_button_follows_its_tab_after_moves_and_closes();
    void tab_titles_data();
    void tab_titles();
    void tooltip_data();
    void tooltip();
    void tab_tooltips_show_as_plain_text_data();
    void tab_tooltips_show_as_plain_text();
    void folder_tab_keeps_its_id_and_saves_nothing();
    void failed_save_keeps_the_tab_and_its_text();
    void failed_save_keeps_the_note_in_current_tab();
    void second_tab_of_same_note_reloads_or_keeps_a_copy();
    void closing_tab_with_read_in_flight_is_safe();
    void gone_note_tab_closes_without_writing();
    void conflict_copy_opens_in_a_tab_of_its_own();
    void forwards_content_changes_and_status();
    void text_fits_the_view_in_every_tab();
    void new_tabs_take_the_window_theme();
};

// A tab opened after the window applied its theme looks like the others, custom colours included,
// even when the application settings name another theme (a vault synced from another machine).
void TestTabbedEditorArea::new_tabs_take_the_window_theme()
{
    QSettings().setValue("theme", "Light");
    Vault v;
    v.write("a.md", "A");
    TabbedEditorArea tabs(v.fm());
    tabs.switch_theme("Dracula", "#abcdef", "#123456");
    EditorArea *first = tabs.get_current_editor();
    EditorArea *added = tabs.open_note_in_new_tab("a.md");
    QSettings().remove("theme");
    QVERIFY(added != first);
    for (EditorArea *area : {first, added}) {
        QCOMPARE(area->text_editor->current_theme, QString("Dracula"));
        QCOMPARE(area->text_editor->styleSheet(), ThemeManager::get_editor_style("Dracula", "", "#abcdef", "#123456"));
        QCOMPARE(area->title_edit->styleSheet(), ThemeManager::get_title_style("Dracula", "#123456", "#abcdef"));
    }
}

void TestTabbedEditorArea::starts_with_one_empty_tab()
{
    Vault v;
    TabbedEditorArea tabs(v.fm());
    QCOMPARE(tabs.tab_widget->count(), 1);
    QCOMPARE(tab_texts(tabs), QStringList({"Sin nota"}));
    QVERIFY(tabs.tab_widget->tabBar()->isHidden());
    QVERIFY(tabs.current_note_id().isEmpty());
    QVERIFY(tabs.text_editor());
    QVERIFY(tabs.title_edit());
    QCOMPARE(tabs.save_current_note().title, std::nullopt);
}

void TestTabbedEditorArea::tab_bar_shows_from_two_tabs()
{
    Vault v;
    v.write("a.md", "A");
    TabbedEditorArea tabs(v.fm());
    tabs.show();
    EditorArea *area = tabs.open_note_in_new_tab("a.md");
    QCOMPARE(tabs.tab_widget->count(), 2);
    QVERIFY(!tabs.tab_widget->tabBar()->isHidden());
    QCOMPARE(tabs.get_current_editor(), area);
    QCOMPARE(tabs.current_note_id(), QStringLiteral("a.md"));
    QVERIFY(wait_loaded(area));
    QVERIFY(tabs.close_tab(1));
    QCOMPARE(tabs.tab_widget->count(), 1);
    QVERIFY(tabs.tab_widget->tabBar()->isHidden());
}

void TestTabbedEditorArea::closing_last_tab_empties_it_after_saving()
{
    Vault v;
    v.write("a.md", "A");
    TabbedEditorArea tabs(v.fm());
    QVERIFY(tabs.load_note("a.md", false, "a.md"));
    QVERIFY(wait_loaded(tabs.get_current_editor()));
    tabs.text_editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(tabs.text_editor(), QStringLiteral("B"));
    QVERIFY(tabs.close_tab(0));
    QCOMPARE(v.read("a.md"), QByteArray("AB"));
    QCOMPARE(tabs.tab_widget->count(), 1);
    QCOMPARE(tab_texts(tabs), QStringList({"Sin nota"}));
    QCOMPARE(tabs.tab_widget->tabToolTip(0), QStringLiteral("Sin nota"));
    QVERIFY(tabs.current_note_id().isEmpty());
    QVERIFY(tabs.text_editor()->toPlainText().isEmpty());
    QVERIFY(!tabs.close_tab(5)); // no such tab: nothing happens
}

void TestTabbedEditorArea::close_button_follows_its_tab_after_moves_and_closes()
{
    Vault v;
    for (const char *name : {"a.md", "b.md", "c.md", "d.md"})
        v.write(name, name);
    TabbedEditorArea tabs(v.fm());
    tabs.show();
    for (const char *name : {"a.md", "b.md", "c.md", "d.md"})
        QVERIFY(wait_loaded(tabs.open_note_in_new_tab(name)));
    QCOMPARE(tab_texts(tabs), QStringList({"Sin nota", "a", "b", "c", "d"}));

    QPushButton *b_button = close_button(tabs, 2);
    QVERIFY(b_button);
    QCOMPARE(b_button->text(), QString(QChar(0x00D7)));
    QCOMPARE(b_button->size(), QSize(18, 18));
    tabs.tab_widget->tabBar()->moveTab(2, 4); // drag "b" to the end
    QCOMPARE(tab_texts(tabs), QStringList({"Sin nota", "a", "c", "d", "b"}));
    b_button->click();
    QCOMPARE(tab_texts(tabs), QStringList({"Sin nota", "a", "c", "d"}));

    close_button(tabs, 1)->click(); // "a"; every tab behind it moves one place
    QCOMPARE(tab_texts(tabs), QStringList({"Sin nota", "c", "d"}));
    close_button(tabs, 2)->click();
    QCOMPARE(tab_texts(tabs), QStringList({"Sin nota", "c"}));
}

void TestTabbedEditorArea::tab_titles_data()
{
    QTest::addColumn<bool>("new_tab");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tab_text");
    QTest::newRow("tree title keeps .md") << false << "plan.md" << "plan.md";
    QTest::newRow("no title in current tab") << false << "" << "plan";
    QTest::newRow("no title in new tab") << true << "" << "plan";
    QTest::newRow("title in new tab") << true << "Mi plan" << "Mi plan";
}

void TestTabbedEditorArea::tab_titles()
{
    QFETCH(bool, new_tab);
    QFETCH(QString, title);
    QFETCH(QString, tab_text);
    Vault v;
    v.write("P/plan.md", "x");
    TabbedEditorArea tabs(v.fm());
    if (new_tab)
        tabs.open_note_in_new_tab("P/plan.md", false, title);
    else
        tabs.open_note_in_current_tab("P/plan.md", false, title);
    QCOMPARE(tabs.tab_widget->tabText(tabs.tab_widget->currentIndex()), tab_text);
    QCOMPARE(tabs.tab_widget->tabToolTip(tabs.tab_widget->currentIndex()), QStringLiteral("P / plan"));
    QVERIFY(wait_loaded(tabs.get_current_editor()));
    QCOMPARE(tabs.title_edit()->toPlainText(), tab_text.endsWith(".md") ? tab_text.chopped(3) : tab_text);
}

void TestTabbedEditorArea::tooltip_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("empty") << "" << "Sin nota";
    QTest::newRow("nested note") << "Projects/Ideas/plan.md" << "Projects / Ideas / plan";
    QTest::newRow("backslashes") << "Projects\\Ideas\\plan.md" << "Projects / Ideas / plan";
    QTest::newRow("folder") << "Projects/Ideas" << "Projects / Ideas";
    QTest::newRow("top level") << "a.md" << "a";
}

void TestTabbedEditorArea::tooltip()
{
    QFETCH(QString, id);
    QFETCH(QString, tooltip);
    QCOMPARE(TabbedEditorArea::_get_tooltip_text(id), tooltip);
}

void TestTabbedEditorArea::tab_tooltips_show_as_plain_text_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("markup in the name") << "<b>negrita</b>.md";
    QTest::newRow("an image tag in a folder name") << "<img src='x.png'>/nota.md";
    QTest::newRow("an entity") << "a &amp; b.md";
    QTest::newRow("plain") << "Proyectos/plan.md";
}

void TestTabbedEditorArea::tab_tooltips_show_as_plain_text()
{
    QFETCH(QString, id);
    Vault v;
    v.write(id, "x");
    TabbedEditorArea tabs(v.fm());
    tabs.open_note_in_new_tab(id);
    tabs.resize(600, 400);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QTabBar *bar = tabs.tab_widget->tabBar();
    const QPoint at = bar->tabRect(1).center();
    QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &help);
    // What shows is the path itself, character for character.
    QTRY_VERIFY(!QToolTip::text().isEmpty());
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    QCOMPARE(shown.toPlainText(), TabbedEditorArea::_get_tooltip_text(id));
    QToolTip::hideText();
}

void TestTabbedEditorArea::folder_tab_keeps_its_id_and_saves_nothing()
{
    Vault v;
    QDir(v.dir.path()).mkpath("Docs");
    TabbedEditorArea tabs(v.fm());
    QVERIFY(tabs.load_note("Docs", true, "Docs"));
    QCOMPARE(tabs.current_note_id(), QStringLiteral("Docs"));
    QVERIFY(tabs.get_current_editor()->current_note_id.isEmpty());
    QCOMPARE(tabs.save_current_note().title, std::nullopt);
    tabs.clear();
    QCOMPARE(tabs.current_note_id(), QStringLiteral("Docs")); // clearing keeps the tab's own id
}

void TestTabbedEditorArea::failed_save_keeps_the_tab_and_its_text()
{
    Vault v;
    v.write("sub/n.md", "texto");
    TabbedEditorArea tabs(v.fm());
    EditorArea *area = tabs.open_note_in_new_tab("sub/n.md");
    QVERIFY(wait_loaded(area));
    area->text_editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(area->text_editor, QStringLiteral(" extra"));

    {
        FileSizeLimit full_disk(4);
        DialogRecorder dialogs;
        QSignalSpy status(&tabs, &TabbedEditorArea::status_message);
        QVERIFY(!tabs.close_tab(1));
        QCOMPARE(tabs.tab_widget->count(), 2);
        QCOMPARE(area->text_editor->get_markdown_text(), QStringLiteral("texto extra"));
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Error al guardar."));
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY(dialogs.messages().first().startsWith(QStringLiteral("No se pudo guardar la nota: ")));

        tabs.tab_widget->setCurrentIndex(0);
        QVERIFY(!tabs.close_tab(1)); // still failing, still kept
    }
    QVERIFY(tabs.close_tab(1));
    QCOMPARE(v.read("sub/n.md"), QByteArray("texto extra"));
}

void TestTabbedEditorArea::failed_save_keeps_the_note_in_current_tab()
{
    Vault v;
    v.write("sub/n.md", "texto");
    v.write("b.md", "B");
    TabbedEditorArea tabs(v.fm());
    QVERIFY(tabs.load_note("sub/n.md", false, "n.md"));
    QVERIFY(wait_loaded(tabs.get_current_editor()));
    tabs.text_editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(tabs.text_editor(), QStringLiteral("!"));
    FileSizeLimit full_disk(4);
    DialogRecorder dialogs;
    QVERIFY(!tabs.load_note("b.md", false, "b.md"));
    QCOMPARE(tabs.current_note_id(), QStringLiteral("sub/n.md"));
    QCOMPARE(tab_texts(tabs), QStringList({"n.md"}));
    QCOMPARE(tabs.text_editor()->get_markdown_text(), QStringLiteral("texto!"));
    QCOMPARE(dialogs.messages().size(), 1);
}

// Two tabs on one note: what one tab writes is a change on disk for the other.
void TestTabbedEditorArea::second_tab_of_same_note_reloads_or_keeps_a_copy()
{
    Vault v;
    v.write("n.md", "base");
    TabbedEditorArea tabs(v.fm());
    EditorArea *first = tabs.open_note_in_new_tab("n.md");
    QVERIFY(wait_loaded(first));
    EditorArea *second = tabs.open_note_in_new_tab("n.md");
    QVERIFY(wait_loaded(second));

    first->text_editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(first->text_editor, QStringLiteral(" uno"));
    QVERIFY(first->save_current_note(true).ok);
    QVERIFY(second->save_current_note(true).ok); // unedited: reloads instead of writing
    QVERIFY(wait_loaded(second));
    QCOMPARE(second->text_editor->toPlainText(), QStringLiteral("base uno"));
    QCOMPARE(v.read("n.md"), QByteArray("base uno"));

    first->text_editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(first->text_editor, QStringLiteral(" A"));
    second->text_editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(second->text_editor, QStringLiteral(" B"));
    QVERIFY(first->save_current_note(true).ok);
    QVERIFY(tabs.close_tab(tabs.tab_widget->indexOf(second))); // edited on both sides: a copy
    QCOMPARE(v.read("n.md"), QByteArray("base uno A"));
    QCOMPARE(v.read("n (conflicto).md"), QByteArray("base uno B"));
}

void TestTabbedEditorArea::gone_note_tab_closes_without_writing()
{
    Vault v;
    v.write("n.md", "texto");
    TabbedEditorArea tabs(v.fm());
    EditorArea *area = tabs.open_note_in_new_tab("n.md");
    QVERIFY(wait_loaded(area));
    area->text_editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(area->text_editor, QStringLiteral(" extra"));
    QVERIFY(QFile::remove(v.file("n.md")));
    QTRY_VERIFY(area->notice_bar->has_notice(EditorArea::missing_notice));
    const QPointer<EditorArea> gone(area);
    notice_button(*area, "Cerrar pestaña")->click();
    QCOMPARE(tabs.tab_widget->count(), 1);
    QTRY_VERIFY(!gone);
    QVERIFY(!v.exists("n.md"));
}

void TestTabbedEditorArea::conflict_copy_opens_in_a_tab_of_its_own()
{
    Vault v;
    v.write("n.md", "original");
    TabbedEditorArea tabs(v.fm());
    EditorArea *area = tabs.open_note_in_new_tab("n.md");
    QVERIFY(wait_loaded(area));
    area->text_editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(area->text_editor, QStringLiteral(" mio"));
    v.write("n.md", "del otro lado");
    QVERIFY(tabs.save_current_note(true).ok);
    QVERIFY(area->notice_bar->has_notice(EditorArea::conflict_notice));
    QCOMPARE(tabs.current_note_id(), QStringLiteral("n.md"));
    notice_button(*area, "Abrir la copia")->click();
    QCOMPARE(tabs.tab_widget->count(), 3);
    QCOMPARE(tabs.current_note_id(), QStringLiteral("n (conflicto).md"));
    QVERIFY(wait_loaded(tabs.get_current_editor()));
    QCOMPARE(tabs.text_editor()->get_markdown_text(), QStringLiteral("original mio"));
    QCOMPARE(tab_texts(tabs).last(), QStringLiteral("n (conflicto)"));
}

void TestTabbedEditorArea::closing_tab_with_read_in_flight_is_safe()
{
    Vault v;
    QString big;
    while (big.size() < 200000)
        big += QStringLiteral("una línea de texto\n");
    v.write("big.md", big.toUtf8());
    TabbedEditorArea tabs(v.fm());
    for (int i = 0; i < 5; ++i) {
        EditorArea *area = tabs.open_note_in_new_tab("big.md");
        QTimer::singleShot(10 + i, &tabs, [&tabs, area] { tabs.close_tab(tabs.tab_widget->indexOf(area)); });
    }
    QTRY_COMPARE(tabs.tab_widget->count(), 1);
    QTRY_COMPARE(v.fm()->pending_reads(), 0);
    QTest::qWait(0);
    QCOMPARE(v.read("big.md"), big.toUtf8());
}

void TestTabbedEditorArea::forwards_content_changes_and_status()
{
    Vault v;
    v.write("a.md", "A");
    TabbedEditorArea tabs(v.fm());
    EditorArea *area = tabs.open_note_in_new_tab("a.md");
    QSignalSpy status(&tabs, &TabbedEditorArea::status_message);
    QVERIFY(wait_loaded(area));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Nota cargada (completa)."));
    QSignalSpy changed(&tabs, &TabbedEditorArea::content_changed);
    area->text_editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(area->text_editor, QStringLiteral("z"));
    QVERIFY(changed.count() >= 1);
    // Moving between lines re-highlights them, which is no change of the text (no autosave).
    area->text_editor->setPlainText(QStringLiteral("**a**\n**b**"));
    changed.clear();
    area->text_editor->moveCursor(QTextCursor::End);
    area->text_editor->moveCursor(QTextCursor::Start);
    QCOMPARE(changed.count(), 0);
}

// A tab opened later is laid out while it is still hidden; its text must still wrap at the width
// of its own view, inside the margins, with no horizontal scroll bar.
void TestTabbedEditorArea::text_fits_the_view_in_every_tab()
{
    Vault v;
    QString line;
    while (line.size() < 3000)
        line += QStringLiteral("palabra ");
    v.write("a.md", line.toUtf8());
    v.write("b.md", line.toUtf8());
    TabbedEditorArea tabs(v.fm());
    tabs.resize(1300, 800);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QVERIFY(tabs.load_note("a.md", false, "a.md"));
    QVERIFY(wait_loaded(tabs.get_current_editor()));
    QVERIFY(wait_loaded(tabs.open_note_in_new_tab("b.md")));
    for (int i = 0; i < tabs.tab_widget->count(); ++i) {
        tabs.tab_widget->setCurrentIndex(i);
        QTest::qWait(0);
        NoteEditor *editor = tabs.text_editor();
        QCOMPARE(int(editor->document()->pageSize().width()), editor->viewport()->width());
        QVERIFY(!editor->horizontalScrollBar()->isVisible());
    }
}

TANDU_TEST_MAIN(TestTabbedEditorArea)
#include "test_tabbed_editor_area.moc"
