// Links between notes in the window: Ctrl+click opens the note a link leads to (in the current
// tab or a new one, at its heading), a link to a missing note offers to create it, and a rename in
// the tree brings the links to the note up to date after one question.
#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/sidebar.h"
#include "window_fixture.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QTreeView>

using namespace window_fixture;

namespace {

// Ctrl+click (with Shift: into a new tab) on the first line of the area's note, on `text`.
void ctrl_click(EditorArea *area, const QString &text, bool new_tab = false)
{
    NoteEditor *editor = area->text_editor;
    QTextCursor elsewhere(editor->document());
    elsewhere.movePosition(QTextCursor::End);
    editor->setTextCursor(elsewhere);
    QTextCursor on(editor->document());
    on.setPosition(int(editor->document()->begin().text().indexOf(text)) + 1);
    const QRect r = editor->cursorRect(on);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton,
                      new_tab ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier,
                      QPoint(r.left() + 1, r.center().y()));
}

QString current_row(MainWindow &w)
{
    return parts(w).sidebar()->tree_view->currentIndex().data(NOTE_ID_ROLE).toString();
}

QString filler(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QString("línea %1\n").arg(i);
    return text;
}

} // namespace

class TestLinkFlows : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ModernDialog::set_test_responder({}); }

    void a_link_opens_its_note()
    {
        Vault v;
        v.write("Inicio.md", "[[Destino lejano]] y [[Destino lejano#Parte dos|ver]]\n\nfin");
        v.write("Otros/Sub/Destino lejano.md", ("# Destino lejano\n" + filler(120) + "## Parte dos\nfinal\n").toUtf8());
        auto w = open_window(v.path());
        EditorArea *area = select(*w, "Inicio.md");
        QTabWidget *tabs = parts(*w).tabbed_editor()->tab_widget;

        ctrl_click(area, "Destino");
        QTRY_COMPARE(area->current_note_id, QString("Otros/Sub/Destino lejano.md"));
        QVERIFY(wait_loaded(area));
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(current_row(*w), QString("Otros/Sub/Destino lejano.md"));
        // Ctrl was held for the click: the row opened is the only one selected all the same.
        QCOMPARE(parts(*w).sidebar()->tree_view->selectionModel()->selectedRows().size(), 1);

        select(*w, "Inicio.md");
        ctrl_click(area, "ver", true);
        QTRY_COMPARE(tabs->count(), 2);
        auto *second = qobject_cast<EditorArea *>(tabs->currentWidget());
        QVERIFY(second != area);
        QCOMPARE(second->current_note_id, QString("Otros/Sub/Destino lejano.md"));
        QTRY_COMPARE(second->text_editor->textCursor().block().text(), QString("## Parte dos"));
        QVERIFY(second->text_editor->verticalScrollBar()->value() > 0);
        QCOMPARE(area->current_note_id, QString("Inicio.md")); // the first tab kept its note
    }

    void a_link_to_a_missing_note_offers_to_create_it()
    {
        Vault v;
        v.write("Notas/Inicio.md", "ver [[Nueva idea]]\n\nfin");
        auto w = open_window(v.path());
        EditorArea *area = select(*w, "Notas/Inicio.md");
        QStringList asked;
        bool create = false;
        ModernDialog::set_test_responder([&](const DialogRequest &r) {
            asked << r.title + ": " + r.message;
            return create ? DialogAnswer::accept() : DialogAnswer::reject();
        });
        ctrl_click(area, "Nueva");
        QCOMPARE(asked, QStringList{"Crear nota: La nota «Notas/Nueva idea» no existe. ¿Quieres crearla?"});
        QVERIFY(!v.exists("Notas/Nueva idea.md"));
        QCOMPARE(area->current_note_id, QString("Notas/Inicio.md"));

        create = true;
        ctrl_click(area, "Nueva");
        QVERIFY(v.exists("Notas/Nueva idea.md"));
        QTRY_COMPARE(area->current_note_id, QString("Notas/Nueva idea.md"));
        QCOMPARE(v.read("Notas/Nueva idea.md"), QByteArray());
    }

    void a_rename_updates_the_links_to_the_note_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("declined") << false;
    }

    void a_rename_updates_the_links_to_the_note()
    {
        QFETCH(bool, accept);
        Vault v;
        const QByteArray inicio = "Ver [[Destino lejano]] y [t](Otros/Destino%20lejano.md).\r\nfin\r\n";
        const QByteArray otra = "[[Destino lejano#Parte|ir]] y `[[Destino lejano]]`\n";
        const QByteArray sin = "Nada que ver con [[Otra]].\n";
        v.write("Inicio.md", inicio);
        v.write("Otros/Otra.md", otra);
        v.write("Otros/Sin enlaces.md", sin);
        v.write("Otros/Destino lejano.md", "# Destino\n");
        auto w = open_window(v.path());
        EditorArea *area = select(*w, "Inicio.md");
        Sidebar *sidebar = parts(*w).sidebar();
        QStringList asked;
        ModernDialog::set_test_responder([&](const DialogRequest &r) {
            if (r.kind == DialogKind::Input)
                return DialogAnswer::accept_text("Destino final");
            asked << r.title + ": " + r.message.section('\n', 0, 0);
            // The search was quicker than the progress dialog's delay: no dialog shows up later
            // over the question. A loop of its own, as the question's dialog runs (qWait would
            // also carry out pending deletions, which a dialog's loop does not).
            QEventLoop question;
            QTimer::singleShot(LinkUpdateManager::progress_delay_ms + 200, &question, &QEventLoop::quit);
            question.exec();
            for (QWidget *top : QApplication::topLevelWidgets())
                if (qobject_cast<QProgressDialog *>(top) && top->isVisible())
                    asked << "progress shown: " + qobject_cast<QProgressDialog *>(top)->labelText();
            return accept ? DialogAnswer::accept() : DialogAnswer::reject();
        });
        QSignalSpy finished(parts(*w).link_updates(), &LinkUpdateManager::finished);
        {
            const QSignalBlocker quiet(sidebar); // the row becomes current without opening the note
            sidebar->select_note("Otros/Destino lejano.md");
        }
        sidebar->rename_note();
        QVERIFY(v.exists("Otros/Destino final.md"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(asked, QStringList{"Actualizar enlaces: Actualizar enlaces: 2 notas"});
        if (!accept) {
            QCOMPARE(v.read("Inicio.md"), inicio);
            QCOMPARE(v.read("Otros/Otra.md"), otra);
            return;
        }
        QCOMPARE(v.read("Inicio.md"), QByteArray("Ver [[Destino final]] y [t](Otros/Destino%20final.md).\r\nfin\r\n"));
        QCOMPARE(v.read("Otros/Otra.md"), QByteArray("[[Destino final#Parte|ir]] y `[[Destino lejano]]`\n"));
        QCOMPARE(v.read("Otros/Sin enlaces.md"), sin);
        // The open tab shows the new text, and has nothing to save.
        QTRY_VERIFY(area->text_editor->get_markdown_text().startsWith("Ver [[Destino final]]"));
        QVERIFY(!area->has_unsaved_changes());
    }
};

TANDU_TEST_MAIN(TestLinkFlows)
#include "test_link_flows.moc"
