// Links between notes: how a line is read into links, and how the links to a renamed or moved note
// are written anew, in the note's own style, byte for byte the same elsewhere.
#include "app/markdown/link_rewriter.h"
#include "app/markdown/note_links.h"
#include "app/storage/embed_resolver.h"
#include "app/storage/file_manager.h"
#include "app/storage/vault_file_index.h"
#include "test_support.h"
#include "vault_fixture.h"

#include <QTemporaryDir>
#include <sys/stat.h>

using test_support::read_file;
using test_support::write_file;

namespace {

// "kind embed target | path | heading | label" per link.
QStringList describe(const QString &line, const QList<NoteLink> &links)
{
    // One string per link, in the order given. A link whose path range is wrong adds an extra
    // entry, so the list can no longer equal the expected one and the comparison fails.
    QStringList out;
    for (const NoteLink &l : links) {
        const char *kind = l.kind == NoteLink::Kind::wiki ? "wiki" : l.kind == NoteLink::Kind::markdown ? "md" : "web";
        // Target, path and heading come from the link's own fields, but the label is cut out of
        // the line by its offsets, so a wrong label range shows up as wrong text. "[[Nota|otro
        // nombre]]" gives "wiki Nota | Nota |  | otro nombre".
        out << QStringLiteral("%1%2 %3 | %4 | %5 | %6")
                   .arg(QLatin1String(kind), l.embed ? "!" : "", l.target, l.path, l.heading,
                        line.mid(l.label_start, l.label_end - l.label_start));
        // The ranges name what they say.
        if (line.mid(l.path_start, l.path_end - l.path_start) != l.path)
            out << "path range wrong";
    }
    return out;
}

// The fixture vault of the rename tests: links of every kind to "Proyectos/Destino lejano.md".
const QList<std::pair<QString, QByteArray>> &link_vault()
{
    // The traps are deliberate: the image shares its base name with the note, Cerca.md has CRLF
    // line ends and a link in lower case, code holds links that must stay, and the byte e9
    // followed by a blank makes Latin1.md invalid UTF-8. Changing any of these texts means
    // changing the expected texts in the rows below too.
    static const QList<std::pair<QString, QByteArray>> files{
        {"Inicio.md",
         "# Inicio\n\nVer [[Destino lejano]] y [[Destino lejano|el destino]].\n"
         "Con encabezado: [[Destino lejano#Llegada]] y [[Proyectos/Destino lejano]] y [[Proyectos/Destino lejano.md]].\n"
         "Markdown: [texto](Proyectos/Destino%20lejano.md#Llegada) y [otro](<Proyectos/Destino lejano.md> \"título\").\n"
         "Embebida: ![[Destino lejano]]\nCódigo: `[[Destino lejano]]`\n\n```\n[[Destino lejano]]\n```\n\n"
         "Otras: [[Otra nota]], [[#Inicio]], https://example.com/Destino%20lejano.md ![[Destino lejano.png]]\n"},
        {"Proyectos/Destino lejano.md", "# Destino lejano\n\n## Llegada\nVolver a [[Inicio]]. Aquí: [[Destino lejano#Llegada]]\n"},
        {"Proyectos/Sub/Cerca.md", "[arriba](../Destino%20lejano.md)\r\n[[destino lejano]]\r\nfin\r\n"},
        {"Otra nota.md", "Sin enlaces al destino: [[Otra nota]].\n"},
        {"Latin1.md", "caf\xe9 [[Destino lejano]]\n"},
        {"Destino lejano.png", "png"},
    };
    return files;
}

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name plus
// "_data", which fills the table; the test body then runs once per row. The two reading tests need
// only strings, keeps_the_style_of_each_link adds a list of file names, and the remaining two work
// on real files in a temporary folder.
class TestNoteLinks : public QObject {
    Q_OBJECT
private slots:
    void reads_links_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("wiki") << "ver [[Nota]] ya" << QStringList{"wiki Nota | Nota |  | Nota"};
        QTest::newRow("alias") << "[[Nota|otro nombre]]" << QStringList{"wiki Nota | Nota |  | otro nombre"};
        // The C++ literal "\\|" is a backslash and a bar in the text. The backslash belongs to the
        // separator, so the path must come out as "Nota" and not with a backslash at its end.
        QTest::newRow("alias after a bar escaped in a table")
            << "| [[Nota\\|otro]] | [[Carpeta/Nota#Parte\\|ver]] |"
            << QStringList{"wiki Nota | Nota |  | otro", "wiki Carpeta/Nota#Parte | Carpeta/Nota | Parte | ver"};
        // Without an alias the label is the whole inside of the brackets, heading included.
        QTest::newRow("heading") << "[[Nota#Parte 2]]" << QStringList{"wiki Nota#Parte 2 | Nota | Parte 2 | Nota#Parte 2"};
        QTest::newRow("heading and alias") << "[[Carpeta/Nota#Parte|ver]]"
                                           << QStringList{"wiki Carpeta/Nota#Parte | Carpeta/Nota | Parte | ver"};
        // The path is empty, which stands for the note that holds the link; its range must then be
        // empty too.
        QTest::newRow("heading of the note itself") << "[[#Encabezado]]" << QStringList{"wiki #Encabezado |  | Encabezado | #Encabezado"};
        QTest::newRow("embed") << "![[Nota]]" << QStringList{"wiki! Nota | Nota |  | Nota"};
        QTest::newRow("markdown") << "[texto](ruta/nota.md)" << QStringList{"md ruta/nota.md | ruta/nota.md |  | texto"};
        // The title in quotes belongs to neither target nor heading: the destination ends at the
        // blank before it.
        QTest::newRow("markdown with heading and title")
            << "[t](ruta/nota.md#uno \"Título\")" << QStringList{"md ruta/nota.md#uno | ruta/nota.md | uno | t"};
        QTest::newRow("angle brackets") << "[t](<mi nota.md>)" << QStringList{"md mi nota.md | mi nota.md |  | t"};
        // A bare blank ends the destination, so only "a" is left of "a (1).md". Angle brackets, as
        // in the row above, are what lets a blank through.
        QTest::newRow("parentheses in the destination") << "[t](a (1).md)" << QStringList{"md a | a |  | t"};
        // In a web address the part after "#" stays in the path, and the heading stays empty.
        QTest::newRow("web in markdown") << "[sitio](https://example.com/a#b)"
                                         << QStringList{"web https://example.com/a#b | https://example.com/a#b |  | sitio"};
        // The full stop that ends the sentence is left out of the address, and the address serves
        // as its own label.
        QTest::newRow("bare address, sentence end") << "ver https://example.com/x."
                                                    << QStringList{"web https://example.com/x | https://example.com/x |  | https://example.com/x"};
        // Neither image gives a link, and the address inside the first one must not be picked up
        // as a bare address either. The wiki form "![[Nota]]" differs: it is a link with embed
        // set.
        QTest::newRow("an image is no link") << "![foto](https://example.com/a.png) y ![b](b.png)" << QStringList{};
        // Code spans opened by one backtick and by two are both skipped, and reading goes on after
        // them.
        QTest::newRow("inside inline code") << "`[[Nota]]` y ``[t](a.md)`` pero [[Sí]]" << QStringList{"wiki Sí | Sí |  | Sí"};
        QTest::newRow("two on a line") << "[[A]] y [b](B.md)" << QStringList{"wiki A | A |  | A", "md B.md | B.md |  | b"};
        QTest::newRow("address inside a wiki link is no second link")
            << "[[https://x.org/a]]" << QStringList{"wiki https://x.org/a | https://x.org/a |  | https://x.org/a"};
        // Neither the wiki link nor the markdown link is closed, so nothing is read, not even in
        // part.
        QTest::newRow("unclosed") << "[[Nota y [t](a.md" << QStringList{};
        // The two empty forms differ: "[[]]" is no link, while "[]()" is one with all its parts
        // empty.
        QTest::newRow("empty") << "[[]] y []()" << QStringList{"md  |  |  | "};
        QTest::newRow("right to left text") << "انظر [[ملاحظة|اسم]]" << QStringList{"wiki ملاحظة | ملاحظة |  | اسم"};
    }

    void reads_links()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, links);
        QCOMPARE(describe(line, note_links::in_line(line)), links);
    }

    void fenced_code_holds_no_links()
    {
        // Both kinds of fence and both kinds of line end are mixed here. A is read before the
        // first fence and D after the last, which shows that each fence closes again; E is in
        // inline code.
        const QString text = "[[A]]\r\n```js\r\n[[B]]\r\n```\r\n~~~\n[[C]]\n~~~\n[[D]] `[[E]]`";
        QStringList found;
        // Ranges from in_text count from the start of the whole text, not of the line, so the two
        // characters of each CRLF must be counted for D's range to fit.
        for (const NoteLink &l : note_links::in_text(text)) {
            found << l.path;
            QCOMPARE(text.mid(l.path_start, l.path_end - l.path_start), l.path);
        }
        QCOMPARE(found, (QStringList{"A", "D"}));
    }

    // The fixture vault, renamed or moved from the tree's operations, then brought up to date.
    void rewrites_links_to_a_moved_note_data()
    {
        // Both ids may name a note or a folder, relative to the vault. A row changes either the
        // last name or the parent folder, not both, since the test carries out a single rename or
        // a single move.
        QTest::addColumn<QString>("old_id");
        QTest::addColumn<QString>("new_id");
        QTest::addColumn<QStringList>("changed"); // id, then its new text, for each note that changes

        // The renamed note appears under its new id because it links to itself. Its title "#
        // Destino lejano" is plain text and stays, as do the links in code and the embedded image
        // of the same name. The link typed in lower case takes the spelling of the new file name.
        QTest::newRow("renamed in its folder")
            << "Proyectos/Destino lejano.md" << "Proyectos/Destino final.md"
            << QStringList{
                   "Inicio.md",
                   "# Inicio\n\nVer [[Destino final]] y [[Destino final|el destino]].\n"
                   "Con encabezado: [[Destino final#Llegada]] y [[Proyectos/Destino final]] y [[Proyectos/Destino final.md]].\n"
                   "Markdown: [texto](Proyectos/Destino%20final.md#Llegada) y [otro](<Proyectos/Destino final.md> \"título\").\n"
                   "Embebida: ![[Destino final]]\nCódigo: `[[Destino lejano]]`\n\n```\n[[Destino lejano]]\n```\n\n"
                   "Otras: [[Otra nota]], [[#Inicio]], https://example.com/Destino%20lejano.md ![[Destino lejano.png]]\n",
                   "Proyectos/Destino final.md",
                   "# Destino lejano\n\n## Llegada\nVolver a [[Inicio]]. Aquí: [[Destino final#Llegada]]\n",
                   "Proyectos/Sub/Cerca.md", "[arriba](../Destino%20final.md)\r\n[[Destino final]]\r\nfin\r\n"};
        // The bare names still lead there; the paths and the relative links from outside change,
        // those between notes that moved together do not.
        QTest::newRow("its folder moved")
            << "Proyectos" << "Archivo/Proyectos"
            << QStringList{
                   "Inicio.md",
                   "# Inicio\n\nVer [[Destino lejano]] y [[Destino lejano|el destino]].\n"
                   "Con encabezado: [[Destino lejano#Llegada]] y [[Archivo/Proyectos/Destino lejano]] y "
                   "[[Archivo/Proyectos/Destino lejano.md]].\n"
                   "Markdown: [texto](Archivo/Proyectos/Destino%20lejano.md#Llegada) y "
                   "[otro](<Archivo/Proyectos/Destino lejano.md> \"título\").\n"
                   "Embebida: ![[Destino lejano]]\nCódigo: `[[Destino lejano]]`\n\n```\n[[Destino lejano]]\n```\n\n"
                   "Otras: [[Otra nota]], [[#Inicio]], https://example.com/Destino%20lejano.md ![[Destino lejano.png]]\n"};
        // The links to this note, in Inicio.md and in the note itself, are bare names, and the
        // name is the same after the move, so no note needs writing.
        QTest::newRow("moved, still found by its name") << "Otra nota.md" << "Proyectos/Sub/Otra nota.md" << QStringList{};
    }

    void rewrites_links_to_a_moved_note()
    {
        QFETCH(QString, old_id);
        QFETCH(QString, new_id);
        QFETCH(QStringList, changed);
        QTemporaryDir tmp;
        // The files must be on disk before the FileManager is made, so that the index's first walk
        // finds them.
        for (const auto &[id, bytes] : link_vault())
            write_file(tmp.path(), id, bytes);
        FileManager fm(tmp.path());
        // The index's first walk is in before the user can move anything in the tree; a move made
        // during it would only be read again later, after the rewriter looked.
        fm.file_index->wait_until_built();
        // As the tree does it: a rename within the folder, or a move into another one.
        const QString new_parent = QFileInfo(new_id).path() == "." ? QString() : QFileInfo(new_id).path();
        // "Destino lejano.md" to "Destino final.md" changes the last name, so it is a rename;
        // "Proyectos" to "Archivo/Proyectos" keeps it, so it is a move into "Archivo". A parent of
        // "." means the vault's root and is passed as an empty string.
        if (QFileInfo(old_id).fileName() != QFileInfo(new_id).fileName()) {
            QCOMPARE(fm.rename_item(old_id, QFileInfo(new_id).fileName()), new_id);
        } else {
            // "Archivo" is not in the fixture and has to exist before the move; for a folder
            // already there, mkpath simply succeeds.
            QVERIFY(QDir().mkpath(tmp.filePath(new_parent)));
            QCOMPARE(fm.move_item(old_id, new_parent), std::optional<QString>(new_id));
        }
        // Taken after the move and before any rewriting, so its keys are already the new ids and
        // what differs later is the rewriter's work alone.
        const QMap<QString, QByteArray> before = vault_fixture::snapshot(tmp.path());

        // The file ids are asked for after the move, because the rewriter works from the vault as
        // it stands now plus the map from old id to new.
        const LinkRewriter rewriter(fm.file_index->file_ids(), {{old_id, new_id}},
                                    EmbedResolver::fallback_folder_ids(QString()));
        QStringList expected_ids;
        // The list holds id and text in turn, so ids sit at the even places: three changed notes
        // make six entries.
        for (int i = 0; i < changed.size(); i += 2)
            expected_ids << changed[i];
        // Both lists are sorted because only which notes are found matters here, not their order.
        expected_ids.sort();
        QStringList found = rewriter.notes_to_update(tmp.path(), fm.file_index->note_ids());
        found.sort();
        QCOMPARE(found, expected_ids);

        const LinkRewriter::Applied applied = rewriter.apply(tmp.path(), found);
        QCOMPARE(applied.failed, QStringList());
        QCOMPARE(applied.rewritten.size(), found.size());
        // Byte for byte: the notes that changed hold the expected text, all else is as it was (the
        // note that is not UTF-8 too, although it links there).
        QMap<QString, QByteArray> expected = before;
        // An id that is not on disk would add a new key here and make the comparison below fail,
        // so a mistyped row cannot pass unnoticed.
        for (int i = 0; i < changed.size(); i += 2)
            expected[changed[i]] = changed[i + 1].toUtf8();
        QCOMPARE(vault_fixture::snapshot(tmp.path()), expected);
        // A second look finds nothing left to do: the new links no longer count as links to the
        // old id.
        QCOMPARE(rewriter.notes_to_update(tmp.path(), fm.file_index->note_ids()), QStringList());
    }

    // One link in one note, against a vault given as its list of files after the move.
    void keeps_the_style_of_each_link_data()
    {
        // The files are names only; nothing is written to disk for these rows. The list must hold
        // the new id and not the old one.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("old_id");
        QTest::addColumn<QString>("new_id");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: unchanged

        QTest::newRow("alias and heading kept")
            << QStringList{"x.md", "Otra.md"} << "Nota.md" << "Otra.md" << "x.md" << "a [[Nota#H|ver]] b" << "a [[Otra#H|ver]] b";
        QTest::newRow("bar escaped in a table kept")
            << QStringList{"x.md", "Otra.md"} << "Nota.md" << "Otra.md" << "x.md" << "| [[Nota\\|ver]] |"
            << "| [[Otra\\|ver]] |";
        // With B/Nota.md also in the vault, a bare "Nota" in x.md would no longer lead to the
        // moved note, so the full path is written, without the extension, as wiki links have it.
        QTest::newRow("a name another note would take becomes a path")
            << QStringList{"x.md", "C/D/Nota.md", "B/Nota.md"} << "A/Nota.md" << "C/D/Nota.md" << "x.md" << "[[Nota]]"
            << "[[C/D/Nota]]";
        // Same move, but the link stands in B/x.md, next to B/Nota.md. It led there before the
        // move and still does.
        QTest::newRow("a link to the other note of that name stays")
            << QStringList{"B/x.md", "C/D/Nota.md", "B/Nota.md"} << "A/Nota.md" << "C/D/Nota.md" << "B/x.md" << "[[Nota]]"
            << "";
        // "Sub/Nota" is read from the folder of A/x.md, giving A/Sub/Nota.md, and the new path is
        // written from that same folder.
        QTest::newRow("wiki path from the note's folder")
            << QStringList{"A/x.md", "A/Sub/Otra.md"} << "A/Sub/Nota.md" << "A/Sub/Otra.md" << "A/x.md" << "[[Sub/Nota]]"
            << "[[Sub/Otra]]";
        QTest::newRow("markdown path climbing")
            << QStringList{"A/x.md", "B/C/Nota.md"} << "B/Nota.md" << "B/C/Nota.md" << "A/x.md" << "[t](../B/Nota.md)"
            << "[t](../B/C/Nota.md)";
        // The map names a folder here, and the notes below it follow: B/Nota.md becomes Z/Nota.md.
        // Read from the folder A the link would mean A/B/Nota.md, so it counts from the root and
        // is written from the root again.
        QTest::newRow("markdown path from the root stays from the root")
            << QStringList{"A/x.md", "Z/Nota.md"} << "B" << "Z" << "A/x.md" << "[t](B/Nota.md)" << "[t](Z/Nota.md)";
        // The old link had nothing encoded, but a bare blank would end the new destination after
        // "Mi".
        QTest::newRow("blanks are encoded") << QStringList{"x.md", "Mi nota.md"} << "Nota.md" << "Mi nota.md" << "x.md"
                                            << "[t](Nota.md)" << "[t](Mi%20nota.md)";
        // The old link is compared in decoded form: %C3%A9 is the UTF-8 for "é". The new name is
        // encoded in the same way, accent and blank alike.
        QTest::newRow("encoded stays encoded") << QStringList{"x.md", "Té verde.md"} << "Café.md" << "Té verde.md"
                                               << "x.md" << "[t](Caf%C3%A9.md)" << "[t](T%C3%A9%20verde.md)";
        QTest::newRow("angle brackets keep blanks") << QStringList{"x.md", "Mi nota.md"} << "Nota.md" << "Mi nota.md"
                                                    << "x.md" << "[t](<Nota.md>)" << "[t](<Mi nota.md>)";
        QTest::newRow("without extension stays without")
            << QStringList{"x.md", "Otra.md"} << "Nota.md" << "Otra.md" << "x.md" << "[t](Nota)" << "[t](Otra)";
        // What follows the bar is kept as it is, and a file that is no note follows its folder as
        // well.
        QTest::newRow("an image in a moved folder")
            << QStringList{"x.md", "Imagenes/a.png"} << "Fotos" << "Imagenes" << "x.md" << "![[Fotos/a.png|100]]"
            << "![[Imagenes/a.png|100]]";
        QTest::newRow("a name typed in another case")
            << QStringList{"x.md", "Otra.md"} << "Nota.md" << "Otra.md" << "x.md" << "[[nota]]" << "[[Otra]]";
        QTest::newRow("a heading of the note itself stays") << QStringList{"Otra.md"} << "Nota.md" << "Otra.md" << "Otra.md"
                                                            << "[[#H]]" << "";
        QTest::newRow("a web address stays") << QStringList{"x.md", "Otra.md"} << "Nota.md" << "Otra.md" << "x.md"
                                             << "[w](https://x.org/Nota.md)" << "";
        // The new name is longer than the old, so replacing the first link shifts the second; both
        // must still be replaced at the right place.
        QTest::newRow("several on one line, right to left")
            << QStringList{"x.md", "ملاحظة أخرى.md"} << "ملاحظة.md" << "ملاحظة أخرى.md" << "x.md"
            << "انظر [[ملاحظة]] و [[ملاحظة|هنا]]" << "انظر [[ملاحظة أخرى]] و [[ملاحظة أخرى|هنا]]";
    }

    void keeps_the_style_of_each_link()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, old_id);
        QFETCH(QString, new_id);
        QFETCH(QString, note);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const LinkRewriter rewriter(files, {{old_id, new_id}}, EmbedResolver::fallback_folder_ids(QString()));
        // No value means that nothing changed. It is turned into an empty string, which equals the
        // empty expected text of the rows that stay as they are.
        const std::optional<QString> rewritten = rewriter.rewrite(note, text);
        QCOMPARE(rewritten.value_or(QString()), expected);
    }

    void never_writes_outside_the_vault_or_what_it_cannot_read_back()
    {
        QTemporaryDir tmp;
        // "fuera" lies beside "vault", not in it, and is reached only through the entry Enlace.md
        // made in the vault below.
        write_file(tmp.path(), "fuera/Enlace.md", "[[Viejo]]\n");
        write_file(tmp.path(), "vault/Nuevo.md", "x");
        write_file(tmp.path(), "vault/Dentro.md", "[[Viejo]]\n");
        write_file(tmp.path(), "vault/Lectura.md", "[[Viejo]]\n");
        vault_fixture::make_link(tmp.path() + "/fuera/Enlace.md", tmp.path() + "/vault/Enlace.md");
        const QString vault = tmp.path() + "/vault";
        // A note nobody may write (kept so even from the superuser), and one whose mode is its owner's.
        QVERIFY(::chmod(QFile::encodeName(vault + "/Lectura.md").constData(), 0444) == 0);
        // Mode 0640 differs from the usual defaults, so a rewritten file that took a fresh mode
        // instead of keeping its own would be noticed.
        QVERIFY(::chmod(QFile::encodeName(vault + "/Dentro.md").constData(), 0640) == 0);
        // Viejo.md exists nowhere on disk; the map alone says that it became Nuevo.md, which is
        // enough to rewrite "[[Viejo]]".
        const LinkRewriter rewriter({"Nuevo.md", "Dentro.md", "Enlace.md", "Lectura.md"}, {{"Viejo.md", "Nuevo.md"}}, {});
        // The ids are handed over directly, without notes_to_update, so apply itself has to turn
        // down the two notes it must not write.
        const LinkRewriter::Applied applied = rewriter.apply(vault, {"Dentro.md", "Enlace.md", "Lectura.md"});
        QCOMPARE(applied.rewritten, QStringList{"Dentro.md"});
        // The list is compared in order, so failures are expected in the order in which the notes
        // were given. One failure does not keep the others from being handled.
        QCOMPARE(applied.failed, (QStringList{"Enlace.md", "Lectura.md"}));
        QCOMPARE(read_file(tmp.path() + "/fuera/Enlace.md"), QByteArray("[[Viejo]]\n"));
        QCOMPARE(read_file(vault + "/Lectura.md"), QByteArray("[[Viejo]]\n"));
        QCOMPARE(vault_fixture::mode_of(vault + "/Lectura.md"), 0444);
        QCOMPARE(read_file(vault + "/Dentro.md"), QByteArray("[[Nuevo]]\n"));
        QCOMPARE(vault_fixture::mode_of(vault + "/Dentro.md"), 0640);
        // A missing file gives no value, which keeps it apart from a note that is empty.
        QCOMPARE(LinkRewriter::read_note(vault + "/nada.md"), std::nullopt);
    }
};

// Since the Q_OBJECT class is defined in a .cpp, the code moc generates for it has to be included
// below, after the class; without it the meta-object would be missing when linking.
TANDU_TEST_MAIN(TestNoteLinks)
#include "test_note_links.moc"
