// Our own inline syntax in the rendered HTML: highlights and wiki links, and the bar of a wiki
// link that must not split a table cell.
#include "test_support.h"

#include "app/markdown/markdown_renderer.h"

namespace {

QString render(const QString &markdown)
{
    return MarkdownRenderer::process_markdown_content(markdown);
}

const QString note_link = "<span class=\"wiki-link\" style=\"color: #2563eb;\">";

} // namespace

class TestNoteSyntax : public QObject {
    Q_OBJECT
private slots:
    void highlights_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "un ==texto== aquí" << "<p>un <mark>texto</mark> aquí</p>";
        QTest::newRow("around emphasis") << "==a *b* c==" << "<p><mark>a <em>b</em> c</mark></p>";
        QTest::newRow("inside emphasis") << "*x ==y== z*" << "<p><em>x <mark>y</mark> z</em></p>";
        QTest::newRow("two on a line") << "==a== y ==b==" << "<p><mark>a</mark> y <mark>b</mark></p>";
        QTest::newRow("blanks inside the markers are text") << "a == b == c" << "<p>a == b == c</p>";
        QTest::newRow("three equals are text") << "===x===" << "<p>===x===</p>";
        QTest::newRow("unclosed") << "==abierto" << "<p>==abierto</p>";
        QTest::newRow("in a heading") << "# Un ==dato==" << "Un <mark>dato</mark>";
        QTest::newRow("in a table cell") << "| a |\n|---|\n| ==x== |" << "<td><mark>x</mark></td>";
        QTest::newRow("not across paragraphs") << "==a\n\nb==" << "<p>==a</p>\n<p>b==</p>";
        // Markers in code blocks must not hide the ones in the text, nor be marked themselves.
        QTest::newRow("after a fence with markers") << "```python\nx == y\n```\n\n==sí==" << "<p><mark>sí</mark></p>";
        QTest::newRow("after indented code with markers") << "    a ==b==\n\n==sí==" << "<p><mark>sí</mark></p>";
        QTest::newRow("only in a fence") << "```\n==a==\n```\n\ntexto" << "<pre><code>==a==\n</code></pre>\n<p>texto</p>";
        // The text cmark-gfm cuts at an escape is whole again before the markers are looked for.
        QTest::newRow("around an escape") << "==a\\*b==" << "<p><mark>a*b</mark></p>";
        // Wiki links cut the text they stand in: the markers around and inside them still pair.
        QTest::newRow("after a wiki link") << "[[Nota]] y ==sí==" << "</span> y <mark>sí</mark></p>";
        QTest::newRow("in a wiki link's shown text") << "[[Nota|==sí==]]" << note_link + "<mark>sí</mark></span>";
        QTest::newRow("in a wiki link's target") << "[[a==b|x]] ==c==" << note_link + "x</span> <mark>c</mark>";
    }
    void highlights()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        const QString html = render(markdown);
        QVERIFY2(html.contains(expected), qPrintable(html));
    }

    void highlights_in_links_of_read_mode()
    {
        // Read mode makes each reference a link of its own, a container the markers pair in.
        const QString html = MarkdownRenderer::render_with_source_lines("[[Nota|==sí==]] y ==no");
        QVERIFY2(html.contains("<a href=\"Nota\"><mark>sí</mark></a> y ==no"), qPrintable(html));
    }

    void wiki_links_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");
        const QString headings = "\n\n# Resumen\n\n## Detalles técnicos\n";
        QTest::newRow("heading by its text")
            << "Ver [[#Detalles técnicos]]." + headings << "<a href=\"#detalles-tecnicos\">Detalles técnicos</a>.";
        QTest::newRow("heading in another case") << "[[#RESUMEN]]" + headings << "<a href=\"#resumen\">RESUMEN</a>";
        QTest::newRow("heading with shown text") << "[[#Resumen|arriba]]" + headings << "<a href=\"#resumen\">arriba</a>";
        QTest::newRow("heading by its id") << "[[#detalles-tecnicos]]" + headings << "<a href=\"#detalles-tecnicos\">";
        QTest::newRow("first of two equal headings")
            << "[[#Otra]]\n\n# Otra\n\n# Otra" << "<a href=\"#otra\">Otra</a>";
        QTest::newRow("unknown heading is text") << "[[#Nada]]" + headings << note_link + "Nada</span>";
        QTest::newRow("note") << "Ver [[Otra nota]]." << "<p>Ver " + note_link + "Otra nota</span>.</p>";
        QTest::newRow("note with alias") << "[[Otra nota|la otra]]" << note_link + "la otra</span>";
        QTest::newRow("note with extension") << "[[Plan.md]]" << note_link + "Plan</span>";
        QTest::newRow("note and heading") << "[[Plan#Fechas]]" << note_link + "Plan › Fechas</span>";
        QTest::newRow("in a table cell with its bar")
            << "| A | B |\n|---|---|\n| [[Nota|alias]] | x |"
            << "<td>" + note_link + "alias</span></td>\n<td>x</td>";
        QTest::newRow("heading link in a cell")
            << "| A |\n|---|\n| [[#Resumen]] |" + headings << "<td><a href=\"#resumen\">Resumen</a></td>";
        QTest::newRow("across lines is text") << "[[Nota\nx]]" << "[[Nota<br />";
        QTest::newRow("markup characters in the name") << "[[a & b]]" << note_link + "a &amp; b</span>";
        QTest::newRow("in the table of contents' heading")
            << "[TOC]\n\n# Ver [[Nota]]" << "<a href=\"#ver-nota\">Ver Nota</a>";
    }
    void wiki_links()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        const QString html = render(markdown);
        QVERIFY2(html.contains(expected), qPrintable(html));
        QVERIFY2(!html.contains("[[") || QByteArray(QTest::currentDataTag()) == "across lines is text", qPrintable(html));
    }

    // A mark may be written so that it stands whole only once cmark-gfm has read the line (an
    // escape, an entity); in a note whose other blocks hold plain marks it is found all the same,
    // in every kind of block.
    void marks_made_by_escapes_are_found_in_every_block_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("expected");
        QTest::newRow("escaped bracket") << "b [\\[Nota]] y" << note_link + "Nota</span>";
        QTest::newRow("escaped equals") << "c =\\=m=\\= d" << "c <mark>m</mark> d";
        QTest::newRow("entity") << "e =&#61;n=&#61; f" << "e <mark>n</mark> f";
        QTest::newRow("in a list") << "- x [\\[Lista]]" << note_link + "Lista</span>";
        QTest::newRow("in a table cell") << "| h |\n|---|\n| &#91;[Celda]] |" << note_link + "Celda</span>";
        QTest::newRow("in a quote") << "> q =\\=c=\\=" << "q <mark>c</mark>";
        QTest::newRow("in a footnote") << "x[^1]\n\n[^1]: n =\\=f=\\=" << "n <mark>f</mark>";
    }
    void marks_made_by_escapes_are_found_in_every_block()
    {
        QFETCH(QString, block);
        QFETCH(QString, expected);
        const QString html = render("Antes [[Otra]] y ==algo==.\n\n" + block + "\n\nDespués [[Más]] ==fin==.\n");
        QVERIFY2(html.contains(expected), qPrintable(html));
    }

    void a_table_keeps_its_columns_with_wiki_links_in_cells()
    {
        const QString html = render("| A | B | C |\n|---|---|---|\n| [[a|b]] | [[c|d|e]] | f |\n");
        QCOMPARE(html.count("<td>"), 3);
        QCOMPARE(html.count("<th>"), 3);
    }
};

TANDU_TEST_MAIN(TestNoteSyntax)
#include "test_note_syntax.moc"
