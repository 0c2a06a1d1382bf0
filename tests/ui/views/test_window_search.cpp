// The vault search as it is used in the window: a hit opens at its first match, and the tree the
// results stood in for comes back without touching the open note.
#include "window_fixture.h"

#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"
#include "app/ui/features/search_manager.h"
#include "app/ui/sidebar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

using namespace window_fixture;

namespace {

QByteArray long_note_with(const QByteArray &word)
{
    QByteArray text = "# Notas\n\n";
    for (int i = 0; i < 300; ++i)
        text += "Línea " + QByteArray::number(i) + " de relleno sin nada que buscar.\n";
    return text + "Aquí está la " + word + " escondida, y otra " + word.toLower() + ".\n";
}

// Searches, and waits until the results stand in the sidebar.
QStandardItemModel *search(MainWindow &w, const QString &text)
{
    QSignalSpy shown(parts(w).search_manager(), &SearchManager::results_shown);
    parts(w).search_manager()->get_widget()->setText(text);
    parts(w).search_manager()->search_timer->stop();
    parts(w).search_manager()->perform_search(text);
    if (!shown.wait(5000))
        qWarning("no results came");
    return parts(w).search_manager()->results_model();
}

void click_row(QTreeView *view, const QModelIndex &index)
{
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class TestWindowSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void a_hit_opens_at_its_first_match_data()
    {
        QTest::addColumn<bool>("new_tab");
        QTest::newRow("in the current tab") << false;
        QTest::newRow("in a new tab") << true;
    }
    void a_hit_opens_at_its_first_match()
    {
        QFETCH(bool, new_tab);
        Vault v;
        v.write("a.md", "primera");
        v.write("Docs/largo.md", long_note_with("AGUJA"));
        auto w = open_window(v.path());
        QStandardItemModel *results = search(*w, "  aguja ");
        QVERIFY(results && results->rowCount() == 1);
        EditorArea *area = nullptr;
        if (new_tab) {
            area = open_in_new_tab(*w, "Docs/largo.md");
        } else {
            click_row(parts(*w).sidebar()->tree_view, results->index(0, 0));
            area = parts(*w).tabbed_editor()->get_current_editor();
        }
        QVERIFY(wait_loaded(area));
        QCOMPARE(area->current_note_id, QString("Docs/largo.md"));
        QTRY_COMPARE(area->text_editor->textCursor().selectedText(), QString("AGUJA"));
        // Scrolled to it: the hit lies in the visible part of the editor.
        const QRect hit = area->text_editor->cursorRect();
        QVERIFY(area->text_editor->verticalScrollBar()->value() > 0);
        QVERIFY(area->text_editor->viewport()->rect().contains(hit.center()));
    }

    // A note opened from the tree opens at its top, as always.
    void notes_from_the_tree_open_at_the_top()
    {
        Vault v;
        v.write("largo.md", long_note_with("AGUJA"));
        auto w = open_window(v.path());
        EditorArea *area = select(*w, "largo.md");
        QVERIFY(!area->text_editor->textCursor().hasSelection());
        QCOMPARE(area->text_editor->verticalScrollBar()->value(), 0);
    }

    // Search, open a hit, clear the box, right-click the empty space of the tree, Escape: the note
    // opened from the hit stays in the editor (the folder in the first row is not opened).
    void clearing_then_a_menu_on_empty_space_leaves_the_note()
    {
        Vault v;
        v.write("Carpeta/uno.md", "uno");
        v.write("Carpeta/dos.md", "dos");
        v.write("nota.md", "el plan de hoy");
        auto w = open_window(v.path());
        QTreeView *view = parts(*w).sidebar()->tree_view;
        view->setCurrentIndex(QModelIndex()); // as after a start that selected nothing
        QStandardItemModel *results = search(*w, "plan");
        click_row(view, results->index(0, 0));
        EditorArea *area = parts(*w).tabbed_editor()->get_current_editor();
        QVERIFY(wait_loaded(area));
        QCOMPARE(area->current_note_id, QString("nota.md"));

        parts(*w).search_manager()->get_widget()->clear();
        QTRY_VERIFY(view->model() == parts(*w).sidebar()->proxy_model);

        const QPoint empty(10, view->viewport()->height() - 5);
        QVERIFY(!view->indexAt(empty).isValid());
        QTimer::singleShot(0, [] {
            if (QWidget *popup = QApplication::activePopupWidget())
                QTest::keyClick(popup, Qt::Key_Escape);
        });
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, empty);
        QContextMenuEvent menu_event(QContextMenuEvent::Mouse, empty, view->viewport()->mapToGlobal(empty));
        QApplication::sendEvent(view->viewport(), &menu_event);
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, empty);
        QApplication::processEvents();
        QTest::qWait(50);

        QCOMPARE(parts(*w).tabbed_editor()->get_current_editor()->current_note_id, QString("nota.md"));
        QCOMPARE(parts(*w).tabbed_editor()->tab_widget->count(), 1);
    }
};

TANDU_TEST_MAIN(TestWindowSearch)
#include "test_window_search.moc"
