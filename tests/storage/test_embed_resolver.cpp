// Where the references written in notes lead: suffixes, paths relative to the note and to the root,
// the search by name with its order, what is refused, and the file index that keeps the search
// current without walking the vault.
#include "app/storage/app_settings.h"
#include "app/storage/embed_resolver.h"
#include "app/storage/file_manager.h"
#include "app/storage/vault_file_index.h"
#include "test_support.h"
#include "vault_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>

#include <sys/stat.h>

using namespace vault_fixture;

namespace {

// "found <id>", "missing", "refused" or "web".
QString outcome(const EmbedResolution &r)
{
    // Each case returns, so the empty string after the switch is reached only by a value outside
    // the four; no row expects it, and such a result would fail the comparison.
    switch (r.status) {
    case EmbedResolution::Status::found:
        return "found " + r.id;
    case EmbedResolution::Status::missing:
        return "missing";
    case EmbedResolution::Status::refused:
        return "refused";
    case EmbedResolution::Status::web:
        return "web";
    }
    return {};
}

// Entries as make_tree takes them; "fifo:x" makes a named pipe x, "big:x" a sparse file just over
// the size limit.
void make_vault(const QString &root, const QStringList &entries)
{
    // Pipes and big files are made on the spot, while ordinary entries are gathered and handed to
    // make_tree in one call at the end.
    QStringList plain;
    for (const QString &e : entries) {
        if (e.startsWith("fifo:")) {
            const QString path = root + "/" + e.mid(5);
            // mkfifo creates no parent folders: for "fifo:images/p.png" the folder "images" has to
            // exist first.
            QDir().mkpath(QFileInfo(path).path());
            // A failed QVERIFY returns from this helper, not from the test that called it; the
            // failure is still recorded.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (e.startsWith("big:")) {
            // The file must exist before resize, which works by name on an unopened file and does
            // not create one. Growing it from one byte to one past the limit leaves a hole, so it
            // takes next to no disk space.
            test_support::write_file(root, e.mid(4), "x");
            QFile f(root + "/" + e.mid(4));
            QVERIFY(f.resize(EmbedResolver::max_file_size + 1));
        } else {
            plain << e;
        }
    }
    make_tree(root, plain);
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
// row. The parsing and kind tests work on bare strings; the others build a vault in a temporary
// folder and ask a FileManager about it.
class TestEmbedResolver : public QObject {
    Q_OBJECT
private slots:
    // Runs after each row and test, also after a failed one. The setting outlives a FileManager,
    // so a folder left in it would change where later tests find their files.
    void cleanup() { app_settings::attachment_folder.write("/"); }

    void takes_references_apart_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QSize>("size");
        QTest::newRow("plain") << "rojo.png" << "rojo.png" << "" << "" << QSize(0, 0);
        // The reference splits at the hash and the bar: "rojo.png", then "icon", then "160". A
        // height of 0 means that none was given.
        QTest::newRow("fragment and width") << "rojo.png#icon|160" << "rojo.png" << "icon" << "160" << QSize(160, 0);
        QTest::newRow("width x height") << "Adjuntos/a.png|100x145" << "Adjuntos/a.png" << "" << "100x145"
                                        << QSize(100, 145);
        QTest::newRow("blanks around") << " tres.png | 50 " << "tres.png" << "" << "50" << QSize(50, 0);
        // The C++ literal holds one backslash before the bar. It must end up in neither the
        // fragment nor the suffix.
        QTest::newRow("bar escaped in a table") << "rojo.png#icon\\|160" << "rojo.png" << "icon" << "160" << QSize(160, 0);
        // The suffix is kept as text even when it is no size, so an alias can still be read from
        // it.
        QTest::newRow("an alias is no size") << "Nota#Parte 2|otro texto" << "Nota" << "Parte 2" << "otro texto"
                                             << QSize(0, 0);
        QTest::newRow("heading of the note itself") << "#Encabezado" << "" << "Encabezado" << "" << QSize(0, 0);
        // A width of zero discards the height too: the result is 0 x 0, not 0 x 50.
        QTest::newRow("zero width is no size") << "a.png|0x50" << "a.png" << "" << "0x50" << QSize(0, 0);
        // This width gives no size at all, whereas the 50000 of the next row comes down to 10000.
        // The suffix keeps the digits as written in both.
        QTest::newRow("absurd sizes are capped") << "a.png|99999999" << "a.png" << "" << "99999999" << QSize(0, 0);
        QTest::newRow("huge but plausible capped") << "a.png|50000" << "a.png" << "" << "50000" << QSize(10000, 0);
        QTest::newRow("web address keeps its hash") << "https://x.org/a.png#top" << "https://x.org/a.png#top" << ""
                                                    << "" << QSize(0, 0);
    }

    void takes_references_apart()
    {
        QFETCH(QString, raw);
        QFETCH(QString, path);
        QFETCH(QString, fragment);
        QFETCH(QString, suffix);
        QFETCH(QSize, size);
        const EmbedTarget t = EmbedTarget::parse(raw);
        QCOMPARE(t.path, path);
        QCOMPARE(t.fragment, fragment);
        QCOMPARE(t.suffix, suffix);
        // Both numbers go into one QSize, so a single comparison covers width and height.
        QCOMPARE(QSize(t.width, t.height), size);
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("name");
        // The kind travels as an int, which spares the enum any registration with Qt's meta-type
        // system.
        QTest::addColumn<int>("kind");
        // Upper case in the extension makes no difference, nor does the folder in front.
        QTest::newRow("image") << "a/B.PNG" << int(EmbedKind::image);
        QTest::newRow("svg") << "x.svg" << int(EmbedKind::image);
        QTest::newRow("note") << "Nota.md" << int(EmbedKind::note);
        QTest::newRow("no extension is a note") << "Destino lejano" << int(EmbedKind::note);
        QTest::newRow("audio") << "voz.m4a" << int(EmbedKind::audio);
        QTest::newRow("video") << "clip.mp4" << int(EmbedKind::video);
        QTest::newRow("pdf") << "Manual.pdf" << int(EmbedKind::pdf);
        QTest::newRow("other") << "datos.csv" << int(EmbedKind::other);
        // The scheme decides before the extension does: otherwise ".png" would make this an image.
        QTest::newRow("web") << "http://x.org/a.png" << int(EmbedKind::web);
        // Only the last part of the path counts. Cutting at the last dot of the whole string would
        // give "2/notas" as the extension.
        QTest::newRow("dot in a folder name only") << "v1.2/notas" << int(EmbedKind::note);
    }

    void kinds()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(int(embed_kind_of(name)), kind);
    }

    void resolves_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("target");
        // Chooses between resolve_link and resolve_embed, which differ in case, in the .md they
        // add and in whether a note may lead to itself.
        QTest::addColumn<bool>("is_link");
        QTest::addColumn<QString>("expected");

        const QStringList attachments{"Notas/a.md", "Adjuntos/Sub/rojo.png", "Adjuntos/Sub/azul.png"};
        QTest::newRow("bare name deep in the vault")
            << attachments << "Notas/a.md" << "rojo.png#icon|160" << false << "found Adjuntos/Sub/rojo.png";
        // Read from "Notas", the ".." leads to the root and on to Adjuntos/Sub; the fragment plays
        // no part in the lookup.
        QTest::newRow("relative path climbing to a sibling folder")
            << attachments << "Notas/a.md" << "../Adjuntos/Sub/azul.png#frag" << false << "found Adjuntos/Sub/azul.png";
        QTest::newRow("path relative to the root")
            << attachments << "Notas/a.md" << "Adjuntos/Sub/azul.png" << false << "found Adjuntos/Sub/azul.png";
        QTest::newRow("relative to the note before the root")
            << QStringList{"Notas/a.md", "Notas/img/x.png", "img/x.png"} << "Notas/a.md" << "img/x.png" << false
            << "found Notas/img/x.png";
        // Neither Notas/gone/x.png nor gone/x.png exists, so the folder is dropped and "x.png" is
        // searched by name.
        QTest::newRow("a path that is nowhere falls back to its name")
            << QStringList{"Notas/a.md", "otra/x.png"} << "Notas/a.md" << "gone/x.png" << false << "found otra/x.png";
        // B/n.md is not among the entries: the id of the note is enough to give its folder.
        QTest::newRow("same name in two folders: the note's own first")
            << QStringList{"A/n.md", "A/p.png", "B/p.png"} << "B/n.md" << "p.png" << false << "found B/p.png";
        // Path order alone would pick x/y/p.png; one folder deep beats two before paths are
        // compared.
        QTest::newRow("same name in two folders: fewer folders deep")
            << QStringList{"C/n.md", "x/y/p.png", "z/p.png"} << "C/n.md" << "p.png" << false << "found z/p.png";
        QTest::newRow("same name in two folders: ties in path order")
            << QStringList{"C/n.md", "b/p.png", "a/p.png"} << "C/n.md" << "p.png" << false << "found a/p.png";
        // Both copies are one folder deep and "C2" sorts before "images", so a search by name
        // would answer C2/p.png.
        QTest::newRow("fallback folders before the search")
            << QStringList{"C/n.md", "C2/p.png", "images/p.png"} << "C/n.md" << "p.png" << false
            << "found images/p.png";
        // Plain character order would put "Adjuntos" first, so this row pins the order of the
        // fixed folders themselves. It needs a file system that tells case apart.
        QTest::newRow("fallback folders in their order")
            << QStringList{"assets/p.png", "Adjuntos/p.png", "adjuntos/p.png"} << "n.md" << "p.png" << false
            << "found adjuntos/p.png";
        QTest::newRow("percent-encoded name") << QStringList{"n.md", "fotos/mi foto.png"} << "n.md"
                                              << "fotos/mi%20foto.png" << false << "found fotos/mi foto.png";
        // Decoding would turn this into "100%.png", which does not exist; the name must also be
        // tried as written.
        QTest::newRow("name with a literal percent") << QStringList{"n.md", "100%25.png"} << "n.md" << "100%25.png"
                                                     << false << "found 100%25.png";
        QTest::newRow("missing") << attachments << "Notas/a.md" << "verde.png" << false << "missing";
        QTest::newRow("hidden folders are not searched")
            << QStringList{"n.md", ".trash/p.png"} << "n.md" << "p.png" << false << "missing";
        QTest::newRow("names are exact for embeds")
            << QStringList{"n.md", "a/P.png"} << "n.md" << "p.png" << false << "missing";
        QTest::newRow("a folder of that name") << QStringList{"n.md", "a/p.png/"} << "n.md" << "p.png" << false
                                               << "missing";
        // Without the slash a folder is merely not a file and counts as missing; with it, in the
        // next row, the reference is refused.
        QTest::newRow("a folder named directly") << QStringList{"n.md", "images/x.png"} << "n.md" << "images"
                                                 << false << "missing";
        QTest::newRow("a folder with a slash") << QStringList{"n.md", "images/x.png"} << "n.md" << "images/"
                                               << false << "refused";
        QTest::newRow("a named pipe") << QStringList{"n.md", "fifo:images/p.png"} << "n.md" << "p.png" << false
                                      << "missing";
        QTest::newRow("a file over the size limit")
            << QStringList{"n.md", "big:images/p.png"} << "n.md" << "p.png" << false << "missing";
        // A pipe in a preferred folder is passed over and the search goes on, instead of ending
        // there.
        QTest::newRow("a pipe does not hide a file elsewhere")
            << QStringList{"n.md", "fifo:images/p.png", "deep/p.png"} << "n.md" << "p.png" << false
            << "found deep/p.png";
        QTest::newRow("absolute path") << QStringList{"n.md"} << "n.md" << "/etc/hosts" << false << "refused";
        QTest::newRow("file address") << QStringList{"n.md"} << "n.md" << "file:///etc/hosts" << false << "refused";
        // From "A" the first ".." reaches the root and the second leaves it. There is an x.png in
        // the vault, but a refused path must not fall back to the search by name.
        QTest::newRow("climbing out of the vault")
            << QStringList{"A/n.md", "x.png"} << "A/n.md" << "../../x.png" << false << "refused";
        QTest::newRow("climbing out from the root")
            << QStringList{"n.md", "x.png"} << "n.md" << "../x.png" << false << "refused";
        // "%2E%2E" decodes to "..", so the boundary has to hold for the decoded path as well.
        QTest::newRow("encoded climb") << QStringList{"n.md", "x.png"} << "n.md" << "%2E%2E/x.png" << false
                                       << "refused";
        QTest::newRow("web address") << QStringList{"n.md"} << "n.md" << "https://example.com/a.png" << false
                                     << "web";
        // An embed of its own note would nest without end, so it resolves to nothing; the same
        // target as a link, in the next row, is fine.
        QTest::newRow("a note embedding itself") << QStringList{"Nota.md"} << "Nota.md" << "Nota" << false
                                                 << "missing";
        QTest::newRow("a note linking to itself") << QStringList{"Nota.md"} << "Nota.md" << "Nota" << true
                                                  << "found Nota.md";
        QTest::newRow("note link without extension")
            << QStringList{"A/n.md", "B/C/Destino lejano.md"} << "A/n.md" << "Destino lejano" << true
            << "found B/C/Destino lejano.md";
        QTest::newRow("note link with heading and alias")
            << QStringList{"A/n.md", "B/Destino.md"} << "A/n.md" << "Destino#Parte 2|ver" << true
            << "found B/Destino.md";
        QTest::newRow("a note before a file without extension")
            << QStringList{"n.md", "Plan", "Plan.md"} << "n.md" << "Plan" << true << "found Plan.md";
        QTest::newRow("markdown link path") << QStringList{"A/n.md", "ruta/nota.md"} << "A/n.md" << "../ruta/nota.md"
                                            << true << "found ruta/nota.md";
        QTest::newRow("heading of the note itself") << QStringList{"A/n.md"} << "A/n.md" << "#Encabezado" << true
                                                    << "found A/n.md";
        QTest::newRow("links forgive case") << QStringList{"A/n.md", "B/Destino.md"} << "A/n.md" << "destino"
                                            << true << "found B/Destino.md";
        QTest::newRow("an exact name before another case")
            << QStringList{"A/n.md", "B/destino.md", "Destino.md"} << "A/n.md" << "destino" << true
            << "found B/destino.md";
        // The ".01" looks like an extension, yet .md must still be tried after the whole name.
        QTest::newRow("dotted note name") << QStringList{"n.md", "Reunión 2024.01.md"} << "n.md" << "Reunión 2024.01"
                                          << true << "found Reunión 2024.01.md";
    }

    void resolves()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, note);
        QFETCH(QString, target);
        QFETCH(bool, is_link);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        make_vault(tmp.path(), entries);
        // Built after the files are in place, so the result does not hang on a watcher's notice.
        FileManager fm(tmp.path());
        const EmbedResolution r = is_link ? fm.resolve_link(target, note) : fm.resolve_embed(target, note);
        QCOMPARE(outcome(r), expected);
        if (r.found())
            QCOMPARE(r.path, tmp.path() + "/" + r.id);
    }

    void the_attachment_folder_comes_after_the_usual_places()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"n.md", "Capturas/2024/p.png", "Capturas/2024/q.png", "q.png", "Otra/p.png"});
        // The slashes at both ends must not matter: the ids found below begin with
        // "Capturas/2024".
        app_settings::attachment_folder.write("/Capturas/2024/");
        FileManager fm(tmp.path());
        // Before a search by name that would find a nearer copy...
        QCOMPARE(outcome(fm.resolve_embed("p.png", "n.md")), QString("found Capturas/2024/p.png"));
        // ...but after the fixed places (the root here).
        QCOMPARE(outcome(fm.resolve_embed("q.png", "n.md")), QString("found q.png"));
    }

    void the_index_follows_the_disk()
    {
        QTemporaryDir tmp;
        make_tree(tmp.path(), {"n.md", "A/viejo.png"});
        FileManager fm(tmp.path());
        // Asked before the file exists, so the later find can only come from an update of the
        // index.
        QCOMPARE(outcome(fm.resolve_embed("nuevo.png", "n.md")), QString("missing"));
        // Made by another program: the watcher reports the folder.
        test_support::write_file(tmp.path(), "A/nuevo.png", "x");
        // The retry runs the event loop, which delivers the watcher's notice; a plain comparison
        // would look too early.
        QTRY_COMPARE(outcome(fm.resolve_embed("nuevo.png", "n.md")), QString("found A/nuevo.png"));
        // A folder made later, with files in it, and a file removed.
        make_tree(tmp.path(), {"B/C/hondo.png"});
        // B and C are both new, so the index has to read below the folder that appeared.
        QTRY_COMPARE(outcome(fm.resolve_embed("hondo.png", "n.md")), QString("found B/C/hondo.png"));
        QVERIFY(QFile::remove(tmp.path() + "/A/viejo.png"));
        QTRY_COMPARE(fm.file_index->ids_named("viejo.png"), QStringList());
        // The program's own moves are known at once, a folder with everything below it.
        fm.rename_item("B", "Bis");
        // No retry from here to the new note: the event loop does not run in between, so each
        // operation must update the index before it returns.
        QCOMPARE(fm.file_index->ids_named("hondo.png"), QStringList{"Bis/C/hondo.png"});
        QCOMPARE(fm.move_item("Bis/C", std::optional<QString>("A")), std::optional<QString>("A/C"));
        QCOMPARE(fm.file_index->ids_named("hondo.png"), QStringList{"A/C/hondo.png"});
        fm.delete_item("A");
        QCOMPARE(fm.file_index->ids_named("hondo.png"), QStringList());
        QCOMPARE(fm.file_index->ids_named("nuevo.png"), QStringList());
        QVERIFY(fm.create_note("Z/nueva"));
        QCOMPARE(fm.file_index->ids_named("nueva.md"), QStringList{"Z/nueva.md"});
        // A folder gone behind the program's back takes its files along.
        QVERIFY(QDir(tmp.path() + "/Z").removeRecursively());
        QTRY_COMPARE(fm.file_index->ids_named("nueva.md"), QStringList());
        QCOMPARE(fm.file_index->note_ids(), QStringList{"n.md"});
    }

    void lookups_from_other_threads_while_the_index_changes()
    {
        QTemporaryDir tmp;
        QStringList entries{"n.md"};
        for (int i = 0; i < 50; ++i)
            entries << QString("F%1/p%1.png").arg(i);
        make_tree(tmp.path(), entries);
        FileManager fm(tmp.path());
        // The workers only count their misses, and the test's own thread checks the total at the
        // end.
        std::atomic<int> wrong{0};
        std::atomic<bool> stop{false};
        QThreadPool pool;
        // A failed check returns early: the lookups must end anyway, or the pool never finishes.
        const auto end_lookups = [&] {
            // The flag must be set before the wait; the other way round the workers would loop for
            // ever.
            stop = true;
            pool.waitForDone();
        };
        auto guard = qScopeGuard(end_lookups);
        for (int t = 0; t < 3; ++t) {
            pool.start([&] {
                while (!stop) {
                    // Eight names, p0 to p49 in steps of seven. Nothing below touches their
                    // folders, so a miss means a lookup saw the index half changed.
                    for (int i = 0; i < 50; i += 7)
                        if (!fm.resolve_embed(QString("p%1.png").arg(i), "n.md").found())
                            ++wrong;
                }
            });
        }
        // Folders made behind the program's back and renamed by it, while the lookups run.
        for (int i = 0; i < 30; ++i) {
            test_support::write_file(tmp.path(), QString("G%1/q.png").arg(i), "x");
            // Delivers watcher notices between steps, so outside changes and renames reach the
            // index interleaved.
            QCoreApplication::processEvents();
            if (i > 0)
                fm.rename_item(QString("G%1").arg(i - 1), QString("H%1").arg(i - 1));
        }
        // The last turn renames G28, so the end state is H0 to H28 and G29: thirty files.
        QTRY_COMPARE(fm.file_index->ids_named("q.png").size(), 30);
        QTRY_VERIFY(fm.file_index->ids_named("q.png").contains("H0/q.png"));
        // The workers are ended by hand here, because the count must be read after they stop and
        // not while they may still add to it.
        guard.dismiss();
        end_lookups();
        QCOMPARE(wrong.load(), 0);
    }
};

// The class with Q_OBJECT lives in a .cpp, so its moc code is included after it.
TANDU_TEST_MAIN(TestEmbedResolver)
#include "test_embed_resolver.moc"
