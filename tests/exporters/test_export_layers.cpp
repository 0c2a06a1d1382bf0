// The exporters' building blocks without a PDF: page breaking, the HTML reshaping for Qt, the
// stylesheet reader and the print stylesheet itself.
#include "app/exporters/common/document_language.h"
#include "app/exporters/common/export_html.h"
#include "app/exporters/common/text_direction.h"
#include "app/exporters/pdf/css_rules.h"
#include "app/exporters/pdf/page_breaker.h"
#include "app/exporters/pdf/print_document.h"
#include "test_support.h"

#include <QTextBlock>
#include <QTextDocument>

using Units = std::vector<BreakUnit>;
using Slices = std::vector<std::pair<qreal, qreal>>;
// Needed for the types to serve as columns of test data. The aliases also keep the comma in
// std::pair<qreal, qreal> out of the macro, which would read it as a second argument.
Q_DECLARE_METATYPE(Units)
Q_DECLARE_METATYPE(Slices)

class TestExportLayers : public QObject {
    Q_OBJECT
private slots:
    // The first character with a direction of its own decides for the whole paragraph, whatever
    // follows it.
    void paragraph_direction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("direction"); // Qt::LayoutDirection, -1 for none
        QTest::newRow("Latin") << "hola" << int(Qt::LeftToRight);
        QTest::newRow("Hebrew") << "שלום" << int(Qt::RightToLeft);
        QTest::newRow("Arabic") << "مرحبا" << int(Qt::RightToLeft);
        // The digit, the full stop and the quotation mark have no strong direction and are passed
        // over. The first letter is Arabic, so the Latin word at the end changes nothing; the next
        // row has the reverse order.
        QTest::newRow("digits and punctuation first") << "1. «مرحبا» hola" << int(Qt::RightToLeft);
        QTest::newRow("Latin before Arabic") << "A مرحبا" << int(Qt::LeftToRight);
        QTest::newRow("Chinese") << "中文" << int(Qt::LeftToRight);
        QTest::newRow("nothing strong") << "2024 – 25" << -1;
        QTest::newRow("an image alone") << QString(QChar::ObjectReplacementCharacter) << -1;
    }
    void paragraph_direction()
    {
        QFETCH(QString, text);
        QFETCH(int, direction);
        const std::optional<Qt::LayoutDirection> found = text_direction::of(text);
        // Folds the optional into one number so that a single column holds all outcomes; no
        // Qt::LayoutDirection has the value -1.
        QCOMPARE(found ? int(*found) : -1, direction);
    }

    void applies_directions_to_blocks()
    {
        QTextDocument doc;
        doc.setHtml(export_html::prepare_for_qt("<p>שלום</p><p>hola</p><pre><code>// שלום\n</code></pre>"
                                                "<table><tr><td>مرحبا</td><td>x</td></tr></table>"));
        // Works on the blocks of a finished document, so it has to come after setHtml.
        text_direction::apply(doc);
        QStringList directions;
        // Walks the blocks inside table cells as well. Empty ones are skipped because Qt puts
        // blocks without text around a table.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            if (!b.text().isEmpty())
                directions << b.text() + (b.blockFormat().layoutDirection() == Qt::RightToLeft ? " RTL" : " LTR");
        // The code line stays left to right although its first letter is Hebrew, and the two cells
        // of one row get their directions independently.
        QCOMPARE(directions, QStringList({"שלום RTL", "hola LTR", "// שלום LTR", "مرحبا RTL", "x LTR"}));
    }

    // A tag is expected only where the writing system points to a language. Spanish and English
    // share the Latin script, so both get an empty tag.
    void declares_a_language_only_when_the_script_says_it_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("kind");
        QTest::newRow("Spanish") << "Una nota cualquiera" << "" << int(DocumentLanguage::Western);
        QTest::newRow("English") << "Just a note" << "" << int(DocumentLanguage::Western);
        QTest::newRow("Russian") << "Просто заметка" << "ru" << int(DocumentLanguage::Western);
        // Cyrillic alone does not settle the language: this sample has the letter "ї", which
        // Russian does not use.
        QTest::newRow("Ukrainian") << "Ця нотатка українською" << "uk" << int(DocumentLanguage::Western);
        QTest::newRow("Chinese") << "这是笔记" << "zh" << int(DocumentLanguage::Asian);
        // Chinese characters and kana together. The kana are what sets this apart from the row
        // above.
        QTest::newRow("Japanese") << "これは日本語です" << "ja" << int(DocumentLanguage::Asian);
        QTest::newRow("Korean") << "한국어 메모" << "ko" << int(DocumentLanguage::Asian);
        QTest::newRow("Arabic") << "ملاحظة قصيرة" << "ar" << int(DocumentLanguage::Complex);
        QTest::newRow("Hebrew") << "הערה קצרה" << "he" << int(DocumentLanguage::Complex);
        // Counted by letters: 14 Latin, 6 Arabic and 2 Chinese. Neither script that would give a
        // tag leads, so none is declared.
        QTest::newRow("mixed, no majority") << "Nota con ملاحظة y 笔记 juntas" << "" << int(DocumentLanguage::Western);
        QTest::newRow("empty") << "" << "" << int(DocumentLanguage::Western);
        QTest::newRow("digits only") << "2024" << "" << int(DocumentLanguage::Western);
    }
    void declares_a_language_only_when_the_script_says_it()
    {
        QFETCH(QString, text);
        QFETCH(QString, tag);
        QFETCH(int, kind);
        const DocumentLanguage language = DocumentLanguage::of(text);
        QCOMPARE(language.tag, tag);
        // Without a tag the kind is not compared, so the kind given in the untagged rows has no
        // effect.
        if (!tag.isEmpty())
            QCOMPARE(int(language.kind), kind);
    }

    // Raw HTML the document builders cannot place goes before layout, links keep only targets a
    // reader can follow, and an image the export may not show becomes its alternative text.
    void sanitizes_raw_html_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // Only the tag goes; the line break after it stays in the result.
        QTest::newRow("link line") << "<link rel=\"stylesheet\" href=\"x.css\">\n<p>después</p>" << "\n<p>después</p>";
        QTest::newRow("meta and base") << "<meta charset=\"x\"><base href=\"/\"><p>a</p>" << "<p>a</p>";
        QTest::newRow("script with its content") << "<p>a</p><script>alert('<p>x</p>')</script><p>b</p>" << "<p>a</p><p>b</p>";
        QTest::newRow("style with its content") << "<style>p { color: red }</style><p>b</p>" << "<p>b</p>";
        // Fallback content goes together with its element, even with a paragraph inside, while the
        // text after the closing tag is kept.
        QTest::newRow("iframe and object") << "<iframe src=\"x\">no</iframe><object data=\"y\"><p>z</p></object>t" << "t";
        // The inner closing tag must not end the removal. If it did, the "b" that belongs to the
        // outer object would be left over.
        QTest::newRow("nested in its own kind") << "<object><object>a</object>b</object>c" << "c";
        QTest::newRow("embed alone") << "<embed src=\"x.swf\">t" << "t";
        // Here the tags go but the words stay: the form and the button are unwrapped, while the
        // input has no text and vanishes.
        QTest::newRow("form keeps its text") << "<form action=\"x\"><label>Nombre</label><input name=\"n\"><button>Enviar</button></form>"
                                             << "<label>Nombre</label>Enviar";
        QTest::newRow("select and textarea go") << "<select><option>uno</option></select><textarea>t</textarea>." << ".";
        // The one input that is kept, since task lists use it and prepare_for_qt later turns it
        // into a character.
        QTest::newRow("task box stays") << "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> hecho"
                                        << "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> hecho";
        QTest::newRow("document tags") << "<html><head></head><body><p>a</p></body></html>" << "<p>a</p>";
        // With no closing tag there is no telling where the script ends, so everything after it is
        // dropped.
        QTest::newRow("unclosed script takes the rest") << "<p>a</p><script>b" << "<p>a</p>";
        QTest::newRow("http link") << "<a href=\"http://x.org\">x</a>" << "<a href=\"http://x.org\">x</a>";
        // Schemes are compared without regard to case, and the target is kept as written.
        QTest::newRow("https link") << "<a href=\"HTTPS://x.org\">x</a>" << "<a href=\"HTTPS://x.org\">x</a>";
        QTest::newRow("mail link") << "<a href=\"mailto:a@b.c\">a</a>" << "<a href=\"mailto:a@b.c\">a</a>";
        QTest::newRow("in-document link") << "<a href=\"#fn-1\">1</a>" << "<a href=\"#fn-1\">1</a>";
        QTest::newRow("javascript link") << "<a href=\"javascript:alert(1)\">malo</a> y" << "malo y";
        // The entity stands for a tab, which URL parsers drop, so the target reads "javascript:x".
        // The scheme can therefore only be judged after entities are decoded and control
        // characters removed; the next row hides the colon in the same way.
        QTest::newRow("javascript hidden by a tab") << "<a href=\"java&#9;script:x\">m</a>" << "m";
        QTest::newRow("javascript hidden by an entity") << "<a href=\"javascript&colon;x\">m</a>" << "m";
        QTest::newRow("data link") << "<a href=\"data:text/html,x\">d</a>" << "d";
        QTest::newRow("file link") << "<a href=\"file:///etc/passwd\">f</a>" << "f";
        // The exported document has no neighbouring notes for a relative target to reach, so the
        // text stays and the link goes.
        QTest::newRow("relative link") << "<a href=\"otra.md\">o</a>" << "o";
        QTest::newRow("anchor without a target stays") << "<a id=\"x\"></a>" << "<a id=\"x\"></a>";
        // Other links in the document may point to this id, so it lives on in an empty anchor
        // placed before the text.
        QTest::newRow("dropped link keeps its id") << "<a id=\"k\" href=\"ftp://x\">t</a>" << "<a id=\"k\"></a>t";
        // The closing tag has to go with its own opening tag: one left behind, or the wrong one
        // taken, would damage the good link that follows.
        QTest::newRow("link inside a dropped one's text")
            << "<a href=\"vbscript:x\"><b>n</b></a><a href=\"#y\">y</a>" << "<b>n</b><a href=\"#y\">y</a>";
        QTest::newRow("image shown") << "<img src=\"si.png\" alt=\"s\" />" << "<img src=\"si.png\" alt=\"s\" />";
        // The alternative text is already escaped in the attribute and must come out escaped
        // exactly once.
        QTest::newRow("image refused shows its alternative text")
            << "<p><img src=\"no.png\" alt=\"Plano &amp; corte\" /></p>" << "<p><em>[Plano &amp; corte]</em></p>";
        // The name is the last segment of the path, without the query string.
        QTest::newRow("image without alternative text shows its name")
            << "<img src=\"https://x.org/a/foto.png?s=1\" />" << "<em>[foto.png]</em>";
        QTest::newRow("code text is left alone") << "<pre><code>&lt;link href=&quot;x&quot;&gt;</code></pre>"
                                                  << "<pre><code>&lt;link href=&quot;x&quot;&gt;</code></pre>";
    }
    void sanitizes_raw_html()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        // The callback decides which images may be shown. Here it accepts only si.png, so all
        // other sources take the path of a refused image.
        QCOMPARE(export_html::sanitize(html, [](const QString &src) { return src == "si.png"; }), expected);
    }

    // Units are given by top and bottom on one long strip, and the expected slices are the
    // stretches that each page shows. All rows assume a page height of 100. The line positions are
    // the places where a unit may be cut.
    void breaks_pages_data()
    {
        QTest::addColumn<Units>("units");
        QTest::addColumn<Slices>("slices");
        const auto para = [](qreal top, qreal bottom, std::vector<qreal> lines = {}) {
            return BreakUnit{top, bottom, false, false, lines};
        };
        // Differs from para in the fourth value, which asks for the unit to stay in one piece if a
        // page can hold it.
        const auto keep = [](qreal top, qreal bottom, std::vector<qreal> lines = {}) {
            return BreakUnit{top, bottom, false, true, lines};
        };
        const auto heading = [](qreal top, qreal bottom) { return BreakUnit{top, bottom, true, false, {}}; };

        QTest::newRow("fits on one page") << Units{para(0, 40), para(50, 90)} << Slices{{0, 90}};
        // The page could reach 100, but the last line boundary before that is 90. The rest, 90 to
        // 150, fits on the second page.
        QTest::newRow("paragraph split at a line")
            << Units{para(0, 150, {30, 60, 90, 120})} << Slices{{0, 90}, {90, 150}};
        // A cut at 90 would be possible, yet the block is 80 tall and fits on a page of its own,
        // so the first page ends at its top, 70.
        QTest::newRow("code block that fits moves whole")
            << Units{para(0, 60), keep(70, 150, {90, 110, 130})} << Slices{{0, 70}, {70, 150}};
        // At 250 the block cannot fit anywhere, so it is split like a paragraph, at the last
        // boundary within each page.
        QTest::newRow("code block taller than a page is split at lines")
            << Units{keep(0, 250, {50, 100, 150, 200})} << Slices{{0, 100}, {100, 200}, {200, 250}};
        // The first line of the text ends at 120, past the page end at 100. The heading would be
        // left alone at the foot, so the break moves up to its top at 65.
        QTest::newRow("heading never ends a page")
            << Units{para(0, 60), heading(65, 80), para(85, 140, {120})} << Slices{{0, 65}, {65, 140}};
        // The same layout with a line ending at exactly 100. The limit is inclusive, so one line
        // stays below the heading.
        QTest::newRow("a heading may end a page with a line of its text")
            << Units{para(0, 60), heading(65, 80), para(85, 140, {100, 120})} << Slices{{0, 100}, {100, 140}};
        // The table passes 100 and moves whole to 75, which would leave the heading last on the
        // page; the break goes back once more to 55. The second page, 55 to 155, holds both.
        QTest::newRow("heading before a table moves with it")
            << Units{para(0, 50), heading(55, 70), keep(75, 150, {100, 125})} << Slices{{0, 55}, {55, 150}};
        // The break steps back over a run of headings: from the text at 90 to 72, and then to 55.
        QTest::newRow("two headings stay with the text")
            << Units{para(0, 50), heading(55, 70), heading(72, 85), para(90, 130)}
            << Slices{{0, 55}, {55, 130}};
        // There are no line boundaries to use, so the cut falls on the page height itself. Without
        // this case the breaker could make no progress.
        QTest::newRow("a single line taller than a page is cut at the page")
            << Units{para(0, 250)} << Slices{{0, 100}, {100, 200}, {200, 250}};
        // The heading already starts the page, so moving it down would gain nothing. The page ends
        // at 25 with the heading alone; then 25 + 100 = 125 allows the cut at 120, and 120 + 100 =
        // 220 the next one.
        QTest::newRow("heading rule gives way when nothing else fits")
            << Units{heading(0, 20), para(25, 230, {120, 220})}
            << Slices{{0, 25}, {25, 120}, {120, 220}, {220, 230}};
        // The gap below a block (its margin, the next heading's margin) may cross the page end:
        // the block still fits, and the next page starts at what follows the gap.
        QTest::newRow("code block that fits stays though the gap after it passes the page end")
            << Units{para(0, 50), keep(60, 90, {75}), heading(105, 120), para(125, 140)}
            << Slices{{0, 100}, {105, 140}};
        // The page end at 100 lies between 90 and 110. The first slice ends there and the next
        // starts at 110, so the new page does not open with a blank strip.
        QTest::newRow("a gap across the page end is dropped")
            << Units{para(0, 90), para(110, 180, {140})} << Slices{{0, 100}, {110, 180}};
        // The text ends at 130 and has no line to cut at, so it moves, and the heading goes with
        // it although 20 units lie between them.
        QTest::newRow("heading moves with its text across a wide gap")
            << Units{para(0, 50), heading(60, 75), para(95, 130)} << Slices{{0, 60}, {60, 130}};
    }
    // Copies top and bottom of each page into plain pairs, which can be compared with the expected
    // list as a whole.
    void breaks_pages()
    {
        QFETCH(Units, units);
        QFETCH(Slices, slices);
        const std::vector<PageSlice> pages = break_pages(units, 100);
        Slices got;
        for (const PageSlice &p : pages)
            got.emplace_back(p.top, p.bottom);
        QCOMPARE(got, slices);
    }

    // Code, quote depth and title are read back from the state number of each block, so this
    // checks that the marks set in the HTML survive Qt's import.
    void reshapes_html_for_qt()
    {
        const QString html = export_html::prepare_for_qt(
            "<blockquote>\n<p>cita</p>\n<pre><code>a\nb\n</code></pre>\n</blockquote>\n"
            "<pre><code><span style=\"color: #f00\">x</span>\n</code></pre>"
            "<p><del>no</del> <input type=\"checkbox\" checked=\"\" disabled=\"\" /> hecho</p>"
            "<h1 class=\"doc-title\">T</h1>");
        QTextDocument doc;
        doc.setHtml(html);
        QStringList blocks;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            blocks << QStringLiteral("%1|%2|%3|%4")
                          .arg(b.text().replace(QChar::LineSeparator, '/'))
                          .arg(export_html::is_code(b.userState()))
                          .arg(export_html::quote_depth(b.userState()))
                          .arg(export_html::is_title(b.userState()));
        // Each entry is text, code, quote depth, title. Code lines share one block, with "/"
        // standing for the line separator, and the final line break adds no line. Code inside a
        // quote carries both marks.
        QCOMPARE(blocks, (QStringList{"cita|0|1|0", "a/b|1|1|0", "x|1|0|0", "no \u2611 hecho|0|0|0", "T|0|0|1"}));
        // <del> became strike-through text.
        QTextBlock para = doc.findBlockByNumber(3);
        // Block 3 is the paragraph; its first fragment is the word that stood in <del>.
        QVERIFY(para.begin().fragment().charFormat().fontStrikeOut());
    }

    void reads_the_print_rules()
    {
        // A dark theme keeps its background in print, while "Dracula" gets a light one.
        const print_document::PdfColours dark = print_document::pdf_colours("Dark");
        QCOMPARE(dark.background, QStringLiteral("#1e1e1e"));
        QCOMPARE(print_document::pdf_colours("Dracula").background, QStringLiteral("#FAFAFA"));

        // The given stylesheet sets the same properties of "pre" as the print rules do, which
        // makes the order of the two visible below.
        const QString css = print_document::pdf_stylesheet("pre { padding: 15px; color: #e4e4e7; }",
                                                           print_document::pdf_colours("Light"));
        CssRules rules(css);
        QCOMPARE(rules.value("@page", "size"), std::optional<QString>("A4"));
        // 2.5 cm in CSS pixels, at 96 to the inch: about 94.5.
        QCOMPARE(*rules.length("@page", "margin"), 2.5 / 2.54 * 96);
        // Margin boxes are nested in @page and are addressed by both names together.
        QCOMPARE(rules.value("@page @bottom-center", "content"),
                 std::optional<QString>(R"("Página " counter(page) " de " counter(pages))"));
        QCOMPARE(*rules.length("@page @bottom-center", "font-size"), 12.0);
        // The print rules come later and win: code text in the text colour, padding 10px.
        QCOMPARE(rules.value("pre", "color"), std::optional<QString>("#202020"));
        QCOMPARE(*rules.length("pre", "padding"), 10.0);
        QCOMPARE(rules.value("pre code", "background-color"), std::optional<QString>("transparent"));
        QCOMPARE(rules.border("th", "bottom")->width, 1.0);
        QCOMPARE(rules.border("h1.doc-title", "bottom")->color, QColor("#C0C0C0"));
        QCOMPARE(*rules.length("h1.doc-title", "padding-bottom", 32), 16.0);

        // Only the at-rules may go. An ordinary rule must still be there, or the document would
        // lose its styles along with them.
        const QString for_qt = CssRules::without_at_rules(css);
        QVERIFY(!for_qt.contains("@page"));
        QVERIFY(for_qt.contains("h1.doc-title"));
    }

    // The title lands in two places of the HTML, and both must be escaped. Reading the result back
    // through Qt shows that it is escaped only once: the first block has the title as typed.
    void escapes_the_title()
    {
        const QString html = print_document::pdf_html("Plan <b> & \"yo\"", "<p>x</p>");
        QVERIFY(html.contains("<h1 class=\"doc-title\">Plan &lt;b&gt; &amp; &quot;yo&quot;</h1>"));
        QVERIFY(html.contains("<title>Plan &lt;b&gt; &amp; &quot;yo&quot;</title>"));
        QTextDocument doc;
        doc.setHtml(html);
        QCOMPARE(doc.begin().text(), QStringLiteral("Plan <b> & \"yo\""));
    }
};

TANDU_TEST_MAIN(TestExportLayers)
#include "test_export_layers.moc"
