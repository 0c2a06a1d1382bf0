// The exporters' building blocks without a PDF: page breaking, the HTML reshaping for Qt, the
// stylesheet reader and the print stylesheet itself.
#include "app/exporters/common/export_html.h"
#include "app/exporters/pdf/css_rules.h"
#include "app/exporters/pdf/page_breaker.h"
#include "app/exporters/pdf/print_document.h"
#include "test_support.h"

#include <QTextBlock>
#include <QTextDocument>

using Units = std::vector<BreakUnit>;
using Slices = std::vector<std::pair<qreal, qreal>>;
Q_DECLARE_METATYPE(Units)
Q_DECLARE_METATYPE(Slices)

class TestExportLayers : public QObject {
    Q_OBJECT
private slots:
    void breaks_pages_data()
    {
        QTest::addColumn<Units>("units");
        QTest::addColumn<Slices>("slices");
        const auto para = [](qreal top, qreal bottom, std::vector<qreal> lines = {}) {
            return BreakUnit{top, bottom, false, false, lines};
        };
        const auto keep = [](qreal top, qreal bottom, std::vector<qreal> lines = {}) {
            return BreakUnit{top, bottom, false, true, lines};
        };
        const auto heading = [](qreal top, qreal bottom) { return BreakUnit{top, bottom, true, false, {}}; };

        QTest::newRow("fits on one page") << Units{para(0, 40), para(50, 90)} << Slices{{0, 90}};
        QTest::newRow("paragraph split at a line")
            << Units{para(0, 150, {30, 60, 90, 120})} << Slices{{0, 90}, {90, 150}};
        QTest::newRow("code block that fits moves whole")
            << Units{para(0, 60), keep(70, 150, {90, 110, 130})} << Slices{{0, 70}, {70, 150}};
        QTest::newRow("code block taller than a page is split at lines")
            << Units{keep(0, 250, {50, 100, 150, 200})} << Slices{{0, 100}, {100, 200}, {200, 250}};
        QTest::newRow("heading never ends a page")
            << Units{para(0, 60), heading(65, 80), para(85, 140, {120})} << Slices{{0, 65}, {65, 140}};
        QTest::newRow("a heading may end a page with a line of its text")
            << Units{para(0, 60), heading(65, 80), para(85, 140, {100, 120})} << Slices{{0, 100}, {100, 140}};
        QTest::newRow("heading before a table moves with it")
            << Units{para(0, 50), heading(55, 70), keep(75, 150, {100, 125})} << Slices{{0, 55}, {55, 150}};
        QTest::newRow("two headings stay with the text")
            << Units{para(0, 50), heading(55, 70), heading(72, 85), para(90, 130)}
            << Slices{{0, 55}, {55, 130}};
        QTest::newRow("a single line taller than a page is cut at the page")
            << Units{para(0, 250)} << Slices{{0, 100}, {100, 200}, {200, 250}};
        QTest::newRow("heading rule gives way when nothing else fits")
            << Units{heading(0, 20), para(25, 230, {120, 220})}
            << Slices{{0, 25}, {25, 120}, {120, 220}, {220, 230}};
        // The gap below a block (its margin, the next heading's margin) may cross the page end:
        // the block still fits, and the next page starts at what follows the gap.
        QTest::newRow("code block that fits stays though the gap after it passes the page end")
            << Units{para(0, 50), keep(60, 90, {75}), heading(105, 120), para(125, 140)}
            << Slices{{0, 100}, {105, 140}};
        QTest::newRow("a gap across the page end is dropped")
            << Units{para(0, 90), para(110, 180, {140})} << Slices{{0, 100}, {110, 180}};
        QTest::newRow("heading moves with its text across a wide gap")
            << Units{para(0, 50), heading(60, 75), para(95, 130)} << Slices{{0, 60}, {60, 130}};
    }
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
        QCOMPARE(blocks, (QStringList{"cita|0|1|0", "a/b|1|1|0", "x|1|0|0", "no \u2611 hecho|0|0|0", "T|0|0|1"}));
        // <del> became strike-through text.
        QTextBlock para = doc.findBlockByNumber(3);
        QVERIFY(para.begin().fragment().charFormat().fontStrikeOut());
    }

    void reads_the_print_rules()
    {
        const print_document::PdfColours dark = print_document::pdf_colours("Dark");
        QCOMPARE(dark.background, QStringLiteral("#1e1e1e"));
        QCOMPARE(print_document::pdf_colours("Dracula").background, QStringLiteral("#FAFAFA"));

        const QString css = print_document::pdf_stylesheet("pre { padding: 15px; color: #e4e4e7; }",
                                                           print_document::pdf_colours("Light"));
        CssRules rules(css);
        QCOMPARE(rules.value("@page", "size"), std::optional<QString>("A4"));
        QCOMPARE(*rules.length("@page", "margin"), 2.5 / 2.54 * 96);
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

        const QString for_qt = CssRules::without_at_rules(css);
        QVERIFY(!for_qt.contains("@page"));
        QVERIFY(for_qt.contains("h1.doc-title"));
    }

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
