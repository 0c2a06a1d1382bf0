// The file store: opening a vault, ids and paths, listings, reading and saving notes, and the
// lookup of referenced files.
#include "test_support.h"
#include "vault_fixture.h"

#include "app/storage/file_manager.h"
#include "app/storage/vault_watcher.h"

#include <QTemporaryDir>

using test_support::DiagCapture;
using test_support::read_file;
using test_support::write_file;
using vault_fixture::make_link;
using vault_fixture::make_tree;

namespace {

// Keeps the order of the records, so comparing the result with a literal list checks sorting as
// well as content.
QStringList titles_of(const QList<NodeRecord> &records)
{
    QStringList titles;
    for (const NodeRecord &r : records)
        titles << r.title;
    return titles;
}

QStringList ids_of(const QList<NodeRecord> &records)
{
    QStringList ids;
    for (const NodeRecord &r : records)
        ids << r.id;
    return ids;
}

// "id|title|folder|parent" lines, sorted: the flat listing's order is the system's listing order.
QStringList flat_lines(const QList<NodeRecord> &records)
{
    // A record without a parent prints "<root>". The sort goes by character code, which explains
    // the order of the expected lists: "A/B/deep.md" comes before "A/B|B" because "/" is below
    // "|", and "A/B" comes before "A/a.md" because capitals come before small letters.
    QStringList lines;
    for (const NodeRecord &r : records)
        lines << QStringLiteral("%1|%2|%3|%4").arg(r.id, r.title, r.is_folder ? "F" : "-",
                                                   r.parent_id.value_or("<root>"));
    lines.sort();
    return lines;
}

} // namespace

// Each slot builds its own temporary folder, fills it and only then opens a FileManager on it, so
// no test depends on another. A slot ending in _data supplies the rows for the slot of the same
// name without that ending, which Qt Test runs once per row. The temporary folder is declared
// first and is therefore destroyed last, after the manager that works in it.
class TestFileManager : public QObject {
    Q_OBJECT
private slots:
    // --- opening a vault -------------------------------------------------------------------

    void opening_creates_the_images_folder()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"a.md"});
        FileManager fm(tmp.path());
        QCOMPARE(fm.root_path, tmp.path());
        QCOMPARE(fm.images_path, tmp.path() + "/images");
        QVERIFY(QFileInfo(tmp.path() + "/images").isDir());
        // The tree helper writes each file's own relative path as its content, so this proves that
        // opening the vault left an existing note alone.
        QCOMPARE(read_file(tmp.path() + "/a.md"), QByteArray("a.md"));
    }

    void a_missing_vault_path_is_created_with_its_parents()
    {
        QTemporaryDir tmp;
        const QString vault = tmp.path() + "/new/deeper/vault";
        FileManager fm(vault);
        QVERIFY(QFileInfo(vault + "/images").isDir());
        // The name is given without an extension and the file appears as first.md, so create_note
        // adds the ending itself. The note also proves that the freshly made folder is usable as a
        // vault.
        QVERIFY(fm.create_note("first"));
        QVERIFY(QFileInfo(vault + "/first.md").isFile());
    }

    void root_path_is_absolute_and_normalised_but_links_are_kept()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"real/vault/", "work/"});
        make_link(tmp.path() + "/real/vault", tmp.path() + "/linked");
        // The current folder belongs to the whole process, so it is saved here and put back at the
        // end; otherwise later tests would resolve relative paths from a temporary folder.
        const QString before = QDir::currentPath();
        QDir::setCurrent(tmp.path() + "/work");
        {
            // Seen from work, the path cleans up to the linked entry beside it: the doubled slash,
            // the dot, the "linked/.." pair and the trailing slash all vanish. The expected root
            // still ends in "linked" and not in "real/vault", so the clean-up works on the text
            // and does not follow the link.
            FileManager fm("..//./linked/../linked/");
            QCOMPARE(fm.root_path, tmp.path() + "/linked");
        }
        QDir::setCurrent(before);
    }

    void a_vault_path_that_is_a_file_fails_safely()
    {
        QTemporaryDir tmp;
        write_file(tmp.path(), "vault", "not a folder");
        // The capture has to exist before the manager, because the line checked below is reported
        // from the constructor.
        DiagCapture capture;
        FileManager fm(tmp.path() + "/vault");
        QVERIFY(capture.lines().contains("Error creating " + tmp.path() + "/vault/images: No es una carpeta"));
        // After the failed opening the object still answers: nothing is watched, both listings are
        // empty, saving and creating return failure, and the file standing in the vault's place
        // keeps its bytes.
        QVERIFY(fm.watcher->watched_folders().isEmpty());
        QCOMPARE(fm.get_children(), QList<NodeRecord>{});
        QCOMPARE(fm.list_files(), QList<NodeRecord>{});
        QVERIFY(!fm.save_note("a.md", "x"));
        QVERIFY(!fm.create_note("b"));
        QCOMPARE(read_file(tmp.path() + "/vault"), QByteArray("not a folder"));
    }

    void a_vault_below_a_hidden_folder_works()
    {
        QTemporaryDir tmp;
        const QString vault = tmp.path() + "/.notes/vault";
        make_tree(vault, {"a.md", "Sub/b.md"});
        FileManager fm(vault);
        // The images folder was made by the constructor. Hidden names are skipped only below the
        // root, so a dot folder above the vault does not empty its listings.
        QCOMPARE(ids_of(fm.get_children()), (QStringList{"images", "Sub", "a.md"}));
        // The four lines are images, Sub, a.md and Sub/b.md.
        QCOMPARE(flat_lines(fm.list_files()).size(), 4);
        QCOMPARE(fm.read_note("Sub/b.md"), std::optional<QString>("Sub/b.md"));
        QVERIFY(fm.save_note("Sub/b.md", "new"));
        QCOMPARE(fm.resolve_file_path("b.md"), std::optional<QString>(vault + "/Sub/b.md"));
    }

    // --- ids and paths ---------------------------------------------------------------------

    void maps_ids_to_paths_and_back()
    {
        QTemporaryDir tmp;
        FileManager fm(tmp.path());
        // Nothing named Projects exists in this vault, so the mapping is done on the text of the
        // id and does not need the file to be there.
        QCOMPARE(fm.get_abs_path("Projects/plan.md"), tmp.path() + "/Projects/plan.md");
        QCOMPARE(fm._get_abs_path("Projects/plan.md"), tmp.path() + "/Projects/plan.md");
        // An absolute id comes back unchanged, even when it points outside the vault. The methods
        // that write must therefore check the boundary themselves.
        QCOMPARE(fm.get_abs_path("/elsewhere/pic.png"), QString("/elsewhere/pic.png"));
        QCOMPARE(fm._get_rel_path(tmp.path() + "/Projects/plan.md"), QString("Projects/plan.md"));
    }

    void file_exists_only_for_regular_files()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"n.md", "Folder/"});
        make_link(tmp.path() + "/n.md", tmp.path() + "/link.md");
        // The target gone.md is never created. Existence is judged on what a link leads to, so the
        // link to n.md counts as a file and this one does not.
        make_link(tmp.path() + "/gone.md", tmp.path() + "/dangling.md");
        FileManager fm(tmp.path());
        QVERIFY(fm.file_exists("n.md"));
        QVERIFY(fm.file_exists("link.md"));
        QVERIFY(!fm.file_exists("Folder"));
        QVERIFY(!fm.file_exists("missing.md"));
        QVERIFY(!fm.file_exists("dangling.md"));
    }

    // --- lazy listing ----------------------------------------------------------------------

    void lazy_and_flat_listing_choose_their_entries()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"a.md", "B/", "c.PNG", "d.svg", ".git/config", "config.json", ".h.md",
                               "e.MD", "notes.txt"});
        FileManager fm(tmp.path());
        // The manager creates images when it opens, so it can only be removed afterwards. The
        // listings below no longer show it, which means they read the disk when called.
        QDir(tmp.path() + "/images").removeRecursively(); // keep the example to its own entries

        // The lazy listing leaves out hidden entries, the svg, the json and the txt. The note
        // ending is matched with its case, so e.MD is missing, while c.PNG shows that image
        // endings match in either case. Notes lose their ending in the title, images keep it.
        const QList<NodeRecord> children = fm.get_children();
        QCOMPARE(children, (QList<NodeRecord>{{"B", "B", true, std::nullopt},
                                              {"a.md", "a", false, std::nullopt},
                                              {"c.PNG", "c.PNG", false, std::nullopt}}));

        // The flat listing differs from the lazy one in three ways: it includes the hidden note
        // .h.md, it includes d.svg, and it strips the ending from image titles too, so c.PNG has
        // the title "c" here and "c.PNG" above. Hidden folders such as .git stay out of both.
        QCOMPARE(flat_lines(fm.list_files()),
                 (QStringList{".h.md|.h|-|<root>", "B|B|F|<root>", "a.md|a|-|<root>", "c.PNG|c|-|<root>",
                              "d.svg|d|-|<root>"}));
    }

    void sorts_children_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("folders first") << QStringList{"b.md", "A/"} << QStringList{"A", "b"};
        QTest::newRow("case folded") << QStringList{"Zeta.md", "alpha.md"} << QStringList{"alpha", "Zeta"};
        QTest::newRow("folder before notes") << QStringList{"Zeta.md", "alpha.md", "zz/"}
                                             << QStringList{"zz", "alpha", "Zeta"};
        // Only the final ".md" is removed, so "a.b.md" becomes "a.b" and sorts after "a".
        QTest::newRow("last extension only") << QStringList{"a.b.md", "a.md"} << QStringList{"a", "a.b"};
        // Accents folded: "árbol" among the a's, "Ñandú" among the n's.
        QTest::newRow("accents folded") << QStringList{"Ñandú.md", "árbol.md", "zeta.md", "nube.md", "azul.md"}
                                        << QStringList{"árbol", "azul", "Ñandú", "nube", "zeta"};
        // Runs of digits compare as numbers: 2, 9, 10 gives v0.2, v0.9, v0.10.0, where plain text
        // order would put v0.10.0 first. The folders v0.10 and v1 still lead, since the folder
        // rule is applied before the title.
        QTest::newRow("numbers by value") << QStringList{"v0.10.0.md", "v0.2.md", "v0.9.md", "v1/", "v0.10/"}
                                          << QStringList{"v0.10", "v1", "v0.2", "v0.9", "v0.10.0"};
        // U+FF21 (fullwidth A, lower-cased U+FF41) comes before U+1F600, which UTF-16 order reverses.
        QTest::newRow("beyond the BMP") << QStringList{QString::fromUtf8("\xF0\x9F\x98\x80.md"),
                                                       QString::fromUtf8("\xEF\xBC\xA1.md")}
                                        << QStringList{QString::fromUtf8("\xEF\xBC\xA1"),
                                                       QString::fromUtf8("\xF0\x9F\x98\x80")};
        QTest::newRow("images keep their extension") << QStringList{"b.md", "A.png", "c.JPEG", "d.gif"}
                                                     << QStringList{"A.png", "b", "c.JPEG", "d.gif"};
    }

    void sorts_children()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, titles);
        QTemporaryDir tmp;
        // The entries go into a sub-folder because the manager adds images to the root, which
        // would otherwise turn up in every expected list.
        make_tree(tmp.path() + "/F", entries);
        FileManager fm(tmp.path());
        QCOMPARE(titles_of(fm.get_children("F")), titles);
    }

    void equal_titles_keep_a_stable_order()
    {
        // "x.md" and the image "x" can never tie, but "X.md" and "x.md" fold to the same key.
        QTemporaryDir tmp;
        // The two names differ only in case, so the test needs a file system that keeps them
        // apart; the size check below fails if they collapse into one file.
        make_tree(tmp.path() + "/F", {"X.md", "x.md", "y.md"});
        FileManager fm(tmp.path());
        const QStringList titles = titles_of(fm.get_children("F"));
        QCOMPARE(titles.size(), 3);
        QCOMPARE(titles.last(), QString("y"));
        // Which of the two equal keys comes first is left open, so they are compared as a set.
        // Only the place of "y" after both is fixed.
        QCOMPARE(QSet<QString>(titles.begin(), titles.begin() + 2), (QSet<QString>{"X", "x"}));
    }

    void children_of_a_folder_carry_full_ids()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"Proj/Sub/", "Proj/plan.md", "Proj/pic.webp"});
        make_link(tmp.path() + "/Proj/Sub", tmp.path() + "/Proj/linked");
        FileManager fm(tmp.path());
        // A link to a folder is listed as a folder, and "linked" precedes "Sub" because case is
        // folded. The parent stays empty even for these nested entries: the lazy listing does not
        // fill it in, unlike the flat one.
        QCOMPARE(fm.get_children("Proj"), (QList<NodeRecord>{{"Proj/linked", "linked", true, std::nullopt},
                                                             {"Proj/Sub", "Sub", true, std::nullopt},
                                                             {"Proj/pic.webp", "pic.webp", false, std::nullopt},
                                                             {"Proj/plan.md", "plan", false, std::nullopt}}));
        // The folder id is normalised before use. "Proj/./Sub/../" reduces to "Proj", and the
        // returned ids are built from the reduced form, so they match exactly.
        QCOMPARE(ids_of(fm.get_children("Proj/./Sub/../")), ids_of(fm.get_children("Proj")));
    }

    void children_of_a_missing_folder_or_a_file_are_empty_without_a_line()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"n.md"});
        FileManager fm(tmp.path());
        // Started after the constructor, so that only lines reported by the two listing calls are
        // counted.
        DiagCapture capture;
        QCOMPARE(fm.get_children("missing"), QList<NodeRecord>{});
        QCOMPARE(fm.get_children("n.md"), QList<NodeRecord>{});
        QCOMPARE(capture.lines(), QStringList{});
    }

    // --- flat listing ----------------------------------------------------------------------

    void flat_listing_walks_the_whole_vault()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"A/B/deep.md", "A/a.md", "A/p.jpg", "A/.hidden/x.md", ".cache/y.md", "top.md",
                               "A/B/.n.md", "A/B/notes.txt"});
        FileManager fm(tmp.path());
        const QList<NodeRecord> records = fm.list_files();
        // The hidden folders .hidden and .cache are skipped with everything in them, but the
        // hidden note .n.md is listed. The txt file is left out, and the empty images folder still
        // gets its record.
        QCOMPARE(flat_lines(records),
                 (QStringList{"A/B/.n.md|.n|-|A/B", "A/B/deep.md|deep|-|A/B", "A/B|B|F|A", "A/a.md|a|-|A",
                              "A/p.jpg|p|-|A", "A|A|F|<root>", "images|images|F|<root>", "top.md|top|-|<root>"}));

        // Top-down: a folder's record comes before anything inside it, and within one folder the
        // sub-folders come before the files.
        const QStringList ids = ids_of(records);
        QVERIFY(ids.indexOf("A") < ids.indexOf("A/a.md"));
        QVERIFY(ids.indexOf("A/B") < ids.indexOf("A/a.md"));
        QVERIFY(ids.indexOf("A/B") < ids.indexOf("A/B/deep.md"));
        QVERIFY(ids.indexOf("A") < ids.indexOf("top.md") && ids.indexOf("images") < ids.indexOf("top.md"));
    }

    void walks_stop_at_link_loops_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        // The targets are relative to the folder that holds the link. From A, ".." is the vault
        // root, "." is A itself and "../B" is its neighbour.
        QTest::newRow("link to the vault root") << "A/up" << "..";
        QTest::newRow("link to itself") << "A/self" << ".";
        QTest::newRow("two links to each other") << "A/to_b" << "../B";
    }

    void walks_stop_at_link_loops()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"A/a.md", "B/b.md", "top.md"});
        make_link(target, tmp.path() + "/" + link);
        // Present in every row. Together with A/to_b it closes the loop between A and B; in the
        // other rows it is a second way into A, which must not list A's notes twice.
        make_link("../A", tmp.path() + "/B/to_a");
        FileManager fm(tmp.path());

        const QStringList ids = ids_of(fm.list_files());
        for (const QString note : {"a.md", "b.md", "top.md"}) {
            // The pattern accepts any folder in front of the name, because a note may be reached
            // as A/a.md or through a link, depending on the route the walk takes first. What
            // matters is that each note appears exactly once.
            QCOMPARE(ids.filter(QRegularExpression("(^|/)" + QRegularExpression::escape(note) + "$")).size(), 1);
        }
        // A name that exists nowhere forces the search through the whole tree, so this call only
        // returns if the search also stops at loops.
        QCOMPARE(fm.resolve_file_path("nowhere.png"), std::nullopt);
        // There are four real folders: the root, images, A and B. A higher count would mean that
        // one of them is watched again under a link's path.
        QVERIFY(fm.watcher->watched_folders().size() <= 4);
    }

    void walks_follow_a_link_to_a_folder_outside_the_vault()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"vault/a.md", "shared/s.md"});
        make_link(tmp.path() + "/shared", tmp.path() + "/vault/Shared");
        FileManager fm(tmp.path() + "/vault");
        QVERIFY(ids_of(fm.list_files()).contains("Shared/s.md"));
        // The result is spelled through the link inside the vault, not as the real path of the
        // shared folder, so it agrees with the id Shared/s.md from the listing.
        QCOMPARE(fm.resolve_file_path("s.md"), std::optional<QString>(tmp.path() + "/vault/Shared/s.md"));
    }

    // --- reading and saving ----------------------------------------------------------------

    void reading_normalises_line_ends_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("LF") << QByteArray("a\nb\n") << "a\nb\n";
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << "a\nb\n";
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << "a\nb\n";
        // The pair CR LF has to count as one line end before a lone CR is converted. Here CR LF
        // gives one, the lone CR a second, then after "b" the LF and the last CR LF give two more;
        // converting every CR alone would add empty lines.
        QTest::newRow("mixed") << QByteArray("a\r\n\rb\n\r\n") << "a\n\nb\n\n";
        QTest::newRow("non-ASCII") << QByteArray("Canción ñandú €\r\n") << QString::fromUtf8("Canción ñandú €\n");
        QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBF# T") << "# T";
        QTest::newRow("empty") << QByteArray() << "";
    }

    void reading_normalises_line_ends()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QTemporaryDir tmp;
        write_file(tmp.path(), "n.md", bytes);
        FileManager fm(tmp.path());
        QCOMPARE(fm.read_note("n.md"), std::optional<QString>(text));
    }

    void reading_failures_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("error"); // empty: no line at all
        // A note that is not there is an ordinary answer and is reported by the missing value
        // alone. The rows with an error text also produce one diagnostic line.
        QTest::newRow("missing") << "missing.md" << "";
        QTest::newRow("dangling link") << "dangling.md" << "";
        QTest::newRow("invalid UTF-8") << "latin1.md" << "Invalid UTF-8 data";
        QTest::newRow("cut-off UTF-8 sequence") << "cut.md" << "Invalid UTF-8 data";
        QTest::newRow("a folder") << "Folder.md" << "Es una carpeta";
        QTest::newRow("a pipe is never opened") << "pipe.md" << "No es un archivo normal";
    }

    void reading_failures()
    {
        QFETCH(QString, id);
        QFETCH(QString, error);
        QTemporaryDir tmp;
        write_file(tmp.path(), "latin1.md", "Canci\xf3n");
        // These are the first two bytes of the three-byte euro sign, so the text ends in the
        // middle of a character. The byte f3 in the other file announces a longer sequence, but a
        // plain "n" follows it.
        write_file(tmp.path(), "cut.md", "euro \xe2\x82");
        make_tree(tmp.path(), {"Folder.md/"});
        make_link(tmp.path() + "/none.md", tmp.path() + "/dangling.md");
        // Opening a pipe for reading blocks until a writer appears, and none ever does here. The
        // file type must be checked before opening, or this row would hang instead of failing.
        QVERIFY(::mkfifo(QFile::encodeName(tmp.path() + "/pipe.md").constData(), 0600) == 0);
        FileManager fm(tmp.path());
        DiagCapture capture;
        QCOMPARE(fm.read_note(id), std::nullopt);
        const QStringList expected =
            error.isEmpty() ? QStringList{} : QStringList{"Error reading file " + tmp.path() + "/" + id + ": " + error};
        QCOMPARE(capture.lines(), expected);
    }

    void saving_writes_utf8_with_lf_and_no_mark()
    {
        QTemporaryDir tmp;
        // The old text is longer on purpose: if the file were not cut to the new length, its tail
        // would remain after the new text.
        write_file(tmp.path(), "n.md", "old text that is longer than the new one");
        FileManager fm(tmp.path());
        QVERIFY(fm.save_note("n.md", QString::fromUtf8("# Título\nñ €\n")));
        QCOMPARE(read_file(tmp.path() + "/n.md"), QByteArray("# Título\nñ €\n"));
        // Empty text is a valid note. Saving it creates a file of zero bytes and still reports
        // success.
        QVERIFY(fm.save_note("new.md", ""));
        QCOMPARE(read_file(tmp.path() + "/new.md"), QByteArray());
        QVERIFY(QFileInfo(tmp.path() + "/new.md").isFile());
        QCOMPARE(fm.read_note("n.md"), std::optional<QString>(QString::fromUtf8("# Título\nñ €\n")));
    }

    void saving_keeps_a_linked_note_a_link()
    {
        QTemporaryDir tmp;
        write_file(tmp.path(), "vault/real/n.md", "old");
        make_link("real/n.md", tmp.path() + "/vault/n.md");
        FileManager fm(tmp.path() + "/vault");
        QVERIFY(fm.save_note("n.md", "new"));
        // Replacing the entry n.md with a new file would turn the link into a plain file and leave
        // real/n.md old. The save has to reach the link's target instead, which is allowed here
        // because the target lies within the vault.
        QVERIFY(QFileInfo(tmp.path() + "/vault/n.md").isSymLink());
        QCOMPARE(read_file(tmp.path() + "/vault/real/n.md"), QByteArray("new"));
    }

    void saving_never_writes_through_a_link_out_of_the_vault_data()
    {
        QTest::addColumn<QString>("link");   // in the vault
        QTest::addColumn<QString>("target"); // the link's target; <outside> is a folder beside the vault
        QTest::addColumn<QString>("id");     // saved
        QTest::newRow("note linked to a file elsewhere") << "n.md" << "<outside>/n.md" << "n.md";
        QTest::newRow("relative link climbing out") << "n.md" << "../outside/n.md" << "n.md";
        // The target does not exist yet, so a simple existence check sees nothing, while opening
        // the path for writing would create the file outside.
        QTest::newRow("dangling link to elsewhere") << "n.md" << "<outside>/new.md" << "n.md";
        QTest::newRow("folder linked elsewhere") << "Linked" << "<outside>" << "Linked/n.md";
        // Neither the note nor its target exists; only the parent folder reveals that the path
        // leaves the vault.
        QTest::newRow("new note in a folder linked elsewhere") << "Linked" << "<outside>" << "Linked/new.md";
        // The first hop, b.md, lies inside the vault and would pass if checked alone. The second
        // hop leads to the outside file, so the whole chain must be followed before deciding.
        QTest::newRow("chain of links ending elsewhere") << "a.md" << "b.md" << "a.md";
    }

    void saving_never_writes_through_a_link_out_of_the_vault()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, id);
        QTemporaryDir tmp;
        const QString vault = tmp.path() + "/vault";
        const QString outside = tmp.path() + "/outside";
        make_tree(vault, {"inside.md"});
        write_file(outside, "n.md", "outside text");
        make_link(QString(target).replace("<outside>", outside), vault + "/" + link);
        make_link(outside + "/n.md", vault + "/b.md"); // for the chain
        FileManager fm(vault);
        // Taken after the manager has opened, because the constructor adds the images folder and
        // that would show up as a difference.
        const auto before = vault_fixture::snapshot(tmp.path());
        DiagCapture capture;
        QString error;
        QVERIFY(!fm.save_note(id, "typed", &error));
        // The caller receives the bare reason, while the diagnostic line puts the path in front of
        // it. That path is the one inside the vault, not the link's target.
        QCOMPARE(error, QString("Ruta fuera de la bóveda"));
        QCOMPARE(capture.lines(), QStringList{"Error saving file " + vault + "/" + id + ": Ruta fuera de la bóveda"});
        QCOMPARE(vault_fixture::snapshot(tmp.path()), before);
        QVERIFY(!fm.resolves_inside(id));
        QVERIFY(fm.resolves_inside("inside.md"));
        // Reading through the link keeps working.
        if (id == "n.md" && !target.endsWith("new.md"))
            QCOMPARE(fm.read_note(id), std::optional<QString>("outside text"));
    }

    void a_vault_opened_through_a_link_is_still_inside()
    {
        // Both sides are compared canonical: the real folder's own paths are inside as well.
        QTemporaryDir tmp;
        write_file(tmp.path(), "real/n.md", "old");
        make_link(tmp.path() + "/real", tmp.path() + "/linked");
        FileManager fm(tmp.path() + "/linked");
        QVERIFY(fm.save_note("n.md", "new"));
        QCOMPARE(read_file(tmp.path() + "/real/n.md"), QByteArray("new"));
        // An absolute path is accepted when its real location is below the vault's real folder,
        // even though it is not spelled with the root path. The root itself does not count as
        // inside, under either of its names.
        QVERIFY(fm.resolves_inside(tmp.path() + "/real/n.md"));
        QVERIFY(!fm.resolves_inside(tmp.path() + "/real"));
        QVERIFY(!fm.resolves_inside(tmp.path() + "/linked"));
    }

    void saving_failures_leave_everything_as_it_was_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing parent folder") << "NoSuch/n.md" << "NoSuch/n.md" << "No existe el archivo o la carpeta";
        // This path lies inside the vault, so it passes the boundary check and fails for a
        // different reason: the name belongs to a folder.
        QTest::newRow("a folder of that name") << "Folder.md" << "Folder.md" << "Es una carpeta";
        QTest::newRow("above the vault") << "../outside.md" << "<parent>/outside.md" << "Ruta fuera de la bóveda";
        // Folder.md/.. is the vault and the next ".." is its parent, so the path ends beside the
        // vault although it starts with a folder that exists inside. The reported path is the
        // reduced one.
        QTest::newRow("above through a sub-folder") << "Folder.md/../../outside.md" << "<parent>/outside.md"
                                                    << "Ruta fuera de la bóveda";
        QTest::newRow("absolute elsewhere") << "<parent>/outside.md" << "<parent>/outside.md"
                                            << "Ruta fuera de la bóveda";
        // An empty id maps to the vault folder itself, which is refused as a target just like a
        // path outside.
        QTest::newRow("the vault root") << "" << "" << "Ruta fuera de la bóveda";
    }

    void saving_failures_leave_everything_as_it_was()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        QFETCH(QString, error);
        QTemporaryDir tmp;
        const QString vault = tmp.path() + "/vault";
        make_tree(vault, {"n.md", "Folder.md/inside.md"});
        id.replace("<parent>", tmp.path());
        path.replace("<parent>", tmp.path());
        FileManager fm(vault);
        const auto before = vault_fixture::snapshot(tmp.path());
        DiagCapture capture;
        QVERIFY(!fm.save_note(id, "text"));
        // Rebuilds the path the message should show: absolute entries as they are, the empty one
        // as the vault without a trailing slash, the rest below the vault.
        const QString abs = path.startsWith('/') ? path : (path.isEmpty() ? vault : vault + "/" + path);
        QCOMPARE(capture.lines(), QStringList{"Error saving file " + abs + ": " + error});
        QCOMPARE(vault_fixture::snapshot(tmp.path()), before);
    }

    // --- resolving referenced files --------------------------------------------------------

    void resolves_referenced_files_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // relative to the vault; empty: no value
        // The rows together fix the order of the search: the reference as a path from the root,
        // then its bare name in the fallback folders, then in the root, and last a walk through
        // the tree. Each row places a copy at a later stage to show that the earlier one wins.
        QTest::newRow("assets before a deep copy") << QStringList{"assets/pic.png", "deep/er/pic.png"} << "pic.png"
                                                   << "assets/pic.png";
        QTest::newRow("only the deep copy") << QStringList{"deep/er/pic.png"} << "pic.png" << "deep/er/pic.png";
        QTest::newRow("nowhere") << QStringList{"deep/er/other.png"} << "pic.png" << "";
        QTest::newRow("relative to the root first") << QStringList{"sub/pic.png", "images/pic.png"} << "sub/pic.png"
                                                    << "sub/pic.png";
        QTest::newRow("relative path falls back to its name")
            << QStringList{"images/pic.png"} << "gone/pic.png" << "images/pic.png";
        // One order for the editor, the loader and the exports: the loader's.
        QTest::newRow("fallback folders in order")
            << QStringList{"Adjuntos/p.png", "adjuntos/p.png", "assets/p.png", "a/p.png"} << "p.png" << "adjuntos/p.png";
        QTest::newRow("assets after the adjuntos folders")
            << QStringList{"Adjuntos/p.png", "assets/p.png", "a/p.png"} << "p.png" << "Adjuntos/p.png";
        QTest::newRow("images first") << QStringList{"assets/p.png", "images/p.png"} << "p.png" << "images/p.png";
        QTest::newRow("adjuntos before Adjuntos") << QStringList{"Adjuntos/p.png", "adjuntos/p.png"} << "p.png"
                                                  << "adjuntos/p.png";
        // The reference sub/p.png does not exist, so its name p.png is tried. The copy in the root
        // is taken before the walk could reach a/p.png.
        QTest::newRow("root before the walk") << QStringList{"p.png", "a/p.png"} << "sub/p.png" << "p.png";
        QTest::newRow("hidden folders are not searched") << QStringList{".trash/p.png"} << "p.png" << "";
        // The folder a/p.png carries the wanted name but is passed over, and the walk goes on to
        // the file in b/c.
        QTest::newRow("the walk matches files only") << QStringList{"a/p.png/", "b/c/p.png"} << "p.png"
                                                     << "b/c/p.png";
        QTest::newRow("case-sensitive walk") << QStringList{"a/P.png"} << "p.png" << "";
        // A folder is never what a reference names.
        QTest::newRow("probes pass over folders") << QStringList{"images/p.png/"} << "p.png" << "";
        QTest::newRow("a folder does not hide a file") << QStringList{"images/p.png/", "b/p.png"} << "p.png"
                                                       << "b/p.png";
        QTest::newRow("non-ASCII name") << QStringList{"x/captura ñ.png"} << "captura ñ.png" << "x/captura ñ.png";
        QTest::newRow("empty name") << QStringList{"a.md"} << "" << "";
        // The images folder does hold a file, but a reference ending in a slash names none, so
        // nothing is substituted for it.
        QTest::newRow("folder-like name") << QStringList{"images/x.png"} << "images/nothing/" << "";
    }

    void resolves_referenced_files()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        make_tree(tmp.path(), entries);
        FileManager fm(tmp.path());
        const std::optional<QString> found = fm.resolve_file_path(name);
        // An empty expectation stands for no value at all; otherwise the result must be the
        // absolute path below the vault.
        QCOMPARE(found, expected.isEmpty() ? std::nullopt : std::optional<QString>(tmp.path() + "/" + expected));
    }

    void refuses_absolute_paths()
    {
        // A note may name any path; nothing outside the vault is ever read for it, and an absolute
        // path is not taken apart into a name to search for either.
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"vault/images/pic.png", "elsewhere/pic.png"});
        FileManager fm(tmp.path() + "/vault");
        QCOMPARE(fm.resolve_file_path(tmp.path() + "/elsewhere/pic.png"), std::nullopt);
        // This file does not exist, but images holds a pic.png. Falling back to the bare name
        // would find that one, so an empty result shows the fallback is not used for absolute
        // paths.
        QCOMPARE(fm.resolve_file_path(tmp.path() + "/gone/pic.png"), std::nullopt);
        // Refused even though the file exists inside the vault: being absolute is enough.
        QCOMPARE(fm.resolve_file_path(tmp.path() + "/vault/images/pic.png"), std::nullopt);
        // The relative path leads to an existing file beside the vault. It is refused too, and the
        // pic.png in images is not offered in its place.
        QCOMPARE(fm.resolve_file_path("../elsewhere/pic.png"), std::nullopt);
    }
};

TANDU_TEST_MAIN(TestFileManager)
#include "test_file_manager.moc"
