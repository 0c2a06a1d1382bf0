// Deleting to the trash and back, against the real file system: the desktop's trash in the test's
// own throw-away XDG data home, the vault's ".trash" when that trash cannot be used, and an error
// with nothing deleted when neither can.
#include "test_support.h"
#include "vault_fixture.h"

#include "app/storage/file_manager.h"
#include "app/storage/vault_error.h"
#include "app/storage/vault_fs.h"
#include "app/storage/vault_trash.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

using test_support::read_file;
using vault_fixture::make_link;
using vault_fixture::snapshot;
using vault_fixture::Vault;

namespace {

QString desktop_trash()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
}

QString error_of(const std::function<void()> &action)
{
    try {
        action();
    } catch (const VaultError &e) {
        return e.message();
    }
    return QString();
}

// Points the XDG data home below a plain file, where no trash folder can ever be made, while it lives.
struct NoDesktopTrash {
    QTemporaryDir dir;
    QByteArray saved = qgetenv("XDG_DATA_HOME");
    NoDesktopTrash()
    {
        test_support::write_file(dir.path(), "plain", "x");
        qputenv("XDG_DATA_HOME", (dir.path() + "/plain/data").toUtf8());
    }
    ~NoDesktopTrash() { qputenv("XDG_DATA_HOME", saved); }
};

} // namespace

class TestVaultTrash : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QDir(desktop_trash()).removeRecursively(); }

    void entries_go_to_the_desktop_trash_and_come_back_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("note at the root") << "n.md";
        QTest::newRow("note in a sub-folder") << "Docs/Sub/deep.md";
        QTest::newRow("folder with everything in it") << "Docs";
        QTest::newRow("image") << "Adjuntos/pic.png";
    }
    void entries_go_to_the_desktop_trash_and_come_back()
    {
        QFETCH(QString, id);
        Vault v;
        v.make_tree({"n.md", "Docs/a.md", "Docs/Sub/deep.md", "Adjuntos/pic.png"});
        v.fm(); // the store makes its images folder
        const auto before = snapshot(v.path());
        const TrashedItem item = v.fm()->trash_item(id);
        QVERIFY(!v.exists(id));
        QVERIFY(!item.in_vault_trash);
        QCOMPARE(QFileInfo(item.trashed_path).path(), desktop_trash() + "/files");
        QVERIFY(QFileInfo::exists(item.trashed_path));
        // The file manager can put it back too: the description says where it was.
        const QByteArray info = read_file(item.info_path);
        QVERIFY2(info.contains("Path=" + QUrl::toPercentEncoding(v.file(id), "/") + "\n"), info.constData());
        QVERIFY(!QFileInfo::exists(v.file(VaultTrash::folder_name)));

        QCOMPARE(v.fm()->restore_item(item), id);
        QCOMPARE(snapshot(v.path()), before);
        QVERIFY(!QFileInfo::exists(item.info_path));
        QVERIFY(!QFileInfo::exists(item.trashed_path));
    }

    void the_same_name_twice_keeps_both()
    {
        Vault v;
        v.write("n.md", "primera");
        const TrashedItem first = v.fm()->trash_item("n.md");
        v.write("n.md", "segunda");
        const TrashedItem second = v.fm()->trash_item("n.md");
        QVERIFY(first.trashed_path != second.trashed_path);
        QCOMPARE(read_file(first.trashed_path), QByteArray("primera"));
        QCOMPARE(read_file(second.trashed_path), QByteArray("segunda"));
        v.fm()->restore_item(second);
        // Its place is taken now: the other one stays in the trash, untouched.
        QCOMPARE(error_of([&] { v.fm()->restore_item(first); }), QString("ya hay otro elemento llamado «n.md» en su lugar"));
        QCOMPARE(v.read("n.md"), QByteArray("segunda"));
        QCOMPARE(read_file(first.trashed_path), QByteArray("primera"));
    }

    void restoring_makes_the_folder_again_and_fails_once_gone()
    {
        Vault v;
        v.make_tree({"Docs/Sub/deep.md"});
        const TrashedItem item = v.fm()->trash_item("Docs/Sub/deep.md");
        QVERIFY(QDir(v.file("Docs")).removeRecursively());
        v.fm()->restore_item(item);
        QCOMPARE(v.read("Docs/Sub/deep.md"), QByteArray("Docs/Sub/deep.md"));

        const TrashedItem again = v.fm()->trash_item("Docs/Sub/deep.md");
        QVERIFY(QFile::remove(again.trashed_path)); // emptied from the file manager meanwhile
        QCOMPARE(error_of([&] { v.fm()->restore_item(again); }), QString("ya no está en la papelera"));
    }

    // Without a usable desktop trash the vault keeps the entry itself, and nothing lands anywhere
    // else (Qt would put it below the working directory).
    void without_a_desktop_trash_the_vault_keeps_it()
    {
        Vault v;
        v.make_tree({"Docs/a.md", "Docs/b.md", "n.md"});
        QTemporaryDir cwd;
        const QString saved_cwd = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        const auto restore_cwd = qScopeGuard([&] { QDir::setCurrent(saved_cwd); });
        NoDesktopTrash no_trash;

        const TrashedItem item = v.fm()->trash_item("Docs");
        QVERIFY(item.in_vault_trash);
        QCOMPARE(item.trashed_path, v.file(".trash/files/Docs"));
        QCOMPARE(read_file(v.file(".trash/files/Docs/a.md")), QByteArray("Docs/a.md"));
        QVERIFY(read_file(item.info_path).contains("Path=" + QUrl::toPercentEncoding(v.file("Docs"), "/")));
        QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

        // A second "Docs" gets a place of its own; both come back in turn.
        v.make_tree({"Docs/c.md"});
        const TrashedItem second = v.fm()->trash_item("Docs");
        QCOMPARE(second.trashed_path, v.file(".trash/files/Docs (2)"));
        v.fm()->restore_item(item);
        QCOMPARE(QDir(v.file("Docs")).entryList(QDir::Files), (QStringList{"a.md", "b.md"}));
        // The hidden trash is no part of the tree.
        for (const NodeRecord &record : v.fm()->get_children())
            QVERIFY(!record.id.startsWith(".trash"));
    }

    void with_no_trash_at_all_nothing_is_deleted()
    {
        Vault v;
        v.make_tree({"n.md"});
        v.write(".trash", "a file where the vault's trash would go");
        NoDesktopTrash no_trash;
        v.fm();
        const auto before = snapshot(v.path());
        const QString error = error_of([&] { v.fm()->trash_item("n.md"); });
        QVERIFY2(error.startsWith("la papelera del escritorio no lo admite, y la carpeta «.trash» de la bóveda tampoco: "),
                 qPrintable(error));
        QCOMPARE(snapshot(v.path()), before);
    }

    // A link goes as the link; what it points to, inside or outside the vault, stays.
    void a_link_goes_never_its_target_data()
    {
        QTest::addColumn<bool>("desktop_trash");
        QTest::addColumn<QString>("target");
        QTest::newRow("to a folder outside, desktop trash") << true << "outside";
        QTest::newRow("to a folder outside, vault trash") << false << "outside";
        QTest::newRow("to a note inside") << true << "inside";
        QTest::newRow("dangling") << true << "nowhere";
    }
    void a_link_goes_never_its_target()
    {
        QFETCH(bool, desktop_trash);
        QFETCH(QString, target);
        Vault v;
        QTemporaryDir outside;
        vault_fixture::make_tree(outside.path(), {"keep/x.md"});
        v.make_tree({"n.md"});
        const QString points_to = target == "outside" ? outside.path() + "/keep"
                                  : target == "inside" ? v.file("n.md")
                                                       : v.file("missing.md");
        make_link(points_to, v.file("Enlace"));
        std::optional<NoDesktopTrash> no_trash;
        if (!desktop_trash)
            no_trash.emplace();
        const auto outside_before = snapshot(outside.path());

        const TrashedItem item = v.fm()->trash_item("Enlace");
        QVERIFY(!QFileInfo(v.file("Enlace")).isSymLink());
        QVERIFY(QFileInfo(item.trashed_path).isSymLink());
        QCOMPARE(snapshot(outside.path()), outside_before);
        QCOMPARE(v.read("n.md"), QByteArray("n.md"));
        v.fm()->restore_item(item);
        QCOMPARE(QFileInfo(v.file("Enlace")).symLinkTarget(), QFileInfo(points_to).absoluteFilePath());
    }

    void refusals()
    {
        Vault v;
        QCOMPARE(error_of([&] { v.fm()->trash_item("no-such.md"); }), vault_fs::error_text(ENOENT));
        QCOMPARE(error_of([&] { v.fm()->trash_item("../x.md"); }), outside_vault_message());
        QCOMPARE(error_of([&] { v.fm()->trash_item(""); }), outside_vault_message());
    }
};

TANDU_TEST_MAIN(TestVaultTrash)
#include "test_vault_trash.moc"
