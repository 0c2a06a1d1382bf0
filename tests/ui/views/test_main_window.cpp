// The main window's orchestration: the first note, the autosave, saving every tab at the moments
// that matter, tabs that follow renames, moves and deletions, geometry, close and quit.
#include "dialog_recorder.h"
#include "tmpfs_mount.h"
#include "vault_fixture.h"
#include "window_fixture.h"

#include "app/models/note_tree_model.h"
#include "app/storage/config_manager.h"
#include "app/themes/theme_manager.h"
#include "app/ui/custom_title_bar.h"
#include "app/ui/editors/note_read_view.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/features/search_manager.h"
#include "app/ui/managers/action_manager.h"
#include "app/ui/notice_bar.h"
#include "app/ui/sidebar.h"
#include "app/ui/views/format_toolbar.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSplitter>
#include <QSettings>
#include <QStatusBar>
#include <QTextFrame>
#include <QTextTable>
#include <QSystemTrayIcon>
#include <QTreeView>

using namespace window_fixture;

// Each test opens a MainWindow on a vault folder, acts on it through its widgets, signals and
// public methods, then checks what the tabs show, what the files hold or what the configuration
// remembers. Slots with a twin ending in _data run once per row of that twin. Dialogs, file
// choosers and the tray check are replaced through static hooks, which outlive a test, so cleanup
// puts them back before the next one starts. Where saving is the subject, the proof is the file's
// bytes on disk, not the editor's state.
class TestMainWindow : public QObject {
    Q_OBJECT

    const ActionManager::SaveFileChooser saved_chooser = ActionManager::save_file_chooser;
    // Both choosers are copied while the test object is built, before a test can replace the
    // statics, so cleanup has the original functions to put back.
    const ActionManager::DirectoryChooser saved_directory_chooser = ActionManager::directory_chooser;

private slots:
    // Several tests close or hide their last visible window on purpose. With Qt's default setting
    // that would ask the application to quit in the middle of the run.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    // Qt Test calls this after each test function and after each data row, even when a check
    // failed and the function returned early. Restoring the hooks here rather than at the end of a
    // test covers that case.
    void cleanup()
    {
        // Some responders capture locals of their test by reference, and those locals no longer
        // exist at this point. A dialog shown later must not reach such a lambda.
        ModernDialog::set_test_responder({});
        // If this stayed at the constant true set by the tray test, closing a window in a later
        // test could hide it instead of closing it.
        MainWindow::tray_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
        ActionManager::save_file_chooser = saved_chooser;
        ActionManager::directory_chooser = saved_directory_chooser;
    }

    // Compares the built window with its expected layout: positions in the central layout and the
    // splitter are fixed by index, so adding or reordering a widget there means changing this test
    // too.
    void builds_the_window_as_described()
    {
        Vault v;
        v.write("a.md", "A");
        auto w = open_window(v.path(), false);
        QCOMPARE(w->windowTitle(), QString("Tandu - %1").arg(QFileInfo(v.path()).fileName()));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w->size(), QSize(1200, 800)); // nothing stored yet
        // The test itself writes just a.md; the images folder has to be there once the window is
        // open.
        QVERIFY(QFileInfo(v.file("images")).isDir());
        // Title bar, format toolbar, then the splitter with the tree and the tabs.
        QLayout *layout = w->centralWidget()->layout();
        // QCOMPARE needs both sides to have the same type, and itemAt() gives a plain QWidget
        // pointer, hence the casts here and below.
        QCOMPARE(layout->itemAt(0)->widget(), static_cast<QWidget *>(parts(*w).title_bar()));
        QCOMPARE(layout->itemAt(1)->widget(), static_cast<QWidget *>(parts(*w).editor_toolbar()));
        QCOMPARE(layout->itemAt(2)->widget(), static_cast<QWidget *>(parts(*w).splitter()));
        QCOMPARE(parts(*w).splitter()->widget(0), static_cast<QWidget *>(parts(*w).sidebar()));
        QCOMPARE(parts(*w).splitter()->widget(1), static_cast<QWidget *>(parts(*w).tabbed_editor()));
        // With opaque resizing off, Qt draws a guide line while the handle is dragged and lays out
        // both panes on release, so the editor is not laid out again at each mouse move.
        QVERIFY(!parts(*w).splitter()->opaqueResize());
        QCOMPARE(parts(*w).title_bar()->search_widget, static_cast<QWidget *>(parts(*w).search_manager()->get_widget()));

        // The second constructor argument makes this window a draft, whose title shows a fixed
        // word in place of the folder's name.
        auto draft = std::make_unique<MainWindow>(v.path(), true);
        QCOMPARE(draft->windowTitle(), QString("Tandu - Borrador"));
    }

    // The fallback and the saved note must differ for the rows to tell them apart: Sub/b.md can be
    // the result only if the configuration was followed, and a.md is what opens when the saved id
    // is missing or leads nowhere.
    void first_note_data()
    {
        QTest::addColumn<QByteArray>("last_opened");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the saved note") << QByteArray("Sub/b.md") << "Sub/b.md";
        QTest::newRow("a saved note that is gone") << QByteArray("gone.md") << "a.md";
        QTest::newRow("nothing saved") << QByteArray() << "a.md";
    }

    void first_note()
    {
        QFETCH(QByteArray, last_opened);
        QFETCH(QString, expected);
        Vault v;
        v.write("a.md", "first note");
        v.write("Sub/b.md", "second");
        // With an empty value no config.json is written at all, so the last row covers a vault
        // without a configuration, not one with an empty entry.
        if (!last_opened.isEmpty())
            v.write("config.json", "{\"last_opened_note\": \"" + last_opened + "\"}");
        // The window is built by hand here because the spy must be connected before
        // preload_initial_state() runs; the signal may already be emitted inside that call.
        auto w = std::make_unique<MainWindow>(v.path());
        QSignalSpy ready(w.get(), &MainWindow::ready);
        w->preload_initial_state();
        // The count is looked at first: if the signal came during the call, waiting for another
        // one would run into the five-second limit and fail.
        QVERIFY(ready.count() == 1 || ready.wait(5000));
        QCOMPARE(parts(*w).tabbed_editor()->current_note_id(), expected);
        // Ready only once the note is fully in the editor.
        QVERIFY(!parts(*w).tabbed_editor()->text_editor()->is_loading);
        QCOMPARE(parts(*w).tabbed_editor()->text_editor()->toPlainText(), QString(v.read(expected)));
        // Counted again at the end, so a second emission while the note was loading or just after
        // it fails the test as well.
        QCOMPARE(ready.count(), 1);
    }

    void empty_vault_is_ready_at_once()
    {
        Vault v;
        // The folder is not empty on disk, but a .txt file does not count as a note, so there is
        // nothing to open.
        v.write("notes.txt", "not a note");
        MainWindow w(v.path());
        QSignalSpy ready(&w, &MainWindow::ready);
        w.preload_initial_state();
        // There is no wait here: with no note to load, ready has to be emitted before
        // preload_initial_state() returns.
        QCOMPARE(ready.count(), 1);
        QVERIFY(parts(w).tabbed_editor()->current_note_id().isEmpty());
    }

    // A folder's id must not replace the stored note, or the next start would be asked to open a
    // folder.
    void choosing_a_folder_keeps_last_opened_note()
    {
        Vault v;
        v.write("a.md", "A");
        v.write("Docs/b.md", "B");
        auto w = open_window(v.path(), false);
        select(*w, "a.md");
        QCOMPARE(w->config()->get("last_opened_note").toString(), QString("a.md"));
        // The flag says that the id is a folder. The slot is called directly, as if the tree had
        // announced the choice.
        w->on_sidebar_note_selected("Docs", true);
        QCOMPARE(w->config()->get("last_opened_note").toString(), QString("a.md"));
        // A second ConfigManager on the same vault reads the stored file, so this covers what a
        // later start will find, not just the value held in memory.
        QCOMPARE(ConfigManager(v.path()).get("last_opened_note").toString(), QString("a.md"));
    }

    // A note made from the menu opens in the editor with the keyboard there: what is typed next
    // lands in it and is saved.
    void new_note_opens_ready_for_typing()
    {
        Vault v;
        v.write("a.md", "A");
        auto w = open_window(v.path());
        // The focus is put in the tree first, so that finding it in the editor afterwards proves
        // that creating the note moved it.
        parts(*w).sidebar()->tree_view->setFocus();
        // Answers the name prompt. The text has no extension, yet the new note's id is Nueva.md,
        // so the suffix is added by the code that creates it.
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::accept_text("Nueva"); });
        parts(*w).sidebar()->add_root_note();
        ModernDialog::set_test_responder({});
        EditorArea *area = parts(*w).tabbed_editor()->get_current_editor();
        QCOMPARE(area->current_note_id, QString("Nueva.md"));
        QVERIFY(wait_loaded(area));
        QVERIFY(area->text_editor->hasFocus());
        // The keys go to whichever widget has the focus, not to the editor by name, so they follow
        // the path of real typing.
        QTest::keyClicks(QApplication::focusWidget(), "hola");
        QVERIFY(w->save_all_tabs(true));
        QCOMPARE(v.read("Nueva.md"), QByteArray("hola"));
    }

    // A tab without edits shows the file as it is now when the user comes back to it (its tab made
    // current, or the window activated) after another program or tab changed it; a tab with
    // edits keeps them.
    void coming_back_shows_the_file_as_it_is_now_data()
    {
        QTest::addColumn<bool>("by_tab");
        QTest::addColumn<bool>("edited");
        QTest::newRow("tab made current") << true << false;
        QTest::newRow("window activated") << false << false;
        // Edits are combined with window activation alone. Leaving a tab saves it, so a tab that
        // is come back to would have no unsaved edits left to clash with the new file.
        QTest::newRow("window activated, with edits") << false << true;
    }
    void coming_back_shows_the_file_as_it_is_now()
    {
        QFETCH(bool, by_tab);
        QFETCH(bool, edited);
        Vault v;
        v.write("a.md", "antes");
        v.write("b.md", "B");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        if (edited)
            type_into(a, "!");
        if (by_tab)
            open_in_new_tab(*w, "b.md");
        // Written after b.md was opened in the tab rows, so the note changes while its tab is in
        // the background and the old text is still in its editor.
        v.write("a.md", "cambiado fuera de Tandu");
        if (by_tab) {
            parts(*w).tabbed_editor()->tab_widget->setCurrentIndex(0);
        } else {
            // Sending the event by hand stands in for the user returning to the window and does
            // not depend on a window manager. sendEvent() delivers it before it returns.
            QEvent activation(QEvent::ActivationChange);
            QApplication::sendEvent(w.get(), &activation);
        }
        // With edits of its own the tab still ends on the file as it is; the edits are in a copy.
        QTRY_COMPARE(a->text_editor->toPlainText(), QString("cambiado fuera de Tandu"));
        QVERIFY(wait_loaded(a));
        QCOMPARE(a->current_note_id, QString("a.md"));
        // Compared with the flag in both directions: the copy must exist when there were edits and
        // must be absent when there were none. In the edited row it holds the text from before the
        // outside write plus the typed mark.
        QCOMPARE(QFileInfo::exists(v.file("a (conflicto).md")), edited);
        if (edited)
            QCOMPARE(v.read("a (conflicto).md"), QByteArray("antes!"));
    }

    void an_outside_append_after_the_autosave_is_followed_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("at the root") << "a.md";
        QTest::newRow("in a sub-folder") << "Docs/Sub/b.md";
    }
    // The autosave leaves the tab unedited against the file it wrote, and the file is watched: an
    // append by another program is shown, and the next keystroke lands in the same file.
    void an_outside_append_after_the_autosave_is_followed()
    {
        QFETCH(QString, id);
        Vault v;
        v.write("a.md", "start");
        v.write("Docs/Sub/b.md", "start");
        auto w = open_window(v.path());
        // A short delay keeps the test quick. The autosave itself still does the writing, since
        // nothing here calls a save.
        parts(*w).autosave_timer()->setInterval(150);
        EditorArea *area = select(*w, id);
        type_into(area, "x");
        // Waiting for the file, not for the editor, makes sure the append below comes after the
        // autosave. Earlier, it would meet a tab with unsaved edits and be a conflict instead.
        QTRY_COMPARE(v.read(id), QByteArray("startx"));
        {
            // The inner block matters: the QFile destructor closes the file and flushes its
            // buffer, so the appended text is on disk before the wait begins.
            QFile f(v.file(id));
            QVERIFY(f.open(QIODevice::Append));
            f.write("\nfuera");
        }
        QTRY_COMPARE(area->text_editor->toPlainText(), QString("startx\nfuera"));
        QVERIFY(wait_loaded(area));
        type_into(area, "y");
        // The full trace is start, then startx from the first autosave, then a second line fuera
        // from outside, then y at the end of it. A tab that had kept its old text would have
        // written startxy and lost the outside line.
        QTRY_COMPARE(v.read(id), QByteArray("startx\nfueray"));
        QCOMPARE(area->current_note_id, id);
        // Conflict copies are placed beside their note, so the folder searched is the note's own,
        // which is Docs/Sub in the second row, not the vault's root.
        QCOMPARE(QDir(QFileInfo(v.file(id)).path()).entryList({"*conflicto*"}), QStringList());
        QVERIFY(!area->notice_bar->has_notice(EditorArea::conflict_notice));
    }

    // A program that replaces the open note (a sync tool, an editor saving through a temporary
    // file) is seen by the vault's watcher: the unedited tab follows on its own.
    void replaced_note_is_shown_without_coming_back()
    {
        Vault v;
        v.write("a.md", "antes");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        // QSaveFile writes to a temporary file and renames it over the note on commit. The path
        // then leads to a different file, so a watch tied to the old one would not report later
        // changes.
        QSaveFile file(v.file("a.md"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("sincronizado");
        QVERIFY(file.commit());
        // No tab is switched and no activation is sent in this test, so the new text can arrive
        // through the watcher alone.
        QTRY_COMPARE_WITH_TIMEOUT(a->text_editor->toPlainText(), QString("sincronizado"), 5000);
    }

    // One write after the last change, however long the typing goes on.
    void autosave_writes_once_after_the_last_change()
    {
        Vault v;
        v.write("a.md", "start");
        auto w = open_window(v.path());
        parts(*w).autosave_timer()->setInterval(150);
        QSignalSpy fired(parts(*w).autosave_timer(), &QTimer::timeout);
        EditorArea *area = select(*w, "a.md");
        // Six keystrokes with 40 ms after each take at least 240 ms, longer than the 150 ms delay.
        // A timer started by the first key and not restarted by the later ones would fire inside
        // this loop.
        for (int i = 0; i < 6; ++i) {
            type_into(area, "x");
            QTest::qWait(40); // a typist's pace, faster than the autosave delay
        }
        QCOMPARE(v.read("a.md"), QByteArray("start")); // the pause has not come yet
        QCOMPARE(fired.count(), 0);
        QTRY_COMPARE(v.read("a.md"), QByteArray("startxxxxxx"));
        QCOMPARE(fired.count(), 1);
        // Restarting the timer must keep the interval it was given; code that set its own delay at
        // each change would undo the value set above.
        QCOMPARE(parts(*w).autosave_timer()->interval(), 150);
    }

    void autosave_writes_every_tab_with_edits()
    {
        Vault v;
        v.write("a.md", "A");
        v.write("b.md", "B");
        v.write("c.md", "C");
        auto w = open_window(v.path());
        parts(*w).autosave_timer()->setInterval(100);
        EditorArea *a = select(*w, "a.md");
        EditorArea *b = open_in_new_tab(*w, "b.md");
        EditorArea *c = open_in_new_tab(*w, "c.md");
        // Edits in a background tab (typed before it lost the focus) and in the current one.
        parts(*w).tabbed_editor()->tab_widget->blockSignals(true); // no save on switching: the autosave alone
        // With the tab widget's signals blocked, the window is not told about the two switches.
        // Its editors still change, so a keeps its edit unsaved in the background.
        parts(*w).tabbed_editor()->tab_widget->setCurrentWidget(a);
        type_into(a, "1");
        parts(*w).tabbed_editor()->tab_widget->setCurrentWidget(b);
        // Unblocked before the next edit so that the rest of the test runs with the normal
        // connections in place.
        parts(*w).tabbed_editor()->tab_widget->blockSignals(false);
        type_into(b, "2");
        // The third tab is there to stay unedited; its file is checked at the end.
        Q_UNUSED(c);
        QTRY_COMPARE(v.read("b.md"), QByteArray("B2"));
        // Read without waiting: by the time b.md has been written, the background tab must have
        // been written as well.
        QCOMPARE(v.read("a.md"), QByteArray("A1"));
        QCOMPARE(v.read("c.md"), QByteArray("C"));
    }

    // An editor that is still being filled holds part of its note, and writing that part would cut
    // the file short. Saving has to pass over such a tab and still save the others.
    void autosave_never_writes_a_note_still_loading()
    {
        Vault v;
        v.write("a.md", "A");
        QByteArray big;
        // Twenty thousand lines make the load long enough to be caught unfinished; a small note
        // could be complete before the check on is_loading.
        for (int i = 0; i < 20000; ++i)
            big += "line " + QByteArray::number(i) + "\n";
        v.write("big.md", big);
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        type_into(a, "!");
        // Called on the window directly so that the test gets control back while the note is still
        // loading.
        w->on_open_in_new_tab("big.md", false, QString());
        EditorArea *loading = parts(*w).tabbed_editor()->get_current_editor();
        QVERIFY(loading->text_editor->is_loading);
        // The result must be true: a tab that is skipped because it is loading does not count as a
        // failed save.
        QVERIFY(w->save_all_tabs(true));
        QCOMPARE(v.read("a.md"), QByteArray("A!")); // the tab left behind was saved
        QCOMPARE(v.read("big.md"), big);
        QVERIFY(wait_loaded(loading));
        // Checked a second time once loading has ended, since filling the editor must not count as
        // an edit that is then written back.
        QCOMPARE(v.read("big.md"), big);
    }

    void switching_tabs_saves_the_tab_left()
    {
        Vault v;
        v.write("a.md", "A");
        v.write("b.md", "B");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        EditorArea *b = open_in_new_tab(*w, "b.md");
        parts(*w).tabbed_editor()->tab_widget->setCurrentWidget(a);
        type_into(a, "+");
        // Clears what earlier steps may have left in the status bar, so that a message found after
        // the switch could come from the switch alone.
        w->statusBar()->clearMessage();
        parts(*w).tabbed_editor()->tab_widget->setCurrentWidget(b);
        // There is no wait, so the save has to be finished inside the call that changes the tab
        // and cannot be left to the autosave timer.
        QCOMPARE(v.read("a.md"), QByteArray("A+"));
        QVERIFY(w->statusBar()->currentMessage().isEmpty()); // silently
    }

    // The toolbar and the mode button are shared by all tabs. Each switch must point them at the
    // current editor, or formatting would go into a tab the user cannot see.
    void tab_switch_retargets_toolbar_and_mode_button()
    {
        Vault v;
        v.write("a.md", "A");
        v.write("b.md", "B");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        EditorArea *b = open_in_new_tab(*w, "b.md");
        QCOMPARE(parts(*w).editor_toolbar()->text_editor.data(), b->text_editor);
        b->text_editor->setReadOnly(true);
        // The property was set straight on the editor, past the action that normally toggles it,
        // so the button has to be refreshed by hand this once. In the switches below it must
        // follow by itself.
        parts(*w).action_manager()->update_mode_action_icon();
        QCOMPARE(parts(*w).action_manager()->act_mode_toggle->toolTip(), QString("Modo Lectura (Clic para Editar)"));
        parts(*w).tabbed_editor()->tab_widget->setCurrentWidget(a);
        QCOMPARE(parts(*w).editor_toolbar()->text_editor.data(), a->text_editor);
        QCOMPARE(parts(*w).action_manager()->act_mode_toggle->toolTip(), QString("Modo Edición (Clic para Leer)"));
        parts(*w).tabbed_editor()->tab_widget->setCurrentWidget(b);
        QCOMPARE(parts(*w).action_manager()->act_mode_toggle->toolTip(), QString("Modo Lectura (Clic para Editar)"));
        // Closing the first tab leaves the toolbar on the remaining editor.
        parts(*w).tabbed_editor()->close_tab(0);
        QCOMPARE(parts(*w).editor_toolbar()->text_editor.data(), b->text_editor);
    }

    // A link followed with a plain click in read mode opens its note in the tab, in the editor,
    // selected in the tree; the mode button says so.
    void read_mode_link_opens_the_note()
    {
        Vault v;
        // The link is percent-encoded as Markdown needs for a space, so b%20c.md has to be decoded
        // before it matches the file b c.md.
        v.write("a.md", "Ver [la otra](Sub/Lejos/b%20c.md).\n");
        v.write("Sub/Lejos/b c.md", "# B\n");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        parts(*w).action_manager()->toggle_read_mode();
        QVERIFY(a->showing_rendered());
        QCOMPARE(parts(*w).action_manager()->act_mode_toggle->toolTip(), QString("Modo Lectura (Clic para Editar)"));
        QTextCursor link(a->read_view->document());
        // The position is looked up in the rendered text, where the brackets and the target are
        // gone; an offset taken from the Markdown source would land elsewhere.
        link.setPosition(a->read_view->toPlainText().indexOf("otra"));
        // The cursor rectangle is in viewport coordinates, which is why the click is sent to the
        // viewport and not to the view itself.
        QTest::mouseClick(a->read_view->viewport(), Qt::LeftButton, Qt::NoModifier, a->read_view->cursorRect(link).center());
        QTRY_COMPARE(parts(*w).tabbed_editor()->current_note_id(), QString("Sub/Lejos/b c.md"));
        EditorArea *now = parts(*w).tabbed_editor()->get_current_editor();
        QTRY_COMPARE(now->text_editor->toPlainText(), QString("# B\n"));
        QVERIFY(!now->showing_rendered());
        QCOMPARE(parts(*w).action_manager()->act_mode_toggle->toolTip(), QString("Modo Edición (Clic para Leer)"));
        // The note replaced the one in the current tab; following the link must not have opened a
        // second tab.
        QCOMPARE(parts(*w).tabbed_editor()->tab_widget->count(), 1);
    }

    void tabs_follow_renames_and_moves_data()
    {
        QTest::addColumn<QString>("old_id");
        QTest::addColumn<QString>("new_id");
        QTest::addColumn<QString>("note_after");
        QTest::newRow("note renamed") << "Docs/plan.md" << "Docs/roadmap.md" << "Docs/roadmap.md";
        // In the folder rows the renamed id is only the front part of the open note's id.
        // Replacing Docs by Papers turns Docs/plan.md into Papers/plan.md, while the rest of the
        // path stays.
        QTest::newRow("folder renamed") << "Docs" << "Papers" << "Papers/plan.md";
        QTest::newRow("note moved to the root") << "Docs/plan.md" << "plan.md" << "plan.md";
        QTest::newRow("folder moved into another") << "Docs" << "Archive/Docs" << "Archive/Docs/plan.md";
    }

    void tabs_follow_renames_and_moves()
    {
        QFETCH(QString, old_id);
        QFETCH(QString, new_id);
        QFETCH(QString, note_after);
        Vault v;
        v.write("a.md", "A");
        v.write("Docs/plan.md", "plan");
        v.write("Docs-other/x.md", "x"); // a sibling sharing the prefix is not touched
        // QDir::rename() does not create missing parents, so the target folder has to exist for
        // the row that moves Docs into it.
        QDir().mkpath(v.file("Archive"));
        auto w = open_window(v.path());
        EditorArea *plan = select(*w, "Docs/plan.md");
        EditorArea *other = open_in_new_tab(*w, "Docs-other/x.md");
        // Opening the second note put it in front. The moved note must be the current one for the
        // checks on current_note_id() and last_opened_note to concern it.
        parts(*w).tabbed_editor()->tab_widget->setCurrentWidget(plan);

        // What the sidebar does: the store moves the entry, then the sidebar announces it.
        QVERIFY(QDir().rename(v.file(old_id), v.file(new_id)));
        emit parts(*w).sidebar()->item_renamed(old_id, new_id);

        QCOMPARE(parts(*w).tabbed_editor()->current_note_id(), note_after);
        QCOMPARE(plan->current_note_id, note_after);
        // Docs-other begins with Docs, so comparing prefixes without the slash would turn this id
        // into Papers-other/x.md in the row that renames the folder.
        QCOMPARE(other->current_note_id, QString("Docs-other/x.md"));
        const int index = parts(*w).tabbed_editor()->tab_widget->indexOf(plan);
        QCOMPARE(parts(*w).tabbed_editor()->tab_widget->tabToolTip(index), TabbedEditorArea::_get_tooltip_text(note_after));
        // The stored id has to move along too, or the next start would look for a note that no
        // longer exists and fall back to another.
        QCOMPARE(w->config()->get("last_opened_note").toString(), note_after);

        type_into(plan, " edited");
        // Saving after the move shows where the editor really writes. An editor that had kept the
        // old path would leave the moved file unchanged or create the old one anew.
        QVERIFY(w->save_all_tabs(false));
        QCOMPARE(v.read(note_after), QByteArray("plan edited"));
        QVERIFY(!QFileInfo::exists(v.file("Docs/plan.md"))); // never recreated at the old path
    }

    void deleting_clears_every_tab_below()
    {
        Vault v;
        v.write("a.md", "A");
        v.write("Docs/one.md", "1");
        v.write("Docs/Sub/two.md", "2");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        EditorArea *one = open_in_new_tab(*w, "Docs/one.md");
        EditorArea *two = open_in_new_tab(*w, "Docs/Sub/two.md");
        // The folder is removed before the signal is sent, so the window cannot rely on the files
        // still being there when it clears the tabs.
        QVERIFY(QDir(v.file("Docs")).removeRecursively());
        // The id names the folder alone. The window has to find the open notes under it by itself,
        // both the direct one and the one in the sub-folder.
        emit parts(*w).sidebar()->action_requested("note_deleted", QString("Docs"));
        QCOMPARE(a->current_note_id, QString("a.md"));
        QVERIFY(one->current_note_id.isEmpty());
        QVERIFY(two->current_note_id.isEmpty());
        QVERIFY(two->text_editor->toPlainText().isEmpty());
        QCOMPARE(parts(*w).tabbed_editor()->tab_widget->tabText(parts(*w).tabbed_editor()->tab_widget->indexOf(one)), QString("Sin nota"));
        // Saving must succeed with tabs that hold no note. If a cleared tab still knew its old
        // path, this call could bring the deleted folder back.
        QVERIFY(w->save_all_tabs(false));
        QVERIFY(!QFileInfo::exists(v.file("Docs")));
    }

    // Real-looking tables as help pages write them, edited by keystrokes in the window and saved
    // with Ctrl+S: each save changes the edited row's line only, by the letter typed.
    void typing_into_tables_changes_only_that_line()
    {
        const QStringList lines{
            "---",
            "title: Propiedades",
            "---",
            "# Propiedades",
            "",
            "| Propiedad        | Tipo        | Descripción                                  |",
            "| ---------------- | ----------- | -------------------------------------------- |",
            "| `tags`           | Lista       | Etiquetas de la nota, ver [[Etiquetas|etiquetas]] |",
            "| `aliases`        | Lista       | Otros nombres de la nota                     |",
            "| `cssclasses`     | Lista       | Clases CSS para [[Fragmentos CSS]]           |",
            "",
            "## Atajos",
            "",
            "| Acción | Atajo |",
            "|:-------|------:|",
            "| Negrita | `Ctrl+B` |",
            "| Buscar \\| reemplazar | `Ctrl+H` |",
            "",
            "## 日本語",
            "",
            "| 項目 | 説明 |",
            "| --- | --- |",
            "| 名前 | ノートの名前 |",
        };
        Vault v;
        v.write("Ayuda/Propiedades.md", lines.join('\n').toUtf8());
        auto w = open_window(v.path());
        EditorArea *area = select(*w, "Ayuda/Propiedades.md");
        QList<QTextTable *> tables;
        // Tables are child frames of the root frame in a QTextDocument. The cast leaves out frames
        // of other kinds, and the order is that of the text, so index 0 is the first table.
        for (QTextFrame *frame : area->text_editor->document()->rootFrame()->childFrames())
            if (auto *table = qobject_cast<QTextTable *>(frame))
                tables << table;
        // Exactly three: the dashes around the front matter must not be taken for a table, and the
        // bars inside a link or behind a backslash must not break one apart.
        QCOMPARE(tables.size(), 3);

        struct Edit {
            int table, row, col;
            QString typed;
            int line;
            QString expected;
        };
        const QList<Edit> edits{
            {0, 2, 1, "s", 8, "| `aliases`        | Listas      | Otros nombres de la nota                     |"},
            {0, 1, 2, "!", 7, "| `tags`           | Lista       | Etiquetas de la nota, ver [[Etiquetas|etiquetas]]! |"},
            {1, 1, 0, "!", 15, "| Negrita! | `Ctrl+B` |"},
            {2, 1, 1, "x", 22, "| 名前 | ノートの名前x |"},
        };
        // Expected lines add up from edit to edit, and the whole file is compared after each save.
        // A later save that disturbed an earlier edit, a heading or another table fails too.
        QStringList expected = lines;
        for (const Edit &edit : edits) {
            // The table pointers were collected once, before the first edit, so typing and saving
            // must leave these tables in place and not rebuild the document.
            QTextTable *table = tables.at(edit.table);
            area->text_editor->setFocus();
            area->text_editor->setTextCursor(table->cellAt(edit.row, edit.col).lastCursorPosition());
            QTest::keyClicks(area->text_editor, edit.typed);
            // Sent as a keystroke so that the window's own save shortcut is exercised; the file is
            // read straight after it, so that save has to be finished by then.
            QTest::keyClick(area->text_editor, Qt::Key_S, Qt::ControlModifier);
            expected[edit.line] = edit.expected;
            QCOMPARE(QString::fromUtf8(v.read("Ayuda/Propiedades.md")).split('\n'), expected);
        }
    }

    // "Eliminar" in the tree sends the note to the trash; "Deshacer" in the status bar puts it back.
    void a_deleted_note_comes_back_with_undo()
    {
        Vault v;
        v.write("a.md", "A");
        v.write("Docs/b.md", "B");
        auto w = open_window(v.path());
        Sidebar *sidebar = parts(*w).sidebar();
        EditorArea *b = open_in_new_tab(*w, "Docs/b.md");
        sidebar->select_note("a.md");
        {
            // The recorder is in place for the deletion alone and is gone again before the undo,
            // because the block ends first.
            DialogRecorder dialogs;
            sidebar->delete_note();
        }
        QVERIFY(!QFileInfo::exists(v.file("a.md")));
        // This is the home trash of Linux desktops: below the user's data folder, deleted files
        // lie in Trash/files, here under their own name.
        const QString trashed =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/a.md";
        QCOMPARE(test_support::read_file(trashed), QByteArray("A"));
        UndoOffer *offer = parts(*w).undo_offer();
        QVERIFY(offer->is_offered());
        QVERIFY(offer->isVisible());
        QCOMPARE(offer->text(), QString("«a» se movió a la papelera."));

        offer->button->click();
        QCOMPARE(v.read("a.md"), QByteArray("A"));
        // The undo has to move the file out of the trash, not copy it, or the same note would
        // exist in both places.
        QVERIFY(!QFileInfo::exists(trashed));
        QVERIFY(!offer->is_offered());
        // The file alone is not enough: the tree must list the note again as well.
        QVERIFY(sidebar->model->note_items.contains("a.md"));
        QVERIFY(w->statusBar()->currentMessage().contains("ha vuelto a su sitio"));
        // Its row is the current one again.
        QCOMPARE(sidebar->get_selected_notes().value(0).first, QString("a.md"));

        // A folder whose note was open: the tab the deletion emptied shows the note again.
        parts(*w).tabbed_editor()->tab_widget->setCurrentWidget(b);
        sidebar->reload_keeping_state();
        {
            const QSignalBlocker quiet(sidebar); // the folder's row made current without opening it
            sidebar->select_note("Docs");
        }
        // Makes sure that selecting the folder left the tab alone, so that an empty tab after the
        // next step is the work of the deletion.
        QCOMPARE(b->current_note_id, QString("Docs/b.md"));
        {
            DialogRecorder dialogs;
            sidebar->delete_note();
        }
        QVERIFY(b->current_note_id.isEmpty());
        // One undo has to restore both sides: the folder with its files on disk and the note in
        // the tab that had shown it.
        offer->button->click();
        QVERIFY(wait_loaded(b));
        QCOMPARE(b->current_note_id, QString("Docs/b.md"));
        QCOMPARE(b->text_editor->toPlainText(), QString("B"));
        // The selection returns to what was deleted, which is the folder, even though the tab
        // shows the note inside it.
        QCOMPARE(sidebar->get_selected_notes().value(0).first, QString("Docs"));
    }

    void geometry_is_saved_and_restored()
    {
        Vault v;
        v.write("a.md", "A");
        {
            // The block ends the first window's life before the second one is opened, so the
            // geometry can only pass between them through the stored configuration.
            auto w = open_window(v.path());
            w->setGeometry(40, 50, 900, 640);
            QVERIFY(w->close()); // no tray: a real close
        }
        QVERIFY(!ConfigManager(v.path()).get_window_geometry().isEmpty());
        auto again = open_window(v.path(), false);
        // Position and size are both compared with the values set above, which differ from the
        // default size of 1200 by 800.
        QCOMPARE(again->geometry(), QRect(40, 50, 900, 640));
    }

    void closing_saves_every_tab_then_closes()
    {
        Vault v;
        v.write("a.md", "A");
        v.write("b.md", "B");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        type_into(a, "a");
        EditorArea *b = open_in_new_tab(*w, "b.md");
        // No tab switch follows this edit, so it is left to the close to write it. The edit in
        // a.md had such a switch after it.
        type_into(b, "b");
        QVERIFY(w->close());
        QCOMPARE(v.read("a.md"), QByteArray("Aa"));
        QCOMPARE(v.read("b.md"), QByteArray("Bb"));
    }

    void closing_with_a_tray_hides_and_quit_saves()
    {
        // Set before the window is built, since the tray icon is expected to exist as soon as the
        // window is open.
        MainWindow::tray_available = [] { return true; };
        Vault v;
        v.write("a.md", "A");
        auto w = open_window(v.path());
        QVERIFY(parts(*w).tray_icon());
        QVERIFY(parts(*w).tray_icon()->isVisible());
        // The lambda is called on the spot so that the list can be const. Its order matters,
        // because the first entry is triggered by index further down.
        const QStringList tray_entries = [&] {
            QStringList texts;
            for (QAction *a : parts(*w).tray_icon()->contextMenu()->actions())
                texts << a->text();
            return texts;
        }();
        QCOMPARE(tray_entries, QStringList({"Abrir", "Salir"}));

        EditorArea *a = select(*w, "a.md");
        type_into(a, "z");
        parts(*w).action_manager()->act_exit->trigger(); // "Salir" of the menus closes, which hides
        QVERIFY(!w->isVisible());
        QCOMPARE(v.read("a.md"), QByteArray("Az")); // hiding loses nothing either
        parts(*w).tray_icon()->contextMenu()->actions().at(0)->trigger(); // "Abrir"
        QVERIFY(w->isVisible());
        QVERIFY(!w->isMaximized());

        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        // Leaves by the path that does not turn the close into a hide. The request is remembered,
        // and the icon must disappear so that it does not remain in the tray without its window.
        w->force_quit();
        QVERIFY(parts(*w).force_quit_requested());
        QVERIFY(!parts(*w).tray_icon()->isVisible());
    }

    void leaving_an_unsavable_note_offers_a_way_out_data()
    {
        QTest::addColumn<QString>("leaving");    // "quit" (closing the window), "tab" (closing its tab) or
                                                 // "switch" (opening another vault)
        QTest::addColumn<QString>("cause");      // "read-only" or "folder gone" (deleted behind the editor)
        QTest::addColumn<QList<int>>("answers"); // per dialog: a choice's button, 1/0 for a confirmation
        // An empty answer is what a cancelled chooser returns. The chooser is replaced by its own
        // hook, so it does not appear among the dialog titles of a row.
        QTest::addColumn<QString>("save_as");     // what the file chooser answers
        QTest::addColumn<bool>("closes");         // the window, the tab, or the vault it shows
        QTest::addColumn<QStringList>("titles");  // the dialogs shown, in order
        const QString choice = "No se pudo guardar la nota";
        // For the first dialog the answers are button positions: 0 is saving elsewhere, 1 is
        // leaving without saving and 2 is Cancelar. The test checks this order too, and changing
        // it changes the meaning of every row.
        QTest::newRow("quit: Cancelar") << "quit" << "read-only" << QList<int>{2} << "" << false << QStringList{choice};
        QTest::newRow("quit: Salir sin guardar, confirmed") << "quit" << "read-only" << QList<int>{1, 1} << "" << true
                                                            << QStringList{choice, "Salir sin guardar"};
        // Refusing the confirmation must lead back to the first question, not out of the note. The
        // answers 1, 0 and 2 therefore give three dialogs, the last of which cancels.
        QTest::newRow("quit: Salir sin guardar, not confirmed, then Cancelar")
            << "quit" << "folder gone" << QList<int>{1, 0, 2} << "" << false
            << QStringList{choice, "Salir sin guardar", choice};
        // The folder does not exist when the rows are built, so its place is marked here and
        // filled in once the test has made its temporary directory.
        QTest::newRow("quit: Guardar como… in another folder")
            << "quit" << "read-only" << QList<int>{0} << "<elsewhere>/copia.md" << true << QStringList{choice};
        QTest::newRow("quit: Guardar como… cancelled, then Cancelar")
            << "quit" << "folder gone" << QList<int>{0, 2} << "" << false << QStringList{choice, choice};
        // Folders cannot be created under /proc, so this save fails as well. The four answers go
        // in turn to the choice, the error notice, the choice again and the confirmation; -1
        // merely dismisses the notice.
        QTest::newRow("quit: Guardar como… failing, then Salir sin guardar")
            << "quit" << "read-only" << QList<int>{0, -1, 1, 1} << "/proc/no/copia.md" << true
            << QStringList{choice, "Error al guardar", choice, "Salir sin guardar"};
        QTest::newRow("tab: Cancelar") << "tab" << "read-only" << QList<int>{2} << "" << false << QStringList{choice};
        QTest::newRow("tab: Cerrar sin guardar, confirmed") << "tab" << "folder gone" << QList<int>{1, 1} << "" << true
                                                            << QStringList{choice, "Cerrar sin guardar"};
        QTest::newRow("tab: Cerrar sin guardar, not confirmed, then Cancelar")
            << "tab" << "read-only" << QList<int>{1, 0, 2} << "" << false
            << QStringList{choice, "Cerrar sin guardar", choice};
        QTest::newRow("tab: Guardar como… in another folder")
            << "tab" << "read-only" << QList<int>{0} << "<elsewhere>/copia.md" << true << QStringList{choice};
        // Opening another vault must stop at the same question. If it is cancelled, the old vault
        // stays open with its tabs.
        QTest::newRow("switch: Cancelar") << "switch" << "folder gone" << QList<int>{2} << "" << false << QStringList{choice};
        QTest::newRow("switch: Cambiar sin guardar, confirmed")
            << "switch" << "read-only" << QList<int>{1, 1} << "" << true << QStringList{choice, "Cambiar sin guardar"};
        QTest::newRow("switch: Cambiar sin guardar, not confirmed, then Cancelar")
            << "switch" << "folder gone" << QList<int>{1, 0, 2} << "" << false
            << QStringList{choice, "Cambiar sin guardar", choice};
        // The text can be rescued even when the note's folder is gone, since the copy goes to a
        // folder outside the vault.
        QTest::newRow("switch: Guardar como… in another folder")
            << "switch" << "folder gone" << QList<int>{0} << "<elsewhere>/copia.md" << true << QStringList{choice};
        QTest::newRow("switch: Guardar como… cancelled, then Cambiar sin guardar")
            << "switch" << "read-only" << QList<int>{0, 1, 1} << "" << true
            << QStringList{choice, choice, "Cambiar sin guardar"};
    }

    // Types into a note, makes its file impossible to save, then leaves it by closing the window,
    // closing the tab or opening another vault. The outcome of all three is reduced to one flag,
    // left, and compared with the row; after that come the dialogs shown, the files, and the state
    // of whichever window or tab remains.
    void leaving_an_unsavable_note_offers_a_way_out()
    {
        QFETCH(QString, leaving);
        QFETCH(QString, cause);
        QFETCH(QList<int>, answers);
        QFETCH(QString, save_as);
        QFETCH(bool, closes);
        QFETCH(QStringList, titles);
        const bool quitting = leaving == "quit";
        const bool switching = leaving == "switch";
        Vault v, other;
        QTemporaryDir elsewhere;
        other.write("n.md", "N");
        v.write("sub/a.md", "A");
        v.write("b.md", "B");
        auto w = open_window(v.path());
        // The editor is destroyed in the rows where its tab or vault goes away. A QPointer turns
        // null then, where a plain pointer would dangle.
        QPointer<EditorArea> a = select(*w, "sub/a.md");
        type_into(a, " nuevo");
        TabbedEditorArea *tabs = parts(*w).tabbed_editor();
        // Done after the note was opened and edited, because it has to load normally first; the
        // save is what must fail.
        if (cause == "read-only")
            QVERIFY(QFile::setPermissions(v.file("sub/a.md"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        else
            QVERIFY(QDir(v.file("sub")).removeRecursively()); // deleted by another program
        // Another tab, which stays whatever happens to this one; leaving this one tries to save it.
        if (!quitting)
            open_in_new_tab(*w, "b.md");
        const QByteArray on_disk = v.read("sub/a.md"); // empty once deleted

        save_as.replace("<elsewhere>", elsewhere.path());
        ActionManager::save_file_chooser = [&](QWidget *, const QString &, const QString &, const QString &) {
            return save_as;
        };
        // A copy to take answers from. Each dialog uses up one, so whatever is left over at the
        // end means a dialog that was expected did not appear.
        QList<int> queue = answers;
        ModernDialog::set_test_responder([&](const DialogRequest &r) {
            // When the answers run out, each further dialog is rejected. An unexpected extra
            // question then ends in the comparison of titles and does not wait for a user.
            const int answer = queue.isEmpty() ? -1 : queue.takeFirst();
            // A choice takes the answer as the position of the button pressed. Other dialogs know
            // yes and no alone: 1 accepts, and both 0 and -1 reject.
            if (r.kind == DialogKind::Choice)
                return answer < 0 ? DialogAnswer::reject() : DialogAnswer::accept_row(answer);
            return answer == 1 ? DialogAnswer::accept() : DialogAnswer::reject();
        });
        bool left = false;
        if (quitting) {
            left = w->close();
        } else if (!switching) {
            // The tab is found by its editor, since another tab was opened beside it and a fixed
            // number would depend on where that one was placed.
            left = tabs->close_tab(tabs->tab_widget->indexOf(a));
        } else {
            ActionManager::directory_chooser = [&](QWidget *, const QString &, const QString &) { return other.path(); };
            parts(*w).action_manager()->act_open_vault->trigger();
            // Triggering an action returns nothing, so success is read from the folder the window
            // now works on.
            left = parts(*w).file_manager()->root_path == other.path();
            // The old tabs are destroyed later, from the event loop. Waiting here, before the
            // dialogs are listed, means that a question raised while they go is counted too.
            if (left)
                QTRY_VERIFY(a.isNull()); // the old vault's tabs are gone, with whatever they do as they go
        }
        QCOMPARE(left, closes);
        QStringList shown;
        for (const DialogRequest &r : ModernDialog::test_shown())
            shown << r.title;
        QCOMPARE(shown, titles);
        const DialogRequest first = ModernDialog::test_shown().first();
        QCOMPARE(first.kind, DialogKind::Choice);
        const QString give_up = quitting ? "Salir sin guardar" : switching ? "Cambiar sin guardar" : "Cerrar sin guardar";
        QCOMPARE(first.buttons, (QStringList{"Guardar como…", give_up, "Cancelar"}));
        QVERIFY(first.message.startsWith("«a.md» no se pudo guardar: "));
        const QString if_you = quitting ? "sales" : switching ? "cambias de bóveda" : "cierras la pestaña";
        QVERIFY2(first.message.contains(QString("Si %1 sin guardar, se pierden").arg(if_you)), qPrintable(first.message));
        // Together with the titles this proves that the dialogs and the answers matched one to
        // one.
        QVERIFY(queue.isEmpty());

        // The note's file is as it was; a copy holds the text where one was chosen; staying keeps it.
        QCOMPARE(v.read("sub/a.md"), on_disk);
        // With the folder deleted, no attempt to save may create it again; with a read-only file,
        // it must still be there.
        QCOMPARE(QFileInfo::exists(v.file("sub")), cause == "read-only"); // nothing brought back
        // Leaves out the rows where the chooser was cancelled or pointed to /proc, as no copy
        // exists there.
        if (save_as.startsWith(elsewhere.path()))
            QCOMPARE(test_support::read_file(save_as), QByteArray("A nuevo"));
        if (!closes) {
            QVERIFY(w->isVisible());
            // Staying must cost nothing: the editor still has the typed text and still counts as
            // unsaved, so a later attempt to leave asks again.
            QCOMPARE(a->text_editor->get_markdown_text(), QString("A nuevo"));
            QVERIFY(a->has_unsaved_changes());
        }
        if (!quitting) {
            QVERIFY(w->isVisible());
            QCOMPARE(v.read("b.md"), QByteArray("B"));
        }
        if (leaving == "tab") {
            QCOMPARE(tabs->tab_widget->count(), closes ? 1 : 2);
            // After a cancelled close the unsaved note is the current tab, so the user sees what
            // the question was about.
            QCOMPARE(tabs->current_note_id(), closes ? QString("b.md") : QString("sub/a.md"));
        }
        if (switching) {
            QCOMPARE(parts(*w).file_manager()->root_path, closes ? other.path() : QDir(v.path()).absolutePath());
            QCOMPARE(w->windowTitle(), QString("Tandu - %1").arg(QFileInfo(closes ? other.path() : v.path()).fileName()));
            // Both sides are truth values: the remembered vault must change when the switch
            // happened and must stay unchanged when it was cancelled.
            QCOMPARE(QSettings().value("last_vault_path").toString() == other.path(), closes);
            if (closes) {
                QVERIFY(parts(*w).tabbed_editor()->current_note_id().isEmpty());
                QCOMPARE(other.read("n.md"), QByteArray("N"));
            } else {
                QCOMPARE(tabs->tab_widget->count(), 2); // both tabs stay, the unsaved one in front
                QCOMPARE(tabs->current_note_id(), QString("sub/a.md"));
            }
        }
        // Gives the file its write permission back before the vault goes away. In the rows where
        // the folder was deleted there is no such file, and the failed result is ignored.
        QFile::setPermissions(v.file("sub/a.md"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Start-up writes the last note into config.json; on a disk with no room left that write fails,
    // and the old file stays as it was (it used to be emptied to 0 bytes).
    void a_full_disk_at_start_up_changes_nothing()
    {
        QTemporaryDir tmp;
        const QString disk = tmp.path() + "/disco";
        QDir().mkpath(disk);
        // Declared after the temporary directory, so it is destroyed before it: the mount goes
        // first and the folder holding it afterwards.
        tmpfs_mount::TmpfsMount mount(disk, "size=256k");
        if (!mount.valid())
            QSKIP("cannot mount a small file system here (needs root)");
        const QString vault = disk + "/Notas";
        test_support::write_file(vault, "config.json",
                                 "{\n    \"theme\": \"Dracula\",\n    \"last_opened_note\": \"b.md\",\n    \"extra\": [1, 2]\n}");
        test_support::write_file(vault, "a.md", "# A\n");
        test_support::write_file(vault, "b.md", "# B\n");
        // Opening a window needs this folder. Made in advance, it leaves the window nothing to
        // create that would alter the snapshot.
        QDir().mkpath(vault + "/images");
        // The filler asks for 512 KB on a disk of 256 KB, so the write stops when the space runs
        // out. It has to come after the notes, which need room, and it lies outside the vault, so
        // the snapshot does not include it.
        test_support::write_file(disk, "relleno", QByteArray(512 * 1024, 'r')); // cut short: the disk is full
        const auto before = vault_fixture::snapshot(vault);

        test_support::DiagCapture capture;
        auto w = open_window(vault);
        // Reading still works on a full disk, so the note stored in the configuration opens as
        // usual.
        QCOMPARE(parts(*w).tabbed_editor()->current_note_id(), QString("b.md"));
        select(*w, "a.md"); // records the note again
        // Compares the whole vault, so it would notice an emptied config.json as well as a
        // temporary file left behind by the failed write.
        QCOMPARE(vault_fixture::snapshot(vault), before);
        // The failure must also be reported, with the system's reason, and not be passed over in
        // silence.
        QVERIFY2(capture.contains("Error saving config: No queda espacio en el disco"), qPrintable(capture.lines().join('\n')));
    }

    // A newer edit than the autosave delay is still written when the process is about to quit.
    void quitting_saves_every_tab()
    {
        Vault v;
        v.write("a.md", "A");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        type_into(a, "q");
        // Qt declares aboutToQuit as a private signal, which other classes cannot emit directly;
        // calling it by name gets around that without ending the test run's own event loop.
        QMetaObject::invokeMethod(qApp, "aboutToQuit"); // what the event loop emits when it ends
        // Read at once: nothing runs after this signal in a real quit, so the save has to be
        // complete when it returns.
        QCOMPARE(v.read("a.md"), QByteArray("Aq"));
    }

    void switching_vault_saves_replaces_and_remembers()
    {
        Vault v, other;
        v.write("a.md", "A");
        other.write("n.md", "N");
        auto w = open_window(v.path(), true, true);
        EditorArea *a = select(*w, "a.md");
        type_into(a, "!");
        ActionManager *old_actions = parts(*w).action_manager();
        // Guarded pointers, because these objects belong to the old vault and are deleted during
        // or after the switch. They show both that the objects leave the window and that they are
        // really destroyed.
        QPointer<QAction> old_save = old_actions->act_save;
        QPointer<Sidebar> old_sidebar = parts(*w).sidebar();

        QVERIFY(w->switch_vault(other.path()));
        QCOMPARE(v.read("a.md"), QByteArray("A!")); // saved before the switch
        // The window stops being a draft with the switch, and its title names the new folder from
        // then on.
        QVERIFY(!parts(*w).is_draft());
        QCOMPARE(w->windowTitle(), QString("Tandu - %1").arg(QFileInfo(other.path()).fileName()));
        QCOMPARE(QSettings().value("last_vault_path").toString(), other.path());
        QCOMPARE(parts(*w).file_manager()->root_path, QDir(other.path()).absolutePath());
        QVERIFY(parts(*w).tabbed_editor()->current_note_id().isEmpty()); // the switch opens no note

        // Exactly one live action per shortcut: the old manager's are out of the window at once.
        int save_actions = 0;
        for (QAction *action : w->actions())
            if (action->shortcut() == QKeySequence(QKeySequence::Save))
                ++save_actions;
        QCOMPARE(save_actions, 1);
        QVERIFY(!w->actions().contains(old_save.data()));
        // Deletion may wait for the event loop, hence the retry; removal from the window, checked
        // just before, may not.
        QTRY_VERIFY(old_save.isNull()); // deleted with its manager
        QTRY_VERIFY(old_sidebar.isNull());

        // Edits in the new vault are autosaved.
        parts(*w).autosave_timer()->setInterval(100);
        EditorArea *n = select(*w, "n.md");
        type_into(n, "+");
        QTRY_COMPARE(other.read("n.md"), QByteArray("N+"));
    }

    void theme_switch_styles_the_window()
    {
        Vault v;
        v.write("a.md", "A");
        auto w = open_window(v.path(), false);
        w->switch_theme("Dracula");
        QCOMPARE(w->statusBar()->currentMessage(), QString("Tema cambiado a Dracula"));
        QCOMPARE(parts(*w).title_bar()->styleSheet(), ThemeManager::get_title_bar_style("Dracula"));
        QCOMPARE(parts(*w).sidebar()->tree_view->styleSheet(), ThemeManager::get_sidebar_style("Dracula"));
        QCOMPARE(parts(*w).search_manager()->get_widget()->styleSheet(), ThemeManager::get_search_bar_style("Dracula"));
        // The palette belongs to the application, so a theme switch reaches dialogs and other
        // windows as well, not just this one.
        QCOMPARE(qApp->palette().color(QPalette::Window), ThemeManager::get_palette("Dracula").color(QPalette::Window));
        // The parts are joined in this fixed order and compared as one string. Adding a part to
        // the application's style sheet, or reordering them, means changing this line too.
        QCOMPARE(qApp->styleSheet(), ThemeManager::get_scrollbar_style("Dracula") + ThemeManager::get_toolbar_style("Dracula")
                                          + ThemeManager::get_splitter_style("Dracula") + ThemeManager::get_tab_style("Dracula"));
    }

    void construction_applies_the_vault_theme()
    {
        Vault v;
        v.write("config.json", "{\"theme\": \"Midnight Gold\"}");
        // The window is only constructed, neither shown nor preloaded, so the theme has to be
        // applied by the constructor.
        MainWindow w(v.path());
        QCOMPARE(w.current_theme_name, QString("Midnight Gold"));
        QCOMPARE(parts(w).title_bar()->styleSheet(), ThemeManager::get_title_bar_style("Midnight Gold"));
    }

    void maximise_toggles_and_updates_the_glyph()
    {
        Vault v;
        auto w = open_window(v.path());
        w->toggle_maximize_restore();
        QVERIFY(parts(*w).is_maximized());
        QCOMPARE(parts(*w).title_bar()->maximize_btn->text(), QString("\u2750"));
        // The same call must undo both the state and the button's glyph, so the two cannot drift
        // apart after repeated clicks.
        w->toggle_maximize_restore();
        QVERIFY(!parts(*w).is_maximized());
        QCOMPARE(parts(*w).title_bar()->maximize_btn->text(), QString("\u25A1"));
    }

    void status_messages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("shown");
        QTest::newRow("with a timeout") << "Guardado." << 2000 << "Guardado.";
        QTest::newRow("without") << "Cargando" << 0 << "Cargando";
        // For Qt a timeout of 0 means that the message stays until it is replaced. An empty text
        // is a request to clear the bar, not a message to ignore.
        QTest::newRow("empty clears") << "" << 0 << "";
    }

    void status_messages()
    {
        QFETCH(QString, message);
        QFETCH(int, timeout);
        QFETCH(QString, shown);
        Vault v;
        MainWindow w(v.path());
        // Without an earlier message the row with the empty text would pass even if the slot did
        // nothing.
        w.statusBar()->showMessage("previous");
        w.on_editor_status(message, timeout);
        QCOMPARE(w.statusBar()->currentMessage(), shown);
    }
};

// The test class is defined in a .cpp file, so the meta-object code that moc generates for it has
// to be included below; without it the program would not link.
TANDU_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
