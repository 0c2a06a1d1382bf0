// The search box over the sidebar's tree: the pause before searching, the results list, a newer
// query winning over an older one, and the tree coming back.
#include "test_support.h"
#include "vault_fixture.h"

#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"
#include "app/storage/file_manager.h"
#include "app/ui/features/search_manager.h"
#include "app/ui/features/search_result_delegate.h"
#include "app/ui/sidebar.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using test_support::write_file;

namespace {

// Runs a SearchManager against a real Sidebar over a vault of notes on disk. The manager shares
// the sidebar's tree view and swaps the view's model between the tree's proxy and its own list of
// results. A selection made in either one reaches Sidebar::on_selection_changed() and ends up in
// announced, which is how the tests see that a note was opened. Searches start from the box after
// a pause or straight from perform_search(), and their results arrive later, so the tests put a
// spy on results_shown before searching and then wait for it.
struct Fixture {
    // Members are destroyed from the bottom up: the search goes before the sidebar whose view it
    // uses, and both go before the vault.
    vault_fixture::Vault vault;
    std::unique_ptr<Sidebar> sidebar;
    std::unique_ptr<SearchManager> search;
    QStringList announced; // note ids the sidebar announced

    explicit Fixture(const std::function<void(const QString &)> &fill)
    {
        fill(vault.path()); // before the file store exists, so its first listing holds the notes
        sidebar = std::make_unique<Sidebar>(vault.fm());
        // The lambda keeps the address of this Fixture, so a Fixture must stay where it was built;
        // the tests hold it as a local variable.
        QObject::connect(sidebar.get(), &Sidebar::note_selected,
                         [this](const QString &id, bool, const QString &) { announced << id; });
        Sidebar *s = sidebar.get();
        // The manager gets the same file store as the sidebar, and a callback holding a plain
        // pointer that is valid only while the sidebar lives.
        search = std::make_unique<SearchManager>(
            vault.fm(), sidebar->tree_view, sidebar->proxy_model,
            [s](const QModelIndex &c, const QModelIndex &p) { s->on_selection_changed(c, p); });
    }

    // Reads whichever model the view has at the moment, so it gives the hits during a search and
    // the tree's top level otherwise; children are not visited.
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

// Each test that searches fills its own vault, so hits and counts depend only on the notes written
// in that test.
class TestSearchManager : public QObject {
    Q_OBJECT

private slots:
    void search_box_and_timer()
    {
        Fixture f([](const QString &) {});
        QCOMPARE(f.search->get_widget()->placeholderText(), QString("Buscar notas..."));
        QVERIFY(f.search->search_timer->isSingleShot());
        // The default pause in milliseconds; the tests that type into the box set their own.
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
        // No event loop has run since the text was set, so the timer cannot have fired yet.
        QVERIFY(!f.search->showing_results());
        QTRY_COMPARE(shown.count(), 1);
        // The signal carries the number of hits. "PLAN" and "Plan" both count, so case is ignored,
        // and the blanks around the query are dropped.
        QCOMPARE(shown.first().first().toInt(), 2);
        QVERIFY(f.search->showing_results());
        // The results are a flat list, so the view stops drawing branch arrows for them.
        QVERIFY(!f.sidebar->tree_view->rootIsDecorated());

        QStandardItemModel *results = f.search->results_model();
        QStringList ids;
        for (int r = 0; r < results->rowCount(); ++r) {
            QStandardItem *item = results->item(r);
            QVERIFY(!item->isEditable());
            QCOMPARE(item->data(IS_FOLDER_ROLE).toBool(), false);
            ids << item->data(NOTE_ID_ROLE).toString();
        }
        // Sorting frees the check from the order of the hits. Capitals sort before small letters,
        // hence "Sub/two.md" first.
        ids.sort();
        QCOMPARE(ids, QStringList({"Sub/two.md", "one.md"}));
        // value(0) gives an invalid index when nothing matches, so the next check fails instead of
        // reading past the list.
        const QModelIndex one = results->match(results->index(0, 0), NOTE_ID_ROLE, "one.md").value(0);
        QCOMPARE(one.data().toString(), QString("one"));
        QCOMPARE(one.data(Qt::ToolTipRole).toString(), QString("...The PLAN for today..."));

        // Choosing a result announces it like a click in the tree.
        f.sidebar->tree_view->setCurrentIndex(one);
        // Only the last entry is compared, as the list has not been cleared since the fixture was
        // built.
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
        // Blanks alone count as an empty query: after the pause the tree returns and no search is
        // made for them.
        f.search->get_widget()->setText("   ");
        QTRY_VERIFY(f.sidebar->tree_view->model() == f.sidebar->proxy_model);
        QVERIFY(f.sidebar->tree_view->rootIsDecorated());
        QVERIFY(f.shown_titles().contains("Folder"));
        // The tree's selection reaches the sidebar again.
        f.announced.clear();
        // Going through the sidebar shows that the selection of the restored tree is connected
        // again, not just that its rows are visible.
        f.sidebar->select_note("one.md");
        QCOMPARE(f.announced, QStringList({"one.md"}));
    }

    // Clearing the box gives the tree back as it was left: folders open, the current row, and
    // nothing opened on the way.
    void clearing_restores_the_tree_as_it_was()
    {
        Fixture f([](const QString &root) {
            write_file(root, "Docs/a.md", "plan a");
            write_file(root, "Docs/Sub/deep.md", "deep");
            write_file(root, "Other/x.md", "x");
            write_file(root, "top.md", "plan top");
        });
        QTreeView *view = f.sidebar->tree_view;
        // Finds a note or folder by id in the source model and maps it to the proxy, whose indexes
        // are the ones the view takes. An unknown id gives an invalid index.
        auto index_of = [&](const QString &id) {
            NoteItem *item = f.sidebar->model->note_items.value(id);
            return item ? f.sidebar->proxy_model->mapFromSource(item->index()) : QModelIndex();
        };
        view->expand(index_of("Docs"));
        view->expand(index_of("Docs/Sub"));
        view->setCurrentIndex(index_of("Docs/Sub/deep.md"));
        QSignalSpy shown(f.search.get(), &SearchManager::results_shown);
        // Called directly, the search skips the box and its pause.
        f.search->perform_search("plan");
        QTRY_COMPARE(shown.count(), 1);
        view->setCurrentIndex(f.search->results_model()->index(0, 0)); // a hit is opened
        // Opening the hit was announced too; without clearing here, the check for silence after
        // the restore would fail.
        f.announced.clear();

        f.search->restore_tree();
        QVERIFY(view->model() == f.sidebar->proxy_model);
        QVERIFY(view->isExpanded(index_of("Docs")));
        QVERIFY(view->isExpanded(index_of("Docs/Sub")));
        // "Other" was never opened, so a restore that simply expanded everything would fail here.
        QVERIFY(!view->isExpanded(index_of("Other")));
        // The current row is the one from before the search, not the hit opened during it.
        QCOMPARE(view->currentIndex().data(NOTE_ID_ROLE).toString(), QString("Docs/Sub/deep.md"));
        QVERIFY(f.announced.isEmpty());
        // The tree's rows are drawn as tree rows again, and choosing one opens it.
        QVERIFY(view->itemDelegate() != nullptr);
        // The results have a delegate of their own, which has to leave the view together with
        // their model.
        QVERIFY(!qobject_cast<SearchResultDelegate *>(view->itemDelegate()));
        view->setCurrentIndex(index_of("top.md"));
        QCOMPARE(f.announced, QStringList{"top.md"});
    }

    void results_carry_folder_and_marked_hit()
    {
        Fixture f([](const QString &root) {
            write_file(root, "README.md", "top plan");
            write_file(root, "Docs/Sub/README.md", "Plan plan PLAN");
        });
        QSignalSpy shown(f.search.get(), &SearchManager::results_shown);
        f.search->perform_search("plan");
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(f.shown_titles(), (QStringList{"README", "README"}));
        QStandardItemModel *results = f.search->results_model();
        // Most matches first; the folder tells the two READMEs apart.
        QCOMPARE(results->index(0, 0).data(RESULT_FOLDER_ROLE).toString(), QString("Docs/Sub"));
        // A note at the top of the vault has an empty folder.
        QCOMPARE(results->index(1, 0).data(RESULT_FOLDER_ROLE).toString(), QString());
        const QModelIndex top = results->index(1, 0);
        const QString snippet = top.data(RESULT_SNIPPET_ROLE).toString();
        // Start and length count within the snippet, leading dots included: in "...top plan..."
        // the hit starts at 7 and is 4 long.
        QCOMPARE(snippet.mid(top.data(RESULT_MATCH_START_ROLE).toInt(), top.data(RESULT_MATCH_LENGTH_ROLE).toInt()),
                 QString("plan"));
        QVERIFY(qobject_cast<SearchResultDelegate *>(f.sidebar->tree_view->itemDelegate()));
        QCOMPARE(f.search->shown_query(), QString("plan"));
    }

    // The passage is cut around the hit so that the hit stays in sight.
    void snippet_is_cut_around_the_hit_data()
    {
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("chars"); // width in average characters
        const QString left = QString(40, 'a');
        const QString right = QString(40, 'b');
        QTest::newRow("fits whole") << "...x KEY y..." << 5 << 3 << 40;
        // The start is 3 dots plus 40 letters, 43.
        QTest::newRow("hit in the middle") << "..." + left + "KEY" + right + "..." << 43 << 3 << 20;
        QTest::newRow("hit at the end") << "..." + left + right + "KEY..." << 83 << 3 << 20;
        QTest::newRow("hit at the start") << "...KEY" + left + right + "..." << 3 << 3 << 20;
        // Thirty letters in room for about ten: the hit itself has to be cut.
        QTest::newRow("hit wider than the room") << "..." + left + QString(30, 'K') + "..." << 43 << 30 << 10;
        // Each emoji takes two UTF-16 units, so the hit starts at 3 + 20 × 2 = 43, and a cut at an
        // odd place would split one.
        QTest::newRow("emoji around the hit") << "..." + QString("😀").repeated(20) + "KEY" + QString("😀").repeated(20) + "..."
                                              << 43 << 3 << 12;
    }
    void snippet_is_cut_around_the_hit()
    {
        QFETCH(QString, snippet);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, chars);
        const QFontMetrics metrics(QApplication::font());
        // Measuring the room in average characters keeps the rows meaningful whatever font the
        // machine has.
        const int width = metrics.averageCharWidth() * chars;
        const auto shown = SearchResultDelegate::fit_snippet(snippet, start, length, metrics, width);
        QVERIFY2(metrics.horizontalAdvance(shown.text) <= width, qPrintable(shown.text));
        const QString hit = snippet.mid(start, length);
        // A hit narrower than half the room must be shown whole, and the returned start and length
        // must point at it in the shortened text.
        if (metrics.horizontalAdvance(hit) < width / 2) {
            QCOMPARE(shown.text.mid(shown.start, shown.length), hit);
            QVERIFY(shown.text.contains(hit));
        } else {
            // A wider hit may be cut. Its last shown character may stand for the cut, so it is
            // dropped and the rest must be the beginning of the hit.
            QVERIFY(hit.startsWith(shown.text.mid(shown.start, shown.length).chopped(1)));
        }
        // Text that already fits must come back unchanged.
        if (metrics.horizontalAdvance(snippet) <= width)
            QCOMPARE(shown.text, snippet);
        // Never half a surrogate pair.
        for (qsizetype i = 0; i < shown.text.size(); ++i) {
            // The ++i steps over the low half of the pair, so a low half met by the other branch
            // has no partner and fails.
            if (shown.text.at(i).isHighSurrogate())
                QVERIFY(i + 1 < shown.text.size() && shown.text.at(++i).isLowSurrogate());
            else
                QVERIFY(!shown.text.at(i).isLowSurrogate());
        }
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
        // Here Return only starts the search; the box keeps its text and the results stay in the
        // view.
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
        // A minute is far longer than the wait for results below, so in the row without waiting
        // only the key can have started the search.
        f.search->search_timer->setInterval(wait_for_results ? 20 : 60000);
        QSignalSpy shown(f.search.get(), &SearchManager::results_shown);
        box->setText("plan");
        if (wait_for_results)
            QTRY_COMPARE(shown.count(), 1);
        // Whatever was announced before the key is dropped, so the list shows the effect of the
        // key alone.
        f.announced.clear();
        QTest::keyClick(box, Qt::Key(key));
        if (!wait_for_results) {
            QVERIFY(!f.search->search_timer->isActive());
            QTRY_COMPARE(shown.count(), 1); // searched without waiting out the pause
        }
        // When Return starts the search neither branch runs, so this test makes no claim about
        // announcements in that row.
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
        // Follows with no event loop in between, so the first search cannot have shown its results
        // yet.
        f.search->perform_search("beta");
        QTRY_COMPARE(shown.count(), 1);
        // Waits until no scan is left; a late result of the older query would have raised the
        // count by then.
        QTRY_VERIFY(!f.search->scan_running());
        QCOMPARE(shown.count(), 1); // the older query's results never showed
        // A hundred notes hold "beta", more than the fifty shown, so the list ends in a row that
        // is no hit and has to be skipped.
        for (int r = 0; r < f.search->results_model()->rowCount(); ++r)
            if (!f.search->results_model()->index(r, 0).data(RESULT_MORE_ROLE).toBool())
                QCOMPARE(f.search->results_model()->index(r, 0).data(Qt::ToolTipRole).toString(), QString("...beta..."));

        // Clearing the box while a search is out: its results never replace the tree.
        f.search->perform_search("alpha");
        f.search->restore_tree();
        // The scan goes on after the tree is back, so the checks wait for it to end; otherwise a
        // late result could slip past them.
        QTRY_VERIFY(!f.search->scan_running());
        QCOMPARE(shown.count(), 1);
        QVERIFY(f.sidebar->tree_view->model() == f.sidebar->proxy_model);
    }

    void fifty_results_and_a_row_saying_more_data()
    {
        QTest::addColumn<int>("matching");
        QTest::addColumn<bool>("cut");
        // Exactly at the limit nothing is left out, so there must be no extra row.
        QTest::newRow("exactly fifty") << 50 << false;
        QTest::newRow("sixty") << 60 << true;
    }
    void fifty_results_and_a_row_saying_more()
    {
        QFETCH(int, matching);
        QFETCH(bool, cut);
        Fixture f([matching](const QString &root) {
            for (int i = 0; i < matching; ++i)
                write_file(root, QString("n%1.md").arg(i), "common word");
            write_file(root, "other.md", "nothing");
        });
        QSignalSpy shown(f.search.get(), &SearchManager::results_shown);
        f.search->perform_search("COMMON");
        QTRY_COMPARE(shown.count(), 1);
        // The signal counts hits only: 50 in both rows, even when the list has a 51st line.
        QCOMPARE(shown.first().first().toInt(), 50);
        QStandardItemModel *results = f.search->results_model();
        QCOMPARE(results->rowCount(), cut ? 51 : 50);
        const QModelIndex last = results->index(results->rowCount() - 1, 0);
        QCOMPARE(last.data(RESULT_MORE_ROLE).toBool(), cut);
        // Ends only the run for fifty notes, whose last row is an ordinary hit.
        if (!cut)
            return;
        QCOMPARE(last.data().toString(), QString("Más de 50 resultados"));
        QVERIFY(!(last.flags() & Qt::ItemIsSelectable));
        QVERIFY(last.data(NOTE_ID_ROLE).toString().isEmpty());
        // Clicking it opens nothing, and it offers no context menu.
        f.sidebar->resize(300, 4000);
        // The view has to be laid out for visualRect() and the click to work; the great height is
        // there to keep the last of 51 rows in sight without scrolling.
        f.sidebar->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.sidebar.get()));
        f.announced.clear();
        const QPoint at = f.sidebar->tree_view->visualRect(last).center();
        QTest::mouseClick(f.sidebar->tree_view->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(f.announced.isEmpty());
        // The caller owns the returned menu. For this row it is an empty menu, not a null pointer.
        std::unique_ptr<QMenu> menu(f.sidebar->build_context_menu(at));
        QVERIFY(menu->actions().isEmpty());
    }

    void destroying_with_a_scan_out_is_safe()
    {
        Fixture f([](const QString &root) {
            for (int i = 0; i < 300; ++i)
                write_file(root, QString("n%1.md").arg(i), "text");
        });
        f.search->perform_search("text");
        f.search.reset(); // waits for the scan; nothing is delivered to a dead manager
        // Runs the event loop once, so anything still queued for the destroyed manager would be
        // delivered now, inside the test.
        QTest::qWait(0);
        QVERIFY(f.sidebar->tree_view->model() == f.sidebar->proxy_model);
    }
};

TANDU_TEST_MAIN(TestSearchManager)
#include "test_search_manager.moc"
