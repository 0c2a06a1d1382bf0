// tandu --export, run as a script would run it: the files a colleague receives, read back with
// real readers (poppler, qpdf, unzip), and one clear line on standard error for each failure.
#include "app/themes/fixed_colors.h"
#include "export_tools.h"
#include "test_support.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

using namespace export_tools;

namespace {

// Outcome of one run. exit_code keeps -1 unless the process ends normally, so a crash or a timeout
// can never pass for the 0 or the 1 that the tests compare against.
struct Run {
    int exit_code = -1;
    QString out, err;
};

// The binary with no display of any kind, as on a server: the export must not need one.
Run tandu(const QStringList &args, const QString &home, const QStringList &extra_env = {})
{
    // Built on the caller's environment so that PATH and the like survive. The display variables
    // are removed next and the caller's pairs go in last, so a pair in extra_env overrides
    // whatever was set before it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_RUNTIME_DIR", home);
    // Each pair is split at its first '=' only: "A=b=c" sets A to "b=c", because the second
    // section() runs to the end of the string.
    for (const QString &pair : extra_env)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TANDU_BINARY, args);
    Run run;
    // False comes back after two minutes without an end, and also when the binary could not be
    // started. Either way exit_code stays at -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Waits for the killed process to be gone before p is destroyed, since QProcess must not
        // be destroyed while its process is running.
        p.waitForFinished();
        run.err = "timed out";
        return run;
    }
    run.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Writes a picture of one flat colour, which colour_extent can later find on a drawn page. The
// folder is made first because QImage::save does not create it. A failed QVERIFY here marks the
// test as failed but returns only from this helper, not from its caller.
void write_png(const QString &path, int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(image.save(path, "PNG"));
}

// The note most tests export. Their expected numbers are counted from it: three headings, three
// index links and one footnote make the internal links, and two pictures that resolve make the
// images. The embed inside the fence must stay text, and the one for foto.png carries a "#frag"
// that must not stop the file from being found. A change here means recounting in the tests.
const char *const kNote = R"md(---
title: Informe de la oficina
autor: Ana Pérez
tags: [oficina, invierno]
---
[TOC]

Índice: [[#Resumen]] · [[#Detalles]] · [[#Conclusión]]

# Resumen

A different office with fluffy waffles and efficient staff.[^1]

> [!warning] Cuidado con la nieve
> El camino se cierra en invierno.

> *هذا نص عربي مائل داخل اقتباس طويل بما يكفي*

זהו פסקה בעברית עם מילים רבות כדי לבדוק את היישור לימין בשורות ארוכות שנשברות לשתי שורות או יותר בעמוד הזה.

## Detalles

```markdown
![[x.png|100]]
```

![[foto.png#frag|100]]

![Icono](../Adjuntos/icono.png)

<table><tr><th>Uno</th><th>Dos</th></tr><tr><td><p>primer párrafo</p><p>segundo párrafo</p></td><td>b</td></tr></table>

### Conclusión

Fin.

[^1]: Nota al pie.
)md";

// Words of one script on a page, grouped into lines by their top.
QMap<int, QRectF> lines_of(const QList<PdfWord> &words, QChar::Script script)
{
    QMap<int, QRectF> lines;
    for (const PdfWord &w : words) {
        // A word belongs to the script of its first character, so one that opens with a digit or a
        // punctuation mark is left out. toUcs4 keeps a character outside the basic plane whole
        // instead of testing half of a surrogate pair.
        if (w.text.isEmpty() || QChar::script(w.text.toUcs4().front()) != script)
            continue;
        // Tops are rounded to whole points so that words of one line share a key: 99.8 and 100.2
        // both give 100. The map is sorted by that key, so the last entry is the lowest line on
        // the page.
        QRectF &line = lines[qRound(w.box.top())];
        line = line.isNull() ? w.box : line.united(w.box);
    }
    return lines;
}

// The widest run and the number of rows of pixels of one colour over the PDF's pages drawn at
// 96 dpi, where one CSS pixel is one pixel: the size an image is shown at.
QSize colour_extent(const QString &pdf, QColor colour, const QString &scratch)
{
    // pdftoppm adds a page number to the "extent" prefix and the loop below reads the files by
    // that prefix, so other pictures in the scratch folder are ignored. A second call with the
    // same folder would also read pages left from the first.
    run("pdftoppm", {"-png", "-r", "96", pdf, scratch + "/extent"});
    QSize widest;
    for (const QFileInfo &file : QDir(scratch).entryInfoList({"extent*.png"}, QDir::Files, QDir::Name)) {
        const QImage page = QImage(file.filePath()).convertToFormat(QImage::Format_RGB32);
        int width = 0, rows = 0;
        for (int y = 0; y < page.height(); ++y) {
            int count = 0;
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // Adds 1 when the three channel differences sum to less than 30, which lets
                // softened edges through. Against #2255aa (34, 85, 170) a pixel of (40, 90, 160)
                // differs by 6 + 5 + 10 = 21 and counts. All matches in the row are added up,
                // adjacent or not.
                count += qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 30;
            }
            width = std::max(width, count);
            rows += count > 0;
        }
        // Width and rows are taken from the same page, the one with the widest row. An empty QSize
        // has width -1, so the first page is taken even with no match and gives 0 x 0; if no page
        // was drawn the result stays at -1 x -1.
        if (width > widest.width())
            widest = QSize(width, rows);
    }
    return widest;
}

} // namespace

// Each test runs the binary as a separate process and inspects the file it leaves. They share one
// temporary folder, which is also the HOME of the runs; exports of the shared note go beside the
// vault or into another temporary folder, not into the vault, so the note and its pictures stay as
// initTestCase made them.
class TestExportCommand : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString vault, note;

private slots:
    // Qt Test calls this once before the tests. config.json marks the vault's root. The photo lies
    // in a subfolder while the note embeds it by bare name, so it has to be searched for; the icon
    // is reached by the relative path written in the note. The accent in the vault's name puts a
    // non-ASCII path through every export of this note.
    void initTestCase()
    {
        vault = dir.filePath("Bóveda");
        note = vault + "/Notas/Informe.md";
        test_support::write_file(vault, "config.json", "{}");
        test_support::write_file(vault, "Notas/Informe.md", kNote);
        write_png(vault + "/Adjuntos/Sub/foto.png", 120, 80, QColor("#2255aa"));
        write_png(vault + "/Adjuntos/icono.png", 18, 18, QColor("#cc2222"));
    }

    // ODT and DOCX are both zip archives, hence the same "PK" start. The row in capitals requires
    // the format to be chosen from the extension whatever its case.
    void writes_each_format_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("pdf") << "informe.pdf" << QByteArray("%PDF");
        QTest::newRow("odt") << "informe.odt" << QByteArray("PK");
        QTest::newRow("docx") << "informe.docx" << QByteArray("PK");
        QTest::newRow("extension in capitals") << "INFORME.PDF" << QByteArray("%PDF");
    }
    void writes_each_format()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, magic);
        const QString out = dir.filePath(name);
        const Run run = tandu({"--export", note, out}, dir.path());
        QCOMPARE(run.exit_code, 0);
        // Standard error must be empty too: a warning printed by an export that otherwise succeeds
        // fails the test.
        QCOMPARE(run.err, QString());
        QVERIFY(test_support::read_file(out).startsWith(magic));
    }

    void the_pdf_a_colleague_gets()
    {
        const QString pdf = dir.filePath("colega.pdf");
        QCOMPARE(tandu({"--export", note, pdf}, dir.path()).exit_code, 0);

        // An outline of the three headings, nested by level.
        QCOMPARE(pdf_outline(pdf), QStringList({"1 Resumen", "2 Detalles", "3 Conclusión"}));
        // The table of contents, the [[#...]] index and the footnote and its way back jump inside
        // the document; nothing is left as a dead "#..." address.
        const QList<PdfLink> links = pdf_links(pdf);
        int internal = 0;
        for (const PdfLink &link : links) {
            // Adds 1 only for a link that is marked internal and also names a target page object;
            // one without a page to land on is not counted.
            internal += link.internal && link.page_object > 0;
            QVERIFY2(!link.uri.startsWith('#'), qPrintable(link.uri));
        }
        // Three entries from [TOC], three from the index line, then the footnote's mark and its
        // return link: 8.
        QCOMPARE(internal, 3 + 3 + 2);

        const QString text = pdf_text(pdf);
        // The sentence is full of ff, ffi, ffl and fl, which fonts often draw as one glyph. The
        // text must still read back as separate letters so that search and copy work; the next
        // check rejects the ligature characters U+FB00 to U+FB06 anywhere in the document.
        QVERIFY(text.contains("different office with fluffy waffles and efficient"));
        QVERIFY(!QRegularExpression("[\\x{FB00}-\\x{FB06}]").match(text).hasMatch());
        QVERIFY2(text.contains("![[x.png|100]]"), qPrintable(text)); // the fence as written
        QVERIFY(!text.contains("[[#"));
        QTemporaryDir scratch;
        QCOMPARE(pdf_missing_glyphs(pdf, scratch.path()), 0);
        QCOMPARE(pdf_images(pdf).size(), 2); // the photo from Adjuntos/Sub and the icon
        // The photo drawn 100 px wide as its embed asks (120 x 80 px in the file), proportions kept.
        const QSize photo = colour_extent(pdf, QColor("#2255aa"), scratch.path());
        // 80 * 100 / 120 = 66.7, hence 67. Two pixels of slack cover edges that fall between
        // pixels when the page is drawn.
        QVERIFY2(qAbs(photo.width() - 100) <= 2 && qAbs(photo.height() - 67) <= 2,
                 qPrintable(QStringLiteral("%1x%2").arg(photo.width()).arg(photo.height())));

        // Hebrew lines end at the right edge of the text, the short last one too.
        const qreal right_edge = 595.28 - 2.5 / 2.54 * 72;
        // The edge above is the A4 width of 595.28 pt less a 2.5 cm margin, 2.5 / 2.54 * 72 =
        // 70.87 pt, so about 524.4 pt.
        const QMap<int, QRectF> hebrew = lines_of(pdf_words(pdf, 1), QChar::Script_Hebrew);
        // Two lines or more are required first, as the loop would pass on an empty map and a
        // single line would not show how a wrapped paragraph is aligned.
        QVERIFY(hebrew.size() >= 2);
        for (const QRectF &line : hebrew)
            QVERIFY2(qAbs(line.right() - right_edge) < 4, qPrintable(QString::number(line.right())));
        // The last line has to start well inside the page, which shows it is a short one. A line
        // filling the width would touch the right edge under either alignment and prove nothing.
        QVERIFY(hebrew.last().left() > 200);
    }

    void the_odt_a_colleague_gets()
    {
        const QString odt = dir.filePath("colega.odt");
        QCOMPARE(tandu({"--export", note, odt}, dir.path()).exit_code, 0);
        const QString content = run("unzip", {"-p", odt, "content.xml"});
        // The table has the note's two columns; the cell holds both paragraphs.
        QVERIFY(content.contains("table:number-columns-repeated=\"2\""));
        const qsizetype cell = content.indexOf("primer párrafo");
        QVERIFY(cell > 0);
        QVERIFY(content.indexOf("segundo párrafo") < content.indexOf("</table:table-cell>", cell));
        // The 18 px icon at its own size, 13.5 pt, and the 120 x 80 px photo from Adjuntos/Sub at
        // the 100 px its embed asks for, proportions kept: 75 x 50 pt.
        QVERIFY(content.contains("svg:width=\"13.5pt\" svg:height=\"13.5pt\""));
        // At 96 px to the inch a pixel is 0.75 pt: 100 px gives 75 pt, 66.7 px gives 50 pt, and
        // the icon's 18 px gives 13.5 pt.
        QVERIFY2(content.contains("svg:width=\"75pt\" svg:height=\"50pt\""), qPrintable(content));
        QVERIFY(content.contains("style:writing-mode=\"rl-tb\""));
        // In an ODT the page footers belong to the master pages, which are kept in styles.xml, so
        // the page number is looked for there and not in content.xml.
        const QString styles = run("unzip", {"-p", odt, "styles.xml"});
        QVERIFY(styles.contains("<text:page-number"));
        QVERIFY(!styles.contains("fo:language=\"es\""));
    }

    void the_docx_a_colleague_gets()
    {
        const QString docx = dir.filePath("colega.docx");
        QCOMPARE(tandu({"--export", note, docx}, dir.path()).exit_code, 0);
        const QString document = run("unzip", {"-p", docx, "word/document.xml"});
        // Direction is stated twice in a DOCX: w:bidi turns the paragraph, w:rtl turns the run of
        // text inside it. The Hebrew and Arabic paragraphs need both.
        QVERIFY(document.contains("<w:bidi/>"));
        QVERIFY(document.contains("<w:rtl/>"));
        // The section must refer to the footer; a footer part that nothing refers to would be in
        // the archive but not on the page.
        QVERIFY(document.contains("w:footerReference"));
        // The photo 100 px wide (9525 EMU a pixel), 66.7 px high: the width its embed asks for.
        const QString pictures = run("/usr/bin/python3", {QStringLiteral(TANDU_FIXTURES_DIR "/../support/read_docx.py"), docx});
        // 100 * 9525 = 952500 wide and 66.67 * 9525 = about 635000 high. The pattern accepts
        // heights from 634000 to 635999, so neither 66 px (628650) nor 67 px (638175) would match.
        QVERIFY2(QRegularExpression("IMG 952500 x 63[45]\\d{3}\\b").match(pictures).hasMatch(), qPrintable(pictures));
        const QString footer = run("unzip", {"-p", docx, "word/footer1.xml"});
        QVERIFY(footer.contains(" PAGE "));
        QVERIFY(footer.contains(" NUMPAGES "));
        const QString core = run("unzip", {"-p", docx, "docProps/core.xml"});
        QVERIFY(core.contains("<dc:title>Informe de la oficina</dc:title>"));
        // The note's front matter has an "autor", yet the properties must carry no creator.
        QVERIFY(!core.contains("dc:creator"));
        QVERIFY(!run("unzip", {"-p", docx, "word/styles.xml"}).contains("w:lang"));
    }

    // With DejaVu alone (its oblique face has no Arabic) the italic Arabic quote is drawn by the
    // upright face slanted, not as boxes.
    void italic_arabic_without_an_italic_arabic_font()
    {
        QTemporaryDir fonts;
        const QString conf = fonts.filePath("fonts.conf");
        // A configuration with one font folder and a cache inside the temporary folder, so neither
        // the machine's other fonts nor its font cache take part.
        test_support::write_file(fonts.path(), "fonts.conf",
                                 QStringLiteral("<?xml version=\"1.0\"?><fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                                                "<cachedir>%1</cachedir></fontconfig>")
                                     .arg(fonts.filePath("cache"))
                                     .toUtf8());
        const QString pdf = dir.filePath("dejavu.pdf");
        const Run run = tandu({"--export", note, pdf}, dir.path(), {"FONTCONFIG_FILE=" + conf});
        QCOMPARE(run.exit_code, 0);
        // Shows that the restricted configuration took hold before the missing glyphs are counted.
        // The local variable run hides the helper of the same name, hence the qualified call.
        QVERIFY(export_tools::run("pdffonts", {pdf}).contains("DejaVu"));
        QCOMPARE(pdf_missing_glyphs(pdf, fonts.path()), 0);
    }

    // Without config.json above it, the note's own folder is the vault: the photo two folders
    // away is not found and shows its name instead.
    void the_vault_is_the_nearest_folder_with_config_json()
    {
        QTemporaryDir loose;
        test_support::write_file(loose.path(), "a/Notas/Informe.md", kNote);
        write_png(loose.filePath("a/Adjuntos/Sub/foto.png"), 120, 80, QColor("#2255aa"));
        const QString pdf = loose.filePath("suelta.pdf");
        QCOMPARE(tandu({"--export", loose.filePath("a/Notas/Informe.md"), pdf}, dir.path()).exit_code, 0);
        // The name in brackets is what the export prints in place of a picture it could not find.
        QVERIFY(pdf_text(pdf).contains("[foto.png]"));

        // Only config.json is added between the two exports. The same note then finds its photo,
        // so the difference comes from the marker alone. The second export writes over the first
        // one's file.
        test_support::write_file(loose.path(), "a/config.json", "{}");
        QCOMPARE(tandu({"--export", loose.filePath("a/Notas/Informe.md"), pdf}, dir.path()).exit_code, 0);
        QVERIFY(!pdf_text(pdf).contains("[foto.png]"));
    }

    // A raw <link> line took every later line with it in all three formats.
    void text_after_raw_html_is_kept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("pdf") << "html.pdf";
        QTest::newRow("odt") << "html.odt";
        QTest::newRow("docx") << "html.docx";
    }
    void text_after_raw_html_is_kept()
    {
        QFETCH(QString, name);
        QTemporaryDir notes;
        test_support::write_file(notes.path(), "html.md",
                                 "Antes.\n\n<link rel=\"stylesheet\" href=\"x.css\">\nDespués del enlace.\n\n"
                                 "<script>alert(1)</script>\n\n[malo](javascript:alert(1)) y [bueno](https://example.com)\n");
        const QString out = notes.filePath(name);
        QCOMPARE(tandu({"--export", notes.filePath("html.md"), out}, dir.path()).exit_code, 0);
        // A PDF needs a reader to give up its text, while the other two are searched as the raw
        // XML of their main part, tags included.
        const QString text = name.endsWith(".pdf") ? pdf_text(out)
                             : name.endsWith(".odt") ? run("unzip", {"-p", out, "content.xml"})
                                                     : run("unzip", {"-p", out, "word/document.xml"});
        QVERIFY2(text.contains("Después del enlace."), qPrintable(text));
        QVERIFY(text.contains("bueno"));
        // The script's content must go along with its tags, not turn up as ordinary text.
        QVERIFY(!text.contains("alert"));
        if (name.endsWith(".pdf")) {
            QStringList uris;
            for (const PdfLink &link : pdf_links(out))
                uris << link.uri;
            // The whole list is compared, so the javascript: link must leave no target at all in
            // the PDF while the https one is kept.
            QCOMPARE(uris, QStringList{"https://example.com"});
        } else {
            QVERIFY(!text.contains("javascript"));
        }
    }

    // The documents' properties name the note by its front matter's title when it has one.
    void document_title_comes_from_the_front_matter_data()
    {
        QTest::addColumn<QString>("name");
        // The archive member that holds the properties, which differs between the two formats.
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("expected");
        QTest::newRow("docx") << "fm.docx" << "docProps/core.xml" << "<dc:title>Informe trimestral</dc:title>";
        QTest::newRow("odt") << "fm.odt" << "meta.xml" << "<dc:title>Informe trimestral</dc:title>";
    }
    void document_title_comes_from_the_front_matter()
    {
        QFETCH(QString, name);
        QFETCH(QString, part);
        QFETCH(QString, expected);
        QTemporaryDir notes;
        // The title is quoted in the YAML and must come out without its quotes. The file is called
        // nota-3, so a title taken from the file name would not match.
        test_support::write_file(notes.path(), "nota-3.md", "---\ntitle: \"Informe trimestral\"\ntags: [a]\n---\nTexto.\n");
        const QString out = notes.filePath(name);
        QCOMPARE(tandu({"--export", notes.filePath("nota-3.md"), out}, dir.path()).exit_code, 0);
        QVERIFY2(run("unzip", {"-p", out, part}).contains(expected), qPrintable(run("unzip", {"-p", out, part})));
    }

    // The note's front matter is its metadata: no export prints it, and its title names the
    // document. Its callout comes out as a box of the warning colour with the title in that colour.
    void front_matter_and_callout_in_the_pdf()
    {
        const QString pdf = dir.filePath("portada.pdf");
        QCOMPARE(tandu({"--export", note, pdf}, dir.path()).exit_code, 0);
        const QString text = pdf_text(pdf);
        // The tags are looked for with their comma because each word occurs elsewhere on its own:
        // "oficina" in the title and "invierno" in the callout.
        QVERIFY2(!text.contains("autor") && !text.contains("Ana Pérez") && !text.contains("oficina, invierno"),
                 qPrintable(text));
        QVERIFY(!text.contains("[!warning]"));
        QVERIFY(text.contains("Cuidado con la nieve"));
        QVERIFY(text.contains("El camino se cierra en invierno."));
        // The title heads the first page and is the PDF's title.
        QVERIFY2(simplified(pdf_text(pdf, 1)).startsWith("Informe de la oficina"), qPrintable(pdf_text(pdf, 1)));
        QVERIFY(run("pdfinfo", {pdf}).contains(QRegularExpression("Title:\\s+Informe de la oficina\\n")));

        // Drawn: the bar left of the callout's title in the warning accent, the box's tint right of
        // its text (the page at 72 dpi: one pixel per point).
        const BlockColors &blocks = fixed_colors().document.blocks;
        const QList<PdfWord> words = pdf_words(pdf, 1);
        const QRectF title = word_box(words, "Cuidado");
        const QRectF body = word_box(words, "invierno."); // the end of the callout's text line
        QVERIFY(!title.isNull() && !body.isNull());
        QTemporaryDir scratch;
        // With -singlefile the output is exactly p.png, with no page number in the name. The scale
        // lets the word boxes, which are in points, be used directly as pixel positions below.
        run("pdftoppm", {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, scratch.filePath("p")});
        const QImage page(scratch.filePath("p.png"));
        QVERIFY(!page.isNull());
        // Each channel may be off by up to 8, which absorbs rounding when the page is drawn: 250
        // against 243 is near, 250 against 240 is not.
        const auto near = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
        };
        const QColor accent = blocks.callout_accent("warning");
        bool bar = false;
        // Walks along the middle row of the title from x = 60 to its first letter, so the bar may
        // stand anywhere in that stretch.
        for (int x = 60; x < int(title.left()); ++x)
            bar = bar || near(page.pixelColor(x, int(title.center().y())), accent);
        QVERIFY2(bar, "no warning bar left of the callout");
        const QColor paper(fixed_colors().document.page_background);
        const QColor fill = blocks.callout_fill_over("warning", paper);
        // If the tint were as good as the paper's colour, the next check would also pass on a bare
        // page with no box.
        QVERIFY(!near(fill, paper));
        // Sampled 30 pt past the last word, clear of its letters but still within the box, which
        // reaches further right than the text.
        QVERIFY2(near(page.pixelColor(int(body.right()) + 30, int(body.center().y())), fill),
                 qPrintable(page.pixelColor(int(body.right()) + 30, int(body.center().y())).name()));
        // The title in the accent colour: some of its pixels are of that colour.
        bool coloured_title = false;
        // Letters are drawn with softened edges, so only some pixels have the full colour. One is
        // enough, and both loops stop there.
        for (int x = int(title.left()); x < int(title.right()) && !coloured_title; ++x)
            for (int y = int(title.top()); y < int(title.bottom()) && !coloured_title; ++y)
                coloured_title = near(page.pixelColor(x, y), accent);
        QVERIFY(coloured_title);
    }

    void front_matter_and_callout_in_the_documents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("odt") << "portada.odt";
        QTest::newRow("docx") << "portada.docx";
    }
    void front_matter_and_callout_in_the_documents()
    {
        QFETCH(QString, name);
        const QString out = dir.filePath(name);
        QCOMPARE(tandu({"--export", note, out}, dir.path()).exit_code, 0);
        const bool odt = name.endsWith(".odt");
        const QString content = run("unzip", {"-p", out, odt ? "content.xml" : "word/document.xml"});
        // "invierno]" with the bracket is the end of the tags line; the bare word also ends the
        // callout's sentence, which must be kept.
        QVERIFY2(!content.contains("autor") && !content.contains("Ana Pérez") && !content.contains("invierno]"),
                 qPrintable(content));
        QVERIFY(!content.contains("[!warning]"));
        QVERIFY(content.contains("Cuidado con la nieve"));
        const QString properties = run("unzip", {"-p", out, odt ? "meta.xml" : "docProps/core.xml"});
        QVERIFY2(properties.contains("<dc:title>Informe de la oficina</dc:title>"), qPrintable(properties));

        const BlockColors &blocks = fixed_colors().document.blocks;
        // QColor::name() gives "#rrggbb" in lower case. ODT styles use it in that form; DOCX
        // attributes carry no '#', so that branch drops the first character and accepts either
        // case.
        const QString accent = blocks.callout_accent("warning").name();
        const QString fill = blocks.callout_fill_over("warning", QColor(fixed_colors().document.page_background)).name();
        // The callout's paragraphs, title and body, in the box of its kind.
        const qsizetype at = content.indexOf("Cuidado con la nieve");
        const qsizetype body = content.indexOf("El camino se cierra");
        QVERIFY(at > 0 && body > at);
        if (odt) {
            // Searching backwards from the text finds the opening tag of the paragraph that holds
            // it, and the slice between the two contains its style name.
            const qsizetype title_open = content.lastIndexOf("<text:p", at);
            const qsizetype body_open = content.lastIndexOf("<text:p", body);
            // ODF writes a space in a style name as _20_, so this is the style "Callout Title
            // warning".
            QVERIFY2(content.mid(title_open, at - title_open).contains("Callout_20_Title_20_warning"),
                     qPrintable(content.mid(title_open, at - title_open)));
            QVERIFY(content.mid(body_open, body - body_open).contains("Callout_20_warning"));
            const QString styles = run("unzip", {"-p", out, "styles.xml"});
            const qsizetype style = styles.indexOf("style:name=\"Callout_20_warning\"");
            QVERIFY(style > 0);
            // Cut from the style's name to its closing tag, so a border or background belonging to
            // another style cannot satisfy the checks.
            const QString rule = styles.mid(style, styles.indexOf("</style:style>", style) - style);
            QVERIFY2(rule.contains("fo:border-left=\"3pt solid " + accent + "\""), qPrintable(rule));
            QVERIFY(rule.contains("fo:background-color=\"" + fill + "\""));
        } else {
            for (const qsizetype text : {at, body}) {
                // A paragraph opens as "<w:p>" or, with attributes, as "<w:p "; a plain "<w:p"
                // would also match "<w:pPr". The later of the two positions is the nearest one,
                // and a form that does not occur gives -1 and loses.
                const qsizetype paragraph = content.lastIndexOf("<w:p>", text) >= content.lastIndexOf("<w:p ", text)
                                                ? content.lastIndexOf("<w:p>", text)
                                                : content.lastIndexOf("<w:p ", text);
                // From the paragraph's opening to its text, which takes in the paragraph
                // properties where the border and shading are set.
                const QString head = content.mid(paragraph, text - paragraph);
                QVERIFY2(head.contains("w:color=\"" + accent.mid(1).toUpper() + "\"") ||
                             head.contains("w:color=\"" + accent.mid(1) + "\""),
                         qPrintable(head));
                QVERIFY2(head.contains("w:fill=\"" + fill.mid(1).toUpper() + "\"") ||
                             head.contains("w:fill=\"" + fill.mid(1) + "\""),
                         qPrintable(head));
            }
        }
    }

    // NOTE and DIR stand for paths known only at run time. When the target is the folder itself,
    // which has no known extension either, the message must be the one about the folder.
    void fails_with_one_line_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing note") << QStringList{"--export", "DIR/nada.md", "DIR/out.pdf"} << "No existe la nota";
        QTest::newRow("note is a folder") << QStringList{"--export", "DIR", "DIR/out.pdf"} << "es una carpeta";
        QTest::newRow("unknown extension") << QStringList{"--export", "NOTE", "DIR/out.txt"} << "(.txt)";
        QTest::newRow("no extension") << QStringList{"--export", "NOTE", "DIR/salida"} << ".pdf, .odt o .docx";
        QTest::newRow("target folder missing") << QStringList{"--export", "NOTE", "DIR/no/existe/out.pdf"}
                                                << "No se pudo guardar";
        QTest::newRow("target folder missing for a document")
            << QStringList{"--export", "NOTE", "DIR/no/existe/out.docx"} << "No se pudo";
        QTest::newRow("target is a folder") << QStringList{"--export", "NOTE", "DIR"} << "es una carpeta";
        QTest::newRow("unknown theme") << QStringList{"--export", "NOTE", "DIR/out.pdf", "--theme", "Rosa"}
                                       << "Tema desconocido «Rosa»";
        QTest::newRow("missing target") << QStringList{"--export", "NOTE"} << "Uso: tandu --export";
        QTest::newRow("unknown option") << QStringList{"--export", "NOTE", "DIR/out.pdf", "--rapido"}
                                        << "Opción desconocida";
    }
    void fails_with_one_line()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QTemporaryDir out;
        // Replaced inside each argument, so "DIR/out.pdf" becomes a file in this row's own empty
        // folder and a bare "NOTE" becomes the shared note's path.
        for (QString &arg : args)
            arg.replace("NOTE", note).replace("DIR", out.path());
        const Run run = tandu(args, dir.path());
        QCOMPARE(run.exit_code, 1);
        // Exactly one line break: no usage text after the message and no library warnings around
        // it.
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("tandu: ") && run.err.contains(message), qPrintable(run.err));
        // A failed export must leave nothing behind, not even an empty or partial output file.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    void a_theme_colours_the_pdf()
    {
        const QString pdf = dir.filePath("oscuro.pdf");
        QCOMPARE(tandu({"--export", note, pdf, "--theme", "Dark"}, dir.path()).exit_code, 0);
        QTemporaryDir scratch;
        run("pdftoppm", {"-png", "-r", "20", "-f", "1", "-l", "1", "-singlefile", pdf, scratch.filePath("p")});
        const QImage page(scratch.filePath("p.png"));
        // Pixel 2 at 20 dpi is 2 * 72 / 20 = 7.2 pt from the corner, far out in the margin, so the
        // theme's background has to cover the whole sheet and not just the text area.
        QCOMPARE(page.pixelColor(2, 2).name(), QString("#1e1e1e"));
    }

    void help_lists_the_export()
    {
        const Run run = tandu({"--help"}, dir.path());
        QCOMPARE(run.exit_code, 0);
        QVERIFY(run.out.contains("tandu --export NOTA.md SALIDA.pdf|SALIDA.odt|SALIDA.docx [--theme NOMBRE]"));
        // Help that was asked for goes to standard output with code 0, unlike the usage line for a
        // missing target, which is an error with code 1.
        QCOMPARE(run.err, QString());
    }
};

TANDU_TEST_MAIN(TestExportCommand)
#include "test_export_command.moc"
