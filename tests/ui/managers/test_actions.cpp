// The window's commands: the action table, the vault commands with their dialogs, read mode,
// shortcuts that reach the window while text fields keep their editing keys, the format toolbar,
// and saving a draft as a vault.
#include "window_fixture.h"

#include "app/ui/custom_title_bar.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/editors/find_bar.h"
#include "app/ui/editors/title_editor.h"
#include "app/ui/features/image_handler.h"
#include "app/ui/features/search_manager.h"
#include "app/ui/managers/action_manager.h"
#include "app/ui/sidebar.h"
#include "app/ui/views/format_toolbar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextTable>
#include <QTreeView>

using namespace window_fixture;

namespace {

// Answers every modern dialog: input dialogs with `text`, the others accepted or rejected.
void answer_dialogs(const QString &text, bool accept_confirm = false)
{
    // The lambda copies both arguments because it outlives this call: ModernDialog goes on calling
    // it until another responder is set, which cleanup() does after the test.
    ModernDialog::set_test_responder([text, accept_confirm](const DialogRequest &r) {
        if (r.kind == DialogKind::Input)
            return DialogAnswer::accept_text(text);
        // Refusal is the default for confirmations, so a test that reaches a deletion question by
        // accident or on purpose keeps its files unless it passes true.
        if (r.kind == DialogKind::Confirm)
            return accept_confirm ? DialogAnswer::accept() : DialogAnswer::reject();
        return DialogAnswer::accept();
    });
}

// Filters the log of dialogs shown so far, in the order they came, and joins title and message as
// "title: message". The tests compare the whole list, so one dialog too many fails as well as a
// missing one; they rely on the log holding only the current test's dialogs.
QStringList messages_of(DialogKind kind)
{
    QStringList out;
    for (const DialogRequest &r : ModernDialog::test_shown())
        if (r.kind == kind)
            out << r.title + ": " + r.message;
    return out;
}

} // namespace

// Each test builds its own temporary vaults and its own window and drives them through actions or
// key presses. What the tests share is static: the dialog responder, the directory chooser, the
// image cache, the clipboard and QSettings. The first two are reset after each test.
class TestActions : public QObject {
    Q_OBJECT

private slots:
    // Windows are opened and closed all through the run. With Qt's default, closing the last one
    // would ask the application to quit while later tests still need the event loop for focus and
    // loading.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    // Runs after each test function and after each data row. The tests install lambdas that hold
    // references to their own locals, so both static hooks have to be replaced before the next
    // test can call them. An empty path stands for a folder dialog that was cancelled.
    void cleanup()
    {
        ModernDialog::set_test_responder({});
        ActionManager::directory_chooser = [](QWidget *, const QString &, const QString &) { return QString(); };
    }

    void action_table_data()
    {
        // The text is the key by which action_table() finds the action, so a renamed entry has to
        // be renamed here too. An empty key sequence is a check as well: it says the action has no
        // shortcut.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("new vault") << "Nueva Bóveda..." << QKeySequence() << true;
        // Standard keys are given by their role rather than spelled out, so the expected value
        // follows the platform the test runs on. The window's own keys, such as Ctrl+N, are
        // written literally.
        QTest::newRow("save") << "Guardar Nota" << QKeySequence(QKeySequence::Save) << true;
        QTest::newRow("exit") << "Salir" << QKeySequence(QKeySequence::Quit) << true;
        QTest::newRow("undo") << "Deshacer" << QKeySequence(QKeySequence::Undo) << true;
        QTest::newRow("delete") << "Eliminar Nota" << QKeySequence(QKeySequence::Delete) << true;
        QTest::newRow("zoom in") << "Zoom Texto (+)" << QKeySequence(QKeySequence::ZoomIn) << true;
        // The last plus is the key itself and the ones before it are separators, so this reads as
        // Ctrl, Shift and the plus key.
        QTest::newRow("image zoom in") << "Zoom Imagen (+)" << QKeySequence("Ctrl+Shift++") << true;
        QTest::newRow("image zoom out") << "Zoom Imagen (-)" << QKeySequence("Ctrl+Shift+-") << true;
        QTest::newRow("export pdf") << "Exportar PDF" << QKeySequence() << true;
        QTest::newRow("export doc") << "Exportar Documento..." << QKeySequence() << true;
        QTest::newRow("backup") << "Crear Copia de Seguridad..." << QKeySequence() << true;
        QTest::newRow("options") << "Opciones..." << QKeySequence() << true;
        QTest::newRow("theme") << "Tema" << QKeySequence() << true;
        QTest::newRow("about") << "Acerca de" << QKeySequence() << true;
        QTest::newRow("new note") << "Nueva Nota" << QKeySequence("Ctrl+N") << true;
        QTest::newRow("new folder") << "Nueva Carpeta..." << QKeySequence("Ctrl+Shift+N") << true;
        QTest::newRow("close tab") << "Cerrar Pestaña" << QKeySequence("Ctrl+W") << true;
        QTest::newRow("next tab") << "Pestaña Siguiente" << QKeySequence("Ctrl+Tab") << true;
        QTest::newRow("previous tab") << "Pestaña Anterior" << QKeySequence("Ctrl+Shift+Tab") << true;
        QTest::newRow("read mode") << "Modo Lectura / Edición" << QKeySequence("Ctrl+E") << true;
        QTest::newRow("bold") << "Negrita" << QKeySequence("Ctrl+B") << true;
        QTest::newRow("italic") << "Cursiva" << QKeySequence("Ctrl+I") << true;
        QTest::newRow("find") << "Buscar en la Nota..." << QKeySequence("Ctrl+F") << true;
        QTest::newRow("replace") << "Reemplazar..." << QKeySequence("Ctrl+H") << true;
        QTest::newRow("find next") << "Buscar Siguiente" << QKeySequence("F3") << true;
        QTest::newRow("find previous") << "Buscar Anterior" << QKeySequence("Shift+F3") << true;
    }

    void action_table()
    {
        QFETCH(QString, text);
        QFETCH(QKeySequence, shortcut);
        QFETCH(bool, enabled);
        Vault v;
        MainWindow w(v.path());
        // The search is by exact text and keeps the last match; no match leaves the pointer null,
        // which the next check turns into a failure before anything is read through it.
        QAction *found = nullptr;
        for (QAction *a : parts(w).action_manager()->actions())
            if (a->text() == text)
                found = a;
        QVERIFY(found);
        QCOMPARE(found->shortcut(), shortcut);
        QCOMPARE(found->isEnabled(), enabled);
        // The window is the parent, so it owns the action and deletes it with itself.
        QCOMPARE(found->parent(), &w);
        QVERIFY(w.actions().contains(found)); // attached to the window: shortcuts without menus
    }

    // The entries are read straight from the menu bar of the title bar and flattened to text, with
    // "-" for a separator. Whole lists are compared, so adding, moving or dropping an entry or a
    // separator needs the same change here.
    void menus_hold_the_entries_in_order()
    {
        Vault v;
        MainWindow w(v.path());
        QStringList tops, file, view;
        for (QAction *top : parts(w).title_bar()->menu_bar->actions())
            tops << top->text();
        QCOMPARE(tops, QStringList({"&Archivo", "&Editar", "&Ver", "&Herramientas", "&Ayuda"}));
        // The menus are reached by position, 0 for Archivo up to 3 for Herramientas, which the
        // comparison of the top titles has just confirmed. The ampersands in those titles mark the
        // mnemonic letters and are part of text().
        for (QAction *a : parts(w).title_bar()->menu_bar->actions().at(0)->menu()->actions())
            file << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(file, QStringList({"Nueva Nota", "Nueva Carpeta...", "-", "Nueva Bóveda...", "Abrir Bóveda...",
                                    "Abrir en Explorador de Archivos", "Nueva Nota Raíz", "Nueva Carpeta Raíz", "-",
                                    "Nueva Nota Hija", "Nueva Carpeta Hija", "-", "Exportar / Importar", "-",
                                    "Guardar Nota", "Cerrar Pestaña", "-", "Opciones...", "-", "Salir"}));
        QStringList edit;
        for (QAction *a : parts(w).title_bar()->menu_bar->actions().at(1)->menu()->actions())
            edit << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(edit, QStringList({"Deshacer", "Rehacer", "-", "Cortar", "Copiar", "Pegar", "-", "Negrita", "Cursiva",
                                    "-", "Buscar en la Nota...", "Reemplazar...", "Buscar Siguiente",
                                    "Buscar Anterior", "Buscar en la Bóveda", "-", "Eliminar Nota"}));
        for (QAction *a : parts(w).title_bar()->menu_bar->actions().at(2)->menu()->actions())
            view << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(view, QStringList({"Barra de Formato", "Modo Lectura / Edición", "-", "Pestaña Siguiente",
                                    "Pestaña Anterior", "-", "Zoom Texto (+)", "Zoom Texto (-)", "-",
                                    "Zoom Imagen (+)", "Zoom Imagen (-)"}));
        QStringList tools;
        for (QAction *a : parts(w).title_bar()->menu_bar->actions().at(3)->menu()->actions())
            tools << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(tools, QStringList({"Tema", "Ortografía"}));
        QVERIFY(parts(w).toggle_toolbar_action()->isChecked());
        w.show();
        // isHidden() tells whether the bar itself was hidden, not whether it can be seen on
        // screen. Two triggers go through both states and end with the bar shown again, as it
        // started.
        parts(w).toggle_toolbar_action()->trigger();
        QVERIFY(parts(w).editor_toolbar()->isHidden());
        parts(w).toggle_toolbar_action()->trigger();
        QVERIFY(!parts(w).editor_toolbar()->isHidden());
    }

    void read_mode_toggles_with_icon_and_message()
    {
        Vault v;
        v.write("a.md", "A");
        auto w = open_window(v.path());
        ActionManager *am = parts(*w).action_manager();
        // The action has an empty text before and after toggling: the mode is told by the icon and
        // the tool tip only, so a toggle that set a text would fail the last lines of this test.
        QVERIFY(am->act_mode_toggle->text().isEmpty());
        am->act_mode_toggle->trigger();
        QVERIFY(parts(*w).tabbed_editor()->text_editor()->isReadOnly());
        // The tool tip names the mode now in force and what a click would do next, so it has to
        // change on each trigger along with the status message.
        QCOMPARE(am->act_mode_toggle->toolTip(), QString("Modo Lectura (Clic para Editar)"));
        QCOMPARE(w->statusBar()->currentMessage(), QString("Modo cambiado a: Lectura"));
        am->act_mode_toggle->trigger();
        QVERIFY(!parts(*w).tabbed_editor()->text_editor()->isReadOnly());
        QCOMPARE(am->act_mode_toggle->toolTip(), QString("Modo Edición (Clic para Leer)"));
        QCOMPARE(w->statusBar()->currentMessage(), QString("Modo cambiado a: Edición"));
        QVERIFY(am->act_mode_toggle->text().isEmpty());
        QVERIFY(!am->act_mode_toggle->icon().isNull());
    }

    // The three outcomes of typing a name. Spaces around it are trimmed, so "  Diario  " makes the
    // folder "Diario"; a name already used by a folder is refused with an alert; a name of spaces
    // only is dropped without any dialog.
    void new_vault_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exists_before");
        QTest::addColumn<bool>("switched");
        QTest::newRow("trimmed name") << "  Diario  " << false << true;
        QTest::newRow("existing folder") << "Diario" << true << false;
        QTest::newRow("blank name") << "   " << false << false;
    }

    void new_vault()
    {
        QFETCH(QString, typed);
        QFETCH(bool, exists_before);
        QFETCH(bool, switched);
        Vault v, parent;
        if (exists_before)
            QDir().mkpath(parent.file("Diario"));
        auto w = open_window(v.path(), false);
        QString caption;
        // Takes the place of the folder dialog and records its caption, which proves that the
        // command asked for a location. It captures by reference, so the locals it uses have to
        // live until the trigger returns.
        ActionManager::directory_chooser = [&](QWidget *, const QString &c, const QString &) {
            caption = c;
            return parent.path();
        };
        answer_dialogs(typed);
        parts(*w).action_manager()->act_new_vault->trigger();
        QCOMPARE(caption, QString("Seleccionar ubicación para la nueva bóveda"));
        const QString folder = parent.file("Diario");
        if (switched) {
            // A new vault is more than an empty folder: both subfolders have to be there when the
            // window switches to it.
            QVERIFY(QFileInfo(folder + "/.obsidian").isDir());
            QVERIFY(QFileInfo(folder + "/images").isDir());
            QCOMPARE(parts(*w).file_manager()->root_path, folder);
            QCOMPARE(w->windowTitle(), QString("Tandu - Diario"));
            // The message repeats the name as it was typed, not as trimmed. The two leading spaces
            // follow the one after the colon, which gives three, and the two trailing ones are
            // kept, while the folder and the window title use "Diario".
            QCOMPARE(messages_of(DialogKind::Info), QStringList({"Éxito: Bóveda creada:   Diario  "}));
        } else {
            QCOMPARE(parts(*w).file_manager()->root_path, QDir(v.path()).absolutePath());
            // In the row with an existing folder the folder itself is there before the command, so
            // the test looks for .obsidian instead: a refused name must not turn somebody's folder
            // into a vault.
            QVERIFY(!QFileInfo::exists(folder + "/.obsidian"));
            QCOMPARE(messages_of(DialogKind::Alert),
                     exists_before ? QStringList({"Error: Ya existe una carpeta con ese nombre."}) : QStringList());
        }
    }

    // A new vault whose switch the user cancels (a note of the old one cannot be saved) is not
    // left behind as an empty folder; one chosen to leave the note behind is opened.
    void new_vault_with_an_unsavable_note_data()
    {
        // The number is the row that the responder gives back for the choice dialog: 2 is
        // "Cancelar" and 1 is "Cambiar sin guardar". After the latter, any confirmation is
        // accepted by the responder's last line.
        QTest::addColumn<int>("choice"); // the button of the question about the unsaved note
        QTest::addColumn<bool>("switched");
        QTest::newRow("Cancelar") << 2 << false;
        QTest::newRow("Cambiar sin guardar, confirmed") << 1 << true;
    }

    void new_vault_with_an_unsavable_note()
    {
        QFETCH(int, choice);
        QFETCH(bool, switched);
        Vault v, parent;
        v.write("a.md", "A");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        type_into(a, "!");
        // With the file read-only the pending "!" cannot be written, and that is what brings up
        // the question about the unsaved note when the vault is switched.
        QVERIFY(QFile::setPermissions(v.file("a.md"), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        ActionManager::directory_chooser = [&](QWidget *, const QString &, const QString &) { return parent.path(); };
        QStringList asked;
        // answer_dialogs() would accept a choice dialog without naming a row, so this test has a
        // responder of its own. It also records the titles in order, to show that the name is
        // asked for before the question about the note.
        ModernDialog::set_test_responder([&](const DialogRequest &r) {
            asked << r.title;
            if (r.kind == DialogKind::Input)
                return DialogAnswer::accept_text("Diario");
            if (r.kind == DialogKind::Choice)
                return DialogAnswer::accept_row(choice);
            return DialogAnswer::accept();
        });
        parts(*w).action_manager()->act_new_vault->trigger();
        QCOMPARE(asked.mid(0, 2), (QStringList{"Nueva Bóveda", "No se pudo guardar la nota"}));
        QCOMPARE(parts(*w).file_manager()->root_path,
                 switched ? parent.file("Diario") : QDir(v.path()).absolutePath());
        // The folder exists afterwards exactly when the switch went through. On "Cancelar" it must
        // be gone again, otherwise a second try with the same name would be refused as taken.
        QCOMPARE(QFileInfo::exists(parent.file("Diario")), switched);
        // The file keeps "A" in both rows, since neither choice saves it. After "Cancelar" the
        // editor still holds "A!", so the typed text is not lost with the failed save.
        QCOMPARE(v.read("a.md"), QByteArray("A"));
        if (!switched)
            QCOMPARE(a->text_editor->get_markdown_text(), QString("A!"));
        // The file becomes writable again before the temporary vault that holds it is cleaned up.
        QFile::setPermissions(v.file("a.md"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void open_vault_switches_to_the_chosen_folder()
    {
        Vault v, other;
        other.write("x.md", "x");
        auto w = open_window(v.path(), false);
        ActionManager::directory_chooser = [&](QWidget *, const QString &caption, const QString &start) {
            // A wrong caption or start folder gives an empty path, the same as a cancelled dialog.
            // The vault is then not switched and the comparison of the root path fails, so the
            // arguments are checked without assertions inside the lambda.
            if (caption != "Abrir Bóveda (Seleccionar Carpeta)" || !start.endsWith("Documentos"))
                return QString();
            return other.path();
        };
        parts(*w).action_manager()->act_open_vault->trigger();
        QCOMPARE(parts(*w).file_manager()->root_path, other.path());
        // The choice is also stored in the settings, not just applied to this window.
        QCOMPARE(QSettings().value("last_vault_path").toString(), other.path());
    }

    void about_box()
    {
        Vault v;
        MainWindow w(v.path());
        answer_dialogs(QString());
        parts(w).action_manager()->act_about->trigger();
        const QStringList shown = messages_of(DialogKind::Info);
        // The count comes first because a failed comparison leaves the test at once, so shown[0]
        // is read only when there is one.
        QCOMPARE(shown.size(), 1);
        // Only the beginning and the end are compared. What stands between "Construida con Qt" and
        // "y Archivos Markdown." is left open, so a change in that part does not break the test.
        QVERIFY(shown[0].startsWith("Acerca de: Tandu\n\nUna aplicación jerárquica para tomar notas.\nConstruida con Qt"));
        QVERIFY(shown[0].endsWith("y Archivos Markdown."));
    }

    // Shortcuts reach the window with every menu closed; the note editor, the title and the search
    // box keep Delete, Backspace, copy, cut, paste and undo for their own text.
    void shortcuts_reach_the_window_but_not_over_text_fields()
    {
        Vault v;
        v.write("a.md", "Hello");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        answer_dialogs(QString());

        NoteEditor *editor = a->text_editor;
        editor->setFocus();
        // The window system grants focus asynchronously, so the test waits for it instead of
        // reading it once. The same wait stands wherever a key press depends on which field has
        // the keyboard.
        QTRY_VERIFY(editor->hasFocus());
        // The caret position decides what the keys remove: Delete at the start takes the "H" and
        // Backspace at the end takes the "o", which leaves "ell". Undo then brings back only the
        // last step, "ello".
        editor->moveCursor(QTextCursor::Start);
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(editor->toPlainText(), QString("ello"));
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(editor->toPlainText(), QString("ell"));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), QString("ello"));
        // The file being there would prove little by itself, because the responder refuses
        // confirmations. The empty dialog log is what shows that Delete never reached the command
        // that removes the note.
        QVERIFY(ModernDialog::test_shown().isEmpty()); // no deletion was asked for
        QVERIFY(QFileInfo::exists(v.file("a.md")));

        // The old message is cleared so that "Guardado." can only come from the key press that
        // follows.
        w->statusBar()->clearMessage();
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(v.read("a.md"), QByteArray("ello"));
        QCOMPARE(w->statusBar()->currentMessage(), QString("Guardado."));

        const int size = editor->font().pointSize();
        QTest::keyClick(editor, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(editor->font().pointSize() > size);

        // Ctrl+K shows the search box and gives it the focus; paste there goes into the box.
        auto *box = qobject_cast<QLineEdit *>(parts(*w).search_manager()->get_widget());
        // The key is sent to the editor, which has the focus, and has to travel up to the window's
        // action. The search box may be hidden until then, so the test checks that it is visible
        // before waiting for its focus.
        QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(box->isVisible());
        QTRY_VERIFY(box->hasFocus());
        QGuiApplication::clipboard()->setText("pasted");
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), QString("pasted"));
        // The paste has to land in one place only: the box has the text and the note is unchanged.
        QCOMPARE(editor->toPlainText(), QString("ello"));

        // From the tree, Delete is the command "Eliminar Nota" (asked first; here refused).
        parts(*w).sidebar()->tree_view->setFocus();
        QTRY_VERIFY(parts(*w).sidebar()->tree_view->hasFocus());
        QTest::keyClick(parts(*w).sidebar()->tree_view, Qt::Key_Delete);
        // Exactly one question proves that Delete did reach the command from the tree, while the
        // refusal keeps the file for the next line.
        QCOMPARE(messages_of(DialogKind::Confirm).size(), 1);
        QVERIFY(QFileInfo::exists(v.file("a.md")));
    }

    // Ctrl+N makes "Sin título" (numbered when taken) in the folder of what the current tab shows
    // and opens it with the keyboard in its title: what is typed names it, Return goes on to the
    // text, and the text typed there is the note's.
    void new_note_key_data()
    {
        QTest::addColumn<QString>("shown"); // what the current tab shows; empty for nothing
        QTest::addColumn<bool>("folder_page");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("created");
        // Each row gives the state before the key and the path expected after it. The number
        // starts at 1 and goes up to the first free name: with "Sin título" and "Sin título 1"
        // both there, the new note is "Sin título 2".
        QTest::newRow("beside the note") << "Docs/a.md" << false << QStringList() << "Docs/Sin título.md";
        QTest::newRow("numbered when taken") << "Docs/a.md" << false
                                             << QStringList{"Docs/Sin título.md", "Docs/Sin título 1.md"}
                                             << "Docs/Sin título 2.md";
        // The trailing slash makes this entry a folder. It has no .md ending, yet it takes the
        // name, so the note at the same level becomes "Sin título 1".
        QTest::newRow("a folder named so is taken too") << "b.md" << false << QStringList{"Sin título/"}
                                                       << "Sin título 1.md";
        QTest::newRow("in the folder a page shows") << "Docs" << true << QStringList() << "Docs/Sin título.md";
        QTest::newRow("at the top level") << "b.md" << false << QStringList() << "Sin título.md";
        QTest::newRow("with nothing open") << "" << false << QStringList() << "Sin título.md";
    }

    void new_note_key()
    {
        QFETCH(QString, shown);
        QFETCH(bool, folder_page);
        QFETCH(QStringList, taken);
        QFETCH(QString, created);
        Vault v;
        v.write("Docs/a.md", "A");
        v.write("b.md", "B");
        v.make_tree(taken);
        auto w = open_window(v.path());
        TabbedEditorArea *tabs = parts(*w).tabbed_editor();
        if (folder_page)
            w->on_sidebar_note_selected(shown, true);
        else if (!shown.isEmpty())
            select(*w, shown);
        else
            QVERIFY(tabs->close_tab(tabs->tab_widget->currentIndex()));
        QWidget *from = shown.isEmpty() ? static_cast<QWidget *>(parts(*w).sidebar()->tree_view)
                                        : static_cast<QWidget *>(tabs->text_editor());
        from->setFocus();
        QTRY_VERIFY(from->hasFocus());

        QTest::keyClick(from, Qt::Key_N, Qt::ControlModifier);
        EditorArea *area = tabs->get_current_editor();
        QCOMPARE(area->current_note_id, created);
        QVERIFY(v.exists(created));
        // The title is checked once the note has loaded, because focus and selection are settled
        // only with the new note in place.
        QVERIFY(wait_loaded(area));
        QTRY_VERIFY(area->title_edit->hasFocus());
        // The whole title is selected, so the first letter typed replaces it. Without that "Plan"
        // would be added to "Sin título" instead of naming the note.
        QCOMPARE(area->title_edit->textCursor().selectedText(), QFileInfo(created).completeBaseName());

        QTest::keyClicks(area->title_edit, "Plan");
        QTest::keyClick(area->title_edit, Qt::Key_Return);
        // QFileInfo gives "." as the path of a bare file name. A note at the top level is
        // therefore handled apart, because its id is "Plan.md" and not "./Plan.md"; in a folder
        // the path is put in front, as in "Docs/Plan.md".
        const QString renamed = QFileInfo(created).path() == "." ? QString("Plan.md") : QFileInfo(created).path() + "/Plan.md";
        QTRY_VERIFY(area->text_editor->hasFocus());
        QCOMPARE(area->current_note_id, renamed);
        // The note is renamed and not copied, so nothing is left under the first name.
        QVERIFY(!v.exists(created));
        QTest::keyClicks(area->text_editor, "hola");
        QVERIFY(w->save_all_tabs(true));
        // The file holds exactly what was typed into the text: the title did not get into it, and
        // Return added no empty line in front.
        QCOMPARE(v.read(renamed), QByteArray("hola"));
    }

    // Ctrl+Shift+N asks for a name and makes the folder where Ctrl+N would make a note.
    void new_folder_key_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("created");
        QTest::newRow("beside the note") << "Docs/a.md" << "Docs/Ideas";
        QTest::newRow("at the top level") << "b.md" << "Ideas";
    }

    void new_folder_key()
    {
        QFETCH(QString, shown);
        QFETCH(QString, created);
        Vault v;
        v.write("Docs/a.md", "A");
        v.write("b.md", "B");
        auto w = open_window(v.path());
        EditorArea *area = select(*w, shown);
        area->text_editor->setFocus();
        QTRY_VERIFY(area->text_editor->hasFocus());
        // The same answer is given to the name dialog in both rows, so the place of the new folder
        // depends only on the note shown when the key was pressed.
        answer_dialogs("Ideas");
        QTest::keyClick(area->text_editor, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(QFileInfo(v.file(created)).isDir());
        QCOMPARE(area->current_note_id, shown); // the note shown stays
    }

    // A name typed into a title that cannot be taken leaves the file as it was, and the title
    // names it again; Escape gives up what was typed.
    void title_rename_refused_or_given_up_data()
    {
        // The alert column holds the title of the dialog expected, or nothing when no dialog may
        // appear, as with Escape.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("alert");
        QTest::newRow("a taken name") << "b" << Qt::Key_Return << "Error";
        // A slash is refused rather than read as a folder, so typing "x/y" cannot move the note to
        // another place.
        QTest::newRow("a path") << "x/y" << Qt::Key_Return << "Nombre no válido";
        QTest::newRow("given up") << "otro" << Qt::Key_Escape << "";
    }

    void title_rename_refused_or_given_up()
    {
        QFETCH(QString, typed);
        QFETCH(Qt::Key, key);
        QFETCH(QString, alert);
        Vault v;
        v.write("a.md", "A");
        v.write("b.md", "B");
        auto w = open_window(v.path());
        answer_dialogs(QString());
        EditorArea *area = select(*w, "a.md");
        area->title_edit->setFocus();
        // The old title is selected first, so the typed text stands alone: "b" is then the name of
        // the other note and not "ab" or "ba".
        area->title_edit->selectAll();
        QTest::keyClicks(area->title_edit, typed);
        QTest::keyClick(area->title_edit, key);
        // Refused or given up, the keyboard goes on to the text in all three rows, and by then the
        // title shows "a" again.
        QTRY_VERIFY(area->text_editor->hasFocus());
        QCOMPARE(area->current_note_id, QString("a.md"));
        QCOMPARE(area->title_edit->toPlainText(), QString("a"));
        QCOMPARE(v.read("a.md"), QByteArray("A"));
        // The taken name belongs to a real note here, and its content is compared to show that the
        // refused rename did not overwrite it.
        QCOMPARE(v.read("b.md"), QByteArray("B"));
        const QStringList alerts = messages_of(DialogKind::Alert);
        QCOMPARE(alerts.size(), alert.isEmpty() ? 0 : 1);
        // messages_of() puts the title before ": ", so this compares the dialog's title and leaves
        // the wording of the message free.
        if (!alert.isEmpty())
            QVERIFY(alerts.first().startsWith(alert + ": "));
    }

    // Ctrl+Tab and Ctrl+Shift+Tab go round the tabs from the note, its title or the find bar;
    // Ctrl+W closes the current one.
    void tab_keys()
    {
        Vault v;
        v.write("a.md", "A");
        v.write("b.md", "B");
        v.write("c.md", "C");
        auto w = open_window(v.path());
        select(*w, "a.md");
        open_in_new_tab(*w, "b.md");
        open_in_new_tab(*w, "c.md");
        TabbedEditorArea *tabs = parts(*w).tabbed_editor();
        QTabWidget *tw = tabs->tab_widget;
        // A newly opened tab becomes the current one, so the walk starts at the third. The indexes
        // go 2, 0, 1 forward and then 0, 2 back, which covers the wrap at both ends.
        QCOMPARE(tw->currentIndex(), 2);
        // Changing tabs moves the focus to another widget, so the target is looked up at each
        // press. A null target ends only the lambda, with the test already marked as failed.
        auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            QWidget *target = QApplication::focusWidget();
            QVERIFY(target);
            QTest::keyClick(target, key, modifiers);
        };
        tabs->text_editor()->setFocus();
        QTRY_VERIFY(tabs->text_editor()->hasFocus());
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tw->currentIndex(), 0); // round from the last
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tw->currentIndex(), 1);
        // The window system sends Shift+Tab as Backtab; either form goes back.
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tw->currentIndex(), 0);
        press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tw->currentIndex(), 2);
        // No tab character went into any note.
        for (const QString id : {"a.md", "b.md", "c.md"})
            QVERIFY(!v.read(id).contains('\t'));

        // The title is a text field of its own and could keep Tab for itself, so the step from it
        // is tested apart: the third tab is current and the next one is again the first.
        tabs->get_current_editor()->title_edit->setFocus();
        QTRY_VERIFY(tabs->get_current_editor()->title_edit->hasFocus());
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tw->currentIndex(), 0);

        tabs->text_editor()->setFocus();
        QTRY_VERIFY(tabs->text_editor()->hasFocus());
        // The first tab, a.md, is current when Ctrl+W comes. The others move down by one, so b.md
        // is current at index 0 and c.md is found at index 1.
        press(Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(tw->count(), 2);
        QCOMPARE(tabs->current_note_id(), QString("b.md"));
        QCOMPARE(qobject_cast<EditorArea *>(tw->widget(1))->current_note_id, QString("c.md"));
    }

    // The editing keys act on the note that has the keyboard, and only there.
    void editing_keys_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("result");
        QTest::newRow("bold") << Qt::Key_B << "uno **dos** tres";
        QTest::newRow("italic") << Qt::Key_I << "uno *dos* tres";
    }

    void editing_keys()
    {
        QFETCH(Qt::Key, key);
        QFETCH(QString, result);
        Vault v;
        v.write("a.md", "uno dos tres");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        NoteEditor *editor = a->text_editor;
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        QTextCursor c = editor->textCursor();
        // Positions count characters from 0, so 4 to 7 covers "dos" in "uno dos tres". The anchor
        // stays at 4 and the markers go on both sides of the selection.
        c.setPosition(4);
        c.setPosition(7, QTextCursor::KeepAnchor);
        editor->setTextCursor(c);
        QTest::keyClick(editor, key, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), result);

        // In the search box the same key leaves the note alone.
        editor->undo();
        // The final comparison needs the undo just before to have removed the markers, and it also
        // proves that the key pressed in the box added none.
        auto *box = qobject_cast<QLineEdit *>(parts(*w).search_manager()->get_widget());
        QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, key, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), QString("uno dos tres"));
    }

    void read_mode_key()
    {
        Vault v;
        v.write("a.md", "A");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        a->text_editor->setFocus();
        QTRY_VERIFY(a->text_editor->hasFocus());
        QTest::keyClick(a->text_editor, Qt::Key_E, Qt::ControlModifier);
        QVERIFY(a->text_editor->isReadOnly());
        QCOMPARE(w->statusBar()->currentMessage(), QString("Modo cambiado a: Lectura"));
        // The title follows the mode together with the text, because a name typed there would
        // rename the file.
        QVERIFY(a->title_edit->isReadOnly()); // no renaming in read mode either
        QTest::keyClick(a->text_editor, Qt::Key_E, Qt::ControlModifier);
        QVERIFY(!a->text_editor->isReadOnly());
        QVERIFY(!a->title_edit->isReadOnly());
    }

    // In the window: Ctrl+F finds a word, F3 goes on, Escape leaves it selected and typing
    // replaces it; Ctrl+H opens the replace row without touching the text.
    void find_keys()
    {
        Vault v;
        v.write("a.md", "gato perro gato");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        NoteEditor *editor = a->text_editor;
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(a->find_bar->isVisible());
        QTRY_VERIFY(a->find_bar->find_field->hasFocus());
        QTest::keyClicks(a->find_bar->find_field, "gato");
        // The counter is polled because the search need not have finished when the last key press
        // returns. It reads current match and total: "gato" occurs twice, so it starts at 1 of 2.
        QTRY_COMPARE(a->find_bar->count_label->text(), QString("1 de 2"));
        QTest::keyClick(a->find_bar->find_field, Qt::Key_F3);
        QTRY_COMPARE(a->find_bar->count_label->text(), QString("2 de 2"));
        // Going back to the first match decides the rest of the test: Escape leaves that one
        // selected, so typing "gata" changes the first word and the second "gato" stays.
        QTest::keyClick(a->find_bar->find_field, Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE(a->find_bar->count_label->text(), QString("1 de 2"));
        QTest::keyClick(a->find_bar->find_field, Qt::Key_Escape);
        QVERIFY(!a->find_bar->isVisible());
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClicks(editor, "gata");
        QCOMPARE(editor->toPlainText(), QString("gata perro gato"));

        QTest::keyClick(editor, Qt::Key_H, Qt::ControlModifier);
        // With the replace row open the text is compared again, since Ctrl+H could otherwise be
        // taken by the editor as an editing key.
        QVERIFY(a->find_bar->replace_field->isVisible());
        QCOMPARE(editor->toPlainText(), QString("gata perro gato"));
    }

    void toolbar_buttons_and_retargeting()
    {
        Vault v;
        v.write("a.md", "first");
        v.write("b.md", "second");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        FormatToolbar *bar = parts(*w).editor_toolbar();
        QCOMPARE(bar->objectName(), QString("FormatToolbarV2"));
        QCOMPARE(bar->windowTitle(), QString("Barra de Formato"));
        QVERIFY(!bar->isMovable());
        QVERIFY(!bar->isFloatable());
        QStringList tips;
        QAction *bold = nullptr, *undo = nullptr, *highlight = nullptr;
        // The buttons are picked by what they show: bold by its letter, undo by its arrow, and
        // highlight by its tool tip, since its text depends on the icon theme. Separators are
        // skipped so that the list of tips holds buttons only.
        for (QAction *action : bar->actions()) {
            if (action->isSeparator())
                continue;
            tips << action->toolTip();
            if (action->text() == "N")
                bold = action;
            if (action->text() == QString("\u21B6"))
                undo = action;
            if (action->toolTip() == "Resaltar")
                highlight = action;
        }
        // In Spanish only, with the keys where there are some.
        const auto keys = [](QKeySequence::StandardKey key) { return QKeySequence(key).toString(QKeySequence::NativeText); };
        QCOMPARE(tips, QStringList({"Deshacer (" + keys(QKeySequence::Undo) + ")", "Rehacer (" + keys(QKeySequence::Redo) + ")",
                                    "Negrita (Ctrl+B)", "Cursiva (Ctrl+I)", "Subrayado", "Resaltar", "Título 1",
                                    "Título 2", "Título 3", "Insertar Tabla (2x2)", "Insertar Índice",
                                    "Insertar Bloque de Código (Python)"}));
        QVERIFY(bold->font().bold());
        // Where the icon theme has no highlight icon the button falls back to a pen symbol as its
        // text; otherwise the text is the command's name. Both are accepted, as the theme differs
        // from one machine to another.
        if (QIcon::fromTheme("format-text-highlight").isNull())
            QCOMPARE(highlight->text(), QString("\U0001F58D"));
        else
            QCOMPARE(highlight->text(), QString("Resaltar"));

        // The toolbar was there before this tab was opened. Its buttons have to act on the tab
        // that is current when they are pressed, so the second note changes and the first stays as
        // it was, for undo too.
        EditorArea *b = open_in_new_tab(*w, "b.md");
        b->text_editor->selectAll();
        bold->trigger();
        QCOMPARE(b->text_editor->toPlainText(), QString("**second**"));
        QCOMPARE(a->text_editor->toPlainText(), QString("first"));
        undo->trigger();
        QCOMPARE(b->text_editor->toPlainText(), QString("second"));
    }

    void rich_content_commands_reach_the_current_editor()
    {
        Vault v;
        v.write("a.md", "first");
        v.write("b.md", "# Uno\n## Dos");
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        EditorArea *b = open_in_new_tab(*w, "b.md");
        auto *bar = w->findChild<FormatToolbar *>();
        QVERIFY(bar);
        // The cast on the last return gives both returns the same type, which the lambda needs to
        // have its return type deduced. An unknown text gives null.
        auto button = [&](const QString &text) {
            for (QAction *action : bar->actions())
                if (action->text() == text)
                    return action;
            return static_cast<QAction *>(nullptr);
        };
        b->text_editor->moveCursor(QTextCursor::Start);
        // The index is built from the note's headings and goes in at the caret, here before them.
        // Each deeper level is indented by two spaces, so "# Uno" gives a plain entry and "## Dos"
        // an indented one.
        button("Índice")->trigger();
        QVERIFY(b->text_editor->toPlainText().startsWith("## Índice\n* [[#Uno]]\n  * [[#Dos]]\n\n"));
        // The caret goes to the end so that the code block becomes the last thing in the note and
        // can be checked with endsWith().
        b->text_editor->moveCursor(QTextCursor::End);
        button("Código")->trigger();
        QVERIFY(b->text_editor->toPlainText().endsWith("```python\n\n```"));
        button("Tabla")->trigger();
        // The table is found through the caret, so this also checks that the caret is left inside
        // the new table.
        QTextTable *table = b->text_editor->textCursor().currentTable();
        QVERIFY(table);
        QCOMPARE(table->rows(), 2);
        QCOMPARE(table->columns(), 2);
        QCOMPARE(a->text_editor->toPlainText(), QString("first"));

        QAction *zoom_in = nullptr;
        for (QAction *action : parts(*w).action_manager()->actions())
            if (action->text() == "Zoom Imagen (+)")
                zoom_in = action;
        zoom_in->trigger();
        // One step takes the scale from 1.0 to 1.1, compared with a small tolerance because 1.1
        // has no exact binary form. The other tab keeps exactly 1.0: the scale belongs to each
        // editor.
        QVERIFY(qAbs(b->text_editor->image_scale - 1.1) < 1e-9);
        QCOMPARE(a->text_editor->image_scale, 1.0);
    }

    void switching_vault_empties_the_image_cache()
    {
        Vault first, second;
        first.write("a.md", "a");
        auto w = open_window(first.path(), false);
        // The cache is static and so outlives any vault. The image is made in memory and no file
        // of that name is written; all that counts is that an entry exists before the switch.
        ImageHandler::cache_image(first.file("foto.png"), QImage(2, 2, QImage::Format_RGB32));
        QVERIFY(w->switch_vault(second.path()));
        QCOMPARE(ImageHandler::cache_size(), 0);
    }

    void saving_a_draft_makes_a_vault_of_it()
    {
        Vault draft, parent;
        draft.write("idea.md", "idea");
        draft.write("Sub/more.md", "more");
        // The last argument opens the folder as a draft, the state that is_draft() reports and
        // that must be gone once the vault is made.
        auto w = open_window(draft.path(), true, true);
        EditorArea *area = select(*w, "idea.md");
        type_into(area, " typed");
        ActionManager::directory_chooser = [&](QWidget *, const QString &, const QString &) { return parent.path(); };
        answer_dialogs("Guardada");
        // In a draft the save key leads to the folder and name questions. The typed text is still
        // unsaved at this point, so it has to be written before the notes are copied, or the vault
        // would get the old "idea".
        QTest::keyClick(area->text_editor, Qt::Key_S, Qt::ControlModifier);

        const QString vault = parent.file("Guardada");
        QCOMPARE(test_support::read_file(vault + "/idea.md"), QByteArray("idea typed"));
        QCOMPARE(test_support::read_file(vault + "/Sub/more.md"), QByteArray("more"));
        QCOMPARE(draft.read("idea.md"), QByteArray("idea typed")); // the draft keeps everything
        QVERIFY(!parts(*w).is_draft());
        // The window moves over to the new vault in full: root folder, stored last path, title,
        // and the same note open under its id, which is relative to the vault and so does not
        // change.
        QCOMPARE(parts(*w).file_manager()->root_path, vault);
        QCOMPARE(QSettings().value("last_vault_path").toString(), vault);
        QCOMPARE(w->windowTitle(), QString("Tandu - Guardada"));
        QCOMPARE(parts(*w).tabbed_editor()->current_note_id(), QString("idea.md"));
        QCOMPARE(messages_of(DialogKind::Info), QStringList({"Éxito: Bóveda creada: Guardada"}));
    }

    // Closing a draft that holds notes offers to keep them as a vault: "Salir" closes, a finished
    // vault closes too, a vault left unfinished keeps the window open; an empty draft just closes.
    void closing_a_draft_offers_to_keep_it_data()
    {
        // The keep column is the answer to the question, and choose_folder tells whether a
        // location is then given. Only the row that says yes and gives no location leaves the
        // window open.
        QTest::addColumn<bool>("has_note");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("choose_folder");
        QTest::addColumn<bool>("closes");
        QTest::newRow("leave it") << true << false << false << true;
        QTest::newRow("keep it as a vault") << true << true << true << true;
        QTest::newRow("keep it, then cancel the folder") << true << true << false << false;
        QTest::newRow("nothing written") << false << false << false << true;
    }
    void closing_a_draft_offers_to_keep_it()
    {
        QFETCH(bool, has_note);
        QFETCH(bool, keep);
        QFETCH(bool, choose_folder);
        QFETCH(bool, closes);
        Vault draft, parent;
        if (has_note)
            draft.write("idea.md", "idea");
        auto w = open_window(draft.path(), true, true);
        ActionManager::directory_chooser = [&](QWidget *, const QString &, const QString &) {
            // An empty path is a cancelled folder dialog, which leaves the vault unfinished.
            return choose_folder ? parent.path() : QString();
        };
        answer_dialogs("Guardada", keep);
        // close() returns whether the window accepted the close event, so false means that it
        // stayed open.
        QCOMPARE(w->close(), closes);
        const QStringList asked = messages_of(DialogKind::Confirm);
        // A draft without notes must close without a question. There is no note to look for
        // afterwards either, so the row ends here.
        if (!has_note) {
            QVERIFY2(asked.isEmpty(), qPrintable(asked.join("|")));
            return;
        }
        QCOMPARE(asked, QStringList{"Borrador sin guardar: Las notas del borrador quedan en " + draft.path() +
                                    " y no se abrirán en el próximo inicio. ¿Guardarlas como bóveda antes de salir?"});
        // The window stops being a draft only when both answers were given. With keep true and no
        // folder the expression !(true && false) is true, so it is still a draft and its notes are
        // still where they were.
        QCOMPARE(parts(*w).is_draft(), !(keep && choose_folder));
        QCOMPARE(QFileInfo::exists(parent.file("Guardada/idea.md")), keep && choose_folder);
        QCOMPARE(draft.read("idea.md"), QByteArray("idea")); // the draft itself is never removed
    }
};

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// here, after the class.
TANDU_TEST_MAIN(TestActions)
#include "test_actions.moc"
