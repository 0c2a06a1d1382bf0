// The file store's changing operations: creating, deleting, renaming, moving, saving images.
// Each failure must leave the vault (and everything outside it) exactly as it was.
#include "test_support.h"
#include "tmpfs_mount.h"
#include "vault_fixture.h"

#include "app/storage/file_manager.h"

#include <QTemporaryDir>

#include <sys/stat.h>

using test_support::DiagCapture;
using test_support::read_file;
using test_support::write_file;
using tmpfs_mount::TmpfsMount;
using vault_fixture::make_link;
using vault_fixture::make_tree;
using vault_fixture::snapshot;

namespace {

// Runs f and turns a VaultError into its text. The marker for no error differs from the real
// messages, so an operation that wrongly succeeds fails the comparison; other exceptions pass
// through.
QString vault_error_of(const std::function<void()> &f)
{
    try {
        f();
    } catch (const VaultError &e) {
        return e.message();
    }
    return "<no error>";
}

// A temporary folder holding the vault ("vault") beside a folder outside it ("outside").
struct Sandbox {
    // Members are initialised in the order of declaration: tmp must stay first, as both paths are
    // built from it. A snapshot of tmp covers the vault and the outside folder together, with keys
    // such as "vault/n.md" and "outside/keep.md".
    QTemporaryDir tmp;
    QString vault = tmp.path() + "/vault";
    QString outside = tmp.path() + "/outside";
    explicit Sandbox(const QStringList &vault_entries)
    {
        make_tree(vault, vault_entries);
        make_tree(outside, {"keep.md", "Folder/inner.md"});
    }
    // The rows are written before a temporary folder exists, so they name it with placeholders
    // that are filled in here once the box is made.
    QString expand(QString s) const
    {
        s.replace("<vault>", vault);
        s.replace("<outside>", outside);
        return s;
    }
};

} // namespace

// The tests share one pattern: take a snapshot, run one operation, compare the tree with the
// snapshot or with a copy edited to the expected result. Failures are reported in two ways:
// create_note and move_item return false or no value and write a line, which DiagCapture collects,
// while delete_item, rename_item and save_image throw a VaultError, read through vault_error_of.
class TestFileChanges : public QObject {
    Q_OBJECT
private slots:
    // --- creating --------------------------------------------------------------------------

    void creates_notes_and_folders_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("is_folder");
        QTest::addColumn<QStringList>("created"); // new entries relative to the vault
        // Folders are entries of their own in a snapshot, so each parent made on the way has to be
        // listed.
        QTest::newRow("note with missing parents") << "A/B/C" << false << QStringList{"A", "A/B", "A/B/C.md"};
        // The extension is added only where it is lacking: the result is n.md, not n.md.md.
        QTest::newRow("note keeps its .md") << "n.md" << false << QStringList{"n.md"};
        QTest::newRow("note in an existing folder") << "Old/n" << false << QStringList{"Old/n.md"};
        QTest::newRow("folder") << "New" << true << QStringList{"New"};
        QTest::newRow("folder with missing parents") << "Old/X/Y" << true << QStringList{"Old/X", "Old/X/Y"};
        QTest::newRow("non-ASCII note") << "Canción ñ" << false << QStringList{"Canción ñ.md"};
    }

    void creates_notes_and_folders()
    {
        QFETCH(QString, id);
        QFETCH(bool, is_folder);
        QFETCH(QStringList, created);
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"Old/old.md"});
        FileManager fm(tmp.path());
        const auto before = snapshot(tmp.path());
        QVERIFY(fm.create_note(id, is_folder));
        auto after = snapshot(tmp.path());
        // Each expected entry is taken out of the new snapshot; what remains must equal the old
        // one, so an extra file or a changed note shows up below. New notes are empty, and folders
        // appear as "<dir>".
        for (const QString &c : created) {
            const QByteArray expected = c.endsWith(".md") ? QByteArray() : QByteArray("<dir>");
            QCOMPARE(after.take(c), expected);
        }
        QCOMPARE(after, before);
    }

    void creating_failures_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("is_folder");
        QTest::addColumn<QString>("line");
        // For a note the reason is the system's own text, for a folder the store's "Ya existe";
        // the rows keep the two apart.
        QTest::newRow("note exists") << "n" << false << "Error creating <vault>/n.md: File exists";
        QTest::newRow("note exists, id with .md") << "n.md" << false << "Error creating <vault>/n.md: File exists";
        QTest::newRow("folder exists") << "Folder" << true << "Error creating <vault>/Folder: Ya existe";
        QTest::newRow("folder where a file is") << "n.md" << true << "Error creating <vault>/n.md: Ya existe";
        // The reported path ends in "child" without .md, although a note was asked for.
        QTest::newRow("parent is a note") << "n.md/child" << false << "Error creating <vault>/n.md/child: No es una carpeta";
        QTest::newRow("above the vault") << "../x" << false << "Error creating <vault>/../x: Ruta fuera de la bóveda";
        // An absolute id is taken as a path of its own and not joined to the vault, so it has to
        // meet the boundary check like the rest.
        QTest::newRow("absolute elsewhere") << "<outside>/x" << true
                                            << "Error creating <outside>/x: Ruta fuera de la bóveda";
        // An empty id means the root itself, which already exists and may not be created, deleted,
        // renamed or moved.
        QTest::newRow("the vault root") << "" << true << "Error creating <vault>: Ruta fuera de la bóveda";
    }

    void creating_failures()
    {
        QFETCH(QString, id);
        QFETCH(bool, is_folder);
        QFETCH(QString, line);
        Sandbox box({"n.md", "Folder/f.md"});
        FileManager fm(box.vault);
        const auto before = snapshot(box.tmp.path());
        // Set up just before the call, so that the captured lines are those of the operation.
        DiagCapture capture;
        QVERIFY(!fm.create_note(box.expand(id), is_folder));
        QString expected = box.expand(line);
        // The line reports the cleaned path: "<vault>/../x" comes out as x beside the vault. The
        // row keeps the readable form and is adapted here, after the placeholders are filled in.
        expected.replace(box.vault + "/../x", box.tmp.path() + "/x");
        QCOMPARE(capture.lines(), QStringList{expected});
        QCOMPARE(snapshot(box.tmp.path()), before);
    }

    void names_over_255_bytes_are_refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("is_folder");
        QTest::addColumn<bool>("fits");
        // 252 letters and the three bytes of ".md" make exactly 255; the next row is one over.
        QTest::newRow("note of 255 bytes with its .md") << QString(252, 'a') << false << true;
        QTest::newRow("note of 256 bytes with its .md") << QString(253, 'a') << false << false;
        QTest::newRow("folder of 255 bytes") << QString(255, 'b') << true << true;
        QTest::newRow("folder of 256 bytes") << QString(256, 'b') << true << false;
        // The limit counts bytes in UTF-8, not letters: ñ takes two, so 128 of them make 256.
        QTest::newRow("128 letters with a tilde: 256 bytes") << QString(128, u'ñ') << true << false;
        // This character takes three bytes: 85 x 3 = 255 for a folder. As a note, in the next row,
        // 84 x 3 = 252 leaves just enough room for ".md".
        QTest::newRow("85 Chinese characters: 255 bytes") << QString(85, QChar(0x4E2D)) << true << true;
        QTest::newRow("84 Chinese characters and .md: 255 bytes") << QString(84, QChar(0x4E2D)) << false << true;
    }

    void names_over_255_bytes_are_refused()
    {
        QFETCH(QString, name);
        QFETCH(bool, is_folder);
        QFETCH(bool, fits);
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"old.md", "Old/"});
        FileManager fm(tmp.path());
        const auto before = snapshot(tmp.path());
        DiagCapture capture;
        QCOMPARE(fm.create_note(name, is_folder), fits);
        const QString file_name = is_folder ? name : name + ".md";
        // A name that fits ends the test here; the checks below are for refusals, and they expect
        // an unchanged tree.
        if (fits) {
            QVERIFY(QFileInfo::exists(tmp.path() + "/" + file_name));
            return;
        }
        QCOMPARE(capture.lines(), QStringList{"Error creating " + tmp.path() + "/" + file_name + ": Nombre demasiado largo"});
        // Renaming has to apply the same limit. The name goes in without .md, so for a note the
        // 253 letters pass the limit only through the extension that rename_item adds.
        QCOMPARE(vault_error_of([&] { fm.rename_item(is_folder ? "Old" : "old.md", name); }),
                 QString("Nombre demasiado largo"));
        QCOMPARE(snapshot(tmp.path()), before);
    }

    // The boundary compares canonical paths on both sides: a vault opened through a link to its
    // folder (a shortcut in the home folder, a link chain) is that folder, and every change lands there.
    void a_vault_opened_through_a_link_takes_every_change()
    {
        Sandbox box({"n.md", "F/a.md", "images/"});
        make_link(box.vault, box.tmp.path() + "/shortcut");
        // The vault is opened two links away: chain leads to shortcut, and shortcut to the folder.
        // Comparing the unresolved root with a resolved path would put each entry outside.
        make_link(box.tmp.path() + "/shortcut", box.tmp.path() + "/chain");
        FileManager fm(box.tmp.path() + "/chain");
        DiagCapture capture;
        // Asked before the first change: the link in the root must not count as a reason to block
        // writing.
        QCOMPARE(fm.write_block("n.md"), FileManager::WriteBlock::none);
        QVERIFY(fm.save_note("n.md", "nuevo"));
        QVERIFY(fm.create_note("G/b"));
        QCOMPARE(fm.rename_item("F/a.md", "c"), QString("F/c.md"));
        // Works on the id that the rename has just returned, so the steps depend on their order:
        // a.md becomes c.md in F and then lands in G.
        QCOMPARE(fm.move_item("F/c.md", "G"), std::optional<QString>("G/c.md"));
        QCOMPARE(fm.save_image("png", "p.png"), QString("images/p.png"));
        fm.delete_item("F");
        QCOMPARE(capture.lines(), QStringList{});
        // The snapshot reads the real folder, not the link. G/c.md still holds "F/a.md", the text
        // make_tree gave it, which shows that the contents came along through the rename and the
        // move. The outer parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(snapshot(box.vault), (QMap<QString, QByteArray>{{"n.md", "nuevo"},
                                                                 {"G", "<dir>"},
                                                                 {"G/b.md", ""},
                                                                 {"G/c.md", "F/a.md"},
                                                                 {"images", "<dir>"},
                                                                 {"images/p.png", "png"}}));
    }

    // --- deleting --------------------------------------------------------------------------

    void deletes_entries_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("gone");
        QTest::newRow("note") << "n.md" << QStringList{"n.md"};
        // The hidden F/.h is listed too: it must go with the folder rather than hold up its
        // removal.
        QTest::newRow("folder with everything in it") << "F" << QStringList{"F", "F/a.md", "F/G", "F/G/b.md", "F/.h"};
        QTest::newRow("by absolute path") << "<vault>/images/p.png" << QStringList{"images/p.png"};
        // Following the link would empty the folder outside. Only the link may go, and since the
        // expected tree includes "outside", a loss there would show.
        QTest::newRow("link to a folder outside: the link only") << "Linked" << QStringList{"Linked"};
        QTest::newRow("folder holding a link outside") << "L" << QStringList{"L", "L/out", "L/mine.md"};
        QTest::newRow("dangling link") << "dangling.md" << QStringList{"dangling.md"};
    }

    void deletes_entries()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, gone);
        Sandbox box({"n.md", "F/a.md", "F/G/b.md", "F/.h", "images/p.png", "L/mine.md"});
        make_link(box.outside + "/Folder", box.vault + "/Linked");
        make_link(box.outside, box.vault + "/L/out");
        // Its target does not exist, so a check that follows links would call the entry missing
        // and refuse to delete it.
        make_link(box.vault + "/none.md", box.vault + "/dangling.md");
        FileManager fm(box.vault);
        // Taken after the links are made, so they are part of the expected tree. Its keys start at
        // tmp, hence the "vault/" put before each id below.
        auto expected = snapshot(box.tmp.path());
        for (const QString &g : gone)
            expected.remove("vault/" + g);
        fm.delete_item(box.expand(id));
        QCOMPARE(snapshot(box.tmp.path()), expected);
    }

    void deleting_failures_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "missing.md" << "No existe el archivo o la carpeta";
        QTest::newRow("above the vault") << "../outside/keep.md" << "Ruta fuera de la bóveda";
        QTest::newRow("absolute elsewhere") << "<outside>/keep.md" << "Ruta fuera de la bóveda";
        QTest::newRow("empty id: the vault root") << "" << "Ruta fuera de la bóveda";
        QTest::newRow("dot: the vault root") << "." << "Ruta fuera de la bóveda";
        QTest::newRow("the root by absolute path") << "<vault>" << "Ruta fuera de la bóveda";
        // Each step has to be worked out before judging: F and the first ".." cancel out, and the
        // second leaves the vault.
        QTest::newRow("sneaking out through ..") << "F/../../outside" << "Ruta fuera de la bóveda";
        // As text this path lies in the vault, but its parent folder is really outside. The link
        // itself may be deleted; what is reached through it may not.
        QTest::newRow("through a folder linked elsewhere") << "Linked/inner.md" << "Ruta fuera de la bóveda";
        QTest::newRow("by absolute path through the link") << "<vault>/Linked/inner.md" << "Ruta fuera de la bóveda";
        QTest::newRow("through a link in a folder of the vault") << "F/out/keep.md" << "Ruta fuera de la bóveda";
    }

    void deleting_failures()
    {
        QFETCH(QString, id);
        QFETCH(QString, error);
        Sandbox box({"n.md", "F/a.md"});
        make_link(box.outside + "/Folder", box.vault + "/Linked");
        // A relative link is read from the folder that holds it: from vault/F, "../../outside" is
        // the folder beside the vault.
        make_link("../../outside", box.vault + "/F/out");
        FileManager fm(box.vault);
        const auto before = snapshot(box.tmp.path());
        // The error is thrown, so the exact text is compared; the snapshot then shows that nothing
        // was removed before the refusal.
        QCOMPARE(vault_error_of([&] { fm.delete_item(box.expand(id)); }), error);
        QCOMPARE(snapshot(box.tmp.path()), before);
    }

    // --- renaming --------------------------------------------------------------------------

    void renames_entries_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("new_id");
        QTest::newRow("note to a bare name") << "dir/old.md" << "new" << "dir/new.md";
        QTest::newRow("note to a name with .md") << "dir/old.md" << "new.md" << "dir/new.md";
        QTest::newRow("folder") << "X" << "Y" << "Y";
        // Only notes get an extension added: an image takes the new name just as typed.
        QTest::newRow("image loses its extension") << "images/p.png" << "q" << "images/q";
        QTest::newRow("image to another extension") << "images/p.png" << "q.jpg" << "images/q.jpg";
        // What decides is whether the entry is a file, not how its name ends: this folder becomes
        // M, not M.md.
        QTest::newRow("folder named like a note keeps the name") << "N.md" << "M" << "M";
        QTest::newRow("non-ASCII") << "dir/old.md" << "Canción ñandú" << "dir/Canción ñandú.md";
        // The new path is the old one, so the check for a taken name must not mistake the note for
        // a rival.
        QTest::newRow("own name") << "dir/old.md" << "old" << "dir/old.md";
        QTest::newRow("case only") << "dir/old.md" << "Old" << "dir/Old.md";
        // The link gets the new name and keeps its target; the file outside stays as it is.
        QTest::newRow("link as the link") << "link.md" << "other" << "other.md";
    }

    void renames_entries()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, new_id);
        Sandbox box({"dir/old.md", "X/x.md", "images/p.png", "N.md/inside.md"});
        make_link(box.outside + "/keep.md", box.vault + "/link.md");
        FileManager fm(box.vault);
        auto expected = snapshot(box.tmp.path());
        // Entries move with their contents; nothing else changes.
        for (const QString &key : expected.keys()) {
            if (key == "vault/" + id || key.startsWith("vault/" + id + "/")) {
                const QByteArray value = expected.take(key);
                expected.insert("vault/" + new_id + key.mid(QString("vault/" + id).size()), value);
            }
        }
        QCOMPARE(fm.rename_item(id, name), new_id);
        QCOMPARE(snapshot(box.tmp.path()), expected);
    }

    void renaming_failures_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        // The system's own rename call silently replaces an existing file, so a taken name has to
        // be noticed beforehand. Here "b" becomes b.md, which exists.
        QTest::newRow("name taken by a note") << "a.md" << "b" << "Ya existe";
        // Files and folders share one set of names, so a folder called F.md blocks a note of that
        // name.
        QTest::newRow("name taken by a folder") << "a.md" << "F.md" << "Ya existe";
        QTest::newRow("folder onto a folder") << "F.md" << "G" << "Ya existe";
        // QFileInfo::exists follows links and answers false for a dangling one; the check has to
        // look at the link itself.
        QTest::newRow("name taken by a dangling link") << "a.md" << "dangling" << "Ya existe";
        QTest::newRow("missing") << "none.md" << "x" << "No existe el archivo o la carpeta";
        QTest::newRow("empty name") << "a.md" << "" << "Nombre no válido: \"\"";
        QTest::newRow("dot") << "F.md" << "." << "Nombre no válido: \".\"";
        QTest::newRow("dot dot") << "a.md" << ".." << "Nombre no válido: \"..\"";
        // A new name is a single part of a path. A slash is refused even where the result would
        // stay in the vault; changing folder is the work of move_item.
        QTest::newRow("a path") << "a.md" << "G/a" << "Nombre no válido: \"G/a\"";
        QTest::newRow("a path out of the vault") << "a.md" << "../../outside/x" << "Nombre no válido: \"../../outside/x\"";
        QTest::newRow("old id outside") << "<outside>/keep.md" << "x" << "Ruta fuera de la bóveda";
        QTest::newRow("through a folder linked elsewhere") << "Linked/inner.md" << "x" << "Ruta fuera de la bóveda";
        QTest::newRow("the vault root") << "" << "x" << "Ruta fuera de la bóveda";
    }

    void renaming_failures()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, error);
        Sandbox box({"a.md", "b.md", "F.md/f.md", "G/g.md"});
        make_link(box.vault + "/none", box.vault + "/dangling.md");
        make_link(box.outside + "/Folder", box.vault + "/Linked");
        FileManager fm(box.vault);
        const auto before = snapshot(box.tmp.path());
        // Only the id is expanded: the names go in as the rows give them, because the message
        // quotes them back.
        QCOMPARE(vault_error_of([&] { fm.rename_item(box.expand(id), name); }), error);
        QCOMPARE(snapshot(box.tmp.path()), before);
    }

    // --- moving ----------------------------------------------------------------------------

    void moves_entries_data()
    {
        QTest::addColumn<QString>("id");
        // No value and an empty text are separate inputs that both mean the root, so each has its
        // own row.
        QTest::addColumn<QString>("parent"); // "<none>" for no value
        QTest::addColumn<QString>("new_id");
        QTest::newRow("note to the root (no value)") << "dir/n.md" << "<none>" << "n.md";
        QTest::newRow("note to the root (empty)") << "dir/n.md" << "" << "n.md";
        QTest::newRow("note into a folder") << "top.md" << "dir/sub" << "dir/sub/top.md";
        QTest::newRow("folder into a sibling") << "dir/sub" << "other" << "other/sub";
        // Moving a note to where it already is succeeds and returns the same id. A folder moved
        // into the folder holding it is an error instead, "Ya existe", as the failing rows show.
        QTest::newRow("note into its own folder stays") << "dir/n.md" << "dir" << "dir/n.md";
        // The entry stays a link under its new place; what it leads to is not brought into the
        // vault.
        QTest::newRow("link to a folder moves as the link") << "Linked" << "dir" << "dir/Linked";
        QTest::newRow("non-ASCII") << "dir/ñ.md" << "other" << "other/ñ.md";
    }

    void moves_entries()
    {
        QFETCH(QString, id);
        QFETCH(QString, parent);
        QFETCH(QString, new_id);
        Sandbox box({"dir/n.md", "dir/ñ.md", "dir/sub/s.md", "top.md", "other/"});
        make_link(box.outside + "/Folder", box.vault + "/Linked");
        FileManager fm(box.vault);
        auto expected = snapshot(box.tmp.path());
        // The same rewriting of keys as for renames: "vault/dir/sub/s.md" becomes
        // "vault/other/sub/s.md" when dir/sub goes into other. Where the id does not change, the
        // key is put back as it was.
        for (const QString &key : expected.keys()) {
            if (key == "vault/" + id || key.startsWith("vault/" + id + "/")) {
                const QByteArray value = expected.take(key);
                expected.insert("vault/" + new_id + key.mid(QString("vault/" + id).size()), value);
            }
        }
        const std::optional<QString> parent_id = parent == "<none>" ? std::nullopt : std::optional<QString>(parent);
        QCOMPARE(fm.move_item(id, parent_id), std::optional<QString>(new_id));
        QCOMPARE(snapshot(box.tmp.path()), expected);
        QVERIFY(QFileInfo(box.outside + "/Folder/inner.md").isFile());
    }

    void moving_failures_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("parent");
        // The path the entry would have had, target folder plus own name, since the error line
        // reports both ends of the move.
        QTest::addColumn<QString>("new_path");
        QTest::addColumn<QString>("error");
        QTest::newRow("name taken at the root") << "dir/n.md" << "" << "<vault>/n.md" << "Ya existe";
        QTest::newRow("folder into itself") << "dir" << "dir" << "<vault>/dir/dir" << "Operación no válida";
        // A folder cannot be put below itself: the target would move along with it.
        QTest::newRow("folder below itself") << "dir" << "dir/sub" << "<vault>/dir/sub/dir" << "Operación no válida";
        QTest::newRow("folder into the folder holding it") << "dir/sub" << "dir" << "<vault>/dir/sub" << "Ya existe";
        // to_sub is a link to dir/sub, so the text of the target does not begin with "dir". The
        // check has to compare where the paths really lead.
        QTest::newRow("folder below itself through a link") << "dir" << "to_sub" << "<vault>/to_sub/dir"
                                                             << "Operación no válida";
        QTest::newRow("missing entry") << "none.md" << "dir" << "<vault>/dir/none.md" << "No existe el archivo o la carpeta";
        QTest::newRow("missing target") << "n.md" << "nowhere" << "<vault>/nowhere/n.md" << "No existe el archivo o la carpeta";
        QTest::newRow("target is a note") << "n.md" << "dir/n.md" << "<vault>/dir/n.md/n.md" << "No es una carpeta";
        // The ".." is worked out in the message: vault and ".." cancel out, which leaves the
        // temporary folder.
        QTest::newRow("target above the vault") << "n.md" << ".." << "<tmp>/n.md" << "Ruta fuera de la bóveda";
        QTest::newRow("target outside") << "n.md" << "<outside>" << "<outside>/n.md" << "Ruta fuera de la bóveda";
        QTest::newRow("entry outside") << "<outside>/keep.md" << "" << "<vault>/keep.md" << "Ruta fuera de la bóveda";
        // The root's own folder name, "vault", is what would be added to the target; the refusal
        // comes before anything is touched.
        QTest::newRow("the vault root") << "" << "dir" << "<vault>/dir/vault" << "Ruta fuera de la bóveda";
    }

    void moving_failures()
    {
        QFETCH(QString, id);
        QFETCH(QString, parent);
        QFETCH(QString, new_path);
        QFETCH(QString, error);
        Sandbox box({"n.md", "dir/n.md", "dir/sub/s.md"});
        make_link(box.vault + "/dir/sub", box.vault + "/to_sub");
        FileManager fm(box.vault);
        const auto before = snapshot(box.tmp.path());
        DiagCapture capture;
        QCOMPARE(fm.move_item(box.expand(id), box.expand(parent)), std::nullopt);
        // The start of the expected line is built from the store's own absolute path, cleaned in
        // the same way as the one reported.
        const QString old_path = QDir::cleanPath(fm.get_abs_path(box.expand(id)));
        // expand knows only the vault and the outside folder; "<tmp>" occurs in this table alone
        // and is filled in here.
        new_path = box.expand(new_path).replace("<tmp>", box.tmp.path());
        QCOMPARE(capture.lines(), QStringList{"Error moving " + old_path + " to " + new_path + ": " + error});
        QCOMPARE(snapshot(box.tmp.path()), before);
    }

    void moves_across_file_systems()
    {
        // A memory file system mounted inside the vault puts the move target on another device,
        // where a rename cannot work.
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"dir/n.md", "dir/sub/s.md", "dir/.hidden", "top.md", "Elsewhere/"});
        const QString other = tmp.path() + "/Elsewhere";
        // The mount point has to exist, so the tree comes first. Declared after tmp, the mount is
        // also destroyed before it, so the temporary folder is not removed while the mount object
        // still lives.
        TmpfsMount mount(other);
        // A mount needs rights that an ordinary user may lack. Without a second device a plain
        // rename would do, and the test would prove nothing about copying.
        if (!mount.valid() || vault_fixture::same_device(tmp.path(), other))
            QSKIP("cannot mount a second file system here (needs root)");
        // A relative link, to see that it is copied as a link with its target text unchanged.
        make_link("n.md", tmp.path() + "/dir/rel_link.md");
        ::chmod(QFile::encodeName(tmp.path() + "/dir/sub/s.md").constData(), 0640);
        FileManager fm(tmp.path());

        // Across devices the move becomes a copy followed by a removal, so both halves are
        // checked: the contents over there and the absence here.
        QCOMPARE(fm.move_item("top.md", "Elsewhere"), std::optional<QString>("Elsewhere/top.md"));
        QVERIFY(!QFileInfo::exists(tmp.path() + "/top.md"));
        QCOMPARE(read_file(other + "/top.md"), QByteArray("top.md"));

        // Taken from the folder itself, so its keys, such as "sub/s.md", can be compared directly
        // with those at the new place. The hidden file is among them.
        const auto folder_before = snapshot(tmp.path() + "/dir");
        QCOMPARE(fm.move_item("dir", "Elsewhere"), std::optional<QString>("Elsewhere/dir"));
        QVERIFY(!QFileInfo::exists(tmp.path() + "/dir"));
        QCOMPARE(snapshot(other + "/dir"), folder_before);
        // A copy made from scratch would get default permissions; the 0640 set above must survive.
        QCOMPARE(vault_fixture::mode_of(other + "/dir/sub/s.md"), 0640);
        // "n.md" is now looked up beside the moved link, and the text found is still "dir/n.md",
        // written by make_tree under the old path.
        QCOMPARE(fm.read_note("Elsewhere/dir/rel_link.md"), std::optional<QString>("dir/n.md"));
    }

    void a_failed_move_across_file_systems_keeps_the_source()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"dir/a.md", "dir/b/c.md", "dir/z.md", "Elsewhere/"});
        const QString other = tmp.path() + "/Elsewhere";
        TmpfsMount mount(other);
        if (!mount.valid() || vault_fixture::same_device(tmp.path(), other))
            QSKIP("cannot mount a second file system here (needs root)");
        // A pipe cannot be copied; the copy fails part-way, after some notes were copied.
        QVERIFY(::mkfifo(QFile::encodeName(tmp.path() + "/dir/b/pipe").constData(), 0600) == 0);
        // Created once the mount and the pipe are in place, so the store meets the vault as it
        // will be during the move.
        FileManager fm(tmp.path());
        const auto before = snapshot(tmp.path() + "/dir");
        DiagCapture capture;
        // The source may be removed only after the whole copy has worked. A version that removed
        // files as it went would lose those copied before the pipe.
        QCOMPARE(fm.move_item("dir", "Elsewhere"), std::nullopt);
        QCOMPARE(capture.lines(), QStringList{"Error moving " + tmp.path() + "/dir to " + tmp.path()
                                              + "/Elsewhere/dir: Operation not supported"});
        QCOMPARE(snapshot(tmp.path() + "/dir"), before);
        // The half-made copy has to be cleared away as well. Hidden entries are included, so a
        // leftover under a name with a dot would be seen.
        QCOMPARE(QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    }

    void a_link_to_a_folder_elsewhere_is_no_move_target()
    {
        // The link looks like a folder of the vault, but whatever is moved into it leaves the vault.
        Sandbox box({"n.md", "dir/"});
        make_link(box.outside + "/Folder", box.vault + "/Linked");
        FileManager fm(box.vault);
        const auto before = snapshot(box.tmp.path());
        DiagCapture capture;
        // A note and a folder are both tried, since the two could take different ways through the
        // move.
        QCOMPARE(fm.move_item("n.md", "Linked"), std::nullopt);
        QCOMPARE(fm.move_item("dir", "Linked"), std::nullopt);
        // Both calls write to the same capture, so the lines must come in the order of the calls.
        QCOMPARE(capture.lines(),
                 (QStringList{"Error moving " + box.vault + "/n.md to " + box.vault + "/Linked/n.md: Ruta fuera de la bóveda",
                              "Error moving " + box.vault + "/dir to " + box.vault + "/Linked/dir: Ruta fuera de la bóveda"}));
        QCOMPARE(snapshot(box.tmp.path()), before);
    }

    // --- saving images ---------------------------------------------------------------------

    void saves_images_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("id");
        QTest::newRow("default folder") << QStringList{} << "shot.png" << "<default>" << "images/shot.png";
        // shot.png and shot_1.png are taken, so the count goes on to shot_2.png. A saved image
        // never replaces an existing file.
        QTest::newRow("numbered after two taken") << QStringList{"images/shot.png", "images/shot_1.png"} << "shot.png"
                                                  << "images" << "images/shot_2.png";
        QTest::newRow("numbered without extension") << QStringList{"images/shot"} << "shot" << "images"
                                                    << "images/shot_1";
        // The number goes before the last dot only: a.b.png gives a.b_1.png, not a_1.b.png.
        QTest::newRow("last extension only") << QStringList{"images/a.b.png"} << "a.b.png" << "images"
                                             << "images/a.b_1.png";
        // A folder occupies the name just as a file does.
        QTest::newRow("taken by a folder") << QStringList{"images/shot.png/"} << "shot.png" << "images"
                                           << "images/shot_1.png";
        QTest::newRow("dot is the root") << QStringList{} << "shot.png" << "." << "shot.png";
        QTest::newRow("slash is the root") << QStringList{} << "shot.png" << "/" << "shot.png";
        // A folder with a leading slash counts from the vault's root, not from the root of the
        // file system, unlike the ids given to the operations above.
        QTest::newRow("leading slash stays in the vault") << QStringList{} << "shot.png" << "/pics/2024"
                                                          << "pics/2024/shot.png";
        QTest::newRow("new folder with parents") << QStringList{} << "shot.png" << "a/b/" << "a/b/shot.png";
        QTest::newRow("non-ASCII") << QStringList{"Adjuntos/captura ñ.png"} << "captura ñ.png" << "Adjuntos"
                                   << "Adjuntos/captura ñ_1.png";
    }

    void saves_images()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, file_name);
        QFETCH(QString, folder);
        QFETCH(QString, id);
        QTemporaryDir tmp;
        make_tree(tmp.path(), entries);
        FileManager fm(tmp.path());
        auto expected = snapshot(tmp.path());
        // The line breaks and the bytes outside ASCII would be altered by any handling as text.
        // There is no zero byte, at which this constructor would stop reading the literal.
        const QByteArray png("\x89PNG\r\n\x1a\nbytes");
        // "<default>" leaves the argument out altogether, so that the function's own default
        // folder is what gets tested.
        const QString saved = folder == "<default>" ? fm.save_image(png, file_name) : fm.save_image(png, file_name, folder);
        QCOMPARE(saved, id);
        auto after = snapshot(tmp.path());
        QCOMPARE(after.take(id), png);
        // Once the image is taken out, any other new entry has to be a folder: a temporary file
        // left from the saving would fail here.
        for (const QString &key : after.keys())
            if (!expected.contains(key))
                QCOMPARE(after.value(key), QByteArray("<dir>")); // only the folders made for it
        // The files that forced a number keep their contents, so nothing was overwritten on the
        // way to a free name.
        for (const QString &key : expected.keys())
            QCOMPARE(after.value(key), expected.value(key));
    }

    void saving_image_failures_data()
    {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("error");
        QTest::newRow("folder above the vault") << "x.png" << "../x" << "Ruta fuera de la bóveda";
        // "images" and the first ".." cancel out and the second leaves the vault, although the
        // text begins with a folder inside it.
        QTest::newRow("folder sneaking out") << "x.png" << "images/../../outside" << "Ruta fuera de la bóveda";
        QTest::newRow("folder is a note") << "x.png" << "n.md" << "No es una carpeta";
        // The name has to be a single part of a path: joined to "images", it would land at the
        // root, still in the vault but not in the folder asked for.
        QTest::newRow("name with a path") << "../x.png" << "images" << "Nombre no válido: \"../x.png\"";
        QTest::newRow("empty name") << "" << "images" << "Nombre no válido: \"\"";
    }

    void saving_image_failures()
    {
        QFETCH(QString, file_name);
        QFETCH(QString, folder);
        QFETCH(QString, error);
        Sandbox box({"n.md"});
        FileManager fm(box.vault);
        const auto before = snapshot(box.tmp.path());
        QCOMPARE(vault_error_of([&] { fm.save_image("data", file_name, folder); }), error);
        // The vault here has no "images" folder, so for a refused name this also shows that the
        // folder is not created before the name is checked.
        QCOMPARE(snapshot(box.tmp.path()), before);
    }
};

TANDU_TEST_MAIN(TestFileChanges)
#include "test_file_changes.moc"
