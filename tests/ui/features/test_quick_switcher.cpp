// The quick switcher in the real window: Ctrl+O, typing, the keys of the list, and the note it opens
// with the keyboard in its text.
#include "app/ui/features/quick_switcher.h"
#include "app/ui/sidebar.h"
#include "window_fixture.h"

#include <QLineEdit>
#include <QListView>
#include <QTreeView>

using namespace window_fixture;

namespace {

struct SwitcherWindow {
    Vault vault;
    std::unique_ptr<MainWindow> window;
    QuickSwitcher *switcher = nullptr;

    SwitcherWindow()
    {
        vault.write("inicio.md", "Inicio\n");
        vault.write("Proyectos/Clientes/Reunión con cliente.md", "Acta de la reunión\n");
        vault.write("Proyectos/Plan anual.md", "Objetivos\n");
        vault.write("Archivo/Viejo/Canción nueva.md", "La letra\n");
        vault.write(".oculto/secreto.md", "no\n");
        vault.write("Adjuntos/foto.png", "png");
        window = open_window(vault.path());
        switcher = parts(*window).quick_switcher();
    }

    // Ctrl+O as the user presses it, then the list of the vault's notes once it has arrived.
    void open_switcher()
    {
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(switcher->isVisible() && !switcher->listing(), 5000);
    }
    void type(const QString &text) { QTest::keyClicks(switcher->query_field(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(switcher->query_field(), key, modifiers);
    }
    EditorArea *current() const { return parts(*window).tabbed_editor()->get_current_editor(); }
};

} // namespace

class TestQuickSwitcher : public QObject {
    Q_OBJECT
private slots:
    void return_opens_the_note_with_the_keyboard_in_it();
    void ctrl_return_opens_a_new_tab();
    void lists_every_note_and_only_notes();
    void arrow_keys_move_and_escape_closes();
    void focus_elsewhere_closes();
    void return_before_the_list_arrives_opens_the_match();
};

void TestQuickSwitcher::return_opens_the_note_with_the_keyboard_in_it()
{
    SwitcherWindow f;
    f.open_switcher();
    QCOMPARE(QApplication::focusWidget(), f.switcher->query_field());
    f.type(QStringLiteral("reucli"));
    QCOMPARE(f.switcher->shown_notes().value(0), QStringLiteral("Proyectos/Clientes/Reunión con cliente.md"));
    f.key(Qt::Key_Return);
    QVERIFY(!f.switcher->isVisible());
    EditorArea *area = f.current();
    QVERIFY(wait_loaded(area));
    QCOMPARE(area->current_note_id, QStringLiteral("Proyectos/Clientes/Reunión con cliente.md"));
    QCOMPARE(parts(*f.window).tabbed_editor()->tab_widget->count(), 1);
    // The keyboard is in the note: what is typed next lands in its text.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area->text_editor));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hoy: "));
    QCOMPARE(area->text_editor->get_markdown_text(), QStringLiteral("Hoy: Acta de la reunión\n"));
    // The tree shows where the note lives.
    const QModelIndex current = parts(*f.window).sidebar()->tree_view->currentIndex();
    QCOMPARE(current.data().toString(), QStringLiteral("Reunión con cliente"));
}

void TestQuickSwitcher::ctrl_return_opens_a_new_tab()
{
    SwitcherWindow f;
    const QString first = f.current()->current_note_id;
    f.open_switcher();
    f.type(QStringLiteral("cancion"));
    f.key(Qt::Key_Return, Qt::ControlModifier);
    QTabWidget *tabs = parts(*f.window).tabbed_editor()->tab_widget;
    QCOMPARE(tabs->count(), 2);
    EditorArea *area = f.current();
    QVERIFY(wait_loaded(area));
    QCOMPARE(area->current_note_id, QStringLiteral("Archivo/Viejo/Canción nueva.md"));
    QCOMPARE(qobject_cast<EditorArea *>(tabs->widget(0))->current_note_id, first);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area->text_editor));
}

void TestQuickSwitcher::lists_every_note_and_only_notes()
{
    SwitcherWindow f;
    f.open_switcher();
    // An empty field lists the notes in path order; hidden folders and other files stay out.
    QCOMPARE(f.switcher->shown_notes(),
             (QStringList{"Archivo/Viejo/Canción nueva.md", "inicio.md", "Proyectos/Clientes/Reunión con cliente.md",
                          "Proyectos/Plan anual.md"}));
    f.type(QStringLiteral("zzz"));
    QVERIFY(f.switcher->shown_notes().isEmpty());
    f.key(Qt::Key_Return); // nothing to open: the popup stays
    QVERIFY(f.switcher->isVisible());
    // A note made after the last listing is found the next time.
    f.key(Qt::Key_Escape);
    f.vault.write("Nueva/zzz tope.md", "x");
    f.open_switcher();
    f.type(QStringLiteral("zzz"));
    QCOMPARE(f.switcher->shown_notes(), QStringList{"Nueva/zzz tope.md"});
}

void TestQuickSwitcher::arrow_keys_move_and_escape_closes()
{
    SwitcherWindow f;
    f.open_switcher();
    f.type(QStringLiteral("n"));
    const QStringList shown = f.switcher->shown_notes();
    QVERIFY(shown.size() >= 3);
    QCOMPARE(f.switcher->current_row(), 0);
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    QCOMPARE(f.switcher->current_row(), 2);
    f.key(Qt::Key_Up);
    QCOMPARE(f.switcher->current_row(), 1);
    f.key(Qt::Key_Up);
    f.key(Qt::Key_Up); // stays on the first row
    QCOMPARE(f.switcher->current_row(), 0);
    f.key(Qt::Key_Down);
    const QString chosen = shown.at(1);
    f.key(Qt::Key_Return);
    QVERIFY(wait_loaded(f.current()));
    QCOMPARE(f.current()->current_note_id, chosen);

    const QString open = f.current()->current_note_id;
    f.open_switcher();
    QCOMPARE(f.switcher->query_field()->text(), QString()); // a fresh start every time
    f.type(QStringLiteral("plan"));
    f.key(Qt::Key_Escape);
    QVERIFY(!f.switcher->isVisible());
    QCOMPARE(f.current()->current_note_id, open);
}

void TestQuickSwitcher::focus_elsewhere_closes()
{
    SwitcherWindow f;
    f.open_switcher();
    parts(*f.window).sidebar()->tree_view->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(!f.switcher->isVisible());
}

void TestQuickSwitcher::return_before_the_list_arrives_opens_the_match()
{
    SwitcherWindow f;
    QTest::keyClick(f.window.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(f.switcher->isVisible());
    // Typed and confirmed at once, before the worker's list is in: the note opens when it comes.
    f.type(QStringLiteral("plan anual"));
    QVERIFY(f.switcher->listing());
    QVERIFY(f.switcher->shown_notes().isEmpty());
    f.key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(f.current()->current_note_id, QStringLiteral("Proyectos/Plan anual.md"), 5000);
    QVERIFY(!f.switcher->isVisible());
}

TANDU_TEST_MAIN(TestQuickSwitcher)
#include "test_quick_switcher.moc"
