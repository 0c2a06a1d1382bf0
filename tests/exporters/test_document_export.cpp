// DOCX from the rendered HTML, read back by pandoc, python-docx and unzip, and the source rewriting
// and failures both document formats share (the ODT itself: test_odt_export).
#include "app/exporters/document_exporter.h"
#include "app/markdown/markdown_renderer.h"
#include "app/storage/file_manager.h"
#include "export_fixtures.h"
#include "export_tools.h"
#include "test_support.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

using namespace export_tools;
using namespace export_fixtures;

namespace {

// Encodes a plain red PNG in memory. Only its pixel size matters to the callers, which measure how
// large the picture comes out in the document.
QByteArray image_bytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The tests share one copy of the fixture vault, made before the first of them, and one store
// opened on it. Every output goes into the same temporary folder, which is removed with the
// object. The store is declared after the folder and is therefore destroyed before it.
class TestDocumentExport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString vault;
    std::unique_ptr<FileManager> fm;

private slots:
    // Qt Test runs this slot once, ahead of the others. The copy keeps the fixtures in the source
    // tree untouched, and the store can only be opened once the files are there.
    void initTestCase()
    {
        vault = dir.filePath("vault");
        copy_vault(vault);
        fm = std::make_unique<FileManager>(vault);
    }

    // Exports one note that uses many features and reads the file back in three ways: the archive
    // listing, a summary of paragraphs, tables and images, and an outline by pandoc. The single
    // checks name what broke; the golden files then pin all the rest.
    void writes_the_feature_note_as_docx()
    {
        const QString out = dir.filePath("features.docx");
        DocumentExporter exporter(fm.get());
        // The last argument is the folder of the note, from which its relative image sources are
        // looked up.
        QVERIFY(exporter.export_docx(read_text(fixtures() + "/features.html"), out, vault + "/Roma"));

        const QString listing = run("unzip", {"-Z1", out});
        // The listing has one name per line in archive order, so this pins both the presence and
        // the order of the first seven parts. What follows them, such as the media, is left open.
        QCOMPARE(listing.split('\n', Qt::SkipEmptyParts).mid(0, 7),
                 (QStringList{"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                              "word/styles.xml", "word/numbering.xml", "word/fontTable.xml"}));
        QVERIFY(listing.contains("word/media/image4.png"));

        int code = 0;
        const QString summary = docx_reading(out, &code);
        QCOMPARE(code, 0);
        QVERIFY(summary.contains("P Heading 2 | lvl - | bold [] | pics 0 | Resumen del viaje"));
        QVERIFY(summary.contains("bold ['negrita']"));
        QVERIFY(summary.contains("P List Paragraph | lvl 1 | bold [] | pics 0 | Foro romano"));
        QVERIFY(summary.contains("T *Concepto | *Importe\nT Vuelo | 120 €\nT Hotel | 300 €"));
        QVERIFY(summary.contains("P Source Code"));
        QVERIFY(summary.contains("P Quote"));
        // portada.png from the note's folder, 40x30 px = 381000 x 285750 EMU.
        QVERIFY(summary.contains("IMG 381000 x 285750"));
        // Agrees with the listing above, where image4.png must exist. The trailing space in the
        // pattern keeps the count to the lines that describe an image.
        QCOMPARE(summary.count("IMG "), 4);
        // A4 in whole twentieths of a point, 635 EMU each: 11906 x 635 = 7560310 and 16838 x 635 =
        // 10692130.
        QVERIFY(summary.contains("PAGE 7560310 x 10692130"));
        QVERIFY(matches_golden("features.docx.txt", summary));
        const QString outline = pandoc_outline("docx", out, &code);
        QCOMPARE(code, 0);
        QVERIFY(matches_golden("features.docx.outline", outline));
    }

    // A list that goes on after a code block counts on in Word's numbering, as readers show it.
    void docx_lists_count_from_their_start()
    {
        const QString out = dir.filePath("numbers.docx");
        DocumentExporter exporter(fm.get());
        // The code block splits the list into two <ol> elements, and only the start attribute of
        // the second says that it goes on at 2. Without it being honoured, "Dos" would read back
        // as 1.
        QVERIFY(exporter.export_docx("<ol>\n<li>Uno</li>\n</ol>\n<pre><code>x = 1\n</code></pre>\n"
                                     "<ol start=\"2\">\n<li>Dos</li>\n<li>Tres</li>\n</ol>\n<ul>\n<li>Punto</li>\n</ul>",
                                     out, vault));
        const QString text = run("pandoc", {"-f", "docx", "-t", "plain", out});
        QVERIFY2(text.contains(QRegularExpression(R"(1\.\s+Uno)")), qPrintable(text));
        // Spacing is matched loosely because only the numbers and their order matter here, not how
        // pandoc lays out its plain text.
        QVERIFY2(text.contains(QRegularExpression(R"(2\.\s+Dos\s+3\.\s+Tres)")), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(R"(-\s+Punto)")), qPrintable(text));
    }

    // Each row gives a source as a note in Roma would write it and the file it must lead to,
    // relative to the vault. An empty expected value means that the HTML must come back unchanged.
    void rewrites_sources_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("expected");
        QTest::newRow("note folder first") << "portada.png" << "Roma/portada.png";
        // The name on disk has a space, so the source must be decoded before the file is looked
        // up. The next row does the same with a two-byte UTF-8 letter.
        QTest::newRow("percent-encoded") << "Captura%202024.png" << "images/Captura 2024.png";
        QTest::newRow("percent-encoded UTF-8") << "dise%C3%B1o.png" << "images/diseño.png";
        QTest::newRow("missing stays") << "nada.png" << "";
        // This path exists on Linux but is no regular file, and reading it would never end, so
        // existence alone is not enough for a source to be rewritten.
        QTest::newRow("device stays") << "/dev/zero" << "";
    }
    void rewrites_sources()
    {
        QFETCH(QString, src);
        QFETCH(QString, expected);
        DocumentExporter exporter(fm.get());
        // One arg() call fills both places marked %1. A second call would be wrong here: a source
        // such as "Captura%202024.png" brings its own percent sign and digits, which would be
        // taken for another placeholder.
        const QString html = QStringLiteral("<p><img src=\"%1\" /> <code>src=\"%1\"</code></p>").arg(src);
        const QString out = exporter._rewrite_sources(html, vault + "/Roma");
        if (expected.isEmpty()) {
            QCOMPARE(out, html);
            return;
        }
        // Escaped because the path is compared as it stands inside an HTML attribute.
        const QString resolved = QStringLiteral("src=\"%1\"").arg((vault + "/" + expected).toHtmlEscaped());
        QCOMPARE(out.count(resolved), 2); // the one in the code span too
        QVERIFY(!out.contains("width=")); // shown at its own size
    }

    // Each row exports a small piece of HTML and looks into one part of the resulting archive: the
    // strings in "present" must all occur there and those in "absent" must not. An empty list
    // checks nothing.
    void docx_structure_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("right-to-left paragraph and run")
            << "<p>שלום עולם</p>\n<p>hola</p>" << "word/document.xml"
            << QStringList{"<w:pPr><w:bidi/></w:pPr>", "<w:rtl/>"} << QStringList{};
        // The counterpart of the row above: direction marks are written only where the text needs
        // them.
        QTest::newRow("left-to-right stays plain") << "<p>hola mundo</p>" << "word/document.xml" << QStringList{}
                                                   << QStringList{"w:bidi", "w:rtl"};
        QTest::newRow("highlight") << "<p>un <mark>dato</mark></p>" << "word/document.xml"
                                   << QStringList{"<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FEF08A\"/>"}
                                   << QStringList{};
        QTest::newRow("page numbers in the footer")
            << "<p>a</p>" << "word/footer1.xml"
            << QStringList{"Página </w:t>", "<w:instrText xml:space=\"preserve\"> PAGE </w:instrText>",
                           "<w:instrText xml:space=\"preserve\"> NUMPAGES </w:instrText>"}
            << QStringList{};
        QTest::newRow("footer named by the section") << "<p>a</p>" << "word/document.xml"
                                                     << QStringList{"<w:footerReference w:type=\"default\""}
                                                     << QStringList{};
        // Latin letters do not tell Spanish from other languages, so no language is declared
        // rather than a wrong one. The rows below have scripts that do settle it, each with the
        // attribute for its class of script: w:val, w:eastAsia or w:bidi.
        QTest::newRow("no language for Spanish") << "<p>Una nota.</p>" << "word/styles.xml" << QStringList{}
                                                 << QStringList{"w:lang"};
        QTest::newRow("Cyrillic") << "<p>Заметка.</p>" << "word/styles.xml"
                                  << QStringList{"<w:lang w:val=\"ru\"/>"} << QStringList{};
        QTest::newRow("Chinese") << "<p>中文笔记。</p>" << "word/styles.xml"
                                 << QStringList{"<w:lang w:eastAsia=\"zh\"/>"} << QStringList{};
        QTest::newRow("Arabic") << "<p>ملاحظة عربية.</p>" << "word/styles.xml"
                                << QStringList{"<w:lang w:bidi=\"ar\"/>"} << QStringList{};
        // The title is the one that docx_structure() sets for every row. Neither an author element
        // nor the application's name may appear in the properties.
        QTest::newRow("title, no author") << "<p>a</p>" << "docProps/core.xml"
                                          << QStringList{"<dc:title>Plan de viaje</dc:title>"}
                                          << QStringList{"dc:creator", "Tandu"};
    }
    void docx_structure()
    {
        QFETCH(QString, html);
        QFETCH(QString, part);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString out = dir.filePath("structure.docx");
        DocumentExporter exporter(fm.get());
        exporter.title = "Plan de viaje";
        QVERIFY(exporter.export_docx(html, out, vault));
        // unzip -p writes just the named part to standard output, without the headers of a normal
        // extraction.
        const QString xml = run("unzip", {"-p", out, part});
        for (const QString &p : present)
            QVERIFY2(xml.contains(p), qPrintable(QStringLiteral("%1 not in:\n%2").arg(p, xml)));
        for (const QString &a : absent)
            QVERIFY2(!xml.contains(a), qPrintable(QStringLiteral("%1 in:\n%2").arg(a, xml)));
        // python-docx reads it: the core title and a footer on the section.
        const QString read_back = run("/usr/bin/python3",
                                      {"-c", "import docx,sys; d=docx.Document(sys.argv[1]); "
                                             "print(d.core_properties.title); print(len(d.sections[0].footer.paragraphs))",
                                       out});
        // One line for each print: the title, then the number of paragraphs in the footer of the
        // first section. An unreadable file would print neither.
        QCOMPARE(read_back, QString("Plan de viaje\n1\n"));
    }

    // The sizes and suffixes of a vault's embeds reach the document: the image drawn at the width
    // asked for, proportions kept, found in the vault's own attachment folder; an embed without a
    // size keeps its natural one.
    void embeds_keep_their_size_data()
    {
        QTest::addColumn<bool>("docx");
        QTest::addColumn<QStringList>("sizes"); // as the format writes them: rojo, then azul
        // 160 x 80 and 60 x 60 pixels: 9525 EMU, or 0.75 pt, each.
        QTest::newRow("docx") << true << QStringList{"IMG 1524000 x 762000", "IMG 571500 x 571500"};
        QTest::newRow("odt") << false
                             << QStringList{"svg:width=\"120pt\" svg:height=\"60pt\"", "svg:width=\"45pt\" svg:height=\"45pt\""};
    }
    // Runs one note with two embeds through the Markdown renderer and then through either
    // exporter, so it covers the whole way from the written size to the size stored in the file.
    void embeds_keep_their_size()
    {
        QFETCH(bool, docx);
        QFETCH(QStringList, sizes);
        const QString real = dir.filePath("real");
        // 200 x 100 pixels, while the note asks for a width of 160: the height must follow as 100
        // x 160 / 200 = 80, hence 1524000 x 762000 EMU or 120 x 60 pt.
        test_support::write_file(real, "Adjuntos/Sub/rojo.png", image_bytes(200, 100));
        test_support::write_file(real, "Adjuntos/Sub/azul.png", image_bytes(60, 60));
        test_support::write_file(real, "Notas/n.md", "");
        // A store of its own, since these attachments lie in another vault than the shared one.
        FileManager store(real);
        // The two ways of naming an attachment: by its bare name, to be found in a folder that the
        // note does not mention, and by a path relative to Notas. Both carry a "#" suffix that is
        // not part of the file name and must not prevent the match.
        const QString html = MarkdownRenderer::process_markdown_content(
            "![[rojo.png#icon|160]]\n\n![azul](../Adjuntos/Sub/azul.png#frag)\n");
        const QString out = dir.filePath(docx ? "real.docx" : "real.odt");
        DocumentExporter exporter(&store);
        QVERIFY(docx ? exporter.export_docx(html, out, real + "/Notas") : exporter.export_odt(html, out, real + "/Notas"));
        const QString read = docx ? run("/usr/bin/python3", {QStringLiteral(TANDU_FIXTURES_DIR "/../support/read_docx.py"), out})
                                  : run("unzip", {"-p", out, "content.xml"});
        const qsizetype first = read.indexOf(sizes.at(0));
        QVERIFY2(first >= 0, qPrintable(read));
        // The search starts at the first size, so the pictures must also come in the order of the
        // note. A size that is not found gives -1 and fails the same comparison.
        QVERIFY2(read.indexOf(sizes.at(1), first) > first, qPrintable(read));
    }

    // An exporter built without a store has nowhere to look images up, so sources stay as written.
    void leaves_html_alone_without_a_file_store()
    {
        DocumentExporter exporter;
        const QString html = "<p><img src=\"portada.png\" /></p>";
        QCOMPARE(exporter._rewrite_sources(html, vault + "/Roma"), html);
    }

    // The folder "no" was never made. Both exporters must report this by returning false and
    // printing a message, not by throwing or by creating the folder.
    void fails_quietly_on_a_missing_folder()
    {
        DocumentExporter exporter(fm.get());
        // Must exist before the exports, as it collects the messages printed during its life.
        test_support::DiagCapture diag;
        QVERIFY(!exporter.export_odt("<p>x</p>", dir.filePath("no/existe.odt")));
        QVERIFY(!exporter.export_docx("<p>x</p>", dir.filePath("no/existe.docx")));
        QVERIFY(diag.contains("Error exporting ODT: "));
        QVERIFY(diag.contains("Error exporting DOCX: "));
    }
};

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
TANDU_TEST_MAIN(TestDocumentExport)
#include "test_document_export.moc"
