/*
 * Tests the renderer around the converter: the repairs and rewrites made to a note beforehand, the
 * shielding of certain raw HTML behind tokens, and its return afterwards. Some slots call the
 * preparation steps by themselves, and others render whole notes to show that these steps leave
 * code untouched and do not disturb the converter's features. The rest covers the fallback when
 * conversion fails, input built to be slow or deeply nested, and rendering from several threads.
 * Work that might hang runs on detached threads, which share their state with the test through
 * shared pointers. Unlike a comparison by fragments, many tests here fix the exact HTML, line
 * breaks included.
 */
#include "test_support.h"

#include "app/markdown/markdown_code_regions.h"
#include "app/markdown/markdown_converter.h"
#include "app/markdown/markdown_prepare.h"
#include "app/markdown/markdown_renderer.h"

#include <QRegularExpression>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// Keeps the line breaks, since many expectations below compare the complete output; tests that do
// not care remove them on their own.
QString render(const QString &markdown)
{
    return MarkdownRenderer::process_markdown_content(markdown);
}

// The character lies outside Latin-1, so it is decoded explicitly from UTF-8.
const QString clip = QString::fromUtf8("📎");

// Runs the renderer on a thread of its own and waits for it a generous while: the tests only ask
// whether hostile input finishes at all (a hung renderer fails the test instead of hanging it).
struct Background {
    // Written last by the worker and read first by the test. Being atomic, it also publishes html:
    // whoever sees true sees the finished string.
    std::atomic<bool> done = false;
    // Not protected by itself, so it must not be read until done is true.
    QString html;
};
std::shared_ptr<Background> render_in_background(const QString &markdown)
{
    // Shared ownership, because a test that gives up after its timeout returns while the worker
    // may still be running; the worker then writes to memory it still holds.
    auto state = std::make_shared<Background>();
    // The lambda takes the state and the note by value, so nothing on the caller's stack is used
    // after this function returns.
    std::thread([state, markdown] {
        state->html = render(markdown);
        state->done = true;
    }).detach();
    return state;
}

} // namespace

class TestMarkdownRenderer : public QObject {
    Q_OBJECT
private slots:
    // A note with much code has its fences lexed ahead from its text, while cmark-gfm parses it:
    // whatever that scan misreads must render as the same note with little code does.
    void code_lexed_ahead_renders_as_code_lexed_after_data()
    {
        // These notes are chosen so that a simple scan for fences could disagree with the parser
        // about where code starts, where it ends or which language it has.
        QTest::addColumn<QString>("markdown");
        // To the parser this is raw HTML, not code, although the fence lines look perfectly
        // regular.
        QTest::newRow("fence inside an HTML block") << "<div>\n```python\nx = 1\n```\n</div>\n";
        QTest::newRow("fence in a list item") << "- item\n\n  ```python\n  x = 1\n  ```\n";
        QTest::newRow("fence in a quote") << "> ```python\n> x = 1\n> ```\n";
        QTest::newRow("indented fence") << "  ```python\n  x = 1\n   y = 2\n  ```\n";
        // A closing fence may be longer than the opening one and indented by up to three blanks,
        // so five marks close four here.
        QTest::newRow("longer closing fence, indented") << "````python\nx = 1\n   `````\n";
        // Backticks do not close a fence of tildes, so the third line is code.
        QTest::newRow("fence of the other mark inside") << "~~~python\n```\nx = 1\n~~~\n";
        // A closing fence cannot have text behind it, so "y = 2" is still inside the block and
        // only the last line ends it.
        QTest::newRow("closing fence with text after it") << "```python\nx = 1\n``` no\ny = 2\n```\n";
        QTest::newRow("escaped info string") << "```py\\thon\nx = 1\n```\n";
        // Entities are resolved in an info string: &#112; is the letter p, which makes the
        // language python.
        QTest::newRow("entity in the info string") << "```&#112;ython\nx = 1\n```\n";
        // The block runs to the end of the note, so there is no closing line for a scan to find.
        QTest::newRow("never closed") << "```python\nx = 1\ny = 2\n";
        QTest::newRow("carriage returns") << "```python\r\nx = 1\r\n```\r\n";
        QTest::newRow("placeholder in code") << "```python\nx = '&nbsp;'\n```\n";
    }
    // The same case is rendered twice, once behind a large amount of code and once by itself, and
    // the results must agree.
    void code_lexed_ahead_renders_as_code_lexed_after()
    {
        QFETCH(QString, markdown);
        // Enough code for the renderer to lex it ahead, in blocks of their own before the case.
        QString code;
        for (int i = 0; i < 48; ++i) {
            code += QStringLiteral("```python\n");
            for (int line = 0; line < 20; ++line)
                code += QStringLiteral("valor_%1 = [x * %2 for x in range(%1)]  # cuenta\n").arg(i).arg(line);
            code += QStringLiteral("```\n\n");
        }
        // Guards the premise of the test. The 960 lines of about 48 characters come to some 46000,
        // well above 32768; should the blocks ever be made shorter, this fails instead of letting
        // the test pass without meaning anything.
        QVERIFY(code.size() > 32 * 1024);
        const QString together = MarkdownRenderer::process_markdown_content(code + markdown);
        // Rendering the parts separately and joining them is a fair comparison because the filler
        // ends in a closed fence and a blank line, so nothing in it runs on into the case.
        QCOMPARE(together, MarkdownRenderer::process_markdown_content(code)
                               + MarkdownRenderer::process_markdown_content(markdown));
    }

    // The renderer's quick search for a mark answers as QString::contains and indexOf do.
    void finds_marks_as_contains_does_data()
    {
        // The texts aim at the usual slips of a hand-written search: stopping at a false start,
        // running past the end, or missing a match that begins inside a failed one.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mark");
        QTest::newRow("absent") << "sin marca alguna" << "[[";
        QTest::newRow("first character only") << "[uno] [dos" << "[[";
        QTest::newRow("at the start") << "[[nota]]" << "[[";
        QTest::newRow("at the very end") << "texto *[" << "*[";
        // The text ends in the middle of the mark, so the comparison must stop there and report no
        // match.
        QTest::newRow("cut off by the end") << "texto [TO" << "[TOC]";
        QTest::newRow("after a false start") << "[[T [TOC]" << "[TOC]";
        // The mark fits at 0 and again at 1. Searching from 1 has to give 1, and searching from 2
        // has to give nothing, since a blank follows the third backtick.
        QTest::newRow("overlapping the false start") << "``` `" << "``";
        // The text before the mark holds characters beyond Latin-1 and an emoji that takes two
        // UTF-16 units; positions still have to count units as QString does.
        QTest::newRow("beyond other scripts") << QString::fromUtf8("ñandú 😀 日本 &nbsp;") << "&nbsp;";
        QTest::newRow("case matters") << "[toc]" << "[TOC]";
        QTest::newRow("empty text") << "" << "```";
    }
    // Qt's own functions serve as the reference, so the table needs no expected positions.
    void finds_marks_as_contains_does()
    {
        QFETCH(QString, text);
        QFETCH(QString, mark);
        // QLatin1String only points at the bytes, so this array has to stay alive as long as the
        // views made from it below.
        const QByteArray latin1 = mark.toLatin1();
        QCOMPARE(md_code_regions::holds(text, QLatin1String(latin1)), text.contains(mark));
        QCOMPARE(md_code_regions::holds(text, QStringView(mark)), text.contains(mark));
        // Tries every starting point, including the end of the text and one beyond it, where the
        // answer must still equal that of indexOf.
        for (qsizetype from = 0; from <= text.size() + 1; ++from)
            QCOMPARE(md_code_regions::find_mark(text, QLatin1String(latin1), from), text.indexOf(mark, from));
    }

    void repairs_escapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("repaired");
        // C++ doubles the backslashes in these literals: the note itself has one backslash before
        // the backticks.
        QTest::newRow("escaped fence") << "\\```python" << "```python";
        QTest::newRow("escaped image") << "!\\[a](b.png)" << "![a](b.png)";
        QTest::newRow("escaped bracket") << "a\\]b" << "a]b";
        // All three repairs meet in one string: the image opening, the closing bracket and the
        // fence each lose their backslash without spoiling the others.
        QTest::newRow("order: fence, image, bracket") << "!\\[x\\]\\```" << "![x]```";
        QTest::newRow("everywhere") << "\\] \\] \\]" << "] ] ]";
    }
    // Calls the repair by itself, so a failure here points to that step and not to the conversion.
    void repairs_escapes()
    {
        QFETCH(QString, text);
        QFETCH(QString, repaired);
        QCOMPARE(md_prepare::repair_escapes(text), repaired);
    }

    void escapes_are_repaired_before_conversion()
    {
        // CommonMark would print the same for an escaped bracket, so this line shows only that the
        // repair does no harm; the fence below is where the order of the steps becomes visible.
        QCOMPARE(render("a\\]b"), QString("<p>a]b</p>\n"));
        // An escaped fence becomes a real one.
        QCOMPARE(render("\\```\n*x*\n\\```").remove('\n'), QString("<pre><code>*x*</code></pre>"));
    }

    // Code is printed as written: no repair, rewrite or shielding of ours reaches inside it.
    void code_keeps_its_text_data()
    {
        // The expected column is a fragment, not the complete output, so rows can stop in the
        // middle of a tag or leave out the colouring around it.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");
        const QString link = "<a href=\"attachment://3\">a.pdf</a>";
        const QString escaped_link = "&lt;a href=&quot;attachment://3&quot;&gt;a.pdf&lt;/a&gt;";
        const QString span = "<span class=\"c\">" + clip + "</span>";
        QTest::newRow("escaped bracket in a fence") << "```\na\\]b\n```" << "<pre><code>a\\]b\n</code></pre>";
        // The same sequence stands inside and outside a code span. Inside, the backslash is kept;
        // outside, it is removed.
        QTest::newRow("escaped bracket in a code span") << "`a\\]b` y c\\]d" << "<code>a\\]b</code> y c]d";
        // The outer fence has four marks, so the escaped three inside are content. Repairing them
        // would change what the reader sees.
        QTest::newRow("escaped fence inside a fence")
            << "````\n\\```\n````" << "<pre><code>\\```\n</code></pre>";
        QTest::newRow("embed in a fence") << "```markdown\n![[x.png|100]]\n```" << "![[x.png|100]]";
        QTest::newRow("embed in a tilde fence") << "~~~\n![[x.png|100]]\n~~~" << "<pre><code>![[x.png|100]]\n</code></pre>";
        QTest::newRow("embed in a code span") << "`![[x.png|100]]`" << "<code>![[x.png|100]]</code>";
        // A single backtick does not end a span opened with two, so the embed behind it is still
        // code.
        QTest::newRow("embed in a double-backtick span") << "``a ` ![[x.png]]``" << "<code>a ` ![[x.png]]</code>";
        // The counterpart to the rows above: once the span is closed, the embed must be rewritten,
        // here to an image with a size.
        QTest::newRow("embed after a code span") << "`a` ![[x.png|9]]" << "<code>a</code> <img src=\"x.png\"";
        // The fence is recognised behind the quote mark too, so looking for fences only at the
        // very start of a line would not be enough.
        QTest::newRow("embed in a fence in a quote") << "> ```\n> ![[x.png]]\n> ```" << "![[x.png]]";
        // The blank line does not end an unclosed fence, and the text after it is code as well.
        QTest::newRow("unclosed fence runs to the end") << "```\n![[x.png]]\n\ntexto" << "![[x.png]]\n\ntexto";
        // Code shows the entity's letters, so its ampersand is escaped. A token put here and
        // restored later would print a real blank instead.
        QTest::newRow("nbsp in a fenced block") << "```\na&nbsp;b\n```" << "<pre><code>a&amp;nbsp;b\n</code></pre>";
        QTest::newRow("nbsp in a highlighted block") << "```python\nx = 'a&nbsp;b'\n```" << "'a&amp;nbsp;b'";
        QTest::newRow("nbsp in a code span") << "`a&nbsp;b`" << "<code>a&amp;nbsp;b</code>";
        QTest::newRow("link in a code span") << "`" + link + "`" << "<code>" + escaped_link + "</code>";
        QTest::newRow("link in a code block") << "```\n" + link + "\n```" << "<pre><code>" + escaped_link + "\n";
        QTest::newRow("span in a code span") << "`" + span + "`" << "<code>&lt;span class=&quot;c&quot;&gt;" + clip;
        QTest::newRow("wiki link in a code span") << "`[[Nota|alias]]`" << "<code>[[Nota|alias]]</code>";
        QTest::newRow("highlight in a code span") << "`==a==`" << "<code>==a==</code>";
        QTest::newRow("highlight in a fence") << "```\n==a==\n```" << "<pre><code>==a==\n</code></pre>";
    }
    // Looks for one fragment per row, then makes sure no token was left behind in the code.
    void code_keeps_its_text()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        const QString html = render(markdown);
        QVERIFY2(html.contains(expected), qPrintable(html));
        QVERIFY(!html.contains("HTML-PLACEHOLDER"));
    }

    void rewrites_wiki_embeds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rewritten");
        // A size is drawn: the image is written with it; any other suffix is dropped.
        QTest::newRow("name and width") << "![[foto.png|300]]" << "<img src=\"foto.png\" alt=\"foto.png\" width=\"300\" />";
        // The part after "#" stays in src but is left out of the alt text, and "100x145" is split
        // into width and height.
        QTest::newRow("width and height") << "![[foto.png#icon|100x145]]"
                                          << "<img src=\"foto.png#icon\" alt=\"foto.png\" width=\"100\" height=\"145\" />";
        QTest::newRow("fragment kept for the resolver, out of the text shown")
            << "![[foto.png#icon]]" << "![foto.png](foto.png#icon)";
        // A sized embed is written as HTML, so a quote or angle bracket in the name has to be
        // escaped in both attributes.
        QTest::newRow("sized name escaped") << "![[a\"<b>.png|20]]"
                                            << "<img src=\"a&quot;&lt;b&gt;.png\" alt=\"a&quot;&lt;b&gt;.png\" width=\"20\" />";
        QTest::newRow("an alias is no size") << "![[foto.png|Mi foto]]" << "![foto.png](foto.png)";
        // The name ends at the first bar; everything after it is the suffix, which is no size here
        // and is dropped.
        QTest::newRow("first of several bars") << "![[a|b|c]]" << "![a](a)";
        QTest::newRow("no bar") << "![[plano.jpg]]" << "![plano.jpg](plano.jpg)";
        // "x9" lacks a width, so it does not count as a size and the second embed becomes an
        // ordinary Markdown image.
        QTest::newRow("two on a line") << "![[a.png]] y ![[b.png|x9]]" << "![a.png](a.png) y ![b.png](b.png)";
        QTest::newRow("closing on the next line") << "![[foto.png\n]]" << "![[foto.png\n]]";
        // An opening without an end on its own line is left as it is and must not swallow the
        // embed on the line below.
        QTest::newRow("unclosed then closed on a later line")
            << "![[uno\n![[dos.png]]" << "![[uno\n![dos.png](dos.png)";
        // The first "]]" closes the embed, and the two brackets left over remain as text.
        QTest::newRow("shortest match") << "![[a]]]]" << "![a](a)]]";
        // A bare Markdown destination ends at a blank, so such names are put between angle
        // brackets. Names without blanks or parentheses are written bare.
        QTest::newRow("blanks need brackets") << "![[mi foto.png]]" << "![mi foto.png](<mi foto.png>)";
        QTest::newRow("parentheses need brackets") << "![[a (1).png]]" << "![a (1).png](<a (1).png>)";
        // Only the text in the square brackets is escaped, where "_", "*" and "]" would act as
        // markup. The destination keeps the name as it is.
        QTest::newRow("markup in the name is escaped") << "![[a_b*c].png]]" << "![a\\_b\\*c\\].png](a_b*c].png)";
    }
    void rewrites_wiki_embeds()
    {
        QFETCH(QString, text);
        QFETCH(QString, rewritten);
        QCOMPARE(md_prepare::rewrite_wiki_embeds(text), rewritten);
    }

    void embeds_become_images_whose_source_is_the_whole_name_data()
    {
        // Complements the table above by following the rewritten embed through the converter:
        // escaping that looks right as Markdown must also come back as the original name.
        QTest::addColumn<QString>("embed");
        QTest::addColumn<QString>("name");
        QTest::newRow("alias dropped") << "![[foto.png|mi foto]]" << "foto.png";
        QTest::newRow("blanks") << "![[foto de las vacaciones.png]]" << "foto de las vacaciones.png";
        QTest::newRow("parentheses") << "![[plano (final).png]]" << "plano (final).png";
        QTest::newRow("angle bracket") << "![[a>b.png]]" << "a>b.png";
        QTest::newRow("accents") << "![[señal.png]]" << "señal.png";
        QTest::newRow("underscores and stars") << "![[mi_foto*1*.png]]" << "mi_foto*1*.png";
    }
    void embeds_become_images_whose_source_is_the_whole_name()
    {
        QFETCH(QString, embed);
        QFETCH(QString, name);
        // Words on both sides keep the embed inside a paragraph, so the image is parsed as inline
        // markup.
        const QString html = render("Antes " + embed + " después");
        // Both captures stop at the first quote, and the closing " />" directly after alt means
        // that a size or any other attribute would make the match fail.
        static const QRegularExpression image(R"re(<img src="([^"]*)" alt="([^"]*)" />)re");
        const auto m = image.match(html);
        QVERIFY2(m.hasMatch(), qPrintable(html));
        // The converter percent-encodes blanks and accented letters in the address, so src is
        // decoded before it is compared with the name.
        QCOMPARE(QUrl::fromPercentEncoding(m.captured(1).toUtf8()), name);
        QCOMPARE(m.captured(2), name.toHtmlEscaped());
    }

    // A sized embed is an image with its size in the paragraph, also with blanks in its name.
    void sized_embeds_keep_their_size_data()
    {
        QTest::addColumn<QString>("embed");
        QTest::addColumn<QString>("html");
        QTest::newRow("width") << "![[foto.png|300]]" << "<img src=\"foto.png\" alt=\"foto.png\" width=\"300\" />";
        // The blanks stay blanks in src, because a sized embed is already an HTML tag and does not
        // go through Markdown's handling of addresses.
        QTest::newRow("blanks and both sides") << "![[foto de las vacaciones.png|200x100]]"
                                               << "<img src=\"foto de las vacaciones.png\" alt=\"foto de las "
                                                  "vacaciones.png\" width=\"200\" height=\"100\" />";
    }
    void sized_embeds_keep_their_size()
    {
        QFETCH(QString, embed);
        QFETCH(QString, html);
        // Compares the complete output, which also proves that the paragraph is not split around
        // the image.
        QCOMPARE(render("Antes " + embed + " después"), "<p>Antes " + html + " después</p>\n");
    }

    // An image on a line of its own after a blank line is, to cmark-gfm, a raw HTML block with no
    // paragraph around it, and the exports' layout then pours it into the paragraph before: it must
    // come out as a paragraph of its own, as a Markdown image on its own line does.
    void images_alone_on_their_line_are_paragraphs_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("html");
        QTest::newRow("sized embed after a paragraph")
            << "Texto.\n\n![[foto.png|100]]\n\nMás."
            << "<p>Texto.</p>\n<p><img src=\"foto.png\" alt=\"foto.png\" width=\"100\" /></p>\n<p>Más.</p>\n";
        QTest::newRow("sized embed first in the note")
            << "![[foto.png|100x50]]"
            << "<p><img src=\"foto.png\" alt=\"foto.png\" width=\"100\" height=\"50\" /></p>\n";
        // The rule is not limited to images made from embeds: a tag typed into the note gets its
        // paragraph too, and is otherwise printed exactly as typed.
        QTest::newRow("written img tag") << "Texto.\n\n<img src=\"a.png\">\n"
                                         << "<p>Texto.</p>\n<p><img src=\"a.png\"></p>\n";
        // The quote mark stands before the image on its line, and the new paragraph has to end up
        // inside the blockquote.
        QTest::newRow("in a quote") << "> Texto.\n>\n> ![[foto.png|100]]"
                                    << "<blockquote>\n<p>Texto.</p>\n<p><img src=\"foto.png\" alt=\"foto.png\" "
                                       "width=\"100\" /></p>\n</blockquote>\n";
        // Only images get the paragraph; a div on its own line is left as a block.
        QTest::newRow("other HTML blocks stay blocks") << "Texto.\n\n<div>x</div>\n"
                                                       << "<p>Texto.</p>\n<div>x</div>\n";
    }
    // A bar inside a code span in a table cell is part of the cell, as in the editor; elsewhere
    // code keeps its text exactly.
    void code_bars_in_table_cells_data()
    {
        // Tables in GitHub's flavour split cells at each unescaped bar, even inside backticks, so
        // such a bar would otherwise cut the code span in two.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("code span in a cell") << "| A | B |\n|---|---|\n| `a|b` | c |"
                                             << "<td><code>a|b</code></td>\n<td>c</td>";
        // A bar the writer has already escaped must not be escaped a second time, or a backslash
        // would show up in the cell.
        QTest::newRow("already escaped") << "| A | B |\n|---|---|\n| `a\\|b` | c |"
                                         << "<td><code>a|b</code></td>\n<td>c</td>";
        // Covers a longer run of backticks and a row after the first, and the centred column shows
        // that the alignment row was still understood.
        QTest::newRow("double backticks, later row") << "| A | B |\n| --- | :-: |\n| x | y |\n| ``p|q`` | z |"
                                                     << "<td><code>p|q</code></td>\n<td align=\"center\">z</td>";
        QTest::newRow("code span outside a table") << "Texto `a|b` y más." << "<p>Texto <code>a|b</code> y más.</p>";
        QTest::newRow("table in a fence") << "```\n| A |\n|---|\n| `a|b` |\n```"
                                          << "<pre><code>| A |\n|---|\n| `a|b` |\n</code></pre>";
        // The blank line ends the table. A bar escaped beyond it would print its backslash,
        // because an ordinary code span keeps backslashes.
        QTest::newRow("paragraph after the table") << "| A |\n|---|\n| x |\n\nY `a|b`"
                                                   << "<p>Y <code>a|b</code></p>";
    }
    void code_bars_in_table_cells()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        const QString html = render(markdown);
        QVERIFY2(html.contains(expected), qPrintable(html));
    }

    void images_alone_on_their_line_are_paragraphs()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, html);
        QCOMPARE(render(markdown), html);
    }

    void tokens_have_the_documented_form()
    {
        static const QRegularExpression form("^HTML-PLACEHOLDER-[0-9a-f]{32}-END$");
        const QString token = md_prepare::new_token();
        QVERIFY2(form.match(token).hasMatch(), qPrintable(token));
        // The fixed prefix is 17 characters long. In the 32 hex digits that follow, number 12,
        // counted from zero, holds the UUID version.
        QCOMPARE(token.mid(17 + 12, 1), QString("4")); // a version 4 UUID
        // Digit 16 carries the UUID variant, which allows only 8, 9, a or b.
        QVERIFY(QString("89ab").contains(token.at(17 + 16)));
        // Two calls in a row must differ, since each shielded piece is found again by its token
        // alone.
        QVERIFY(md_prepare::new_token() != token);
    }

    void shields_the_three_raw_html_forms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shielded");
        const QString link = "<a href=\"attachment://12\" class=\"x\">informe.pdf</a>";
        const QString span = "<span class=\"c\" title=\"t\">" + clip + "</span>";
        QTest::newRow("attachment link") << "ver " + link + " hoy" << QStringList{link};
        // Guards against a match that runs from the first opening tag to the last closing one and
        // takes the text between the links along.
        QTest::newRow("two links on one line")
            << "<a href=\"attachment://1\">a</a> y <a href=\"attachment://2\">b</a>"
            << QStringList{"<a href=\"attachment://1\">a</a>", "<a href=\"attachment://2\">b</a>"};
        QTest::newRow("link over two lines is not shielded")
            << "<a href=\"attachment://12\">informe\n.pdf</a>" << QStringList{};
        QTest::newRow("link without digits is not shielded")
            << "<a href=\"attachment://x\">a</a>" << QStringList{};
        // The address has to be the first attribute, so a link that is equivalent as HTML but
        // written in another order is left to the converter.
        QTest::newRow("other first attribute is not shielded")
            << "<a class=\"x\" href=\"attachment://1\">a</a>" << QStringList{};
        QTest::newRow("case matters") << "<A href=\"attachment://1\">a</A>" << QStringList{};
        QTest::newRow("paperclip span") << span << QStringList{span};
        QTest::newRow("bare paperclip span") << "<span>" + clip + "</span>"
                                             << QStringList{"<span>" + clip + "</span>"};
        // The span must hold the paperclip and nothing else; other text in it has to remain open
        // to conversion.
        QTest::newRow("span with more than the paperclip is not shielded")
            << "<span>" + clip + " a</span>" << QStringList{};
        QTest::newRow("nbsp each on its own") << "a&nbsp;b&nbsp;c" << QStringList{"&nbsp;", "&nbsp;"};
        // The entity comes first in the text but last in the map: links are recorded first, then
        // spans, then entities, regardless of position.
        QTest::newRow("all three in order")
            << "&nbsp;" + span + link << QStringList{link, span, "&nbsp;"};
    }
    // Collects what was taken out and checks it against the list, then puts it back to show that
    // nothing else in the text was altered.
    void shields_the_three_raw_html_forms()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shielded);
        md_prepare::PlaceholderMap map;
        const QString prepared = md_prepare::shield_raw_html(text, map);
        QStringList originals;
        QSet<QString> tokens;
        for (const auto &[token, original] : map) {
            originals << original;
            tokens.insert(token);
            // An entry whose token is not in the prepared text could never be put back.
            QVERIFY(prepared.contains(token));
        }
        QCOMPARE(originals, shielded);
        // A set drops duplicates, so equal sizes mean that no token was used twice, not even for
        // two identical entities.
        QCOMPARE(tokens.size(), qsizetype(map.size())); // every occurrence its own token
        QCOMPARE(md_prepare::restore(prepared, map), text);
    }

    // Shielded HTML comes out exactly as written wherever it stood outside code.
    void shielded_html_round_trips_data()
    {
        // The same three forms in different surroundings, since a paragraph, a heading and a table
        // cell are produced by different parts of the converter.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");
        const QString link = "<a href=\"attachment://3\">a.pdf</a>";
        const QString span = "<span class=\"c\">" + clip + "</span>";
        QTest::newRow("nbsp in a paragraph") << "a&nbsp;b" << "<p>a&nbsp;b</p>";
        QTest::newRow("link in a paragraph") << "ver " + link << "<p>ver " + link + "</p>";
        QTest::newRow("span in a paragraph") << "clip " + span << "<p>clip " + span + "</p>";
        QTest::newRow("nbsp in a heading") << "# A&nbsp;B" << "A&nbsp;B";
        QTest::newRow("nbsp in a table cell") << "| a |\n|---|\n| x&nbsp;y |" << "<td>x&nbsp;y</td>";
    }
    void shielded_html_round_trips()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        const QString html = render(markdown);
        QVERIFY2(html.contains(expected), qPrintable(html));
        QVERIFY(!html.contains("HTML-PLACEHOLDER"));
        // This would mean that the entity was treated as plain text and its ampersand escaped.
        QVERIFY(!html.contains("&amp;nbsp;"));
    }

    void two_nbsp_come_back_both()
    {
        QCOMPARE(render("uno&nbsp;dos&nbsp;tres"), QString("<p>uno&nbsp;dos&nbsp;tres</p>\n"));
    }

    void an_attachment_link_over_two_lines_goes_through_the_converter()
    {
        // Not shielded: the converter sees an opening tag, text and a closing tag like any raw HTML.
        const QString html = render("<a href=\"attachment://5\">uno\ndos</a>");
        // The break between the two words shows that the text inside the link was converted like
        // any other.
        QCOMPARE(html, QString("<p><a href=\"attachment://5\">uno<br />\ndos</a></p>\n"));
    }

    // No feature of the converter may change text inside a token.
    void features_leave_tokens_whole_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");
        // HTML and END are also words of the token itself. The abbreviations have to be marked in
        // the prose, yet a tag placed inside a token would make it impossible to find again.
        QTest::newRow("abbreviations named like the token's words")
            << "El HTML y END.&nbsp;Fin <span>" + clip + "</span>\n\n*[HTML]: Hyper Text\n*[END]: Final"
            << "<p>El <abbr title=\"Hyper Text\">HTML</abbr> y <abbr title=\"Final\">END</abbr>.&nbsp;Fin <span>" + clip + "</span></p>";
        // A token contains hex digits and the word PLACEHOLDER, so these two definitions try to
        // hit it from within.
        QTest::newRow("abbreviation of hex digits")
            << "a&nbsp;b\n\n*[PLACEHOLDER]: x\n*[a]: y" << "&nbsp;";
        // The id is built from the heading without its token: the two words close up to "unodos",
        // and no random digits get into an address.
        QTest::newRow("heading id without the token")
            << "# Uno&nbsp;dos" << "<h1 id=\"unodos\">Uno&nbsp;dos</h1>";
        // The heading's text is used twice, once in the list and once in the heading, so the one
        // token must be restored in both places.
        QTest::newRow("table of contents keeps the token")
            << "[TOC]\n\n# Uno&nbsp;dos"
            << "<a href=\"#unodos\">Uno&nbsp;dos</a></li></ul></div><h1 id=\"unodos\">Uno&nbsp;dos</h1>";
        QTest::newRow("definition lists keep the token")
            << "Té&nbsp;rmino\n: De&nbsp;finición" << "<dt>Té&nbsp;rmino</dt><dd>De&nbsp;finición</dd>";
    }
    void features_leave_tokens_whole()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        const QString html = render(markdown).remove('\n');
        QVERIFY2(html.contains(expected), qPrintable(html));
        // Also looks for the bare word, because a token broken up by a feature would no longer
        // contain the complete prefix.
        QVERIFY2(!html.contains("HTML-PLACEHOLDER") && !html.contains("PLACEHOLDER"), qPrintable(html));
        // Each one once (the table of contents repeats its heading's).
        QCOMPARE(html.count("&nbsp;"), markdown.count("&nbsp;") * (markdown.contains("[TOC]") ? 2 : 1));
    }

    // A note that cannot be converted still has to be readable. The test mixes one cause of
    // failure with each kind of preparation and checks what became of them in the fallback.
    void failure_returns_the_prepared_text_escaped_in_one_pre()
    {
        // Must exist before rendering starts so that the message about the failure is captured.
        test_support::DiagCapture capture;
        // Five quote marks beyond the limit, which makes the converter throw on this note.
        const QString deep = QString(">").repeated(MarkdownConverter::max_nesting + 5);
        const QString link = "<a href=\"attachment://9\">f.pdf</a>";
        const QString markdown = deep + " cita\n\n![[foto.png|nota]] a&nbsp;b " + link
                                 + "\n<b>negrita</b> y x < y\n\\]fin";
        const QString html = render(markdown);

        QVERIFY(html.startsWith("<pre>"));
        QVERIFY(html.endsWith("</pre>"));
        QCOMPARE(html.count("<pre>"), 1);
        // Markdown source, shown as text: embeds rewritten, escapes repaired...
        QVERIFY(html.contains("![foto.png](foto.png)"));
        // The repair of the escaped bracket was done before the failure, so it is visible in the
        // fallback as well.
        QVERIFY(html.contains("]fin"));
        QVERIFY(html.contains("&gt;&gt;&gt; cita"));
        // Everything except the shielded pieces is escaped, so tags in the note are shown and not
        // acted on.
        QVERIFY(html.contains("&lt;b&gt;negrita&lt;/b&gt; y x &lt; y"));
        // ...and the shielded HTML restored as written.
        QVERIFY(html.contains("a&nbsp;b " + link));
        QVERIFY(!html.contains("HTML-PLACEHOLDER"));

        const QStringList errors = capture.lines().filter("Markdown Error: ");
        // One failed note gives exactly one message.
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith("Markdown Error: "));
        // The prefix must be followed by some text saying what went wrong.
        QVERIFY(errors.first().size() > QString("Markdown Error: ").size());
    }

    // Makes the message of the failure test meaningful: a note that converts leaves the
    // diagnostics empty.
    void success_prints_nothing()
    {
        test_support::DiagCapture capture;
        render("# Hola\n\ntexto");
        QVERIFY(capture.lines().isEmpty());
    }

    void empty_note()
    {
        // No empty paragraph or pre is made out of nothing.
        QCOMPARE(render(""), QString());
    }

    void hostile_input_finishes_data()
    {
        // Each row targets something that could recurse too deeply or take quadratic time. Only
        // the finishing is judged, not the HTML.
        QTest::addColumn<QString>("markdown");
        QTest::newRow("100000 nested block quotes") << QString(">").repeated(100000) + " x";
        QTest::newRow("100000 spaced block quotes") << QString("> ").repeated(100000) + "x\n" + "y";
        QTest::newRow("100000 brackets")
            << QString("[").repeated(100000) + "x" + QString("]").repeated(100000);
        // No link is ever completed, so every opening could send the parser to the end of the line
        // in vain.
        QTest::newRow("100000 unclosed link openings") << QString("[a](").repeated(100000);
        QTest::newRow("50000 nested emphasis")
            << QString("*").repeated(50000) + "a" + QString("*").repeated(50000);
        // Each item is indented two blanks more than the one before, so 1500 lines hold over two
        // million blanks. The lambda is called on the spot because the row needs the finished
        // string.
        QTest::newRow("deeply nested lists") << [] {
            QString s;
            for (int i = 0; i < 1500; ++i)
                s += QString("  ").repeated(i) + "- a\n";
            return s;
        }();
        // The word and its blank are 8 characters, hence the division: the line comes to 10 * 1024
        // * 1024 characters.
        QTest::newRow("10 MB single line") << QString("palabra ").repeated(10 * 1024 * 1024 / 8);
        // Strings together the beginnings of embeds, spans, links and images without ever
        // finishing one, which tempts each search to scan the rest of the line every time.
        QTest::newRow("10 MB line of unfinished openings")
            << QString("![[<span <a href=\"attachment://1\" &nbsp; <img src=\"image://db/1\" ")
                   .repeated(10 * 1024 * 1024 / 64);
        QTest::newRow("100000 markdown blocks never closed")
            << QString("<div markdown=\"1\">\n").repeated(100000);
        // A single line of four million characters that looks like a million nested tags, on which
        // the search for the matching closing tag must not start over again and again.
        QTest::newRow("a markdown block over a long line of tags")
            << "<div markdown=\"1\">" + QString("<div").repeated(1000000) + "\n</div>";
        // All the definitions must be read although the text uses only two of them, A1 and A99999.
        QTest::newRow("100000 abbreviation definitions") << [] {
            QString s = "A1 y A99999\n\n";
            for (int i = 0; i < 100000; ++i)
                s += QString("*[A%1]: abreviatura %1\n").arg(i);
            return s;
        }();
        QTest::newRow("100000 definitions of one term") << "Término\n" + QString(": def\n").repeated(100000);
        // Identical headings all want the same id. Trying suffixes from 1 for each one would take
        // about five thousand million attempts in total.
        QTest::newRow("100000 headings and a table of contents") << [] {
            QString s = "[TOC]\n\n";
            for (int i = 0; i < 100000; ++i)
                s += "# T\n";
            return s;
        }();
    }
    // Starts the renderer on another thread and polls, so that a hang ends in a failed row after
    // 20 seconds.
    void hostile_input_finishes()
    {
        QFETCH(QString, markdown);
        auto state = render_in_background(markdown);
        QTRY_VERIFY_WITH_TIMEOUT(state->done.load(), 20000);
        // Reached only when done was seen as true, so reading html no longer competes with the
        // worker.
        QVERIFY(!state->html.isEmpty());
    }

    // The same note is rendered by four threads at once and compared with a result made beforehand
    // on a single thread; state shared between parses would show up as a difference.
    void renders_from_several_threads_at_once()
    {
        QFile file(QString(TANDU_FIXTURES_DIR) + "/rendering/all_features.md");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString note = QString::fromUtf8(file.readAll());
        const QString expected = render(note);
        // Lives behind a shared pointer because the threads are detached and may outlast the test
        // if it times out.
        struct Shared {
            std::atomic<int> finished = 0;
            std::atomic<int> different = 0;
        };
        auto shared = std::make_shared<Shared>();
        constexpr int threads = 4;
        for (int t = 0; t < threads; ++t) {
            // Note, expected text and counters are captured by value, so no thread refers to the
            // loop or to the test's locals.
            std::thread([shared, note, expected] {
                // Several rounds each: parses that overlap are what went wrong once.
                for (int round = 0; round < 50; ++round)
                    if (render(note) != expected)
                        ++shared->different;
                // Counted only after all 50 rounds, so once the fourth thread has reported, the
                // number of differences is final.
                ++shared->finished;
            }).detach();
        }
        // Polls for up to 20 seconds; the counter cannot pass the number of threads, so equality
        // is the right condition to wait for.
        QTRY_COMPARE_WITH_TIMEOUT(shared->finished.load(), threads, 20000);
        QCOMPARE(shared->different.load(), 0);
    }
};

// Comes after the class because the generated moc code included next needs its full definition.
TANDU_TEST_MAIN(TestMarkdownRenderer)
#include "test_markdown_renderer.moc"
