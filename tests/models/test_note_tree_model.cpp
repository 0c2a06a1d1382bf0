/*
 * Runs the note tree model against a real vault in a temporary directory, checking the rows, the
 * id map and the files on disk together. A fresh directory, file manager and model are built
 * before a test or data row runs, and the model's invariants are checked after it. Folders start
 * unread with a placeholder row, so tests that need deeper entries must expand the parents first,
 * from the top down. Drops are fed to the model as encoded mime data, and signal spies record what
 * it reports. Since a successful move reloads the whole tree, item pointers taken before it must
 * not be used afterwards.
 */
#include "note_tree_checks.h"
#include "test_support.h"
#include "vault_fixture.h"

#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"
#include "app/storage/file_manager.h"

#include <QApplication>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

using test_support::DiagCapture;
using test_support::read_file;
using note_tree_checks::invariant_error;
using vault_fixture::make_tree;
using note_tree_checks::row_texts;
using note_tree_checks::sorted_ids;

namespace {

// The vault most cases use: FileManager adds "images" on its own.
const QStringList kVault{"Docs/a.md", "Docs/b.md", "Docs/Sub/deep.md", "readme.md", "zeta.md",
                         "pic.png", ".git/config", "config.json", "notes.txt"};

// QIcon has no equality operator, so both icons are drawn at 16 pixels and the images compared.
// The expected one comes from the style in use, which keeps the check independent of the
// platform's look.
bool same_icon(const QIcon &a, QStyle::StandardPixmap which)
{
    const QIcon expected = QApplication::style()->standardIcon(which);
    return a.pixmap(16).toImage() == expected.pixmap(16).toImage();
}

// Builds the expected bytes by hand instead of calling encode_ids, so that a change of the format
// cannot pass by changing both sides. The length counts bytes, not characters: "Docs" gives 00 00
// 00 08 and then eight bytes, the high byte of each unit first.
QByteArray big_endian_string(const QString &s)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(s.size() * 2), out.data());
    for (QChar c : s) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xff));
    }
    return out;
}

} // namespace

// The members are rebuilt for each data row, so no case sees the files or rows another one left.
// The small helpers below look items up by id, which is the path relative to the vault's root.
class TestNoteModel : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<FileManager> fm;
    // Built on the raw pointer of fm, so it is declared after it and reset before it.
    std::unique_ptr<NoteTreeModel> model;
    QString root;

    // Gives null for an id that is not in the map. The tests rely on this to show that an entry is
    // not loaded.
    NoteItem *item(const QString &id) { return model->note_items.value(id); }
    // The id must already be in the map, as its item is dereferenced. "Docs/Sub" can be expanded
    // only after "Docs" has been.
    void expand(const QString &id) { model->fetch_children(item(id)->index()); }

    // The caller owns the result. A temporary passed on with .get() lives until the end of the
    // whole call expression, long enough for dropMimeData.
    std::unique_ptr<QMimeData> payload(const QStringList &ids)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(NoteTreeModel::MIME_TYPE, NoteTreeModel::encode_ids(ids));
        return data;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row. The files must
    // exist before load_notes() reads the top level.
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        root = tmp->path();
        make_tree(root, kVault);
        fm = std::make_unique<FileManager>(root);
        model = std::make_unique<NoteTreeModel>(fm.get());
        model->load_notes();
    }

    void cleanup()
    {
        // Holds for every test here, whatever it did: an empty text means that the checker found
        // nothing wrong. It has to run while the model still exists.
        QCOMPARE(invariant_error(*model), QString());
        model.reset();
        fm.reset();
        // The directory goes last, because removing it deletes the vault that the file manager was
        // opened on.
        tmp.reset();
    }

    void loads_the_top_level_only()
    {
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Notas"));
        QCOMPARE(model->columnCount(), 1);
        // Folders come before files, and notes lose their ".md" while the picture keeps its
        // extension. The .git folder, config.json and notes.txt are in the vault but get no row.
        QCOMPARE(row_texts(model->invisibleRootItem()),
                 (QStringList{"Docs", "images", "pic.png", "readme", "zeta"}));
        QCOMPARE(sorted_ids(*model), (QStringList{"Docs", "images", "pic.png", "readme.md", "zeta.md"}));

        NoteItem *docs = item("Docs");
        QVERIFY(docs->is_folder);
        // LOADING_ROLE is true while a folder has not been read yet. Until then its one child is a
        // placeholder.
        QCOMPARE(docs->data(LOADING_ROLE).toBool(), true);
        QCOMPARE(row_texts(docs), QStringList{"Cargando..."});
        QStandardItem *placeholder = docs->child(0);
        // The placeholder is a plain item without id or icon, so code that walks the rows must
        // expect as_note_item() to give null.
        QVERIFY(!as_note_item(placeholder));
        QVERIFY(placeholder->data(NOTE_ID_ROLE).toString().isEmpty());
        QVERIFY(placeholder->icon().isNull());

        QVERIFY(!item("readme.md")->is_folder);
        QVERIFY(!item("readme.md")->data(LOADING_ROLE).toBool());
        QCOMPARE(item("readme.md")->data(NOTE_ID_ROLE).toString(), QString("readme.md"));
        QVERIFY(!item("readme.md")->isEditable());
        QVERIFY(same_icon(docs->icon(), QStyle::SP_DirIcon));
        QVERIFY(same_icon(item("readme.md")->icon(), QStyle::SP_FileIcon));
        QVERIFY(same_icon(item("pic.png")->icon(), QStyle::SP_FileIcon));
    }

    // Reloading drops the loaded subfolders from the map as well as from the rows; an id left
    // behind would point to a deleted item.
    void reload_forgets_everything_below()
    {
        expand("Docs");
        expand("Docs/Sub");
        QVERIFY(item("Docs/Sub/deep.md"));
        model->load_notes();
        QVERIFY(!item("Docs/a.md"));
        QVERIFY(!item("Docs/Sub/deep.md"));
        QCOMPARE(row_texts(item("Docs")), QStringList{"Cargando..."});
    }

    // The first expansion replaces the placeholder and clears LOADING_ROLE. Later ones do nothing,
    // which keeps existing item pointers valid but also means that the disk is not looked at
    // again.
    void folder_is_read_once()
    {
        expand("Docs");
        NoteItem *docs = item("Docs");
        QCOMPARE(row_texts(docs), (QStringList{"Sub", "a", "b"}));
        QCOMPARE(docs->data(LOADING_ROLE).toBool(), false);
        // Reading goes one level at a time: "Sub" is now a row of its own but still unread.
        QCOMPARE(item("Docs/Sub")->data(LOADING_ROLE).toBool(), true);
        QVERIFY(same_icon(item("Docs/Sub")->icon(), QStyle::SP_DirIcon));

        // Entries that appear later show only after the next reload.
        make_tree(root, {"Docs/c.md"});
        expand("Docs");
        QCOMPARE(row_texts(docs), (QStringList{"Sub", "a", "b"}));

        // A note is never "fetched".
        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        model->fetch_children(item("readme.md")->index());
        model->fetch_children(QModelIndex());
        QCOMPARE(inserted.count(), 0);
    }

    // The folder vanishes between loading and expanding. It must still lose its placeholder and
    // its loading state, or the row would show "Cargando..." for good.
    void unreadable_folder_ends_empty()
    {
        QVERIFY(QDir(root + "/Docs").removeRecursively());
        expand("Docs");
        QCOMPARE(item("Docs")->rowCount(), 0);
        QCOMPARE(item("Docs")->data(LOADING_ROLE).toBool(), false);
    }

    void adds_entries_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("parent");
        // Says whether the parent is read before the entry is added, as the model has to insert a
        // row in the one case and read the folder in the other.
        QTest::addColumn<bool>("expand_first");
        QTest::addColumn<bool>("is_folder");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("rows");
        // "Plan" lands between "pic.png" and "readme" only when case is ignored; by code units the
        // capital P would come before both.
        QTest::newRow("note at the top, in sorted place")
            << "Plan" << "" << false << false << "Plan.md"
            << QStringList{"Docs", "images", "pic.png", "Plan", "readme", "zeta"};
        QTest::newRow("note in a loaded folder, in sorted place")
            << "Ayer" << "Docs" << true << false << "Docs/Ayer.md" << QStringList{"Sub", "a", "Ayer", "b"};
        QTest::newRow("note sorting last") << "zz 10" << "" << false << false << "zz 10.md"
            << QStringList{"Docs", "images", "pic.png", "readme", "zeta", "zz 10"};
        // The id gets a single extension, while the row shows the title as it was typed, extension
        // included.
        QTest::newRow("title with .md is not doubled")
            << "Plan.md" << "Docs" << true << false << "Docs/Plan.md" << QStringList{"Sub", "a", "b", "Plan.md"};
        // The parent was never expanded, yet afterwards it holds all its entries and no
        // placeholder. The new folder appears once, not both from the reading and from an
        // insertion.
        QTest::newRow("folder in an unloaded folder, read sorted")
            << "Aaa" << "Docs" << false << true << "Docs/Aaa" << QStringList{"Aaa", "Sub", "a", "b"};
        QTest::newRow("folder in a loaded folder, among the folders")
            << "Zona" << "Docs" << true << true << "Docs/Zona" << QStringList{"Sub", "Zona", "a", "b"};
        QTest::newRow("folder at the top, among the folders") << "Hojas" << "" << false << true << "Hojas"
            << QStringList{"Docs", "Hojas", "images", "pic.png", "readme", "zeta"};
    }
    void adds_entries()
    {
        QFETCH(QString, title);
        QFETCH(QString, parent);
        QFETCH(bool, expand_first);
        QFETCH(bool, is_folder);
        QFETCH(QString, id);
        QFETCH(QStringList, rows);
        if (expand_first)
            expand(parent);
        // The top level is passed as no parent at all, not as an empty id.
        const std::optional<QString> parent_id = parent.isEmpty() ? std::nullopt : std::optional(parent);
        QCOMPARE(model->add_note(title, parent_id, is_folder), std::optional<QString>(id));
        QStandardItem *holder = parent.isEmpty() ? model->invisibleRootItem() : item(parent);
        QCOMPARE(row_texts(holder), rows);
        QVERIFY(item(id));
        QCOMPARE(item(id)->is_folder, is_folder);
        QVERIFY(same_icon(item(id)->icon(), is_folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
        // The id doubles as the path below the root, so the same text finds the entry on disk.
        QFileInfo on_disk(root + "/" + id);
        QVERIFY(is_folder ? on_disk.isDir() : on_disk.isFile());
    }

    void renamed_items_take_their_sorted_place_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("new_title");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("to the front") << "Docs/b.md" << "0 primero" << true << QStringList{"Sub", "0 primero", "a"};
        QTest::newRow("to the end") << "Docs/a.md" << "zz" << true << QStringList{"Sub", "b", "zz"};
        // "Á" is U+00C1 and would sort after "b" by code unit. It stays first because the order
        // treats it as a form of a.
        QTest::newRow("stays") << "Docs/a.md" << "Á" << false << QStringList{"Sub", "Á", "b"};
        // As the only folder, "Sub" has nowhere to go: names are compared among folders and among
        // files, never across the two groups.
        QTest::newRow("a folder stays among the folders") << "Docs/Sub" << "zzz" << false
                                                          << QStringList{"zzz", "a", "b"};
    }
    void renamed_items_take_their_sorted_place()
    {
        QFETCH(QString, id);
        QFETCH(QString, new_title);
        QFETCH(bool, moves);
        QFETCH(QStringList, rows);
        expand("Docs");
        // Its child must be loaded, so that the last check can see whether the rows below a
        // renamed folder survive.
        expand("Docs/Sub");
        NoteItem *renamed = item(id);
        // Only the text changes here; the id and the file keep their names. place_sorted() reads
        // the new text and returns true when the row had to move.
        renamed->setText(new_title);
        QCOMPARE(model->place_sorted(renamed), moves);
        QCOMPARE(row_texts(item("Docs")), rows);
        QCOMPARE(item(id), renamed); // the map still finds it, below-rows included
        if (id == "Docs/Sub")
            QCOMPARE(row_texts(item("Docs/Sub")), QStringList{"deep"});
    }

    void add_refuses_existing_entries_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("is_folder");
        QTest::newRow("existing note") << "a" << false;
        QTest::newRow("existing folder") << "Sub" << true;
    }
    void add_refuses_existing_entries()
    {
        QFETCH(QString, title);
        QFETCH(bool, is_folder);
        expand("Docs");
        const QStringList before = row_texts(item("Docs"));
        // An existing name gives no id back and leaves the rows as they were.
        QCOMPARE(model->add_note(title, QString("Docs"), is_folder), std::nullopt);
        QCOMPARE(row_texts(item("Docs")), before);
        // The fixture file holds its own path as content, so this shows that the refused note did
        // not overwrite it with an empty one.
        QCOMPARE(read_file(root + "/Docs/a.md"), QByteArray("Docs/a.md"));
        QVERIFY(QFileInfo(root + "/Docs/Sub/deep.md").isFile());
    }

    // "Docs" is not expanded here, so its subfolder has no item to hang a row on. The id is still
    // returned because the file was created; its row can appear once the folders above it are
    // read.
    void add_under_an_unknown_parent_changes_only_the_disk()
    {
        const int rows = model->rowCount();
        QCOMPARE(model->add_note("n", QString("Docs/Sub"), false), std::optional<QString>("Docs/Sub/n.md"));
        QVERIFY(QFileInfo(root + "/Docs/Sub/n.md").isFile());
        QCOMPARE(model->rowCount(), rows);
        QVERIFY(!item("Docs/Sub/n.md"));
    }

    void delete_removes_the_subtree_from_the_map()
    {
        expand("Docs");
        expand("Docs/Sub");
        // Two levels are loaded, so the map must lose "Docs", its notes, "Docs/Sub" and
        // "Docs/Sub/deep.md". Removing only the folder's own id would leave pointers to deleted
        // items.
        model->delete_note("Docs");
        QVERIFY(!QFileInfo::exists(root + "/Docs"));
        QCOMPARE(sorted_ids(*model), (QStringList{"images", "pic.png", "readme.md", "zeta.md"}));
        model->delete_note("readme.md");
        QCOMPARE(row_texts(model->invisibleRootItem()), (QStringList{"images", "pic.png", "zeta"}));
    }

    void failed_delete_throws_and_keeps_the_row()
    {
        QVERIFY(QFile::remove(root + "/zeta.md")); // gone behind the tree's back
        // The exception has to leave the model before any row is removed, so that the tree does
        // not change on a deletion that failed.
        QVERIFY_THROWS_EXCEPTION(VaultError, model->delete_note("zeta.md"));
        QVERIFY(item("zeta.md"));
    }

    void rekeying_keeps_the_map()
    {
        NoteItem *readme = item("readme.md");
        // Both sides of the change are checked: the new id finds the same item, and the old one
        // finds nothing.
        model->set_item_id(readme, "intro.md");
        QCOMPARE(item("intro.md"), readme);
        QVERIFY(!item("readme.md"));
    }

    void flags_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("drop");
        QTest::newRow("folder") << "Docs" << true;
        QTest::newRow("note") << "readme.md" << false;
        QTest::newRow("image") << "pic.png" << false;
        // The empty id stands for the invalid index, which is how Qt names the top level. It must
        // accept drops, or nothing could be dragged out of a folder to the root.
        QTest::newRow("top level") << "" << true;
    }
    void flags()
    {
        QFETCH(QString, id);
        QFETCH(bool, drop);
        const QModelIndex index = id.isEmpty() ? QModelIndex() : item(id)->index();
        const Qt::ItemFlags f = model->flags(index);
        QVERIFY(f.testFlag(Qt::ItemIsDragEnabled));
        QVERIFY(f.testFlag(Qt::ItemIsSelectable));
        QVERIFY(f.testFlag(Qt::ItemIsEnabled));
        QVERIFY(!f.testFlag(Qt::ItemIsEditable));
        QCOMPARE(f.testFlag(Qt::ItemIsDropEnabled), drop);
        QCOMPARE(model->supportedDropActions(), Qt::DropActions(Qt::MoveAction));
        QCOMPARE(model->mimeTypes(), QStringList{"application/x-tandu-note-id"});
    }

    void drag_payload_has_the_stream_form()
    {
        // mimeData() hands its result to the caller, hence the unique_ptr. Of the four indexes the
        // placeholder and the invalid one are left out, and the other two keep their order.
        std::unique_ptr<QMimeData> data(model->mimeData(
            {item("zeta.md")->index(), item("Docs")->child(0)->index(), QModelIndex(), item("Docs")->index()}));
        QVERIFY(data);
        // Strings only, no count: a 32-bit big-endian byte length, then UTF-16 code units.
        QCOMPARE(data->data("application/x-tandu-note-id"),
                 big_endian_string("zeta.md") + big_endian_string("Docs"));
        // Only the placeholder: nothing to drag.
        QVERIFY(!model->mimeData({item("Docs")->child(0)->index()}));
    }

    void drops_data()
    {
        QTest::addColumn<QStringList>("dragged");
        QTest::addColumn<QString>("target"); // "" for the top level
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("files"); // expected to exist afterwards
        QTest::addColumn<QString>("refusal");   // what move_failed says, if anything
        QTest::newRow("note into a folder")
            << QStringList{"readme.md"} << "Docs/Sub" << true << QStringList{"Docs/Sub/readme.md"} << "";
        QTest::newRow("note of a folder to the top level")
            << QStringList{"Docs/a.md"} << "" << true << QStringList{"a.md", "Docs/b.md"} << "";
        // One drop makes one move. "zeta.md" is expected at its old place.
        QTest::newRow("two notes: only the first moves")
            << QStringList{"readme.md", "zeta.md"} << "Docs" << true
            << QStringList{"Docs/readme.md", "zeta.md"} << "";
        QTest::newRow("unknown id skipped, next one moves")
            << QStringList{"nope.md", "zeta.md"} << "Docs" << true << QStringList{"Docs/zeta.md"} << "";
        // Moving a folder below itself is refused quietly: the result is false and move_failed is
        // not emitted, unlike for a name already taken.
        QTest::newRow("folder into its own child")
            << QStringList{"Docs"} << "Docs/Sub" << false << QStringList{"Docs/Sub/deep.md"} << "";
        QTest::newRow("folder onto itself") << QStringList{"Docs"} << "Docs" << false << QStringList{"Docs/a.md"} << "";
        QTest::newRow("name taken at the target")
            << QStringList{"Docs/a.md"} << "Docs/Sub" << false << QStringList{"Docs/a.md", "Docs/Sub/a.md"} << "Ya existe «a.md» en esa carpeta.";
        // A refused id does not end the drop. The message for "a.md" is emitted, then "readme.md"
        // is tried and moved, so the result is still true.
        QTest::newRow("name taken, the next one moves")
            << QStringList{"Docs/a.md", "readme.md"} << "Docs/Sub" << true
            << QStringList{"Docs/Sub/readme.md", "Docs/a.md", "Docs/Sub/a.md"} << "Ya existe «a.md» en esa carpeta.";
    }
    void drops()
    {
        QFETCH(QStringList, dragged);
        QFETCH(QString, target);
        QFETCH(bool, result);
        QFETCH(QStringList, files);
        QFETCH(QString, refusal);
        // The rows whose tag contains "taken" need this file as the obstacle, and the others have
        // it removed again. The tag is thus part of the set-up, and renaming a row can change what
        // it tests. Both steps come before the folders are read.
        make_tree(root, {"Docs/Sub/a.md"});
        if (!QByteArray(QTest::currentDataTag()).contains("taken"))
            QFile::remove(root + "/Docs/Sub/a.md");
        expand("Docs");
        expand("Docs/Sub");
        QSignalSpy moved(model.get(), &NoteTreeModel::item_moved);
        QSignalSpy failed(model.get(), &NoteTreeModel::move_failed);
        QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
        const QModelIndex parent = target.isEmpty() ? QModelIndex() : item(target)->index();
        QCOMPARE(model->dropMimeData(payload(dragged).get(), Qt::MoveAction, -1, -1, parent), result);
        QCOMPARE(failed.count(), refusal.isEmpty() ? 0 : 1);
        if (!refusal.isEmpty())
            QCOMPARE(failed.at(0).at(0).toString(), refusal);
        for (const QString &f : files)
            QVERIFY2(QFileInfo::exists(root + "/" + f), qPrintable(f));
        // A successful move reloads the model, seen as exactly one reset. A refusal must leave the
        // tree and its expanded folders alone.
        QCOMPARE(reset.count(), result ? 1 : 0);
        QCOMPARE(moved.count(), result ? 1 : 0);
        if (result) {
            // Back to the top level, every folder unloaded again.
            QCOMPARE(row_texts(item("Docs")), QStringList{"Cargando..."});
            // The second argument of item_moved is the new id. It is compared with the first entry
            // of files, so a row that succeeds must list the moved entry first.
            QCOMPARE(moved.at(0).at(1).toString(), files.at(0));
        }
    }

    void bad_payloads_move_nothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("diagnosed");
        // encode_ids() is called on the class, because Qt Test runs the data function before
        // init() and there is no model yet.
        const QByteArray good = NoteTreeModel::encode_ids({"readme.md"});
        // "readme.md" takes 4 bytes of length and 18 of text. Without the last three, the length
        // still promises 18 bytes where 15 are left.
        QTest::newRow("truncated") << good.left(good.size() - 3) << true;
        // The length says 0x1000, or 4096 bytes, and two follow. The size is passed to QByteArray
        // because the text contains zero bytes and would end at the first.
        QTest::newRow("length past the end") << QByteArray("\x00\x00\x10\x00\x00\x61", 6) << true;
        // All three promised bytes are there, but a UTF-16 unit takes two, so they cannot form a
        // string.
        QTest::newRow("odd byte length") << QByteArray("\x00\x00\x00\x03\x00\x61\x00", 7) << true;
        // The first id is sound and still must not be moved: the whole payload is decoded before
        // anything is done with it.
        QTest::newRow("valid then truncated")
            << good + QByteArray("\x00\x00\x00\x08\x00", 5) << true;
        // No bytes means no ids. That is nothing to move, not an error, so no message is expected.
        QTest::newRow("empty") << QByteArray() << false;
    }
    void bad_payloads_move_nothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, diagnosed);
        QMimeData data;
        data.setData(NoteTreeModel::MIME_TYPE, bytes);
        // Has to exist before the drop, as the message is written during that call.
        DiagCapture capture;
        QCOMPARE(model->dropMimeData(&data, Qt::MoveAction, -1, -1, item("Docs")->index()), false);
        QVERIFY(QFileInfo::exists(root + "/readme.md"));
        QCOMPARE(capture.contains("Error in dropMimeData: "), diagnosed);
    }

    void drops_of_other_kinds()
    {
        QMimeData text;
        text.setText("readme.md");
        QCOMPARE(model->dropMimeData(&text, Qt::MoveAction, -1, -1, item("Docs")->index()), false);
        // An ignored drop counts as handled, so the result is true although nothing moves.
        QCOMPARE(model->dropMimeData(payload({"readme.md"}).get(), Qt::IgnoreAction, -1, -1, {}), true);
        QVERIFY(QFileInfo::exists(root + "/readme.md"));
        // The placeholder is no place to move to.
        QCOMPARE(model->dropMimeData(payload({"readme.md"}).get(), Qt::MoveAction, -1, -1,
                                     item("Docs")->child(0)->index()),
                 false);
        QVERIFY(QFileInfo::exists(root + "/readme.md"));
    }

    void folder_move_reports_the_new_id()
    {
        expand("Docs");
        QSignalSpy moved(model.get(), &NoteTreeModel::item_moved);
        // The bare {} is an invalid parent index, so the folder goes to the top level. Only the
        // folder itself is reported; the entries below it move along without a signal of their
        // own.
        QVERIFY(model->dropMimeData(payload({"Docs/Sub"}).get(), Qt::MoveAction, -1, -1, {}));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(0).toString(), QString("Docs/Sub"));
        QCOMPARE(moved.at(0).at(1).toString(), QString("Sub"));
        QVERIFY(QFileInfo(root + "/Sub/deep.md").isFile());
        QVERIFY(item("Sub"));
    }
};

TANDU_TEST_MAIN(TestNoteModel)
#include "test_note_tree_model.moc"
