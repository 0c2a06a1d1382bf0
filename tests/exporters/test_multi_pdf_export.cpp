// The single-note export from Markdown and the several-note ZIP of PDFs, on the fixture vault.
#include "app/exporters/common/export_error.h"
#include "app/exporters/multi_pdf_exporter.h"
#include "app/exporters/pdf_exporter.h"
#include "app/storage/file_manager.h"
#include "export_fixtures.h"
#include "export_tools.h"
#include "test_support.h"

#include <QTemporaryDir>

using namespace export_tools;
using namespace export_fixtures;

// Runs PDFExporter and MultiPDFExporter on a copy of the fixture vault and reads the results back
// with PDF tools and unzip. initTestCase comes first: it fills the vault and builds the
// FileManager that the later tests share. Outputs go beside the vault in one temporary folder, so
// each test uses file names of its own.
class TestMultiPdfExport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString vault;
    // Declared after dir, so it is destroyed before the temporary folder is removed.
    std::unique_ptr<FileManager> fm;

private slots:
    void initTestCase()
    {
        vault = dir.filePath("vault");
        copy_vault(vault);
        test_support::write_file(vault, "a.md", "# A\n\nuno");
        test_support::write_file(vault, "b.md", "dos");
        test_support::write_file(vault, "c.md", "tres");
        test_support::write_file(vault, "vacia.md", "");
        test_support::write_file(vault, "abc.md", "signos");
        fm = std::make_unique<FileManager>(vault);
    }

    void exports_a_note_from_markdown()
    {
        const QString pdf = dir.filePath("roma.pdf");
        // The title holds characters that mean something in HTML and in paths. It must come out
        // literally in the text, so it has to be escaped and not parsed as markup.
        PDFExporter().export_to_pdf("Roma/viaje: <1> & 2", *fm->read_note("Roma/roma.md"), pdf, "Light",
                                    [this](const QString &p) { return fm->resolve_export_image(p, vault + "/Roma"); },
                                    vault + "/Roma");
        // A4 in points.
        QCOMPARE(pdf_page_size(pdf), QStringLiteral("595 x 842 pts"));
        // simplified() turns line breaks and column gaps into single spaces, so two header cells
        // read as "Concepto Importe".
        const QString text = pdf_text(pdf).simplified();
        QVERIFY(text.startsWith("Roma/viaje: <1> & 2"));
        QVERIFY(text.contains("Concepto Importe"));
        QVERIFY(text.contains("Página 1 de"));
        // portada.png from the note's own folder: 40x30.
        QVERIFY(pdf_images(pdf).join('\n').contains(QRegularExpression(R"(\s40\s+30\s)")));
    }

    void safe_titles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("separators dropped") << "Plan: 2024/25?" << "Plan 202425";
        QTest::newRow("accents kept") << "  Diseño ñ_1.b-2  " << "Diseño ñ_1.b-2";
        // No character survives here, so the name falls back to "Nota_" plus the note's file name,
        // extension kept and folder dropped.
        QTest::newRow("only punctuation") << "<&>!?" << "Nota_abc.md";
    }
    void safe_titles()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(MultiPDFExporter::safe_title(title, "carpeta/abc.md"), expected);
    }

    void zips_the_pdfs_in_order()
    {
        const QString zip = dir.filePath("notas.zip");
        MultiPDFExporter exporter(fm.get());
        test_support::DiagCapture diag;
        // Three of the notes that do export or are skipped share the title "T" with a fourth, to
        // force name clashes, and the empty and missing notes sit among them.
        const MultiPDFResult result = exporter.export_multiple(
            {{"a.md", "T"}, {"vacia.md", "T"}, {"b.md", "T"}, {"no-existe.md", "X"}, {"c.md", "T"},
             {"abc.md", "<&>"}, {"Roma/roma.md", "Roma"}},
            zip);
        QVERIFY(result.success);
        // Seven requested, less the empty and the missing one.
        QCOMPARE(result.exported, 5);
        // A missing note counts as skipped, not failed, and paths are reported in the order
        // requested.
        QCOMPARE(result.skipped, (QStringList{"vacia.md", "no-existe.md"}));
        QVERIFY(result.failed.isEmpty());
        // A skipped note uses up no suffix: vacia.md is the second "T", yet b.md gets T_1 and c.md
        // T_2.
        QCOMPARE(run("unzip", {"-Z1", zip}).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"T.pdf", "T_1.pdf", "T_2.pdf", "Nota_abc.md.pdf", "Roma.pdf"}));
        QVERIFY(run("unzip", {"-v", zip}).contains("Defl"));
        // The note's own folder is the base inside the ZIP too.
        const QString out = dir.filePath("unzipped");
        // -o overwrites without asking, since a prompt would wait for an answer.
        run("unzip", {"-q", "-o", zip, "-d", out});
        QVERIFY(pdf_images(out + "/Roma.pdf").join('\n').contains(QRegularExpression(R"(\s40\s+30\s)")));
        // Only the file name is cleaned; the PDF still shows the title as given.
        QVERIFY(pdf_text(out + "/Nota_abc.md.pdf").contains("<&>"));
    }

    // Each PDF in the ZIP leaves its note's front matter out, is headed by its title and draws
    // its callout without the "[!type]" marker.
    void front_matter_and_callouts_inside_the_zip()
    {
        // The front matter title differs from the "fm" passed in, to tell their uses apart: the
        // passed title names the file, the front matter one heads the page and fills the PDF's
        // metadata.
        test_support::write_file(vault, "fm.md",
                                 "---\ntitle: Viaje de invierno\nlugar: Oslo\n---\n"
                                 "> [!tip]+ Lleva guantes\n> Hace frío.\n\nFin.\n");
        const QString zip = dir.filePath("portadas.zip");
        const MultiPDFResult result = MultiPDFExporter(fm.get()).export_multiple({{"fm.md", "fm"}}, zip);
        QVERIFY(result.success);
        const QString out = dir.filePath("portadas");
        run("unzip", {"-q", "-o", zip, "-d", out});
        const QString text = pdf_text(out + "/fm.pdf").simplified();
        QVERIFY2(text.startsWith("Viaje de invierno Lleva guantes Hace frío. Fin."), qPrintable(text));
        QVERIFY(!text.contains("Oslo") && !text.contains("lugar") && !text.contains("[!tip]"));
        QVERIFY(run("pdfinfo", {out + "/fm.pdf"}).contains(QRegularExpression("Title:\\s+Viaje de invierno\\n")));
    }

    void writes_nothing_when_no_note_made_a_pdf()
    {
        const QString zip = dir.filePath("vacio.zip");
        // An earlier export at the target must survive a run that yields no PDF.
        test_support::write_file(dir.path(), "vacio.zip", "anterior");
        const MultiPDFResult result = MultiPDFExporter(fm.get()).export_multiple({{"vacia.md", "V"}}, zip);
        QVERIFY(!result.success);
        QCOMPARE(result.exported, 0);
        QCOMPARE(test_support::read_file(zip), QByteArray("anterior"));
    }

    void a_zip_that_cannot_be_written_throws_and_leaves_no_file()
    {
        // The parent folders do not exist, so the ZIP cannot be opened there.
        const QString zip = dir.filePath("no/existe/notas.zip");
        QVERIFY_THROWS_EXCEPTION(ExportError, MultiPDFExporter(fm.get()).export_multiple({{"a.md", "A"}}, zip));
        QVERIFY(!QFileInfo::exists(zip));
        // Matches a ZIP name with a further suffix, the shape of a leftover temporary file.
        QVERIFY(QDir(dir.path()).entryList({"*.zip.*"}).isEmpty());
    }
};

TANDU_TEST_MAIN(TestMultiPdfExport)
#include "test_multi_pdf_export.moc"
