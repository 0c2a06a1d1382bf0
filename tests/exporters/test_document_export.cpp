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

class TestDocumentExport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString vault;
    std::unique_ptr<FileManager> fm;

private slots:
    void initTestCase()
    {
        vault = dir.filePath("vault");
        copy_vault(vault);
        fm = std::make_unique<FileManager>(vault);
    }

    void writes_the_feature_note_as_docx()
    {
        const QString out = dir.filePath("features.docx");
        DocumentExporter exporter(fm.get());
        QVERIFY(exporter.export_docx(read_text(fixtures() + "/features.html"), out, vault + "/Roma"));

        const QString listing = run("unzip", {"-Z1", out});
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
        QCOMPARE(summary.count("IMG "), 4);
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
        QVERIFY(exporter.export_docx("<ol>\n<li>Uno</li>\n</ol>\n<pre><code>x = 1\n</code></pre>\n"
                                     "<ol start=\"2\">\n<li>Dos</li>\n<li>Tres</li>\n</ol>\n<ul>\n<li>Punto</li>\n</ul>",
                                     out, vault));
        const QString text = run("pandoc", {"-f", "docx", "-t", "plain", out});
        QVERIFY2(text.contains(QRegularExpression(R"(1\.\s+Uno)")), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(R"(2\.\s+Dos\s+3\.\s+Tres)")), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(R"(-\s+Punto)")), qPrintable(text));
    }

    void rewrites_sources_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("expected");
        QTest::newRow("note folder first") << "portada.png" << "Roma/portada.png";
        QTest::newRow("percent-encoded") << "Captura%202024.png" << "images/Captura 2024.png";
        QTest::newRow("percent-encoded UTF-8") << "dise%C3%B1o.png" << "images/diseño.png";
        QTest::newRow("missing stays") << "nada.png" << "";
        QTest::newRow("device stays") << "/dev/zero" << "";
    }
    void rewrites_sources()
    {
        QFETCH(QString, src);
        QFETCH(QString, expected);
        DocumentExporter exporter(fm.get());
        const QString html = QStringLiteral("<p><img src=\"%1\" /> <code>src=\"%1\"</code></p>").arg(src);
        const QString out = exporter._rewrite_sources(html, false, vault + "/Roma");
        if (expected.isEmpty()) {
            QCOMPARE(out, html);
            return;
        }
        const QString resolved = QStringLiteral("src=\"%1\"").arg((vault + "/" + expected).toHtmlEscaped());
        QCOMPARE(out.count(resolved), 2); // the one in the code span too
        QVERIFY(exporter._rewrite_sources(html, true, vault + "/Roma").contains(resolved + " width=\"600\""));
    }

    // The sizes and suffixes of a vault's embeds reach the document: the image drawn at the width
    // asked for, proportions kept, found in the vault's own attachment folder.
    void embeds_keep_their_size_in_docx()
    {
        const QString real = dir.filePath("real");
        test_support::write_file(real, "Adjuntos/Sub/rojo.png", image_bytes(200, 100));
        test_support::write_file(real, "Adjuntos/Sub/azul.png", image_bytes(60, 60));
        test_support::write_file(real, "Notas/n.md", "");
        FileManager store(real);
        const QString html = MarkdownRenderer::process_markdown_content(
            "![[rojo.png#icon|160]]\n\n![azul](../Adjuntos/Sub/azul.png#frag)\n");
        const QString out = dir.filePath("real.docx");
        QVERIFY(DocumentExporter(&store).export_docx(html, out, real + "/Notas"));
        const QString summary = run("/usr/bin/python3", {QStringLiteral(TANDU_FIXTURES_DIR "/../support/read_docx.py"), out});
        // 160 x 80 and 60 x 60 pixels, at 9525 EMU each.
        QVERIFY2(summary.contains("IMG 1524000 x 762000"), qPrintable(summary));
        QVERIFY2(summary.contains("IMG 571500 x 571500"), qPrintable(summary));
        // ODT keeps the size asked for instead of its usual 600 pixels.
        const QString odt_html = DocumentExporter(&store)._rewrite_sources(html, true, real + "/Notas");
        QVERIFY2(odt_html.contains(QRegularExpression("src=\"[^\"]*rojo.png\"[^>]*width=\"160\"")), qPrintable(odt_html));
        QVERIFY(!odt_html.contains(QRegularExpression("rojo.png\"[^>]*width=\"600\"")));
        QVERIFY(odt_html.contains(QRegularExpression("azul.png\" width=\"600\"")));
    }

    void leaves_html_alone_without_a_file_store()
    {
        DocumentExporter exporter;
        const QString html = "<p><img src=\"portada.png\" /></p>";
        QCOMPARE(exporter._rewrite_sources(html, true, vault + "/Roma"), html);
    }

    void fails_quietly_on_a_missing_folder()
    {
        DocumentExporter exporter(fm.get());
        test_support::DiagCapture diag;
        QVERIFY(!exporter.export_odt("<p>x</p>", dir.filePath("no/existe.odt")));
        QVERIFY(!exporter.export_docx("<p>x</p>", dir.filePath("no/existe.docx")));
        QVERIFY(diag.contains("Error exporting ODT: "));
        QVERIFY(diag.contains("Error exporting DOCX: "));
    }
};

TANDU_TEST_MAIN(TestDocumentExport)
#include "test_document_export.moc"
