/*
 * Drives a real Sidebar over a small vault in a temporary folder and checks it from three sides:
 * the rows of its tree, the signals it emits and the files left on disk. The fixture finds rows by
 * note id, that is by path relative to the vault, and turns them into view positions for clicks,
 * menus and drops. Dialogs are answered by a scripted responder, which has to be installed before
 * the action that opens them. Vault, FileManager and Sidebar are built anew for each case and torn
 * down in reverse order, and the tree model's consistency is checked on the way out. Changes made
 * on disk arrive through a watcher and a refresh timer, so the cases that depend on them wait in
 * the event loop.
 */
#include "note_tree_checks.h"
#include "test_support.h"
#include "vault_fixture.h"

#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"
#include "app/storage/file_manager.h"
#include "app/storage/vault_watcher.h"
#include "app/themes/theme_manager.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/sidebar.h"

#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <memory>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using test_support::DiagCapture;
using test_support::read_file;
using note_tree_checks::invariant_error;
using vault_fixture::make_tree;
using note_tree_checks::row_texts;

namespace {

// Written in main before the cases run and read by delete_refused_by_permissions_is_reported,
// which skips itself while this is false. It is true when the process does not run as root, either
// from the start or after giving root up.
bool permissions_apply = false;

// Answers the dialogs in turn (rejecting once the list runs out) and keeps what they showed.
class Dialogs {
public:
    // Installs the responder, so an instance must exist before the code under test opens a dialog.
    // The lambda keeps a pointer to this object, which is why the destructor has to take it out
    // again.
    explicit Dialogs(QList<DialogAnswer> answers = {}) : _answers(std::move(answers))
    {
        ModernDialog::set_test_responder([this](const DialogRequest &) {
            return _answers.isEmpty() ? DialogAnswer::reject() : _answers.takeFirst();
        });
    }
    // Without this a later dialog would call a lambda whose Dialogs object is gone.
    ~Dialogs() { ModernDialog::set_test_responder({}); }
    // Reads ModernDialog's own record, not a list of this instance, so it also covers dialogs
    // answered by a responder installed some other way.
    QList<DialogRequest> shown() const { return ModernDialog::test_shown(); }
    // "title|message" of each dialog shown.
    QStringList summary() const
    {
        QStringList out;
        for (const DialogRequest &r : shown())
            out << r.title + "|" + r.message;
        return out;
    }

private:
    // The answers still to be given. Each dialog takes the first one, so their order has to be the
    // order in which the dialogs open, error alerts included.
    QList<DialogAnswer> _answers;
};

// Separators become "-", so that one list comparison checks entries, order and grouping together.
QStringList menu_texts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QString("-") : a->text());
    return texts;
}

// Gives the first action whose text matches exactly, or nullptr. Callers trigger the result
// straight away, so the text must be one the menu really has.
QAction *menu_action(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A snapshot of the paths below root, for showing that a refused action left the vault alone.
// Hidden entries are included so that a stray dot file is noticed too, and the list is sorted
// because QDirIterator promises no order. Contents are not part of it: a file rewritten in place
// gives the same listing.
QStringList listing(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

// Qt Test runs init and cleanup around each case, and for a case with a matching _data slot around
// each of its rows, so no row sees what another did to the vault.
class TestSidebar : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // Sidebar gets this as a raw pointer and does not keep it alive, so it must outlive the
    // sidebar. Declaring it before the sidebar gives that order on destruction as well.
    std::unique_ptr<FileManager> fm;
    std::unique_ptr<Sidebar> sidebar;
    // The vault's folder, without a slash at the end. A note id is a path relative to it, so root
    // + "/" + id is the file behind a row.
    QString root;

    // Looks the id up in the source model and maps its index through the proxy, because the view
    // only understands proxy indexes. An id without an item gives an invalid index: the rows
    // inside a folder have to be loaded first, usually by expanding it.
    QModelIndex view_index(const QString &id)
    {
        NoteItem *item = sidebar->model->note_items.value(id);
        return item ? sidebar->proxy_model->mapFromSource(item->index()) : QModelIndex();
    }
    // Goes through the view, so the sidebar reacts as to a user's move and announces the row.
    // Cases that count signals therefore create their spies after this call, unless this signal is
    // the one they test.
    void make_current(const QString &id) { sidebar->tree_view->setCurrentIndex(view_index(id)); }
    void expand(const QString &id) { sidebar->tree_view->expand(view_index(id)); }
    // The point is in viewport coordinates, so clicks have to go to viewport() and not to the tree
    // itself. The row must be on display: inside a collapsed folder its rectangle is empty and the
    // click would miss it.
    QPoint row_center(const QString &id) { return sidebar->tree_view->visualRect(view_index(id)).center(); }
    QWidget *viewport() { return sidebar->tree_view->viewport(); }
    // Reads the id from the index itself, so it works with whatever model the view shows. Without
    // a current row it is an empty string.
    QString current_id() { return sidebar->tree_view->currentIndex().data(NOTE_ID_ROLE).toString(); }
    // Sends a real right click before building the menu, because the click is what makes the row
    // under it current. The menu is built but not run, so nothing blocks, and the caller owns it.
    QMenu *menu_at(const QString &id)
    {
        // An empty id stands for the space below the rows: a point 5 pixels from the left and
        // bottom edges, clear of the few top-level rows at the size init sets.
        const QPoint pos = id.isEmpty() ? QPoint(5, viewport()->height() - 5) : row_center(id);
        QTest::mouseClick(viewport(), Qt::RightButton, {}, pos);
        return sidebar->build_context_menu(pos);
    }
    // Comes from the source model, so this is the model's own order, before the proxy has any part
    // in it.
    QStringList top_rows() { return row_texts(sidebar->model->invisibleRootItem()); }
    // For a folder that was not opened yet this is the one placeholder row, "Cargando...", not its
    // entries.
    QStringList rows_of(const QString &id) { return row_texts(sidebar->model->note_items.value(id)); }
    // Found by object name, so the timer in Sidebar has to keep the name "refresh_timer". The
    // result is used without a null check.
    QTimer *refresh_timer() { return sidebar->findChild<QTimer *>("refresh_timer"); }

private slots:
    // Builds the fixture from the outside in: the folder, the FileManager on it, then the Sidebar
    // on that.
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        root = tmp->path();
        // The cases that check contents expect each file to hold its own relative path, so
        // readme.md holds "readme.md". That is how they tell an untouched file from one that was
        // overwritten.
        make_tree(root, {"Docs/a.md", "Docs/b.md", "Docs/Sub/deep.md", "Plan.md", "readme.md", "pic.png"});
        fm = std::make_unique<FileManager>(root);
        sidebar = std::make_unique<Sidebar>(fm.get());
        // A fixed size keeps all rows in sight and leaves room below them for the click on empty
        // space.
        sidebar->resize(300, 500);
        sidebar->show();
        // Row rectangles, mouse clicks and screenshots need a window that is laid out, hence the
        // wait.
        QVERIFY(QTest::qWaitForWindowExposed(sidebar.get()));
        // A view that gets the focus makes its first row current; the cases start with none.
        sidebar->tree_view->setCurrentIndex(QModelIndex());
    }

    // Runs after failed cases too. A failed check returns from its slot at once, so what a case
    // would have undone further down is undone here.
    void cleanup()
    {
        // reload_waits_for_an_open_dialog installs a responder that refers to its own local
        // variables, and nothing but this line removes it.
        ModernDialog::set_test_responder({});
        // invariant_error describes what is inconsistent in the model and is empty when nothing
        // is, so comparing it with an empty string prints the description on failure. The guard
        // covers a case that ended without a sidebar.
        if (sidebar)
            QCOMPARE(invariant_error(*sidebar->model), QString());
        // The sidebar uses the FileManager, and both work on the folder, so the folder goes last.
        sidebar.reset();
        fm.reset();
        tmp.reset();
    }

    // Pins the view settings that the other cases build on.
    void view_is_set_up()
    {
        QTreeView *view = sidebar->tree_view;
        QCOMPARE(view->model(), sidebar->proxy_model);
        QCOMPARE(sidebar->proxy_model->sourceModel(), sidebar->model);
        QVERIFY(view->isHeaderHidden());
        // A single click already toggles a folder, so the view's own double-click expansion would
        // toggle it once more.
        QVERIFY(!view->expandsOnDoubleClick());
        // Needed for get_selected_notes, which can return several rows at once.
        QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(view->dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(view->defaultDropAction(), Qt::MoveAction);
        // Folders come first, then files regardless of case: "pic.png" stands before "Plan", which
        // a plain byte order would turn round. ".md" is dropped from the text, other extensions
        // stay. The "images" folder is there although init does not list it.
        QCOMPARE(top_rows(), (QStringList{"Docs", "images", "pic.png", "Plan", "readme"}));
    }

    // A selected row shows the theme's accent bar once, in front of its name, and one tint from
    // the tree's edge to its end, however deep it sits (Qt's style-sheet drawing repeats the
    // item's box, bar and all, for every indentation step).
    void selected_row_shows_one_accent_bar_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("id");
        // Five themes at two depths make ten rows. The deep note has two indentation steps in
        // front of it, which is where a repeated bar would show.
        for (const char *theme : {"Light", "Dark", "Dracula", "AnuPpuccin", "Midnight Gold"}) {
            QTest::addRow("%s, top level", theme) << theme << "Plan.md";
            QTest::addRow("%s, two folders deep", theme) << theme << "Docs/Sub/deep.md";
        }
    }
    // Takes the accent colour out of the style sheet, draws the tree, and walks along one line of
    // pixels through the selected row to find where that colour starts and how wide it is.
    void selected_row_shows_one_accent_bar()
    {
        QFETCH(QString, theme);
        QFETCH(QString, id);
        const QString sheet = ThemeManager::get_sidebar_style(theme);
        // Accepts only a 3 pixel solid left border with a six-digit hex colour. A theme that
        // writes the border another way fails at hasMatch, before any pixel is looked at.
        const auto accent_match = QRegularExpression(R"(border-left:\s*3px solid (#[0-9A-Fa-f]{6}))").match(sheet);
        QVERIFY(accent_match.hasMatch());
        const QColor accent(accent_match.captured(1));
        sidebar->tree_view->setStyleSheet(sheet);
        expand("Docs");
        expand("Docs/Sub");
        // Only the deep note depends on the two folders above being loaded. For a top-level id
        // this holds at once.
        QTRY_VERIFY(view_index(id).isValid());
        // Selects the row without making it current, so the drawing is tested without opening the
        // note.
        sidebar->tree_view->selectionModel()->select(view_index(id), QItemSelectionModel::ClearAndSelect);
        const QRect item = sidebar->tree_view->visualRect(view_index(id));
        // View coordinates are used below as image coordinates, which holds while the device pixel
        // ratio is 1.
        const QImage shot = viewport()->grab().toImage();
        const int y = item.center().y();

        QList<int> bar_starts;
        int bar_width = 0;
        // Notes the start of each run of accent pixels and adds up their total width. With the
        // item at x = 40, one bar on 40 to 42 gives starts {40} and width 3; a second one on 20 to
        // 22 would give {20, 40} and width 6.
        for (int x = 0; x < shot.width(); ++x) {
            const bool on_bar = shot.pixelColor(x, y) == accent;
            // The test for x == 0 comes first so that the pixel at -1 is never read.
            if (on_bar && (x == 0 || shot.pixelColor(x - 1, y) != accent))
                bar_starts << x;
            bar_width += on_bar ? 1 : 0;
        }
        QCOMPARE(bar_starts, QList<int>{item.left()});
        QCOMPARE(bar_width, 3);
        // The indentation has the tint the item has just behind its bar.
        const QColor tint = shot.pixelColor(item.left() + 4, item.top() + 2);
        QVERIFY(tint != shot.pixelColor(5, shot.height() - 2)); // not the bare tree
        // Covers the strip from the tree's edge up to the item. The message on failure is the
        // first x whose colour differs.
        for (int x = 0; x < item.left(); ++x)
            QVERIFY2(shot.pixelColor(x, item.top() + 2) == tint, qPrintable(QString::number(x)));
    }

    void selection_announces_rows_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("is_folder");
        QTest::addColumn<QString>("title");
        QTest::newRow("note") << "readme.md" << false << "readme";
        QTest::newRow("folder") << "Docs" << true << "Docs";
        QTest::newRow("image like a note") << "pic.png" << false << "pic.png";
    }
    // One change of the current row gives exactly one signal, carrying the id, the folder flag and
    // the text shown on the row.
    void selection_announces_rows()
    {
        QFETCH(QString, id);
        QFETCH(bool, is_folder);
        QFETCH(QString, title);
        QSignalSpy selected(sidebar.get(), &Sidebar::note_selected);
        make_current(id);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0), (QList<QVariant>{id, is_folder, title}));
    }

    // An unopened folder holds one placeholder row so that it can be expanded. It stands for no
    // note, so it must not be announced as one.
    void placeholder_announces_nothing()
    {
        QSignalSpy selected(sidebar.get(), &Sidebar::note_selected);
        // Made current, the placeholder would be shown and so replaced by the folder's entries:
        // the handler is asked directly.
        sidebar->on_selection_changed(sidebar->proxy_model->index(0, 0, view_index("Docs")));
        QCOMPARE(selected.count(), 0);
    }

    // The order of the steps matters. The first click loads Docs, and its rows stay in the model
    // after the second click collapses it, which is why Docs/Sub can be looked up later.
    void click_toggles_and_loads_folders()
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, row_center("Docs"));
        QVERIFY(sidebar->tree_view->isExpanded(view_index("Docs")));
        QCOMPARE(rows_of("Docs"), (QStringList{"Sub", "a", "b"}));
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, row_center("Docs"));
        QVERIFY(!sidebar->tree_view->isExpanded(view_index("Docs")));
        // Keyboard expansion loads as well.
        make_current("Docs");
        expand("Docs");
        expand("Docs/Sub");
        QCOMPARE(rows_of("Docs/Sub"), QStringList{"deep"});
    }

    // A right click moves the current row without opening it, so the menu acts on Plan.md while
    // the editor keeps readme.md.
    void right_click_opens_no_note_and_the_menu_acts_on_it()
    {
        make_current("readme.md"); // the note open in the editor
        QSignalSpy selected(sidebar.get(), &Sidebar::note_selected);
        QSignalSpy actions(sidebar.get(), &Sidebar::action_requested);
        std::unique_ptr<QMenu> menu(menu_at("Plan.md"));
        QCOMPARE(selected.count(), 0);
        QCOMPARE(current_id(), QString("Plan.md"));

        // The menu entry asks for confirmation, so the answer has to be in place before the
        // trigger.
        Dialogs dialogs({DialogAnswer::accept()});
        menu_action(menu.get(), "Eliminar")->trigger();
        QVERIFY(!QFileInfo::exists(root + "/Plan.md"));
        QVERIFY(QFileInfo::exists(root + "/readme.md"));
        QCOMPARE(actions.count(), 1);
        QCOMPARE(actions.at(0), (QList<QVariant>{"note_deleted", "Plan.md"}));
        // The current row was deleted and another one may take its place, but that must not open a
        // note either.
        QCOMPARE(selected.count(), 0);
    }

    // After the right click Plan.md is already the current row, so the left click changes no
    // current index. The row still has to be announced, exactly once.
    void click_after_right_click_opens_the_row()
    {
        make_current("readme.md");
        std::unique_ptr<QMenu> menu(menu_at("Plan.md"));
        QSignalSpy selected(sidebar.get(), &Sidebar::note_selected);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, row_center("Plan.md"));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toString(), QString("Plan.md"));
    }

    void context_menus_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("folder") << "Docs"
            << QStringList{"Cambiar nombre", "Mostrar en Explorador", "-", "Crear nota en esta carpeta",
                           "Crear subcarpeta", "Eliminar"};
        // Shared by the note row and the image row: an image gets the same menu as a note.
        const QStringList note{"Cambiar nombre", "Mostrar en Explorador", "-", "Crear nota (mismo nivel)",
                               "Crear carpeta (mismo nivel)", "Eliminar", "-", "Abrir en nueva pestaña",
                               "-", "Exportar a PDF"};
        QTest::newRow("note") << "readme.md" << note;
        QTest::newRow("image") << "pic.png" << note;
        // menu_at takes the empty id as a click below the rows.
        QTest::newRow("empty space") << "" << QStringList{"Crear nota raíz", "Crear carpeta raíz"};
    }
    // Compares the whole list, so an entry that is added, moved or grouped differently fails here
    // as well as a missing one.
    void context_menus()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, entries);
        std::unique_ptr<QMenu> menu(menu_at(id));
        QCOMPARE(menu_texts(menu.get()), entries);
    }

    void menu_signals()
    {
        // The right click makes the row current before the spies exist, so they see only what the
        // menu entries cause.
        std::unique_ptr<QMenu> menu(menu_at("readme.md"));
        QSignalSpy tabs(sidebar.get(), &Sidebar::open_in_new_tab);
        QSignalSpy actions(sidebar.get(), &Sidebar::action_requested);
        DiagCapture diag;
        menu_action(menu.get(), "Abrir en nueva pestaña")->trigger();
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(tabs.at(0), (QList<QVariant>{"readme.md", false, "readme"}));
        QVERIFY(diag.contains("DEBUG Sidebar: Emitting signal - note_id=readme.md, title=readme"));
        menu_action(menu.get(), "Exportar a PDF")->trigger();
        QCOMPARE(actions.at(0), (QList<QVariant>{"export_pdf", "readme.md"}));
    }

    void creation_flows_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("current"); // "" for no current row
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dialog");  // title|label
        QTest::addColumn<QString>("created"); // relative path; "/" at the end for a folder
        QTest::addColumn<QString>("holder");  // the id whose rows show it ("" for the top level)
        QTest::addColumn<QString>("row");     // the new row's text
        QTest::newRow("root note") << "root note" << "" << "Idea" << "Nueva Nota|Título de la Nota:"
                                   << "Idea.md" << "" << "Idea";
        // The root flow keeps the typed blanks in the file name, while the sibling flow trims
        // them, as a later row shows.
        QTest::newRow("root note keeps blanks") << "root note" << "" << " Idea " << "Nueva Nota|Título de la Nota:"
                                                << " Idea .md" << "" << " Idea ";
        QTest::newRow("root folder") << "root folder" << "readme.md" << "Box" << "Nueva Carpeta|Nombre de la Carpeta:"
                                     << "Box/" << "" << "Box";
        QTest::newRow("child note") << "child note" << "Docs" << "Idea" << "Nueva Nota|Título de la Nota:"
                                    << "Docs/Idea.md" << "Docs" << "Idea";
        QTest::newRow("child folder") << "child folder" << "Docs" << "Box"
                                      << "Nueva Subcarpeta|Nombre de la Subcarpeta:" << "Docs/Box/" << "Docs" << "Box";
        // Sibling notes are asked for with a small "n", in "Nueva nota", and the other note flows
        // with "Nueva Nota". The expected dialog text therefore also tells which flow really ran.
        QTest::newRow("sibling note at the top, trimmed") << "sibling note" << "readme.md" << "  Idea  "
                                                          << "Nueva nota|Título de la nota:" << "Idea.md" << "" << "Idea";
        QTest::newRow("sibling note inside Docs") << "sibling note" << "Docs/a.md" << "Idea"
                                                  << "Nueva nota|Título de la nota:" << "Docs/Idea.md" << "Docs" << "Idea";
        QTest::newRow("sibling folder inside Docs") << "sibling folder" << "Docs/a.md" << "Box"
                                                    << "Nueva Carpeta|Nombre de la Carpeta:" << "Docs/Box/" << "Docs" << "Box";
        // A note holds no notes: the "child" goes beside it, into its folder.
        QTest::newRow("child note on a note row") << "child note" << "Docs/a.md" << "Idea"
                                                  << "Nueva Nota|Título de la Nota:" << "Docs/Idea.md" << "Docs" << "Idea";
        QTest::newRow("child folder on a note row") << "child folder" << "Docs/a.md" << "Box"
                                                    << "Nueva Subcarpeta|Nombre de la Subcarpeta:" << "Docs/Box/" << "Docs" << "Box";
        QTest::newRow("child note on a top-level note") << "child note" << "readme.md" << "Idea"
                                                        << "Nueva Nota|Título de la Nota:" << "Idea.md" << "" << "Idea";
        // The capital letter in the expected title shows that this falls through to the root flow.
        QTest::newRow("sibling note without a row is a root note") << "sibling note" << "" << "Idea"
                                                                   << "Nueva Nota|Título de la Nota:" << "Idea.md" << "" << "Idea";
    }
    // Runs one flow by name, then compares the dialog, the disk, the tree and the signals with the
    // row of the table.
    void creation_flows()
    {
        QFETCH(QString, flow);
        QFETCH(QString, current);
        QFETCH(QString, typed);
        QFETCH(QString, dialog);
        QFETCH(QString, created);
        QFETCH(QString, holder);
        QFETCH(QString, row);
        // A current row inside Docs can only be found once Docs is loaded, and expanding it does
        // that.
        if (current.contains('/'))
            expand("Docs");
        if (!current.isEmpty())
            make_current(current);
        Dialogs dialogs({DialogAnswer::accept_text(typed)});
        // Created after make_current, whose own signal would otherwise count as the new note's.
        QSignalSpy selected(sidebar.get(), &Sidebar::note_selected);
        QSignalSpy made(sidebar.get(), &Sidebar::note_created);
        // The flow column has to use one of these keys. An unknown name would give a null member
        // pointer, and calling through that is undefined.
        const QMap<QString, void (Sidebar::*)()> flows{
            {"root note", &Sidebar::add_root_note},     {"root folder", &Sidebar::add_root_folder},
            {"child note", &Sidebar::add_child_note},   {"child folder", &Sidebar::add_child_folder},
            {"sibling note", &Sidebar::add_sibling_note}, {"sibling folder", &Sidebar::add_sibling_folder}};
        (sidebar.get()->*flows.value(flow))();

        QCOMPARE(dialogs.summary(), QStringList{dialog});
        // A "/" at the end of the created path decides whether a folder or a file is expected.
        const QFileInfo info(root + "/" + created);
        QVERIFY2(created.endsWith('/') ? info.isDir() : info.isFile(), qPrintable(created));
        const QStringList rows = holder.isEmpty() ? top_rows() : rows_of(holder);
        // Exactly one: a second row for the same entry would give 2.
        QCOMPARE(rows.count(row), 1);
        if (!holder.isEmpty())
            QVERIFY(sidebar->tree_view->isExpanded(view_index(holder)));
        // A new note opens, to be written in; a new folder leaves the open note alone.
        if (created.endsWith('/')) {
            QCOMPARE(selected.count(), 0);
            QCOMPARE(made.count(), 0);
        } else {
            // The new note becomes the current row, is announced once as selected and once as
            // created. The text on its row serves as the title.
            QCOMPARE(current_id(), created);
            QCOMPARE(selected.count(), 1);
            QCOMPARE(selected.at(0), (QList<QVariant>{created, false, row}));
            QCOMPARE(made.count(), 1);
            QCOMPARE(made.at(0).at(0).toString(), created);
        }
    }

    void child_flows_need_a_row_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("note") << false << "Por favor seleccione una nota padre primero.";
        QTest::newRow("folder") << true << "Por favor seleccione un elemento padre primero.";
    }
    // Without a current row the child flows have no parent to use and must stop at an alert. The
    // answer "x" is there so that a flow which asked for a name anyway would create an entry and
    // change the listing.
    void child_flows_need_a_row()
    {
        QFETCH(bool, folder);
        QFETCH(QString, message);
        const QStringList before = listing(root);
        Dialogs dialogs({DialogAnswer::accept_text("x")});
        folder ? sidebar->add_child_folder() : sidebar->add_child_note();
        QCOMPARE(dialogs.summary(), QStringList{"Sin Selección|" + message});
        QCOMPARE(dialogs.shown().at(0).kind, DialogKind::Alert);
        QCOMPARE(listing(root), before);
    }

    void cancelled_creation_creates_nothing()
    {
        const QStringList before = listing(root);
        // A cancelled answer that still carries a text, so the flow has to look at whether the
        // dialog was accepted and not at whether a name came back.
        Dialogs dialogs({DialogAnswer{false, QString("Idea"), std::nullopt}});
        sidebar->add_root_note();
        QCOMPARE(listing(root), before);
        QCOMPARE(dialogs.shown().size(), 1);
    }

    void names_that_are_not_names_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("alert");
        const QString invalid = "Nombre no válido";
        const QString too_long = "Nombre demasiado largo";
        // Four flows with nine names each make 36 rows. Each name must be refused in the same way
        // whichever flow asks for it.
        for (const QString flow : {"root note", "child folder", "sibling note", "rename"}) {
            QTest::addRow("%s: empty", qPrintable(flow)) << flow << "" << invalid;
            QTest::addRow("%s: blanks", qPrintable(flow)) << flow << "   " << invalid;
            QTest::addRow("%s: dot", qPrintable(flow)) << flow << "." << invalid;
            QTest::addRow("%s: dot dot", qPrintable(flow)) << flow << ".." << invalid;
            QTest::addRow("%s: path", qPrintable(flow)) << flow << "../outside" << invalid;
            QTest::addRow("%s: nested", qPrintable(flow)) << flow << "a/b" << invalid;
            QTest::addRow("%s: hidden", qPrintable(flow)) << flow << ".secret" << invalid;
            // A note's name gets ".md": 253 letters make 256 bytes; a folder's takes 256.
            QTest::addRow("%s: over 255 bytes", qPrintable(flow))
                << flow << QString(flow == "child folder" ? 256 : 253, 'x') << too_long;
            // 127 times "ñ" is 254 bytes in UTF-8, and "xx" makes 256, although it is only 129
            // characters. The limit has to be counted in bytes, and this is over it even before
            // ".md".
            QTest::addRow("%s: over 255 bytes with tildes", qPrintable(flow)) << flow << QString(127, u'ñ') + "xx" << too_long;
        }
    }
    // A refused name must leave the disk, the rows and the signals as they were, and tell the user
    // why.
    void names_that_are_not_names()
    {
        QFETCH(QString, flow);
        QFETCH(QString, typed);
        QFETCH(QString, alert);
        // The child folder flow needs a folder to create in; the rename and sibling flows need a
        // note to act on.
        make_current(flow == "child folder" ? "Docs" : "readme.md");
        const QStringList before = listing(root);
        const QStringList rows = top_rows();
        QSignalSpy renamed(sidebar.get(), &Sidebar::item_renamed);
        Dialogs dialogs({DialogAnswer::accept_text(typed)});
        if (flow == "root note")
            sidebar->add_root_note();
        else if (flow == "child folder")
            sidebar->add_child_folder();
        else if (flow == "sibling note")
            sidebar->add_sibling_note();
        else
            sidebar->rename_note();
        // The name prompt and then the alert. The list holds one answer only, so the alert gets a
        // rejection, which changes nothing for it.
        QCOMPARE(dialogs.shown().size(), 2);
        QCOMPARE(dialogs.shown().at(1).kind, DialogKind::Alert);
        QCOMPARE(dialogs.shown().at(1).title, alert);
        QCOMPARE(listing(root), before);
        // "../outside" would end up beside the vault, where the listing of root cannot see it.
        QCOMPARE(QFileInfo(tmp->path() + "/../outside.md").exists(), false);
        QCOMPARE(top_rows(), rows);
        QCOMPARE(renamed.count(), 0);
    }

    void existing_names_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("note") << false << "readme" << "Ya existe una nota con ese nombre.";
        // A typed ".md" is not doubled, so this clashes with the same file as "readme" does.
        QTest::newRow("note typed with .md") << false << "readme.md" << "Ya existe una nota con ese nombre.";
        QTest::newRow("folder") << true << "Docs" << "Ya existe una carpeta con ese nombre.";
    }
    void existing_names()
    {
        QFETCH(bool, folder);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const QStringList rows = top_rows();
        Dialogs dialogs({DialogAnswer::accept_text(typed)});
        folder ? sidebar->add_root_folder() : sidebar->add_root_note();
        // value(1) is an empty string when there was no second dialog, so a missing alert fails as
        // an ordinary mismatch instead of an index out of range.
        QCOMPARE(dialogs.summary().value(1), "Error|" + message);
        QCOMPARE(top_rows(), rows);
        QCOMPARE(read_file(root + "/readme.md"), QByteArray("readme.md"));
    }

    void rename_a_note()
    {
        make_current("Plan.md");
        QSignalSpy renamed(sidebar.get(), &Sidebar::item_renamed);
        // The blanks around the name are trimmed, so the file becomes Roadmap.md.
        Dialogs dialogs({DialogAnswer::accept_text("  Roadmap ")});
        sidebar->rename_note();
        QCOMPARE(dialogs.shown().at(0).title, QString("Cambiar nombre"));
        QCOMPARE(dialogs.shown().at(0).message, QString("Nuevo nombre:"));
        // The prompt starts with the name as the tree shows it, without ".md".
        QCOMPARE(dialogs.shown().at(0).text, QString("Plan"));
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(renamed.at(0), (QList<QVariant>{"Plan.md", "Roadmap.md"}));
        QVERIFY(QFileInfo(root + "/Roadmap.md").isFile());
        QVERIFY(!QFileInfo::exists(root + "/Plan.md"));
        QVERIFY(top_rows().contains("Roadmap"));
        QVERIFY(sidebar->model->note_items.contains("Roadmap.md"));

        // Takes over as responder with a fresh list, since the first one has used up its single
        // answer. Deleting the note afterwards shows that the renamed row leads to the new file.
        Dialogs confirm({DialogAnswer::accept()});
        make_current("Roadmap.md");
        sidebar->delete_note();
        QVERIFY(!top_rows().contains("Roadmap"));
        QVERIFY(!QFileInfo::exists(root + "/Roadmap.md"));
    }

    // The renamed row moves to where its name sorts, stays the current row, and opens nothing.
    void renamed_note_takes_its_sorted_place()
    {
        make_current("Plan.md");
        QSignalSpy selected(sidebar.get(), &Sidebar::note_selected);
        Dialogs dialogs({DialogAnswer::accept_text("Acta 2")});
        sidebar->rename_note();
        // "Acta 2" sorts first among the files but still behind the folders.
        QCOMPARE(top_rows(), (QStringList{"Docs", "images", "Acta 2", "pic.png", "readme"}));
        QCOMPARE(current_id(), QString("Acta 2.md"));
        QVERIFY(sidebar->tree_view->selectionModel()->isSelected(sidebar->tree_view->currentIndex()));
        QCOMPARE(selected.count(), 0);
    }

    // F2 in the tree starts the same rename as the context menu.
    void f2_renames_the_current_row()
    {
        make_current("Plan.md");
        // A key press only reaches the tree when its window is active and the tree has the focus.
        sidebar->tree_view->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(sidebar.get()));
        Dialogs dialogs({DialogAnswer::accept_text("Roadmap")});
        QTest::keyClick(sidebar->tree_view, Qt::Key_F2);
        QCOMPARE(dialogs.summary(), QStringList{"Cambiar nombre|Nuevo nombre:"});
        QVERIFY(QFileInfo(root + "/Roadmap.md").isFile());
    }

    // The ids of all rows below a renamed folder change with it. The folder therefore goes back to
    // its placeholder, collapsed, and the old ids disappear from note_items until it is opened
    // again.
    void rename_a_folder_reloads_collapsed()
    {
        expand("Docs");
        expand("Docs/Sub");
        make_current("Docs");
        QSignalSpy renamed(sidebar.get(), &Sidebar::item_renamed);
        Dialogs dialogs({DialogAnswer::accept_text("Papers")});
        sidebar->rename_note();
        QCOMPARE(renamed.at(0), (QList<QVariant>{"Docs", "Papers"}));
        QVERIFY(QFileInfo(root + "/Papers/Sub/deep.md").isFile());
        QCOMPARE(rows_of("Papers"), QStringList{"Cargando..."});
        QVERIFY(!sidebar->tree_view->isExpanded(view_index("Papers")));
        QVERIFY(!sidebar->model->note_items.contains("Docs/a.md"));
    }

    void refused_rename_keeps_the_row()
    {
        make_current("Plan.md");
        QSignalSpy renamed(sidebar.get(), &Sidebar::item_renamed);
        // "readme" turns into readme.md, which exists. The contents checked below show that
        // neither file replaced the other.
        Dialogs dialogs({DialogAnswer::accept_text("readme")});
        sidebar->rename_note();
        QCOMPARE(dialogs.summary().value(1), QString("Error|No se pudo renombrar: Ya existe"));
        QVERIFY(top_rows().contains("Plan"));
        QCOMPARE(read_file(root + "/readme.md"), QByteArray("readme.md"));
        QCOMPARE(read_file(root + "/Plan.md"), QByteArray("Plan.md"));
        QCOMPARE(renamed.count(), 0);
    }

    void delete_names_what_it_deletes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");
        QTest::newRow("note") << "readme.md" << "¿Mover a la papelera esta nota?\nNota «readme»";
        // Docs holds a.md, b.md and Sub/deep.md, which makes 3 notes, and Sub, which makes 1
        // folder, so the message needs both a plural and a singular.
        QTest::newRow("folder: what it holds, all the way down")
            << "Docs" << "¿Mover a la papelera esta carpeta y todo lo que contiene?\nCarpeta «Docs»: 3 notas y 1 carpeta";
        QTest::newRow("folder: one note, hidden entries not counted")
            << "Una" << "¿Mover a la papelera esta carpeta y todo lo que contiene?\nCarpeta «Una»: 1 nota y 0 carpetas";
        QTest::newRow("empty folder")
            << "Vacia" << "¿Mover a la papelera esta carpeta y todo lo que contiene?\nCarpeta «Vacia»: 0 notas y 0 carpetas";
        QTest::newRow("link to a folder: only the link goes")
            << "Atajo" << "¿Quitar este enlace? Lo que señala no se toca.\nEnlace «Atajo»";
        QTest::newRow("image") << "pic.png" << "¿Mover a la papelera este archivo?\nArchivo «pic.png»";
        QTest::newRow("markup stays text") << "<b>x.md" << "¿Mover a la papelera esta nota?\nNota «<b>x»";
    }
    // Leaves the confirmation unanswered on purpose: the subject is the wording, and the entry
    // must still exist afterwards.
    void delete_names_what_it_deletes()
    {
        QFETCH(QString, id);
        QFETCH(QString, message);
        // A name that ends in "/" makes an empty folder. Una holds one visible note, while its
        // hidden folder holds a note and a folder that must not be counted.
        make_tree(root, {"<b>x.md", "Una/n.md", "Una/.oculta/x.md", "Una/.oculta/y/", "Vacia/", "pic.png"});
        vault_fixture::make_link(root + "/Docs", root + "/Atajo");
        // Reads the new entries in at once, so the case need not wait for the watcher and the
        // timer.
        sidebar->model->load_notes();
        make_current(id);
        Dialogs dialogs; // cancels
        sidebar->delete_note();
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().at(0).kind, DialogKind::Confirm);
        QCOMPARE(dialogs.shown().at(0).title, QString("Confirmar Eliminación"));
        QCOMPARE(dialogs.shown().at(0).message, message);
        QCOMPARE(dialogs.shown().at(0).buttons, (QStringList{"Cancelar", "Sí"}));
        QVERIFY(QFileInfo::exists(root + "/" + id));
    }

    void delete_announces_after_the_file_is_gone()
    {
        expand("Docs");
        expand("Docs/Sub");
        make_current("Docs");
        QSignalSpy selected(sidebar.get(), &Sidebar::note_selected);
        bool gone_when_told = false;
        // Looks at the disk at the moment of the signal. A check after delete_note has returned
        // could not tell which came first.
        connect(sidebar.get(), &Sidebar::action_requested, this, [&](const QString &action, const QVariant &id) {
            if (action == "note_deleted")
                gone_when_told = !QFileInfo::exists(root + "/" + id.toString());
        });
        Dialogs dialogs({DialogAnswer::accept()});
        sidebar->delete_note();
        QVERIFY(gone_when_told);
        QCOMPARE(selected.count(), 0); // the neighbour that became current is not opened
        // Both folders were expanded, so the deep note had an item, which has to go along with the
        // folder.
        QVERIFY(!sidebar->model->note_items.contains("Docs/Sub/deep.md"));
        QVERIFY(!QFileInfo::exists(root + "/Docs"));
    }

    // The file vanishes before the sidebar acts, so the delete fails. The user is told, no
    // note_deleted goes out and the row stays.
    void failed_delete_is_reported()
    {
        make_current("readme.md");
        QVERIFY(QFile::remove(root + "/readme.md")); // gone behind the tree's back
        QSignalSpy actions(sidebar.get(), &Sidebar::action_requested);
        Dialogs dialogs({DialogAnswer::accept()});
        sidebar->delete_note();
        QCOMPARE(dialogs.summary().value(1), QString("Error|No se pudo eliminar: No existe el archivo o la carpeta"));
        QCOMPARE(actions.count(), 0);
        QVERIFY(top_rows().contains("readme"));
    }

    void delete_refused_by_permissions_is_reported()
    {
        if (!permissions_apply)
            QSKIP("permission bits do not apply to this process");
        expand("Docs");
        make_current("Docs/a.md");
        // Deleting or renaming an entry needs write permission on its folder, not on the file, so
        // taking it from Docs blocks both.
        QVERIFY(::chmod(QFile::encodeName(root + "/Docs").constData(), 0555) == 0);
        QSignalSpy actions(sidebar.get(), &Sidebar::action_requested);
        // The answers go, in order, to the delete confirmation, its error alert and the rename
        // prompt. The second error alert finds the list empty and is rejected. The two errors are
        // thus entries 1 and 3 of the summary.
        Dialogs dialogs({DialogAnswer::accept(), DialogAnswer::accept(), DialogAnswer::accept_text("z")});
        sidebar->delete_note();
        sidebar->rename_note();
        ::chmod(QFile::encodeName(root + "/Docs").constData(), 0755);
        // Docs has its write permission back before the first check, because a failed check leaves
        // the slot and the temporary folder could then not be emptied.
        QCOMPARE(dialogs.summary().value(1), QString("Error|No se pudo eliminar: Permiso denegado"));
        QCOMPARE(dialogs.summary().value(3), QString("Error|No se pudo renombrar: Permiso denegado"));
        QCOMPARE(actions.count(), 0);
        QVERIFY(QFileInfo(root + "/Docs/a.md").isFile());
        QCOMPARE(rows_of("Docs"), (QStringList{"Sub", "a", "b"}));
    }

    // A middle click opens a note in a new tab and leaves the current row and the open note alone.
    void middle_click()
    {
        make_current("readme.md");
        QSignalSpy tabs(sidebar.get(), &Sidebar::open_in_new_tab);
        QSignalSpy selected(sidebar.get(), &Sidebar::note_selected);
        DiagCapture diag;
        QTest::mouseClick(viewport(), Qt::MiddleButton, {}, row_center("Plan.md"));
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(tabs.at(0), (QList<QVariant>{"Plan.md", false, "Plan"}));
        QVERIFY(diag.contains("DEBUG Sidebar: Middle-click detected on Plan"));
        QCOMPARE(current_id(), QString("readme.md"));
        QCOMPARE(selected.count(), 0);

        // A folder has nothing to show in a tab, so the count stays at 1.
        QTest::mouseClick(viewport(), Qt::MiddleButton, {}, row_center("Docs"));
        QCOMPARE(tabs.count(), 1);
    }

    // Callers outside the sidebar may pass an id that is empty or that no file has. Both are
    // ignored without a signal.
    void select_note_from_outside()
    {
        QSignalSpy selected(sidebar.get(), &Sidebar::note_selected);
        sidebar->select_note("");
        sidebar->select_note("Docs/missing.md");
        QCOMPARE(selected.count(), 0);

        // Docs was never expanded: its rows are read so the note can be shown where it lives.
        sidebar->select_note("Docs/a.md");
        QCOMPARE(current_id(), QString("Docs/a.md"));
        QVERIFY(sidebar->tree_view->isExpanded(view_index("Docs")));
        QCOMPARE(selected.count(), 1);

        sidebar->tree_view->collapse(view_index("Docs"));
        sidebar->select_note("readme.md");
        sidebar->select_note("Docs/a.md");
        QCOMPARE(current_id(), QString("Docs/a.md"));
        QVERIFY(sidebar->tree_view->isExpanded(view_index("Docs")));
        // One for the first Docs/a.md, one for readme.md and one for Docs/a.md again.
        QCOMPARE(selected.count(), 3);

        // Blocks the signals of the sidebar itself, not those of its tree. The current row still
        // moves, but note_selected does not go out and the count stays at 3.
        const QSignalBlocker blocker(sidebar.get());
        sidebar->select_note("readme.md");
        QCOMPARE(current_id(), QString("readme.md"));
        QCOMPARE(selected.count(), 3);
    }

    void selected_notes_include_folders()
    {
        QItemSelectionModel *selection = sidebar->tree_view->selectionModel();
        // Select without Clear adds each row to those already selected.
        for (const QString id : {"Docs", "Plan.md", "readme.md"})
            selection->select(view_index(id), QItemSelectionModel::Select);
        const QList<QPair<QString, QString>> notes = sidebar->get_selected_notes();
        QCOMPARE(notes.size(), 3);
        QVERIFY(notes.contains(QPair<QString, QString>("Docs", "Docs")));
        QVERIFY(notes.contains(QPair<QString, QString>("Plan.md", "Plan")));
        QVERIFY(notes.contains(QPair<QString, QString>("readme.md", "readme")));
    }

    void drop_in_the_view_reports_the_move()
    {
        expand("Docs");
        QSignalSpy renamed(sidebar.get(), &Sidebar::item_renamed);
        std::unique_ptr<QMimeData> data(sidebar->proxy_model->mimeData({view_index("readme.md")}));
        // Row and column -1 with a valid parent mean a drop onto the folder itself, as Qt reports
        // it, not between two of its rows.
        QVERIFY(sidebar->proxy_model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, view_index("Docs")));
        QCOMPARE(renamed.count(), 1);
        // A move is reported through the same signal as a rename, with the old id and then the new
        // one.
        QCOMPARE(renamed.at(0), (QList<QVariant>{"readme.md", "Docs/readme.md"}));
        QVERIFY(QFileInfo(root + "/Docs/readme.md").isFile());
    }

    // Changes the vault without going through the sidebar. Watcher and timer need the event loop,
    // so each effect is awaited with a QTRY macro before anything that follows from it is checked.
    void changes_on_disk_reach_the_tree()
    {
        expand("Docs");
        expand("Docs/Sub");
        make_current("Docs/b.md");
        QSignalSpy selected(sidebar.get(), &Sidebar::note_selected);
        DiagCapture diag;
        make_tree(root, {"Docs/Sub/new.md", "outside.md"});
        QTRY_VERIFY(rows_of("Docs/Sub").contains("new"));
        QTRY_VERIFY(top_rows().contains("outside"));
        QVERIFY(diag.contains("DEBUG Sidebar: Directory changed " + root + "/Docs/Sub, scheduling refresh..."));
        // Expanded folders and the current row survive the reload, without reopening the note.
        QVERIFY(sidebar->tree_view->isExpanded(view_index("Docs")));
        QVERIFY(sidebar->tree_view->isExpanded(view_index("Docs/Sub")));
        QCOMPARE(current_id(), QString("Docs/b.md"));
        QCOMPARE(selected.count(), 0);

        // A folder made outside is watched from then on.
        QDir().mkpath(root + "/Later");
        QTRY_VERIFY(top_rows().contains("Later"));
        expand("Later");
        // Later did not exist when the sidebar was built, so this change only arrives if the
        // refresh that found the folder also took it up for watching.
        make_tree(root, {"Later/inside.md"});
        QTRY_VERIFY(sidebar->model->note_items.contains("Later/inside.md"));
        QVERIFY(sidebar->tree_view->isExpanded(view_index("Later")));
    }

    void saving_a_note_does_not_reload()
    {
        expand("Docs");
        QSignalSpy reset(sidebar->model, &QAbstractItemModel::modelReset);
        DiagCapture diag;
        QVERIFY(fm->save_note("Docs/a.md", "changed"));
        // Counting resets proves something only after the refresh has had its turn. So the case
        // first waits for it to be scheduled, then for the timer to run out, and only then looks
        // at the count.
        QTRY_VERIFY(diag.contains("DEBUG Sidebar: Directory changed " + root + "/Docs, scheduling refresh..."));
        QTRY_VERIFY(!refresh_timer()->isActive());
        QCOMPARE(reset.count(), 0);
    }

    void hidden_folders_are_ignored()
    {
        make_tree(root, {".git/x"});
        QSignalSpy reset(sidebar->model, &QAbstractItemModel::modelReset);
        DiagCapture diag;
        // Sends the watcher's signal by hand, so the case does not depend on the hidden folder
        // being watched. A real notice about root, delivered by the event loop, could start the
        // timer too, hence the checks follow at once.
        emit fm->watcher->directory_changed(root + "/.git");
        QVERIFY(diag.contains("DEBUG Sidebar: Ignoring change in hidden folder: " + root + "/.git"));
        QVERIFY(!refresh_timer()->isActive());
        QCOMPARE(reset.count(), 0);
    }

    void vault_below_a_hidden_folder_still_follows_changes()
    {
        // Replaces the fixture from init, with the sidebar first because it still uses the old
        // FileManager.
        sidebar.reset();
        fm.reset();
        // Only hidden folders below the vault may be ignored. A test on the whole path would see
        // ".notes" and drop every change.
        const QString vault = root + "/.notes/vault";
        make_tree(vault, {"a.md"});
        fm = std::make_unique<FileManager>(vault);
        sidebar = std::make_unique<Sidebar>(fm.get());
        make_tree(vault, {"b.md"});
        QTRY_VERIFY(top_rows().contains("b"));
    }

    void reload_waits_for_an_open_dialog()
    {
        make_current("Plan.md");
        bool reloaded_during_dialog = false;
        bool timer_fired = false;
        // Uses its own responder because it has to act while the dialog is open: it adds a file
        // and lets the event loop run until the refresh timer fires. The spies live inside it, so
        // they count only what happens during the dialog.
        ModernDialog::set_test_responder([&](const DialogRequest &) {
            QSignalSpy reset(sidebar->model, &QAbstractItemModel::modelReset);
            QSignalSpy fired(refresh_timer(), &QTimer::timeout);
            make_tree(root, {"while.md"});
            // The event loop runs as under a real dialog, until the refresh was due once.
            timer_fired = QTest::qWaitFor([&] { return fired.count() > 0; }, 5000);
            reloaded_during_dialog = reset.count() > 0;
            return DialogAnswer::accept_text("Renamed");
        });
        sidebar->rename_note();
        QVERIFY(timer_fired);
        QVERIFY(!reloaded_during_dialog);
        QVERIFY(QFileInfo(root + "/Renamed.md").isFile());
        // The refresh that was held back has to come after the dialog, without a further change on
        // disk.
        QTRY_VERIFY(top_rows().contains("while"));
        QVERIFY(top_rows().contains("Renamed"));
    }

    // A drop onto a folder that holds an entry of the same name says so once the drop is over.
    void refused_drop_says_why()
    {
        // Docs was never expanded, so its rows do not show this file and the clash has to be found
        // on disk.
        make_tree(root, {"Docs/Plan.md"});
        Dialogs dialogs;
        auto data = std::make_unique<QMimeData>();
        data->setData(NoteTreeModel::MIME_TYPE, NoteTreeModel::encode_ids({"Plan.md"}));
        NoteItem *docs = sidebar->model->note_items.value("Docs");
        QVERIFY(!sidebar->model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, docs->index()));
        QVERIFY(dialogs.shown().isEmpty()); // not inside the drop
        // The alert comes from the event loop after the drop has returned, so it needs a wait. A
        // dialog opened inside the drop would have been caught by the check before.
        QTRY_COMPARE(dialogs.summary(), QStringList{"No se pudo mover|Ya existe «Plan.md» en esa carpeta."});
        QCOMPARE(read_file(root + "/Plan.md"), QByteArray("Plan.md"));
        QCOMPARE(read_file(root + "/Docs/Plan.md"), QByteArray("Docs/Plan.md"));
    }

    // Without any program to open folders, "Mostrar en Explorador" says so instead of nothing.
    void reveal_without_a_file_manager_says_so()
    {
        const QByteArray saved_path = qgetenv("PATH");
        QTemporaryDir empty_bin;
        // Programs are looked up through PATH, and an empty folder there means none is found.
        qputenv("PATH", empty_bin.path().toUtf8());
        Dialogs dialogs;
        expand("Docs");
        std::unique_ptr<QMenu> menu(menu_at("Docs/a.md"));
        menu_action(menu.get(), "Mostrar en Explorador")->trigger();
        // Put back before the first check, since a failed check would leave the slot with PATH
        // still changed for the cases after it.
        qputenv("PATH", saved_path);
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().at(0).kind, DialogKind::Alert);
        QCOMPARE(dialogs.shown().at(0).title, QString("No se pudo mostrar en el explorador"));
        // The message names the folder that holds the note, so the user can go there by hand.
        QVERIFY(dialogs.shown().at(0).message.contains(QDir::toNativeSeparators(root + "/Docs")));
    }

    // Puts a foreign flat model into the sidebar's tree and checks that selecting, creating,
    // renaming and deleting rely on the id role and not on the sidebar's own model.
    void search_results_rows()
    {
        // Results as the search shows them: flat rows with a note id and a snippet tooltip.
        QStandardItemModel results;
        auto *hit = new QStandardItem("Plan");
        hit->setData("Plan.md", NOTE_ID_ROLE);
        // Contains markup so that the tooltip check further down can tell escaped text from
        // rendered text.
        hit->setToolTip("...<img src=\"file:///x.png\"> <b>bold</b>...");
        hit->setEditable(false);
        results.appendRow(hit);
        QTreeView *view = sidebar->tree_view;
        view->setModel(&results);
        // setModel gives the view a new selection model, and connections to the old one do not
        // carry over, so the handler has to be connected again.
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, sidebar.get(),
                &Sidebar::on_selection_changed);
        QSignalSpy selected(sidebar.get(), &Sidebar::note_selected);
        view->setCurrentIndex(results.index(0, 0));
        QCOMPARE(selected.at(0), (QList<QVariant>{"Plan.md", false, "Plan"}));

        // Creation entries of a result make the entry beside its note, in the note's folder; a new
        // note, which the results have no row for, opens all the same.
        auto *deeper = new QStandardItem("a");
        deeper->setData("Docs/a.md", NOTE_ID_ROLE);
        results.appendRow(deeper);
        view->setCurrentIndex(results.index(1, 0));
        // The current result is a note, which holds no notes, so the child flow puts its note into
        // Docs as well, just like the sibling flow.
        for (auto flow : {&Sidebar::add_sibling_note, &Sidebar::add_child_note}) {
            Dialogs dialogs({DialogAnswer::accept_text(flow == &Sidebar::add_child_note ? "Hija" : "Hermana")});
            selected.clear();
            (sidebar.get()->*flow)();
            const QString made = flow == &Sidebar::add_child_note ? "Docs/Hija.md" : "Docs/Hermana.md";
            QVERIFY2(QFileInfo(root + "/" + made).isFile(), qPrintable(made));
            // The results have no row for the new note, so no row can become current for it, yet
            // the note must be announced once.
            QCOMPARE(selected.count(), 1);
            QCOMPARE(selected.at(0).at(0).toString(), made);
        }
        {
            Dialogs dialogs({DialogAnswer::accept_text("Caja")});
            sidebar->add_sibling_folder();
            QVERIFY(QFileInfo(root + "/Docs/Caja").isDir());
        }
        // Takes the second result out again, so that the rename and the delete below work on
        // Plan.md and the final row count can reach 0.
        results.removeRow(1);
        view->setCurrentIndex(results.index(0, 0));
        // Tooltips are plain text.
        QHelpEvent help(QEvent::ToolTip, view->visualRect(results.index(0, 0)).center(),
                        view->viewport()->mapToGlobal(view->visualRect(results.index(0, 0)).center()));
        // Sent straight to the viewport, since waiting for a hovering mouse to bring up the
        // tooltip would be slow and uncertain.
        QApplication::sendEvent(view->viewport(), &help);
        QCOMPARE(QToolTip::text(), Qt::convertFromPlainText(hit->toolTip(), Qt::WhiteSpaceNormal));

        // Rename and delete act on the result's note.
        QSignalSpy renamed(sidebar.get(), &Sidebar::item_renamed);
        {
            Dialogs dialogs({DialogAnswer::accept_text("Roadmap")});
            sidebar->rename_note();
        }
        QCOMPARE(renamed.at(0), (QList<QVariant>{"Plan.md", "Roadmap.md"}));
        // The result row changes along with the sidebar's own model, so text and id stay usable
        // for the delete that follows.
        QCOMPARE(results.item(0)->text(), QString("Roadmap"));
        QCOMPARE(results.item(0)->data(NOTE_ID_ROLE).toString(), QString("Roadmap.md"));
        QVERIFY(sidebar->model->note_items.contains("Roadmap.md"));
        {
            Dialogs dialogs({DialogAnswer::accept()});
            sidebar->delete_note();
        }
        QVERIFY(!QFileInfo::exists(root + "/Roadmap.md"));
        QCOMPARE(results.rowCount(), 0);
        QVERIFY(!sidebar->model->note_items.contains("Roadmap.md"));
        // The results model is a local variable, so the view goes back to its usual model before
        // that one is destroyed.
        view->setModel(sidebar->proxy_model);
    }
};

// Permission bits do not bind the superuser: run as "nobody" when started as root, so the
// permission case can run (the rest works the same).
int main(int argc, char **argv)
{
    if (::geteuid() == 0) {
        // Groups, then group id, then user id: once the user id is given up, the process may no
        // longer change the other two. If one of the calls fails, permissions_apply stays false
        // and the permission case is skipped.
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
            permissions_apply = true;
    } else {
        permissions_apply = true;
    }
    // Comes before QApplication, which reads environment variables while it is constructed, and
    // after the change of user, so that anything created here belongs to the user the cases run
    // as.
    test_support::isolate_environment();
    QApplication app(argc, argv);
    // A QSettings object made without arguments derives its file from these two names.
    app.setOrganizationName("TanduApp");
    app.setApplicationName("Tandu");
    TestSidebar tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "test_sidebar.moc"
