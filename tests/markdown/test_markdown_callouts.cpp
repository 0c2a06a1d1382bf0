// Callouts and front matter in the HTML the exports and read mode start from.
#include "app/markdown/callout.h"
#include "app/markdown/front_matter.h"
#include "app/markdown/markdown_renderer.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// The HTML with its line breaks and the blanks around tags gone, to compare structure.
QString squash(const QString &html)
{
    QString out = html;
    // Removes a line break together with the blanks touching it; blanks away from a break stay.
    // Breaks inside text go too, so "a\nb" becomes "ab", and expected HTML has to be written
    // without any.
    out.replace(QRegularExpression(QStringLiteral("\\s*\\n\\s*")), QString());
    return out;
}

QString render(const QString &markdown)
{
    return squash(MarkdownRenderer::process_markdown_content(markdown));
}

} // namespace

// Goes from the parts to the whole: first the header parser alone, then the rendered HTML, then
// front matter in the same pipeline, and finally the source positions.
class TestMarkdownCallouts : public QObject {
    Q_OBJECT
private slots:
    void parses_headers_data();
    void parses_headers();
    void renders_callouts_data();
    void renders_callouts();
    void leaves_front_matter_out_data();
    void leaves_front_matter_out();
    void title_from_front_matter_data();
    void title_from_front_matter();
    void source_lines_count_the_front_matter();
};

void TestMarkdownCallouts::parses_headers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("callout");
    QTest::addColumn<QString>("type");
    // The numeric value of the kind enum: note 0, info 1, tip 2, warning 3, danger 4, example 5,
    // quote 6. Reordering the enum breaks these rows.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("note with title") << "[!note] Nota importante" << true << "note" << 0 << "Nota importante" << "Nota importante";
    // The type keeps the spelling of the note, while the kind is matched without regard to case.
    QTest::newRow("upper case type") << "[!WARNING] Ojo" << true << "WARNING" << 3 << "Ojo" << "Ojo";
    QTest::newRow("fold minus") << "[!tip]- Plegado" << true << "tip" << 2 << "Plegado" << "Plegado";
    QTest::newRow("fold plus") << "[!example]+ Abierto" << true << "example" << 5 << "Abierto" << "Abierto";
    // The parsed title stays empty; only the shown title falls back to the type, with its first
    // letter raised.
    QTest::newRow("no title shows the type") << "[!danger]" << true << "danger" << 4 << "" << "Danger";
    QTest::newRow("unknown type is a note") << "[!pregunta] ¿Por qué?" << true << "pregunta" << 0 << "¿Por qué?" << "¿Por qué?";
    QTest::newRow("every kind: info") << "[!info] i" << true << "info" << 1 << "i" << "i";
    QTest::newRow("every kind: quote") << "[!quote] q" << true << "quote" << 6 << "q" << "q";
    QTest::newRow("title without a blank") << "[!note]Pegado" << true << "note" << 0 << "Pegado" << "Pegado";
    QTest::newRow("blanks around the title") << "[!note]    Título   " << true << "note" << 0 << "Título" << "Título";
    // In the rows that are no callout, the columns after the flag are fillers, because the test
    // returns before reading them.
    QTest::newRow("empty type") << "[!] nada" << false << "" << 0 << "" << "";
    QTest::newRow("no closing bracket") << "[!note título" << false << "" << 0 << "" << "";
    QTest::newRow("blank inside the type") << "[!no te] x" << false << "" << 0 << "" << "";
    QTest::newRow("no exclamation mark") << "[note] x" << false << "" << 0 << "" << "";
    QTest::newRow("not at the start") << "x [!note]" << false << "" << 0 << "" << "";
}

void TestMarkdownCallouts::parses_headers()
{
    QFETCH(QString, text);
    // This bool has the same name as the namespace. Lookup of a name before :: skips variables, so
    // callout::parse below still compiles.
    QFETCH(bool, callout);
    QFETCH(QString, type);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    const std::optional<callout::Header> header = callout::parse(text);
    QCOMPARE(header.has_value(), callout);
    if (!header)
        return;
    QCOMPARE(header->type, type);
    QCOMPARE(int(header->kind), kind);
    QCOMPARE(header->title, title);
    QCOMPARE(callout::shown_title(*header), shown);
    // Ties title_start to the original text: what follows it must be the title. Trimming leaves
    // open whether it points at the blanks or after them, but in "[!tip]- Plegado" it has to be
    // past the fold marker.
    QCOMPARE(text.mid(header->title_start).trimmed(), title);
}

void TestMarkdownCallouts::renders_callouts_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html");
    // Opens the blockquote and writes the title but does not close it, so each row adds its body
    // and the closing tag. The two-argument arg call fills both places in one pass, so a percent
    // sequence in a title would not be replaced again.
    const QString box = QStringLiteral("<blockquote class=\"callout\" data-callout=\"%1\"><p class=\"callout-title\"><strong>%2</strong></p>");
    QTest::newRow("title and body") << "> [!warning] Cuidado\n> Algo puede salir mal."
                                    << box.arg("warning", "Cuidado") + "<p>Algo puede salir mal.</p></blockquote>";
    QTest::newRow("title keeps its inline Markdown")
        << "> [!tip] Un *buen* `truco`\n> cuerpo"
        << box.arg("tip", "Un <em>buen</em> <code>truco</code>") + "<p>cuerpo</p></blockquote>";
    QTest::newRow("no title: the type") << "> [!danger]\n> cuerpo" << box.arg("danger", "Danger") + "<p>cuerpo</p></blockquote>";
    QTest::newRow("folding marker dropped") << "> [!note]- Plegado\n> cuerpo"
                                            << box.arg("note", "Plegado") + "<p>cuerpo</p></blockquote>";
    // The parser keeps "pregunta" as the type, but the attribute carries the name of the fallback
    // kind. The written title is kept.
    QTest::newRow("unknown type drawn as a note") << "> [!pregunta] ¿Qué?\n> cuerpo"
                                                  << box.arg("note", "¿Qué?") + "<p>cuerpo</p></blockquote>";
    // Without a body there must be no empty paragraph after the title.
    QTest::newRow("title only") << "> [!info] Solo el título" << box.arg("info", "Solo el título") + "</blockquote>";
    // Only the outer quote becomes a callout; the list and the inner quote go through as ordinary
    // blocks.
    QTest::newRow("several paragraphs, a list and a nested quote")
        << "> [!example] E\n> uno\n>\n> - a\n> - b\n>\n> > dentro"
        << box.arg("example", "E") + "<p>uno</p><ul><li>a</li><li>b</li></ul><blockquote><p>dentro</p></blockquote></blockquote>";
    // The blank line without ">" ends the first quote, so the two must not merge into one box.
    QTest::newRow("two callouts side by side")
        << "> [!note] A\n\n> [!tip] B"
        << box.arg("note", "A") + "</blockquote>" + box.arg("tip", "B") + "</blockquote>";
    QTest::newRow("plain quote stays a quote") << "> cita\n> normal" << "<blockquote><p>cita<br />normal</p></blockquote>";
    // Only the first line of a quote can be a header. Here the marker comes second and stays as
    // text after the line break.
    QTest::newRow("header on a later line is text")
        << "> cita\n> [!note] no" << "<blockquote><p>cita<br />[!note] no</p></blockquote>";
    QTest::newRow("nested quote is no callout")
        << "> > [!note] dentro" << "<blockquote><blockquote><p>[!note] dentro</p></blockquote></blockquote>";
    // The expected text has no break before the closing code tag because squash removes it.
    QTest::newRow("inside a fence it is code")
        << "```\n> [!note] x\n```" << "<pre><code>&gt; [!note] x</code></pre>";
    QTest::newRow("in a list item") << "- > [!tip] T\n  > cuerpo"
                                    << "<ul><li>" + box.arg("tip", "T") + "<p>cuerpo</p></blockquote></li></ul>";
}

void TestMarkdownCallouts::renders_callouts()
{
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    QCOMPARE(render(markdown), html);
}

void TestMarkdownCallouts::leaves_front_matter_out_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html");
    // The heading is the whole output: neither a rule from the fences nor the title value may
    // appear in it.
    QTest::newRow("block then heading")
        << "---\ntitle: Mi nota\ntags: [a]\n---\n# Hola\n" << "<h1 id=\"hola\">Hola</h1>";
    // Without the block, the closing "---" would make its lines a setext heading.
    QTest::newRow("no setext heading") << "---\nclave: valor\n---\ntexto" << "<p>texto</p>";
    // With no closing fence nothing is stripped, so the dashes become a rule and the key an
    // ordinary paragraph.
    QTest::newRow("unclosed stays text") << "---\nclave: valor\n" << "<hr /><p>clave: valor</p>";
    // Shows ordinary Markdown at work: the first dashes follow a blank line and make a rule, while
    // the second ones underline "a: b" and turn it into a level 2 heading.
    QTest::newRow("not at the start") << "texto\n\n---\na: b\n---\n" << "<p>texto</p><hr /><h2 id=\"a-b\">a: b</h2>";
}

void TestMarkdownCallouts::leaves_front_matter_out()
{
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    QCOMPARE(render(markdown), html);
}

void TestMarkdownCallouts::title_from_front_matter_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("title");
    QTest::newRow("title given") << "---\ntitle: \"Reunión: martes\"\n---\nx" << "Reunión: martes";
    QTest::newRow("no title key") << "---\ntags: [a]\n---\nx" << "nota";
    // The line looks like a title key, but without fences it is body text, so the fallback is
    // used.
    QTest::newRow("no front matter") << "title: x\n" << "nota";
    QTest::newRow("list as title") << "---\ntitle: [a, b]\n---\n" << "nota";
}

void TestMarkdownCallouts::title_from_front_matter()
{
    QFETCH(QString, markdown);
    QFETCH(QString, title);
    // "nota" is the fallback passed in, so rows expecting it check that no usable title was found.
    QCOMPARE(front_matter::title_or(markdown, QStringLiteral("nota")), title);
}

// Read mode finds its place through these: numbered by the note's own lines.
void TestMarkdownCallouts::source_lines_count_the_front_matter()
{
    const QString html = MarkdownRenderer::render_with_source_lines(
        QStringLiteral("---\na: 1\n---\n# Uno\n\ntexto\n\n> [!note] T\n> c"));
    QVERIFY2(html.contains(QLatin1String("<h1 id=\"uno\" data-sourcepos=\"4:1-4:5\">")), qPrintable(html));
    QVERIFY2(html.contains(QLatin1String("<p data-sourcepos=\"6:1-6:5\">texto</p>")), qPrintable(html));
    // The end 9:3 is the last column of "> c". The whole opening tag is matched, so the order of
    // its attributes matters as well.
    QVERIFY2(html.contains(QLatin1String("<blockquote class=\"callout\" data-callout=\"note\" data-sourcepos=\"8:1-9:3\">")),
             qPrintable(html));
    // The plain renderer must add no positions, or the exact HTML comparisons in the tests above
    // would fail.
    QVERIFY(!MarkdownRenderer::process_markdown_content(QStringLiteral("# Uno")).contains(QLatin1String("sourcepos")));
}

// No application object is created for these tests, so the rendering they call has to work without
// one.
QTEST_APPLESS_MAIN(TestMarkdownCallouts)
#include "test_markdown_callouts.moc"
