// The ODT export checked with real readers: pandoc reads the package back, unzip lists and tests
// it, and the XML parts are parsed.
#include "app/exporters/document_exporter.h"
#include "app/storage/file_manager.h"
#include "export_fixtures.h"
#include "export_tools.h"
#include "test_support.h"

#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace export_tools;
using namespace export_fixtures;

namespace {

// Exports HTML to ODT packages in a temporary folder, then unpacks them with unzip and checks
// their parts as text, raw bytes or parsed XML. One feature note is exported once during setup,
// and the first three tests only read that package. The remaining tests export their own HTML
// through a shared helper that returns an empty path on failure, so they check the path before
// unpacking. The table-driven ones overwrite the same file on each row.
QString entry(const QString &odt, const QString &name)
{
    return run("unzip", {"-p", odt, name});
}

// Reads the raw output of unzip, because decoding it into a QString would damage image data. The
// exit code is not checked: a missing entry gives an empty array, which then fails the caller's
// comparison or XML check.
QByteArray entry_bytes(const QString &odt, const QString &name)
{
    QProcess p;
    p.start("unzip", {"-p", odt, name});
    p.waitForFinished();
    return p.readAllStandardOutput();
}

// Names come one a line in archive order, which the check for the first entry relies on. Skipping
// empty parts drops the piece after the last newline.
QStringList entries(const QString &odt)
{
    return run("unzip", {"-Z1", odt}).split('\n', Qt::SkipEmptyParts);
}

// The error of the first XML problem in text, or an empty string for well-formed XML.
QString xml_error(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    // The whole document has to be read, since an error only shows when the parser reaches it.
    // atEnd() also turns true on an error, so the loop ends on broken XML too, and empty input is
    // reported as an error.
    while (!r.atEnd())
        r.readNext();
    return r.hasError() ? r.errorString() : QString();
}

// The XML indented, one element a line where it holds no text, for a readable golden file.
QString indented(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    QString out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    while (!r.atEnd()) {
        r.readNext();
        // Leaves the XML declaration out of the golden text. The final newline is therefore added
        // by hand below.
        if (r.isStartDocument() || r.isEndDocument())
            continue;
        // Stops at the first XML error with the text cut short, so callers check the XML with
        // xml_error first.
        w.writeCurrentToken(r);
    }
    return out + '\n';
}

// full path -> media type, from META-INF/manifest.xml.
QHash<QString, QString> manifest(const QString &odt)
{
    QHash<QString, QString> out;
    QXmlStreamReader r(entry_bytes(odt, "META-INF/manifest.xml"));
    while (!r.atEnd()) {
        // name() is the local name without its prefix, but the attributes are looked up by their
        // full names, so the part must use the prefix "manifest". A path listed twice keeps its
        // last type.
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("file-entry"))
            out.insert(r.attributes().value("manifest:full-path").toString(),
                       r.attributes().value("manifest:media-type").toString());
    }
    return out;
}

} // namespace

// Each slot starts from HTML, not Markdown, so only the ODT step is under test. QTest runs
// initTestCase before the others and skips them all if it fails, so they can count on the vault
// and the feature package being there.
class TestOdtExport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString vault;
    // Destroyed before dir, which removes the vault's files.
    std::unique_ptr<FileManager> fm;
    QString features; // the feature note as ODT

    // Uses the vault root as the note's folder and a new exporter each time, so no state in the
    // exporter passes from one row to the next. A name used twice replaces the earlier package.
    QString export_html(const QString &html, const QString &name)
    {
        const QString out = dir.filePath(name);
        DocumentExporter exporter(fm.get());
        if (!exporter.export_odt(html, out, vault))
            return QString();
        return out;
    }

private slots:
    void initTestCase()
    {
        vault = dir.filePath("vault");
        copy_vault(vault);
        fm = std::make_unique<FileManager>(vault);
        features = dir.filePath("features.odt");
        DocumentExporter exporter(fm.get());
        // The base folder is Roma, unlike in export_html, so the note's relative image references
        // are taken from there.
        QVERIFY(exporter.export_odt(read_text(fixtures() + "/features.html"), features, vault + "/Roma"));
    }

    void feature_note_reads_back_in_pandoc()
    {
        // Starts at -1 so that a code never filled in cannot pass for success.
        int code = -1;
        const QString outline = pandoc_outline("odt", features, &code);
        QCOMPARE(code, 0);
        // Prints the whole outline on a miss, because QVERIFY alone would report only the
        // expression that failed. Fragments end in a newline where trailing text must not slip
        // through.
        auto has = [&](const QString &part) {
            const bool found = outline.contains(part);
            if (!found)
                qWarning().noquote() << part << "not in:\n" << outline;
            return found;
        };
        // Headings with their levels.
        QVERIFY(has("H2 Resumen del viaje\n"));
        QVERIFY(has("H3 Itinerario\n"));
        QVERIFY(has("H4 Presupuesto\n"));
        QVERIFY(has("H5 Notas\n"));
        QVERIFY(has("H6 Fin\n"));
        // Inline formatting, each run once.
        QVERIFY(has("P Texto con **negrita**, *cursiva*, ~~tachado~~, `código en línea` y un "
                    "[enlace](https://example.com/ruta). / Segunda línea"));
        // Nested list levels, numbered lists, the task list's boxes.
        QVERIFY(has("LIST -\n  ITEM\n    P Coliseo\n    LIST -\n      ITEM\n        P Foro romano\n  ITEM\n    P Panteón\n"));
        QVERIFY(has("LIST 1.\n  ITEM\n    P Primer día\n  ITEM\n    P Segundo día\n"));
        // Task boxes read back as ordinary characters at the start of the paragraph, not as form
        // controls.
        QVERIFY(has("P ☑ Billetes\n") && has("P ☐ Hotel\n"));
        QVERIFY(has("QUOTE\n  P Roma no se hizo en un día.\n"));
        // The table, header row included, cells in order.
        QVERIFY(has("TABLE 2 columns\n  ROW **Concepto** | **Importe**\n  ROW Vuelo | 120 €\n  ROW Hotel | 300 €\n"));
        // Four embedded images (two missing ones are left out), each an entry of the package.
        const QRegularExpression image(R"(!\[\]\((Pictures/[^)]+)\))");
        QStringList pictures;
        for (auto it = image.globalMatch(outline); it.hasNext();)
            pictures << it.next().captured(1);
        // The count also keeps the loop below from passing with nothing to check.
        QCOMPARE(pictures.size(), 4);
        const QStringList listing = entries(features);
        for (const QString &p : pictures)
            QVERIFY2(listing.contains(p), qPrintable(p));
        // Comes last, so a broken feature is first reported by its own check above and not as a
        // difference in the golden file.
        QVERIFY(matches_golden("features.odt.outline", outline));
    }

    void feature_note_content_matches_golden()
    {
        const QByteArray content = entry_bytes(features, "content.xml");
        // Has to come before indented(), which would turn broken XML into a shortened text and a
        // misleading golden difference.
        QCOMPARE(xml_error(content), QString());
        QVERIFY(matches_golden("features.odt.content.xml", indented(content)));
    }

    void package_is_well_formed()
    {
        const QStringList listing = entries(features);
        // OpenDocument wants the mimetype entry first, so that a file's type can be told from its
        // opening bytes.
        QCOMPARE(listing.value(0), QString("mimetype"));
        const QString verbose = run("unzip", {"-v", features});
        // The media type is 39 characters long; equal sizes and "Stored" show that it was not
        // compressed, so it can be read directly from the file.
        QVERIFY(QRegularExpression(R"(\n\s*39\s+Stored\s+39\s.*\smimetype\n)").match(verbose).hasMatch());
        QCOMPARE(entry(features, "mimetype"), QString("application/vnd.oasis.opendocument.text"));
        int code = -1;
        // No extra field in the first header: content sniffers look at these very offsets.
        const QByteArray raw = test_support::read_file(features);
        // A ZIP local header has 30 fixed bytes, then the name. "mimetype" takes 8, so with no
        // extra field the content begins at 30 + 8 = 38.
        QCOMPARE(raw.mid(30, 8), QByteArray("mimetype"));
        QCOMPARE(raw.mid(38, 39), QByteArray("application/vnd.oasis.opendocument.text"));
        // A reader that streams through the local headers, without the central directory.
        QProcess streaming;
        streaming.setStandardInputFile(features);
        streaming.start("bsdtar", {"-tf", "-"});
        QVERIFY(streaming.waitForFinished());
        QCOMPARE(streaming.exitCode(), 0);
        // The names met while streaming must equal the central directory's, order included.
        QCOMPARE(QString::fromUtf8(streaming.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), listing);
        // Tests each entry's data against its checksum.
        run("unzip", {"-tq", features}, &code);
        QCOMPARE(code, 0);

        // The manifest names every part but itself and the mimetype, with its type.
        const QHash<QString, QString> parts = manifest(features);
        QCOMPARE(parts.value("/"), QString("application/vnd.oasis.opendocument.text"));
        // Compared as sets, since the manifest may list the parts in another order.
        QSet<QString> listed(listing.cbegin(), listing.cend());
        listed.remove("mimetype");
        listed.remove("META-INF/manifest.xml");
        QSet<QString> declared(parts.keyBegin(), parts.keyEnd());
        // "/" stands for the package as a whole and has no entry in the ZIP.
        declared.remove("/");
        // Equality works both ways: no part goes undeclared and no declaration lacks its part.
        QCOMPARE(declared, listed);
        for (const QString &part : listed) {
            if (part.endsWith(".xml")) {
                QCOMPARE(parts.value(part), QString("text/xml"));
                QCOMPARE(xml_error(entry_bytes(features, part)), QString());
            } else {
                // Anything that is not XML must be a picture, so a new kind of part fails here
                // until this check is extended.
                QVERIFY2(part.startsWith("Pictures/") && parts.value(part).startsWith("image/"), qPrintable(part));
            }
        }
        QVERIFY(listed.contains("styles.xml"));
        // Checked on its own because it was taken out of the set above.
        QCOMPARE(xml_error(entry_bytes(features, "META-INF/manifest.xml")), QString());

        // Every style the content names exists.
        const QString content = entry(features, "content.xml");
        const QString styles = entry(features, "styles.xml");
        QSet<QString> defined;
        // A style may be defined in either part: automatic ones sit in content.xml, shared ones in
        // styles.xml. Both are gathered before any use is looked up.
        for (const QString &xml : {content, styles}) {
            static const QRegularExpression def("style:name=\"([^\"]+)\"");
            for (auto it = def.globalMatch(xml); it.hasNext();)
                defined.insert(it.next().captured(1));
        }
        // Only the content's references are checked, and only in these three namespaces;
        // parent-style-name does not match.
        static const QRegularExpression use("(?:text|table|draw):style-name=\"([^\"]+)\"");
        for (auto it = use.globalMatch(content); it.hasNext();) {
            const QString name = it.next().captured(1);
            QVERIFY2(defined.contains(name), qPrintable(name));
        }
        // Qt's writer puts a font on every span; what is left carries only real formatting.
        QVERIFY(!content.contains("font-family=\"Sans\""));
        // "_20_" is how OpenDocument writes a space in a style's internal name, so this is
        // "Heading 1".
        QVERIFY(styles.contains("style:name=\"Heading_20_1\""));
        QVERIFY(styles.contains("fo:page-width=\"21cm\""));
    }

    // Each row: what pandoc's reading of the ODT holds (pandoc_outline lines, nesting by indent).
    void reads_back_data()
    {
        QTest::addColumn<QString>("html");
        // Each string is searched for separately, so a row may give several fragments without
        // fixing what lies between them.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("ordered list start") << "<ol start=\"3\">\n<li>tres</li>\n<li>cuatro</li>\n</ol>"
                                            << QStringList{"LIST 3.\n  ITEM\n    P tres\n  ITEM\n    P cuatro\n"};
        // The inner list starts at 5, and "c" must still come back as the second item of the outer
        // list, not as a new list.
        QTest::newRow("ordered list inside an item")
            << "<ol>\n<li>a\n<ol start=\"5\">\n<li>b</li>\n</ol>\n</li>\n<li>c</li>\n</ol>"
            << QStringList{"LIST 1.\n  ITEM\n    P a\n    LIST 5.\n      ITEM\n        P b\n  ITEM\n    P c\n"};
        // The list has to be closed before the table begins; otherwise TABLE would appear indented
        // inside the item.
        QTest::newRow("list right before a table")
            << "<ul>\n<li>a</li>\n</ul>\n<table>\n<thead>\n<tr>\n<th>x</th>\n<th>y</th>\n</tr>\n</thead>\n"
               "<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>"
            << QStringList{"LIST -\n  ITEM\n    P a\nTABLE 2 columns\n  ROW **x** | **y**\n  ROW 1 | 2\n"};
        // The outline puts a row on one line, so the list inside the cell shows as a bullet in the
        // cell's text. The numbered list before the table must not absorb it.
        QTest::newRow("list in a table cell")
            << "<ol start=\"7\">\n<li>siete</li>\n</ol>\n"
               "<table><tr><td><ul><li>en celda</li></ul></td><td>b</td></tr></table>"
            << QStringList{"LIST 7.\n  ITEM\n    P siete\n", "ROW • en celda | b\n"};
        // No asterisks are expected: the bold run must not stand out in a heading.
        QTest::newRow("bold inside a heading")
            << "<h2>Hola <strong>mundo</strong></h2>" << QStringList{"H2 Hola mundo\n"};
        // The plain and the bold run share one address and must come back as one link, not two
        // side by side.
        QTest::newRow("link over several runs") << "<p><a href=\"https://example.com/\">a <strong>b</strong></a></p>"
                                                << QStringList{"P [a **b**](https://example.com/)\n"};
        QTest::newRow("super and subscript") << "<p>x<sup>2</sup> H<sub>2</sub>O</p>" << QStringList{"P x^2^ H~2~O\n"};
        // XML 1.0 does not allow U+0001, so it has to be dropped or the part would not parse. The
        // literal is split because "\x01b" would be read as a single hexadecimal escape, b being a
        // hex digit.
        QTest::newRow("control character") << "<p>a\x01"
                                              "b</p>"
                                           << QStringList{"P ab\n"};
    }
    void reads_back()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, expected);
        const QString odt = export_html(html, "row.odt");
        // Stops here on a failed export, since there would be no package for pandoc to read.
        QVERIFY(!odt.isEmpty());
        int code = -1;
        const QString outline = pandoc_outline("odt", odt, &code);
        QCOMPARE(code, 0);
        for (const QString &e : expected)
            QVERIFY2(outline.contains(e), qPrintable(QStringLiteral("%1 not in:\n%2").arg(e, outline)));
    }

    // Fragments are matched literally against content.xml, so attribute order and spacing count.
    // Automatic names such as T1 and P1 depend on numbering that starts afresh in each document.
    void content_structure_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // No span may appear: the heading's look comes from its paragraph style, not from
        // formatting on the text.
        QTest::newRow("heading with its anchor")
            << "<h3 id=\"hola\">Hola</h3>\n<p><a href=\"#hola\">ir</a></p>"
            << QStringList{"<text:h text:style-name=\"Heading_20_3\" text:outline-level=\"3\">"
                           "<text:bookmark text:name=\"hola\"/>Hola</text:h>",
                           "xlink:href=\"#hola\""}
            << QStringList{"<text:span"};
        // The lines stay in one paragraph, joined by line breaks. The four spaces of indentation
        // must not become a tab, and no font is set directly because the paragraph style is meant
        // to supply it. Only the syntax colour needs an automatic style.
        QTest::newRow("code block")
            << "<pre><code class=\"language-python\"><span style=\"color: #0000ff\">def</span> f():\n    pass\n"
               "</code></pre>"
            << QStringList{"<text:p text:style-name=\"Preformatted_20_Text\">"
                           "<text:span text:style-name=\"T1\">def</text:span> f():<text:line-break/>",
                           "<style:text-properties fo:color=\"#0000ff\"/>"}
            << QStringList{"<text:tab/>", "fo:font-family"};
        // The outer quote uses the named style as it is; the inner one needs a derived style that
        // only changes the margin, to 2 cm.
        QTest::newRow("nested quote") << "<blockquote>\n<p>a</p>\n<blockquote>\n<p>b</p>\n</blockquote>\n</blockquote>"
                                      << QStringList{"<text:p text:style-name=\"Quotations\">a</text:p>",
                                                     "<text:p text:style-name=\"P1\">b</text:p>",
                                                     "style:parent-style-name=\"Quotations\">"
                                                     "<style:paragraph-properties fo:margin-left=\"2cm\"/>"}
                                      << QStringList{};
        // A second paragraph in a cell must not count as another cell, which would make the table
        // three columns wide.
        QTest::newRow("cell of two paragraphs stays one cell")
            << "<table><tr><th>A</th><th>B</th></tr><tr><td><p>uno</p><p>dos</p></td><td>x</td></tr></table>"
            << QStringList{"table:number-columns-repeated=\"2\"",
                           ">uno</text:p><text:p text:style-name=\"Table_20_Contents\">dos</text:p></table:table-cell>"}
            << QStringList{"table:number-columns-repeated=\"3\""};
        // The text sits at 1.635 cm and its first line hangs back by 0.635 cm, so the bullet
        // starts at 1 cm, inside the quote's indent.
        QTest::newRow("list inside a quote stays inside")
            << "<blockquote>\n<p>a</p>\n<ul>\n<li>uno</li>\n</ul>\n</blockquote>"
            << QStringList{"<text:list-item><text:p text:style-name=\"Quotations\">uno</text:p>",
                           "text:list-tab-stop-position=\"1.635cm\" fo:text-indent=\"-0.635cm\" fo:margin-left=\"1.635cm\""}
            << QStringList{};
        QTest::newRow("right-to-left paragraph")
            << "<p>שלום עולם</p>\n<p>hola</p>"
            << QStringList{"<style:paragraph-properties style:writing-mode=\"rl-tb\" fo:text-align=\"end\"/>"}
            << QStringList{};
        // A derived style inherits what it does not set, so the left border is switched off
        // explicitly and not just left out.
        QTest::newRow("right-to-left quote has its rule on the right")
            << "<blockquote>\n<p>مرحبا</p>\n</blockquote>"
            << QStringList{"fo:border-right=\"2.25pt solid #2563eb\"", "fo:border-left=\"none\""}
            << QStringList{};
        // Digits have no strong direction, so the first real letter, the "h" of "hola", decides;
        // the Hebrew word later on does not.
        QTest::newRow("a number first keeps the paragraph left to right")
            << "<p>2024 hola שלום</p>" << QStringList{} << QStringList{"rl-tb"};
        QTest::newRow("highlight") << "<p>un <mark>dato</mark></p>"
                                   << QStringList{"fo:background-color=\"#fef08a\""} << QStringList{};
        // OpenDocument keeps separate weight and style attributes for Western, Asian and complex
        // scripts. With only the fo: ones, Chinese or Arabic text would not turn bold or italic.
        QTest::newRow("bold and italic in every script")
            << "<p><strong>a</strong> <em>b</em></p>"
            << QStringList{"fo:font-weight=\"bold\" style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\"",
                           "fo:font-style=\"italic\" style:font-style-asian=\"italic\" style:font-style-complex=\"italic\""}
            << QStringList{};
        // Both columns share one style, so a single element repeated twice describes them. Header
        // cells get their own background and paragraph style, and right alignment is written as
        // "end".
        QTest::newRow("table")
            << "<table>\n<thead>\n<tr>\n<th>x</th>\n<th align=\"right\">y</th>\n</tr>\n</thead>\n"
               "<tbody>\n<tr>\n<td>1</td>\n<td align=\"right\">2</td>\n</tr>\n</tbody>\n</table>"
            << QStringList{"<table:table-column table:style-name=\"Columna1\" table:number-columns-repeated=\"2\"/>",
                           "<style:table-cell-properties fo:padding=\"6pt\" fo:border=\"0.75pt solid #a1a1aa\""
                           " fo:background-color=\"#f4f4f5\"/>",
                           "<text:p text:style-name=\"Table_20_Heading\">"
                           "<text:span text:style-name=\"T1\">x</text:span></text:p>",
                           "<text:p text:style-name=\"Table_20_Contents\">1</text:p>",
                           "<style:paragraph-properties fo:text-align=\"end\"/>"}
            // The empty block Qt keeps after a table is not a paragraph of the document.
            << QStringList{"</table:table><text:p"};
        QTest::newRow("rule") << "<p>a</p>\n<hr />\n<p>b</p>"
                              << QStringList{"<text:p text:style-name=\"Horizontal_20_Line\"/>"} << QStringList{};
        QTest::newRow("inline code") << "<p>a <code>b</code></p>"
                                     << QStringList{"<text:span text:style-name=\"Source_Text\">b</text:span>"}
                                     << QStringList{};
        // The code block splits the list in two. Without continue-numbering the second part would
        // start again and "dos" would be 1 instead of 2.
        QTest::newRow("list interrupted by code")
            << "<ol>\n<li>\n<p>uno</p>\n<pre><code>x\n</code></pre>\n</li>\n<li>\n<p>dos</p>\n</li>\n</ol>"
            << QStringList{"text:continue-numbering=\"true\""} << QStringList{};
        // The start value is carried by the item itself, and zero must not be taken for "no start
        // given".
        QTest::newRow("list from zero") << "<ol start=\"0\">\n<li>cero</li>\n</ol>"
                                        << QStringList{"<text:list-item text:start-value=\"0\">"} << QStringList{};
        // The first image shows its alt text; the second has none, so the last part of its address
        // is used. Neither may leave a frame behind.
        QTest::newRow("missing image shows its alternative text")
            << "<p>a <img src=\"no-existe.png\" alt=\"plano\" /></p>\n<p><img src=\"https://example.com/x.png\" /></p>"
            << QStringList{">a <text:span", ">[plano]</text:span>", ">[x.png]</text:span>"}
            << QStringList{"draw:frame"};
    }
    void content_structure()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString odt = export_html(html, "structure.odt");
        QVERIFY(!odt.isEmpty());
        const QString content = entry(odt, "content.xml");
        // Parsed before the searches, so malformed XML is reported as such and not as a missing
        // fragment.
        QCOMPARE(xml_error(content.toUtf8()), QString());
        for (const QString &p : present)
            QVERIFY2(content.contains(p), qPrintable(QStringLiteral("%1 not in:\n%2").arg(p, content)));
        for (const QString &a : absent)
            QVERIFY2(!content.contains(a), qPrintable(QStringLiteral("%1 in:\n%2").arg(a, content)));
    }

    // The language only where the script makes it plain; headings large and bold in every script;
    // the page number at the foot.
    void styles_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // Expected whatever the language. The 1s are only the stored text of the page fields,
        // which a word processor works out again when it lays out the pages.
        const QStringList always{"style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\"",
                                 "style:font-size-asian=\"18pt\" style:font-size-complex=\"18pt\"",
                                 "Página <text:page-number text:select-page=\"current\">1</text:page-number> de "
                                 "<text:page-count>1</text:page-count>"};
        // Latin script is shared by many languages, so it proves none. The three attributes are
        // listed separately because "fo:language" does not match the "style:language-" ones.
        QTest::newRow("Spanish declares nothing") << "<p>Una nota en español.</p>" << always
                                                  << QStringList{"fo:language", "style:language-asian",
                                                                 "style:language-complex"};
        QTest::newRow("Russian") << "<p>Это заметка на русском языке.</p>"
                                 << always + QStringList{"fo:language=\"ru\""} << QStringList{};
        // Cyrillic as well, so the script alone cannot separate it from the Russian row; the
        // sample contains "ї", a letter Russian does not have.
        QTest::newRow("Ukrainian") << "<p>Це нотатка українською мовою.</p>"
                                   << always + QStringList{"fo:language=\"uk\""} << QStringList{};
        // Only the Asian language is declared; the Western one must stay unset.
        QTest::newRow("Chinese") << "<p>这是一个中文笔记。</p>"
                                 << always + QStringList{"style:language-asian=\"zh\""} << QStringList{"fo:language"};
        // Mixes kana with Han characters, and the Han ones must not make it Chinese.
        QTest::newRow("Japanese") << "<p>これは日本語のノートです。</p>"
                                  << always + QStringList{"style:language-asian=\"ja\""} << QStringList{};
        QTest::newRow("Arabic") << "<p>هذه ملاحظة باللغة العربية.</p>"
                                << always + QStringList{"style:language-complex=\"ar\""} << QStringList{};
        QTest::newRow("Hebrew") << "<p>זוהי הערה בעברית.</p>"
                                << always + QStringList{"style:language-complex=\"he\""} << QStringList{};
        // A single foreign word in a Latin text must not set the document's complex-script
        // language.
        QTest::newRow("a few Arabic words in Spanish") << "<p>Saludo: مرحبا, dicho en una nota larga en español.</p>"
                                                        << always << QStringList{"language-complex"};
    }
    void styles()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString odt = export_html(html, "styles.odt");
        QVERIFY(!odt.isEmpty());
        const QString styles_xml = entry(odt, "styles.xml");
        QCOMPARE(xml_error(styles_xml.toUtf8()), QString());
        for (const QString &p : present)
            QVERIFY2(styles_xml.contains(p), qPrintable(p));
        for (const QString &a : absent)
            QVERIFY2(!styles_xml.contains(a), qPrintable(a));
    }

    // Nests fourteen lists, four more than the limit. The levels past the tenth must lose only
    // their nesting, not their text.
    void deep_lists_stop_at_ten_levels()
    {
        QString html;
        // Items are left open so that each list falls inside the one before; the second loop
        // closes them all.
        for (int i = 1; i <= 14; ++i)
            html += QStringLiteral("<ul><li>n%1").arg(i);
        for (int i = 1; i <= 14; ++i)
            html += "</li></ul>";
        const QString odt = export_html(html, "deep.odt");
        QVERIFY(!odt.isEmpty());
        QXmlStreamReader r(entry_bytes(odt, "content.xml"));
        int depth = 0, deepest = 0;
        while (!r.atEnd()) {
            r.readNext();
            // Counts the lists open at once, raising the depth before comparing, so a single list
            // gives 1.
            if (r.isStartElement() && r.qualifiedName() == QLatin1String("text:list"))
                deepest = std::max(deepest, ++depth);
            else if (r.isEndElement() && r.qualifiedName() == QLatin1String("text:list"))
                --depth;
        }
        // A parse error would also end the loop, and the depth found so far could then be too low.
        QVERIFY(!r.hasError());
        QCOMPARE(deepest, 10);
        const QString md = run("pandoc", {"-f", "odt", "-t", "plain", odt});
        // n10 is the last level within the limit and n14 the deepest item. Neither string is part
        // of another label.
        QVERIFY(md.contains("n10") && md.contains("n14"));
    }

    void images_keep_their_files()
    {
        // The size gives whole points at 96 dpi: 64 × 72 / 96 = 48 and 48 × 72 / 96 = 36, the
        // values checked at the end.
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(QColor("#3366cc"));
        QVERIFY(photo.save(vault + "/images/foto.jpg", "JPEG"));
        // Kept to compare byte for byte: encoding the photo again would change the data even if it
        // looked the same.
        const QByteArray jpeg = test_support::read_file(vault + "/images/foto.jpg");
        // Both files are named without a folder although the photo lies in images/, so the export
        // also has to find it there.
        const QString odt = export_html(
            "<p><img src=\"foto.jpg\" /> <img src=\"foto.jpg\" /></p>\n<p><img src=\"logo.svg\" /></p>", "images.odt");
        QVERIFY(!odt.isEmpty());
        const QString content = entry(odt, "content.xml");
        // The photo once, as the JPEG it is, shown twice; the SVG drawn into a PNG.
        QCOMPARE(content.count("xlink:href=\"Pictures/image1.jpg\""), 2);
        // Two frames for the photo and one for the SVG.
        QCOMPARE(content.count("<draw:frame"), 3);
        QCOMPARE(entry_bytes(odt, "Pictures/image1.jpg"), jpeg);
        const QHash<QString, QString> parts = manifest(odt);
        QCOMPARE(parts.value("Pictures/image1.jpg"), QString("image/jpeg"));
        QCOMPARE(parts.value("Pictures/image2.png"), QString("image/png"));
        // Data that cannot be decoded gives a null image of width 0.
        QVERIFY(QImage::fromData(entry_bytes(odt, "Pictures/image2.png")).width() > 0);
        // Shown at its natural size, 64 by 48 px at 96 dpi: no 18 px icon fills a page.
        QVERIFY(content.contains("svg:width=\"48pt\" svg:height=\"36pt\""));
        // Two entries for three frames: the repeated photo is not stored again.
        QCOMPARE(run("unzip", {"-Z1", odt}).count("Pictures/"), 2);
    }
};

// The .moc file is included after this because a Q_OBJECT class defined in a .cpp needs moc's
// output compiled in the same source.
TANDU_TEST_MAIN(TestOdtExport)
#include "test_odt_export.moc"
