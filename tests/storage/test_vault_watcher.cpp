// The vault watcher: which folders it watches and what it reports.
#include "test_support.h"
#include "vault_fixture.h"

#include "app/storage/file_manager.h"
#include "app/storage/vault_watcher.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using test_support::DiagCapture;
using test_support::write_file;
using vault_fixture::make_link;
using vault_fixture::make_tree;

namespace {

// A set leaves out the order in which the watcher lists its folders, so the tests state only which
// ones are there. A folder listed twice would count once here.
QSet<QString> watched(const VaultWatcher &w)
{
    const QStringList folders = w.watched_folders();
    return QSet<QString>(folders.begin(), folders.end());
}

// Looks at the first argument of each recorded signal, and one match among them is enough, so
// reports about other folders do no harm. Earlier reports match as well: a test that needs a fresh
// one has to clear the spy first.
bool reported(const QSignalSpy &spy, const QString &path)
{
    for (const QList<QVariant> &args : spy)
        if (args.at(0).toString() == path)
            return true;
    return false;
}

} // namespace

// QtTest runs each private slot as a test of its own. Each one builds its own temporary folder and
// watcher, so none depends on what another left on disk.
class TestVaultWatcher : public QObject {
    Q_OBJECT
private slots:
    void watches_every_folder_but_hidden_ones()
    {
        QTemporaryDir tmp;
        // A hidden name cuts off all that lies below it: A/.cache/x has a plain name of its own,
        // yet it is missing from the expected set because its parent is hidden.
        make_tree(tmp.path(), {"A/B/", ".git/objects/", "A/.cache/x/", "n.md"});
        VaultWatcher w(tmp.path());
        QCOMPARE(w.vault_path, tmp.path());
        QCOMPARE(watched(w), (QSet<QString>{tmp.path(), tmp.path() + "/A", tmp.path() + "/A/B"}));
    }

    void a_vault_below_a_hidden_folder_is_watched_at_its_root_only()
    {
        QTemporaryDir tmp;
        // The hidden part is above the vault here, and it still counts. A and A/B stay out, while
        // the root itself is watched.
        const QString vault = tmp.path() + "/.notes/vault";
        make_tree(vault, {"A/B/"});
        VaultWatcher w(vault);
        QCOMPARE(watched(w), QSet<QString>{vault});
    }

    void link_loops_do_not_hang_the_walk()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"A/B/"});
        // Each target is read from the folder that holds the link: up leads to A, upup to the
        // vault's root and self to A again. A walk that followed them would come back to where it
        // had been, so the expected set has each folder once, under its real path.
        make_link("..", tmp.path() + "/A/B/up");
        make_link("../..", tmp.path() + "/A/B/upup");
        make_link(".", tmp.path() + "/A/self");
        VaultWatcher w(tmp.path());
        QCOMPARE(watched(w), (QSet<QString>{tmp.path(), tmp.path() + "/A", tmp.path() + "/A/B"}));
    }

    void the_file_store_watches_its_root_with_the_images_folder()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"Notes/"});
        // The tree made above has no images folder. The expected set below has one, so it comes
        // from building the store.
        FileManager fm(tmp.path());
        QCOMPARE(fm.watcher->vault_path, fm.root_path);
        QCOMPARE(watched(*fm.watcher),
                 (QSet<QString>{tmp.path(), tmp.path() + "/Notes", tmp.path() + "/images"}));
    }

    void reports_changes_in_watched_folders()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"A/"});
        VaultWatcher w(tmp.path());
        QSignalSpy spy(&w, &VaultWatcher::directory_changed);
        DiagCapture capture;
        write_file(tmp.path(), "A/new.md", "x");
        // Changes arrive through the event loop, which QTRY_VERIFY keeps running until the
        // condition holds or its time is up. The report names the folder that changed, A, not the
        // new file in it.
        QTRY_VERIFY(reported(spy, tmp.path() + "/A"));
        QVERIFY(capture.lines().contains("DEBUG: Directory changed: " + tmp.path() + "/A"));
    }

    void folders_made_later_are_watched_too()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"A/", ".git/"});
        VaultWatcher w(tmp.path());
        QSignalSpy spy(&w, &VaultWatcher::directory_changed);

        QVERIFY(QDir(tmp.path()).mkdir("Later"));
        QTRY_VERIFY(reported(spy, tmp.path())); // creating it changed its parent
        // The new folder must be watched before anything is written in it. A write that came
        // earlier could go by without a report for Later.
        QTRY_VERIFY(watched(w).contains(tmp.path() + "/Later"));
        spy.clear();

        write_file(tmp.path(), "Later/n.md", "x");
        QTRY_VERIFY(reported(spy, tmp.path() + "/Later"));

        // A whole tree moved in at once is watched down to its leaves; hidden folders never are.
        QTemporaryDir outside;
        make_tree(outside.path(), {"Moved/Deep/", "Moved/.hidden/"});
        // Both temporary folders are made under the system's temporary path, so the tree can move
        // in by a rename. Moved/Deep arrives already in place: it has to be found by walking down
        // from Moved.
        QVERIFY(QDir().rename(outside.path() + "/Moved", tmp.path() + "/A/Moved"));
        QTRY_VERIFY(watched(w).contains(tmp.path() + "/A/Moved/Deep"));
        QVERIFY(!watched(w).contains(tmp.path() + "/A/Moved/.hidden"));
        QDir().mkpath(tmp.path() + "/.git/new");
        write_file(tmp.path(), "A/sentinel.md", "x");
        QTRY_VERIFY(reported(spy, tmp.path() + "/A"));
        QVERIFY(!watched(w).contains(tmp.path() + "/.git/new"));
        spy.clear();
        write_file(tmp.path(), "A/Moved/Deep/n.md", "x");
        QTRY_VERIFY(reported(spy, tmp.path() + "/A/Moved/Deep"));
    }

    void a_vault_below_a_hidden_folder_adds_no_folders_later()
    {
        QTemporaryDir tmp;
        const QString vault = tmp.path() + "/.notes/vault";
        make_tree(vault, {});
        VaultWatcher w(vault);
        QSignalSpy spy(&w, &VaultWatcher::directory_changed);
        QVERIFY(QDir(vault).mkdir("Later"));
        // The root still reports its own changes. Waiting for that report shows that the change
        // has reached the watcher before the set of folders is compared.
        QTRY_VERIFY(reported(spy, vault));
        QCOMPARE(watched(w), QSet<QString>{vault});
    }

    void renames_and_deletes_are_reported()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"A/a.md", "B/"});
        FileManager fm(tmp.path());
        QSignalSpy spy(fm.watcher, &VaultWatcher::directory_changed);
        // The new name is given without its extension and the new id comes back with it: "b" for
        // A/a.md gives A/b.md.
        QCOMPARE(fm.rename_item("A/a.md", "b"), QString("A/b.md"));
        QTRY_VERIFY(reported(spy, tmp.path() + "/A"));
        spy.clear();
        fm.delete_item("A/b.md");
        QTRY_VERIFY(reported(spy, tmp.path() + "/A"));
        spy.clear();
        QVERIFY(fm.move_item("B", "A"));
        // Moving B into A takes an entry out of the root, so the root has to report it as well.
        QTRY_VERIFY(reported(spy, tmp.path()));
    }

    // A folder does not report a file written in place; a watched file does, also after the file
    // under its name was replaced by another (a save through a temporary file, ours or anyone's).
    void watched_files_report_writes_in_place()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"A/B/n.md", "A/B/otra.md"});
        const QString note = tmp.path() + "/A/B/n.md";
        FileManager fm(tmp.path());
        VaultWatcher &w = *fm.watcher;
        QSignalSpy files(&w, &VaultWatcher::file_changed);
        w.watch_file(note);
        w.watch_file(note); // a second tab on the same note
        // Two calls for one path still list it once. The second call matters at the end, where it
        // takes two calls of unwatch_file to let go.
        QCOMPARE(w.watched_files(), QStringList{note});

        // Writes into the existing file and leaves the folder's entries as they were, so only a
        // watch on the file itself can notice. The bytes reach the disk at the latest when f
        // closes at the end of the lambda.
        const auto append = [](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write(bytes);
        };
        append(note, "\nmás");
        QTRY_VERIFY(reported(files, note));

        files.clear();
        QVERIFY(fm.save_note("A/B/n.md", "guardada")); // replaces the file
        QTRY_VERIFY(reported(files, note));
        files.clear();
        // This append goes to the file that the save put there. It would pass unseen if the watch
        // had stayed with the replaced one.
        append(note, "\ny más");
        QTRY_VERIFY(reported(files, note));

        // Deleted and made again: watched again once it is there, which is reported too.
        files.clear();
        QVERIFY(QFile::remove(note));
        // The removal has to be reported before the file is made again, so that the next report
        // can be told apart from this one.
        QTRY_VERIFY(reported(files, note));
        files.clear();
        write_file(tmp.path(), "A/B/n.md", "otra vez");
        QTRY_VERIFY(reported(files, note));
        files.clear();
        append(note, "!");
        QTRY_VERIFY(reported(files, note));

        // Watched until the last of its watchers lets go; other files never reported.
        w.unwatch_file(note);
        // Two watches less one leave one, so the note is still listed. The next call takes the
        // last one away.
        QCOMPARE(w.watched_files(), QStringList{note});
        w.unwatch_file(note);
        QVERIFY(w.watched_files().isEmpty());
        files.clear();
        append(note, "?");
        append(tmp.path() + "/A/B/otra.md", "?");
        // A signal that must not come can't be waited for. This write in a watched folder, made
        // after both appends, gives the wait an end: once A is reported, the file spy must still
        // be empty.
        write_file(tmp.path(), "A/sentinel.md", "x");
        QSignalSpy folders(&w, &VaultWatcher::directory_changed);
        QTRY_VERIFY(reported(folders, tmp.path() + "/A"));
        QVERIFY(files.isEmpty());
    }
};

TANDU_TEST_MAIN(TestVaultWatcher)
#include "test_vault_watcher.moc"
