// The search box over the sidebar's tree: the pause before searching, the results list, a newer
// query winning over an older one, and the tree coming back.
#include "test_support.h"
#include "vault_fixture.h"

#include "app/models/note_item.h"
#include "app/storage/file_manager.h"
#include "app/ui/features/search_manager.h"
#include "app/ui/sidebar.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using test_support::write_file;

namespace {

struct Fixture {
    vault_fixture::Vault vault;
    std::unique_ptr<Sidebar> sidebar;
    std::unique_ptr<SearchManager> search;
    QStringList announced; // note ids the sidebar announced

    explicit Fixture(const std::function<void(const QString &)> &fill)
    {
        fill(vault.path()); // before the file store exists, so its first listing holds the notes
        sidebar = std::make_unique<Sidebar>(vault.fm());
        QObject::connect(sidebar.get(), &Sidebar::note_selected,
                         [this](const QString &id, bool, const QString &) { announced << id; });
        Sidebar *s = sidebar.get();
        search = std::make_unique<SearchManager>(
            vault.fm(), sidebar->tree_view, sidebar->proxy_model,
            [s](const QModelIndex &c, const QModelIndex &p) { s->on_selection_changed(c, p); });
    }

    QStringList shown_titles() const
    {
        QStringList titles;
        QAbstractItemModel *m = sidebar->tree_view->model();
        for (int r = 0; r < m->rowCount(); ++r)
            titles << m->index(r, 0).data().toString();
        return titles;
    }
};

} // namespace

class TestSearchManager : public QObject {
    Q_OBJECT

private slots:
    void search_box_and_timer()
    {
        Fixture f([](const QString &) {});
        QCOMPARE(f.search->get_widget()->placeholderText(), QString("Buscar notas..."));
        QVERIFY(f.search->search_timer->isSingleShot());
        QCOMPARE(f.search->search_timer->interval(), 300);
    }

    void typing_searches_after_the_pause_and_lists_hits()
    {
        Fixture f([](const QString &root) {
            write_file(root, "one.md", "The PLAN for today");
            write_file(root, "Sub/two.md", "another Plan here");
            write_file(root, "three.md", "nothing");
        });
        f.search->search_timer->setInterval(50);
        QSignalSpy shown(f.search.get(), &SearchManager::results_shown);
        f.search->get_widget()->setText("  Pl");
        f.search->get_widget()->setText("  Plan  "); // restarts the pause: one search only
        QVERIFY(f.search->search_timer->isActive());
        QVERIFY(!f.search->showing_results());
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toInt(), 2);
        QVERIFY(f.search->showing_results());
        QVERIFY(!f.sidebar->tree_view->rootIsDecorated());

        QStandardItemModel *results = f.search->results_model();
        QStringList ids;
        for (int r = 0; r < results->rowCount(); ++r) {
            QStandardItem *item = results->item(r);
            QVERIFY(!item->isEditable());
            QCOMPARE(item->data(IS_FOLDER_ROLE).toBool(), false);
            ids << item->data(NOTE_ID_ROLE).toString();
        }
        ids.sort();
        QCOMPARE(ids, QStringList({"Sub/two.md", "one.md"}));
        const QModelIndex one = results->match(results->index(0, 0), NOTE_ID_ROLE, "one.md").value(0);
        QCOMPARE(one.data().toString(), QString("one"));
        QCOMPARE(one.data(Qt::ToolTipRole).toString(), QString("...The PLAN for today..."));

        // Choosing a result announces it like a click in the tree.
        f.sidebar->tree_view->setCurrentIndex(one);
        QCOMPARE(f.announced.value(f.announced.size() - 1), QString("one.md"));
    }

    void blank_text_restores_the_tree()
    {
        Fixture f([](const QString &root) {
            write_file(root, "one.md", "plan");
            write_file(root, "Folder/two.md", "x");
        });
        f.search->search_timer->setInterval(20);
        QSignalSpy shown(f.search.get(), &SearchManager::results_shown);
        f.search->get_widget()->setText("plan");
        QTRY_COMPARE(shown.count(), 1);
        f.search->get_widget()->setText("   ");
        QTRY_VERIFY(f.sidebar->tree_view->model() == f.sidebar->proxy_model);
        QVERIFY(f.sidebar->tree_view->rootIsDecorated());
        QVERIFY(f.shown_titles().contains("Folder"));
        // The tree's selection reaches the sidebar again.
        f.announced.clear();
        f.sidebar->select_note("one.md");
        QCOMPARE(f.announced, QStringList({"one.md"}));
    }

    // Keyboard use of the box: Down or Return opens the first hit and moves into the list,
    // Return before the pause ends searches at once, Escape empties the box and brings the tree back.
    void keys_of_the_search_box_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("wait_for_results");
        QTest::addColumn<bool>("opens_first");
        QTest::addColumn<bool>("tree_back");
        QTest::newRow("Down opens the first hit") << int(Qt::Key_Down) << true << true << false;
        QTest::newRow("Return opens the first hit") << int(Qt::Key_Return) << true << true << false;
        QTest::newRow("Return before the pause searches") << int(Qt::Key_Return) << false << false << false;
        QTest::newRow("Escape brings the tree back") << int(Qt::Key_Escape) << true << false << true;
    }
    void keys_of_the_search_box()
    {
        QFETCH(int, key);
        QFETCH(bool, wait_for_results);
        QFETCH(bool, opens_first);
        QFETCH(bool, tree_back);
        Fixture f([](const QString &root) {
            write_file(root, "one.md", "plan uno");
            write_file(root, "two.md", "plan dos");
        });
        QLineEdit *box = f.search->get_widget();
        f.search->search_timer->setInterval(wait_for_results ? 20 : 60000);
        QSignalSpy shown(f.search.get(), &SearchManager::results_shown);
        box->setText("plan");
        if (wait_for_results)
            QTRY_COMPARE(shown.count(), 1);
        f.announced.clear();
        QTest::keyClick(box, Qt::Key(key));
        if (!wait_for_results) {
            QVERIFY(!f.search->search_timer->isActive());
            QTRY_COMPARE(shown.count(), 1); // searched without waiting out the pause
        }
        if (opens_first) {
            const QString first = f.search->results_model()->index(0, 0).data(NOTE_ID_ROLE).toString();
            QCOMPARE(f.announced, QStringList{first});
            QCOMPARE(f.sidebar->tree_view->currentIndex().row(), 0);
        } else if (wait_for_results) {
            QVERIFY(f.announced.isEmpty());
        }
        QCOMPARE(box->text().isEmpty(), tree_back);
        QCOMPARE(f.sidebar->tree_view->model() == f.sidebar->proxy_model, tree_back);
    }

    void newer_query_supersedes_older()
    {
        Fixture f([](const QString &root) {
            for (int i = 0; i < 200; ++i)
                write_file(root, QString("n%1.md").arg(i), i % 2 ? "alpha" : "beta");
        });
        QSignalSpy shown(f.search.get(), &SearchManager::results_shown);
        f.search->perform_search("alpha");
        f.search->perform_search("beta");
        QTRY_COMPARE(shown.count(), 1);
        QTRY_VERIFY(!f.search->scan_running());
        QCOMPARE(shown.count(), 1); // the older query's results never showed
        for (int r = 0; r < f.search->results_model()->rowCount(); ++r)
            QCOMPARE(f.search->results_model()->index(r, 0).data(Qt::ToolTipRole).toString(), QString("...beta..."));

        // Clearing the box while a search is out: its results never replace the tree.
        f.search->perform_search("alpha");
        f.search->restore_tree();
        QTRY_VERIFY(!f.search->scan_running());
        QCOMPARE(shown.count(), 1);
        QVERIFY(f.sidebar->tree_view->model() == f.sidebar->proxy_model);
    }

    void fifty_results_at_most()
    {
        Fixture f([](const QString &root) {
            for (int i = 0; i < 60; ++i)
                write_file(root, QString("n%1.md").arg(i), "common word");
        });
        QSignalSpy shown(f.search.get(), &SearchManager::results_shown);
        f.search->perform_search("COMMON");
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(f.search->results_model()->rowCount(), 50);
    }

    void destroying_with_a_scan_out_is_safe()
    {
        Fixture f([](const QString &root) {
            for (int i = 0; i < 300; ++i)
                write_file(root, QString("n%1.md").arg(i), "text");
        });
        f.search->perform_search("text");
        f.search.reset(); // waits for the scan; nothing is delivered to a dead manager
        QTest::qWait(0);
        QVERIFY(f.sidebar->tree_view->model() == f.sidebar->proxy_model);
    }
};

TANDU_TEST_MAIN(TestSearchManager)
#include "test_search_manager.moc"
