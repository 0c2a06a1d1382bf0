// The file store on folders and files it may not read or write, and on a disk that fills up.
// Permission bits do not bind the superuser, so when the tests run as root this process gives up
// its privileges first and runs as "nobody".
#include "file_size_limit.h"
#include "test_support.h"
#include "tmpfs_mount.h"
#include "vault_fixture.h"

#include "app/storage/file_manager.h"
#include "app/storage/vault_watcher.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using test_support::DiagCapture;
using test_support::read_file;
using test_support::write_file;
using tmpfs_mount::TmpfsMount;
using vault_fixture::make_tree;
using vault_fixture::snapshot;

namespace {

// Runs the file store against locked folders, read-only notes, a file size limit and a second file
// system, and checks that a refused operation reports its error and leaves the vault as it was.
// main() drops root first and records in this flag whether permission bits bind the process;
// init() reads it before each test and skips the test if they do not. Tests that lock a folder
// unlock it again through a scope guard, since the temporary folder could not be emptied
// otherwise.
bool permissions_apply = false;

void set_mode(const QString &path, mode_t mode)
{
    // A failed check returns only from this helper: the test is marked as failed but runs on.
    QVERIFY2(::chmod(QFile::encodeName(path).constData(), mode) == 0, qPrintable(path));
}

// Hidden entries are included so that a leftover temporary file with a leading dot would show up
// too.
QStringList entries_of(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestVaultPermissions : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!permissions_apply)
            QSKIP("permission bits do not apply to this process");
    }

    void an_unreadable_folder()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"Locked/secret.md", "Locked/Sub/", "Open/n.md", "Open/p.png"});
        FileManager fm(tmp.path());
        set_mode(tmp.path() + "/Locked", 0);
        // Declared after the temporary folder, so it runs before that folder is removed, also when
        // a check fails and the test returns early.
        const auto restore = qScopeGuard([&] { set_mode(tmp.path() + "/Locked", 0700); });

        DiagCapture capture;
        QCOMPARE(fm.get_children("Locked"), QList<NodeRecord>{});
        QCOMPARE(capture.lines(), QStringList{"Error listing children of " + tmp.path() + "/Locked: Permiso denegado"});

        // The rest of the vault is still listed, searched and watched.
        QStringList ids;
        for (const NodeRecord &r : fm.list_files())
            ids << r.id;
        ids.sort();
        // "Locked" itself is listed because its parent can be read; only its contents are missing.
        // "images" is not in the tree made above but is there once the store exists.
        QCOMPARE(ids, (QStringList{"Locked", "Open", "Open/n.md", "Open/p.png", "images"}));
        QCOMPARE(fm.resolve_file_path("p.png"), std::optional<QString>(tmp.path() + "/Open/p.png"));
        QCOMPARE(fm.resolve_file_path("secret.md"), std::nullopt);
        VaultWatcher w(tmp.path());
        QVERIFY(w.watched_folders().contains(tmp.path() + "/Open"));
    }

    void an_unreadable_note()
    {
        QTemporaryDir tmp;
        write_file(tmp.path(), "locked.md", "secret");
        // The owner may write but not read, so the file is found and only reading it fails.
        set_mode(tmp.path() + "/locked.md", 0200);
        FileManager fm(tmp.path());
        DiagCapture capture;
        QCOMPARE(fm.read_note("locked.md"), std::nullopt);
        QCOMPARE(capture.lines(), QStringList{"Error reading file " + tmp.path() + "/locked.md: Permission denied"});

        bool called = false;
        // Starts with a value, so the empty result below can only have come from the callback.
        std::optional<QString> content = QString("unset");
        fm.read_note_async("locked.md", [&](const std::optional<QString> &c) {
            called = true;
            content = c;
        });
        QTRY_VERIFY(called);
        QCOMPARE(content, std::nullopt);
        // Looks for one line among several, as the worker also prints its own progress here.
        QVERIFY(capture.lines().contains("Error reading file async " + tmp.path() + "/locked.md: Permission denied"));
    }

    void a_read_only_note_is_not_replaced()
    {
        QTemporaryDir tmp;
        write_file(tmp.path(), "ro.md", "old");
        // The folder stays writable, so putting a new file in the note's place would be possible.
        // The save has to respect the mode of the note itself.
        set_mode(tmp.path() + "/ro.md", 0444);
        FileManager fm(tmp.path());
        DiagCapture capture;
        QVERIFY(!fm.save_note("ro.md", "new"));
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().at(0).startsWith("Error saving file " + tmp.path() + "/ro.md: "));
        QCOMPARE(read_file(tmp.path() + "/ro.md"), QByteArray("old"));
    }

    void a_read_only_folder_refuses_every_change()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"RO/n.md", "RO/Sub/s.md", "Other/"});
        FileManager fm(tmp.path());
        // The folder can be listed and entered, but no entry in it can be added, renamed or
        // removed.
        set_mode(tmp.path() + "/RO", 0555);
        const auto restore = qScopeGuard([&] { set_mode(tmp.path() + "/RO", 0755); });
        // Taken after the mode change, so the comparison at the end sees only what the store did.
        const auto before = snapshot(tmp.path());
        DiagCapture capture;

        QVERIFY(!fm.save_note("RO/new.md", "x"));
        QVERIFY(!fm.create_note("RO/new"));
        QVERIFY(!fm.create_note("RO/Folder", true));
        QCOMPARE(fm.move_item("RO/n.md", "Other"), std::nullopt);
        // Saving, creating and moving report failure by their return value and print one line
        // each, in call order. Deleting, renaming and saving an image throw a VaultError instead.
        QCOMPARE(capture.lines(),
                 (QStringList{"Error saving file " + tmp.path() + "/RO/new.md: Permiso denegado",
                              "Error creating " + tmp.path() + "/RO/new.md: Permission denied",
                              "Error creating " + tmp.path() + "/RO/Folder: Permiso denegado",
                              "Error moving " + tmp.path() + "/RO/n.md to " + tmp.path()
                                  + "/Other/n.md: Permiso denegado"}));
        // One note and one folder that is not empty, both refused because their parent is
        // read-only.
        for (const QString id : {"RO/n.md", "RO/Sub"}) {
            try {
                fm.delete_item(id);
                QFAIL("no error");
            } catch (const VaultError &e) {
                QCOMPARE(e.message(), QString("Permiso denegado"));
            }
        }
        try {
            fm.rename_item("RO/n.md", "m");
            QFAIL("no error");
        } catch (const VaultError &e) {
            QCOMPARE(e.message(), QString("Permiso denegado"));
        }
        try {
            fm.save_image("png", "x.png", "RO");
            QFAIL("no error");
        } catch (const VaultError &e) {
            QCOMPARE(e.message(), QString("Permiso denegado"));
        }
        QCOMPARE(snapshot(tmp.path()), before);
    }

    void a_full_disk_leaves_the_old_note_intact()
    {
        QTemporaryDir tmp;
        const QByteArray old_text = "# Old\nkept intact\n";
        write_file(tmp.path(), "n.md", old_text);
        FileManager fm(tmp.path());
        DiagCapture capture;
        bool saved = true;
        {
            // The limit lives only in this block, so the checks below run without it. The note
            // needs 262144 bytes, four times the 65536 allowed, so the write fails part of the way
            // through.
            FileSizeLimit limit(64 * 1024);
            saved = fm.save_note("n.md", QString(256 * 1024, u'x'));
        }
        QVERIFY(!saved);
        QCOMPARE(capture.lines(), QStringList{"Error saving file " + tmp.path() + "/n.md: File too large"});
        QCOMPARE(read_file(tmp.path() + "/n.md"), old_text);
        QCOMPARE(entries_of(tmp.path()), (QStringList{"images", "n.md"})); // no temporary file left
    }

    void a_full_disk_leaves_no_partial_image()
    {
        QTemporaryDir tmp;
        FileManager fm(tmp.path());
        QString error;
        {
            FileSizeLimit limit(64 * 1024);
            try {
                fm.save_image(QByteArray(256 * 1024, 'x'), "big.png");
            } catch (const VaultError &e) {
                error = e.message();
            }
        }
        QCOMPARE(error, QString("File too large"));
        // The image did not exist before, so nothing at all may remain in its folder.
        QCOMPARE(entries_of(tmp.path() + "/images"), QStringList{});
    }

    void a_move_across_file_systems_that_cannot_read_everything_keeps_the_source()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"dir/a.md", "dir/b/c.md", "dir/b/locked.md", "dir/z.md", "Elsewhere/"});
        const QString other = tmp.path() + "/Elsewhere";
        // Declared after the temporary folder, so the mount object is destroyed before the folder
        // is removed.
        TmpfsMount mount(other, "size=4m,mode=0777");
        // Within one file system a move is a plain rename that never reads the files. Only a real
        // second device forces the copy this test is about.
        if (!mount.valid() || vault_fixture::same_device(tmp.path(), other))
            QSKIP("cannot mount a second file system here (needs root)");
        // The locked note lies deeper in the tree, among readable ones, so the failure comes from
        // one file inside the copy and not from the folder being moved.
        set_mode(tmp.path() + "/dir/b/locked.md", 0200);
        FileManager fm(tmp.path());
        DiagCapture capture;
        QCOMPARE(fm.move_item("dir", "Elsewhere"), std::nullopt);
        QCOMPARE(capture.lines(), QStringList{"Error moving " + tmp.path() + "/dir to " + tmp.path()
                                              + "/Elsewhere/dir: Permiso denegado"});
        QCOMPARE(entries_of(tmp.path() + "/dir/b"), (QStringList{"c.md", "locked.md"}));
        QCOMPARE(entries_of(other), QStringList{});
        // Readable again, so that the test itself can check the content; make_tree wrote each
        // note's own path into it.
        set_mode(tmp.path() + "/dir/b/locked.md", 0600);
        QCOMPARE(read_file(tmp.path() + "/dir/b/locked.md"), QByteArray("dir/b/locked.md"));
    }

    void a_failed_move_removes_even_read_only_parts_of_its_copy()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"Elsewhere/"});
        const QString other = tmp.path() + "/Elsewhere";
        TmpfsMount mount(other, "size=4m,mode=0777");
        if (!mount.valid() || vault_fixture::same_device(tmp.path(), other))
            QSKIP("cannot mount a second file system here (needs root)");
        // Read-only folders copied before the copy fails (at the pipe) must not block the removal
        // of the partial copy.
        make_tree(tmp.path(), {"dir/"});
        QVERIFY(::mkfifo(QFile::encodeName(tmp.path() + "/dir/pipe").constData(), 0600) == 0);
        for (int i = 0; i < 10; ++i) {
            write_file(tmp.path(), QStringLiteral("dir/ro%1/n.md").arg(i), "n");
            // The mode changes only after the note is written, since nothing can be created in the
            // folder afterwards.
            set_mode(tmp.path() + QStringLiteral("/dir/ro%1").arg(i), 0555);
        }
        const auto restore = qScopeGuard([&] {
            for (int i = 0; i < 10; ++i)
                set_mode(tmp.path() + QStringLiteral("/dir/ro%1").arg(i), 0755);
        });
        // Unsorted gives the order in which the file system lists the entries. If the pipe came
        // first, the copy could fail before any read-only folder was copied, and the test would
        // show nothing. QDir::System is needed for the pipe to be listed at all.
        const QStringList order = QDir(tmp.path() + "/dir").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        if (order.indexOf("pipe") == 0)
            QSKIP("the pipe is listed first here");
        FileManager fm(tmp.path());
        QCOMPARE(fm.move_item("dir", "Elsewhere"), std::nullopt);
        QCOMPARE(entries_of(other), QStringList{});
        // The source is still whole: ten folders and the pipe.
        QCOMPARE(QDir(tmp.path() + "/dir").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted).size(), 11);
    }
};

int main(int argc, char **argv)
{
    // Give up root before anything else exists, so chmod-ed test files really are unreadable. Root
    // stays the saved user, only so that a test can mount a second file system (tmpfs_mount.h).
    if (::geteuid() == 0) {
        const gid_t nobody_gid = 65534;
        const uid_t nobody_uid = 65534;
        // Comes before the change of user, while the process still has root's rights.
        tmpfs_mount::isolate_mounts();
        // Groups go before the user, because changing them needs the rights that the last call
        // gives up. If one of the calls fails, the flag stays false and the tests are skipped.
        if (::setgroups(0, nullptr) == 0 && ::setresgid(nobody_gid, nobody_gid, nobody_gid) == 0
            && ::setresuid(nobody_uid, nobody_uid, 0) == 0)
            permissions_apply = true;
    } else {
        permissions_apply = true;
    }
    std::signal(SIGXFSZ, SIG_IGN); // a write past the size limit fails instead of killing us
    test_support::isolate_environment();
    QApplication app(argc, argv);
    TestVaultPermissions tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_vault_permissions.moc"
