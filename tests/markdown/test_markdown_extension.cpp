#include "test_support.h"

#include "app/markdown/code_lexer.h"
#include "app/markdown/markdown_code.h"
#include "app/markdown/markdown_converter.h"
#include "app/markdown/markdown_renderer.h"
#include "app/markdown/tandu_internal_extension.h"

#include <QTextDocument>
#include <stdexcept>

namespace {

// The HTML without its line breaks, so expectations need not spell out cmark-gfm's layout.
QString squash(const QString &html)
{
    // QString::remove edits in place, so the const argument is copied first.
    QString s = html;
    // Every line feed goes, also those inside code blocks: "una<br />\ndos" is compared as "una<br
    // />dos", and two lines of code run together in the expected text.
    return s.remove('\n');
}

QString render(const QString &markdown)
{
    // Calls the renderer and not the bare converter, so the rows below also cover what is done to
    // the note before and after conversion.
    return squash(MarkdownRenderer::process_markdown_content(markdown));
}

// Fails while it is being registered, which lets a test see whether the converter's constructor
// hides the exception or passes it on.
class ThrowingExtension : public MarkdownExtension {
public:
    void extend_markdown(MarkdownConverter &) override { throw std::runtime_error("broken"); }
};

// Wraps whatever its expression matches in one tag. The word is handed to the base class as the
// regular expression itself, so characters special to QRegularExpression would keep their meaning;
// the tests pass plain letters.
class WordPattern : public InlinePattern {
public:
    WordPattern(const QString &word, const QString &tag) : InlinePattern(word), _tag(tag) {}
    HtmlElement handle_match(const QRegularExpressionMatch &m) const override
    {
        // captured() without an argument is the entire match, so the text of the note is kept and
        // only gains a tag around it.
        return HtmlElement{_tag, {}, m.captured(), {}};
    }

private:
    QString _tag;
};

// Adds a single pattern that turns "gato" into bold text, enough to tell a converter with an
// extension from one without.
class ListExtension : public MarkdownExtension {
public:
    void extend_markdown(MarkdownConverter &md) override
    {
        // The registry takes the pattern over through the unique_ptr. The name "gato" is its key
        // and 50 its priority.
        md.inline_patterns().register_pattern(std::make_unique<WordPattern>("gato", "b"), "gato", 50);
    }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data runs first and fills the table
// for the slot of the same name without that ending, so the two names must change together.
class TestCustomMarkdown : public QObject {
    Q_OBJECT
private slots:
    // Each feature the converter must offer, as (input, fragments the HTML must hold, fragments
    // it must not hold). The HTML is compared without its line breaks.
    void features_data()
    {
        // Column names and types must agree with the QFETCH lines in features(), and each row
        // streams its values in this order: input, wanted fragments, unwanted fragments.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        // cmark-gfm's own
        QTest::newRow("table") << "| a | b |\n|---|--:|\n| 1 | 2 |"
                               << QStringList{"<table>", "<th>a</th>", "<td align=\"right\">2</td>"}
                               << QStringList{};
        // A fence without a language gets no colouring spans, but its contents are still escaped.
        QTest::newRow("fenced code without language")
            << "```\n<b>x</b>\n```" << QStringList{"<pre><code>&lt;b&gt;x&lt;/b&gt;</code></pre>"}
            << QStringList{"<span"};
        // The absent "[^1]" covers both the reference in the text and the definition below it:
        // neither may be left as source.
        QTest::newRow("footnote") << "Dato[^1].\n\n[^1]: Fuente."
                                  << QStringList{"href=\"#fn-1\"", "<li id=\"fn-1\">", "Fuente."}
                                  << QStringList{"[^1]"};
        // A single newline is a hard break here, unlike plain CommonMark. Rows further down rely
        // on it, for example the continuation line of a definition.
        QTest::newRow("newline to break") << "una\ndos" << QStringList{"<p>una<br />dos</p>"}
                                          << QStringList{};
        QTest::newRow("strikethrough") << "~~no~~" << QStringList{"<del>no</del>"} << QStringList{};
        QTest::newRow("autolink") << "ver https://example.com ya"
                                  << QStringList{"<a href=\"https://example.com\">"} << QStringList{};
        // The two code points are the ticked and the empty ballot box. Plain characters take the
        // place of the form inputs, hence the check that no "<input" is left.
        QTest::newRow("task list as ballot boxes")
            << "- [x] hecha\n- [ ] pendiente"
            << QStringList{QString("<li>") + QChar(0x2611) + " hecha</li>",
                           QString("<li>") + QChar(0x2610) + " pendiente</li>"}
            << QStringList{"<input"};
        QTest::newRow("raw html passes") << "a <kbd>Ctrl</kbd> b" << QStringList{"<kbd>Ctrl</kbd>"}
                                         << QStringList{"&lt;kbd"};

        // sane lists: cmark-gfm already keeps these apart and starts at the first number
        QTest::newRow("ordered then unordered never merge")
            << "1. a\n2. b\n- c\n- d" << QStringList{"<li>b</li></ol><ul><li>c</li>"} << QStringList{};
        QTest::newRow("unordered then ordered never merge")
            << "- a\n1. b" << QStringList{"<li>a</li></ul><ol><li>b</li></ol>"} << QStringList{};
        QTest::newRow("ordered list starts at its first number")
            << "3. a\n4. b" << QStringList{"<ol start=\"3\"><li>a</li>"} << QStringList{};

        // definition lists
        QTest::newRow("definition list")
            << "Manzana\n: Fruta del manzano."
            << QStringList{"<dl><dt>Manzana</dt><dd>Fruta del manzano.</dd></dl>"} << QStringList{};
        // "sigue aquí" has no colon of its own, so it joins the definition above it with a break
        // and does not open a third one.
        QTest::newRow("several definitions and a continuation line")
            << "Pera\n: Fruta.\n: Forma.\nsigue aquí"
            << QStringList{"<dt>Pera</dt><dd>Fruta.</dd><dd>Forma.<br />sigue aquí</dd>"}
            << QStringList{};
        // Each line of the paragraph above the colon becomes a term of its own, sharing the one
        // definition.
        QTest::newRow("several terms")
            << "Uno\nDos\n: Ambos." << QStringList{"<dt>Uno</dt><dt>Dos</dt><dd>Ambos.</dd>"}
            << QStringList{};
        // The blank line makes the definition loose, so its text gets a paragraph inside the dd.
        // Without the blank line, as in the rows above, the text stands in the dd directly.
        QTest::newRow("definition after a blank line is a paragraph")
            << "Término\n\n: Definición suelta."
            << QStringList{"<dl><dt>Término</dt><dd><p>Definición suelta.</p></dd></dl>"}
            << QStringList{};
        // The blank line between the groups must not end the list, so the absent fragment looks
        // for the seam two separate lists would leave.
        QTest::newRow("neighbouring groups share one list")
            << "A\n: uno\n\nB\n: dos"
            << QStringList{"<dl><dt>A</dt><dd>uno</dd><dt>B</dt><dd>dos</dd></dl>"}
            << QStringList{"</dl><dl>"};
        QTest::newRow("a colon line without a term stays a paragraph")
            << ": sin término" << QStringList{"<p>: sin término</p>"} << QStringList{"<dl>"};
        // The colon has to be followed by a blank; otherwise a time such as ":30" at the start of
        // a line would turn the line above into a term.
        QTest::newRow("a colon without a blank is no definition")
            << "Hora\n:30" << QStringList{"<p>Hora<br />:30</p>"} << QStringList{"<dl>"};
        QTest::newRow("inline markup in terms and definitions")
            << "**Negrita**\n: con `código`"
            << QStringList{"<dt><strong>Negrita</strong></dt><dd>con <code>código</code></dd>"}
            << QStringList{};

        // abbreviations
        QTest::newRow("abbreviation")
            << "El HTML manda.\n\n*[HTML]: Hyper Text Markup Language"
            << QStringList{"El <abbr title=\"Hyper Text Markup Language\">HTML</abbr> manda."}
            << QStringList{"*[HTML]"};
        // The definition line is taken out of the middle of a paragraph, and the lines around it
        // still belong to that same paragraph.
        QTest::newRow("abbreviation definitions among other lines")
            << "Texto CSS.\n*[CSS]: Cascading Style Sheets\nmás texto"
            << QStringList{"<abbr title=\"Cascading Style Sheets\">CSS</abbr>", "<br />más texto</p>"}
            << QStringList{"*[CSS]"};
        // HTML followed by a digit or preceded by a letter is part of a longer word and is left
        // alone; only the third occurrence stands by itself.
        QTest::newRow("abbreviation only as a whole word")
            << "HTML5 y XHTML no; HTML sí.\n\n*[HTML]: H"
            << QStringList{"HTML5 y XHTML no; <abbr title=\"H\">HTML</abbr> sí."} << QStringList{};
        // The shorter name is defined first, so the result must not depend on definition order:
        // HTML5 gets "dos" and not "uno" followed by a stray 5.
        QTest::newRow("longer abbreviation first")
            << "HTML5 y HTML\n\n*[HTML]: uno\n*[HTML5]: dos"
            << QStringList{"<abbr title=\"dos\">HTML5</abbr> y <abbr title=\"uno\">HTML</abbr>"}
            << QStringList{};
        QTest::newRow("abbreviation left alone in code")
            << "`HTML` y HTML\n\n*[HTML]: H"
            << QStringList{"<code>HTML</code> y <abbr title=\"H\">HTML</abbr>"} << QStringList{};
        // The title lands inside a double-quoted attribute, so a quote in it must become &quot; or
        // it would end the attribute early.
        QTest::newRow("abbreviation title escaped")
            << "XSS\n\n*[XSS]: a \"b\" <c>" << QStringList{"<abbr title=\"a &quot;b&quot; &lt;c&gt;\">"}
            << QStringList{};

        // attribute lists
        QTest::newRow("heading attributes with colon")
            << "## Título {: #propio .grande }"
            << QStringList{"<h2 id=\"propio\" class=\"grande\">Título</h2>"} << QStringList{"{:"};
        // Several classes are gathered into one class attribute, separated by blanks.
        QTest::newRow("heading attributes without colon")
            << "# Título {#t .a .b}" << QStringList{"<h1 id=\"t\" class=\"a b\">Título</h1>"}
            << QStringList{"{#"};
        QTest::newRow("setext heading attributes")
            << "Título {#s}\n======" << QStringList{"<h1 id=\"s\">Título</h1>"} << QStringList{};
        // A last line that is nothing but an attribute list applies to the paragraph and
        // disappears from it. Quoted values may hold blanks, and single quotes in the source come
        // out as double quotes.
        QTest::newRow("paragraph attributes on the last line")
            << "Texto\n{: .nota data-x=\"1 2\" title='sí'}"
            << QStringList{"<p class=\"nota\" data-x=\"1 2\" title=\"sí\">Texto</p>"}
            << QStringList{"{:"};
        // JSON-like text in braces does not parse as attributes, so the line must survive in full,
        // merely escaped.
        QTest::newRow("braces that are no attribute list stay")
            << "Texto\n{\"a\": 1}" << QStringList{"<p>Texto<br />{&quot;a&quot;: 1}</p>"}
            << QStringList{};
        // With no other text in the paragraph there is nothing for the attributes to belong to, so
        // the source is printed.
        QTest::newRow("attribute list alone stays text")
            << "{: .x}" << QStringList{"<p>{: .x}</p>"} << QStringList{};
        QTest::newRow("attribute values are escaped")
            << "# T {: title=\"a<b\"}" << QStringList{"title=\"a&lt;b\""} << QStringList{};

        // heading ids and the table of contents
        QTest::newRow("heading id from its text")
            << "# Introducción a la *Guía* 2" << QStringList{"<h1 id=\"introduccion-a-la-guia-2\">"}
            << QStringList{};
        // Repeated texts are numbered across heading levels: the second "Uno" is an h2 and still
        // becomes uno_1, and the third becomes uno_2.
        QTest::newRow("heading ids unique in the document")
            << "# Uno\n## Uno\n# Uno" << QStringList{"id=\"uno\"", "id=\"uno_1\"", "id=\"uno_2\""}
            << QStringList{};
        // The explicit id stands on a later heading, yet it wins: the earlier heading has to step
        // aside to uno_1. Ids written in the note must therefore be known before the first one is
        // derived.
        QTest::newRow("own ids taken into account")
            << "# Uno\n# Otro {#uno}" << QStringList{"<h1 id=\"uno_1\">Uno</h1>", "<h1 id=\"uno\">Otro</h1>"}
            << QStringList{};
        // Question marks leave nothing to build an id from, so a fixed word is used in place of an
        // empty id.
        QTest::newRow("heading of symbols only") << "# ???" << QStringList{"<h1 id=\"section\">"}
                                                  << QStringList{};
        // Each deeper heading opens a list inside the item before it. After C at level three, D at
        // level one closes two inner lists and continues the outermost one.
        QTest::newRow("table of contents")
            << "[TOC]\n\n# A\n## B\n### C\n# D"
            << QStringList{"<div class=\"toc\"><ul><li><a href=\"#a\">A</a><ul><li><a href=\"#b\">B</a>"
                           "<ul><li><a href=\"#c\">C</a></li></ul></li></ul></li>"
                           "<li><a href=\"#d\">D</a></li></ul></div>"}
            << QStringList{"[TOC]"};
        // Starting at level three must not produce empty outer lists. When a level one heading
        // follows, both entries sit side by side in the same list.
        QTest::newRow("table of contents starting deeper")
            << "[TOC]\n\n### Hondo\n# Alto"
            << QStringList{"<ul><li><a href=\"#hondo\">Hondo</a></li><li><a href=\"#alto\">Alto</a></li></ul>"}
            << QStringList{};
        // The entry shows the heading's text without its code markup but with the angle brackets
        // escaped, while the id drops them: "a <b>" gives a-b.
        QTest::newRow("table of contents text escaped")
            << "[TOC]\n\n# a `<b>`" << QStringList{"<a href=\"#a-b\">a &lt;b&gt;</a>"} << QStringList{};
        QTest::newRow("marker must stand alone")
            << "ver [TOC] aquí\n\n# A" << QStringList{"<p>ver [TOC] aquí</p>"} << QStringList{"class=\"toc\""};

        // Markdown inside raw HTML blocks
        QTest::newRow("markdown=\"1\" block")
            << "<div markdown=\"1\">\n*dentro*\n</div>"
            << QStringList{"<div><p><em>dentro</em></p></div>"} << QStringList{"markdown="};
        QTest::newRow("markdown=\"1\" on one line")
            << "<section class=\"s\" markdown=\"1\">**x**</section>"
            << QStringList{"<section class=\"s\"><p><strong>x</strong></p></section>"} << QStringList{};
        // The inner div lacks the attribute, so its contents stay raw, and its closing tag must
        // not be taken for the end of the outer block. The text after it is still Markdown.
        QTest::newRow("nested raw elements inside")
            << "<div markdown=\"1\">\n<div>\n*raw*\n</div>\n\n*md*\n</div>"
            << QStringList{"<div><div>*raw*</div><p><em>md</em></p></div>"} << QStringList{};
        QTest::newRow("raw block without the attribute stays raw")
            << "<div>\n*x*\n</div>" << QStringList{"<div>*x*</div>"} << QStringList{"<em>"};
        QTest::newRow("markdown=\"1\" inside fenced code stays code")
            << "```\n<div markdown=\"1\">\n*x*\n</div>\n```"
            << QStringList{"&lt;div markdown=&quot;1&quot;&gt;*x*&lt;/div&gt;"} << QStringList{"<em>"};
        // Without a closing tag the extent of the block is unknown, so even the markdown attribute
        // is printed unchanged.
        QTest::newRow("unclosed markdown=\"1\" block stays as written")
            << "<div markdown=\"1\">\n*x*" << QStringList{"<div markdown=\"1\">*x*"} << QStringList{};

        // highlighted code
        QTest::newRow("highlighted code with inline styles")
            << "```python\ndef f(): return 'x'  # c\n```"
            << QStringList{"<pre><code><span style=\"color: #008000; font-weight: bold\">def</span>",
                           "<span style=\"color: #BA2121\">'x'</span>",
                           "<span style=\"color: #3D7B7B; font-style: italic\"># c</span>"}
            << QStringList{"class="};
        // The first word of the info string chooses the language, here by the alias c++; the
        // remaining words do not get in the way.
        QTest::newRow("language by alias and info words")
            << "```c++ title=x\nint x;\n```"
            << QStringList{"<span style=\"color: #008000; font-weight: bold\">int</span>"} << QStringList{};
        QTest::newRow("language in braces")
            << "``` {.rust}\nfn main() {}\n```"
            << QStringList{"<span style=\"color: #008000; font-weight: bold\">fn</span>"} << QStringList{};
        QTest::newRow("highlighted code is escaped")
            << "```cpp\nif (a < b && c > d) {}\n```" << QStringList{"&lt;", "&amp;&amp;", "&gt;"}
            << QStringList{" < b", "&& c"};
        // The second line has its own span starting right at "dos", so the comment state is
        // carried across the line break while the styling is opened anew.
        QTest::newRow("a block comment carries over its lines")
            << "```c\n/* uno\ndos */ int x;\n```"
            << QStringList{"<span style=\"color: #3D7B7B; font-style: italic\">dos */</span>"}
            << QStringList{};
        // The language survives only as a class name, and no colouring is attempted.
        QTest::newRow("unknown language stays plain and escaped")
            << "```klingon\nQapla' <b>\n```"
            << QStringList{"<pre><code class=\"language-klingon\">Qapla' &lt;b&gt;</code></pre>"}
            << QStringList{"<span"};

        // the program's own image pattern
        QTest::newRow("database image in a paragraph")
            << "foto <img src=\"image://db/7\"/> aquí"
            << QStringList{"<p>foto <div style=\"margin: 10px 0;\"><img src=\"image://db/7\" "
                           "style=\"max-width: 600px; border-radius: 12px; margin-top: 15px; "
                           "margin-bottom: 15px;\" /></div> aquí</p>"}
            << QStringList{};
        // On a line of its own the tag is a raw HTML block to cmark-gfm and not inline text, so
        // this reaches the image by a different way than the row above.
        QTest::newRow("database image alone on its line")
            << "<img src=\"image://db/12\" />"
            << QStringList{"<div style=\"margin: 10px 0;\"><img src=\"image://db/12\""} << QStringList{};
        QTest::newRow("database image with blanks where allowed")
            << "x <img   src=\"image://db/3\"   /> y" << QStringList{"<img src=\"image://db/3\" style="}
            << QStringList{};
        QTest::newRow("database image in backticks stays literal code")
            << "`<img src=\"image://db/7\"/>`"
            << QStringList{"<code>&lt;img src=&quot;image://db/7&quot;/&gt;</code>"}
            << QStringList{"<div"};
        QTest::newRow("database image in a code block stays literal")
            << "```\n<img src=\"image://db/7\"/>\n```" << QStringList{"&lt;img src="} << QStringList{"<div"};
        // The pattern wants digits after "db/" and no further attribute. The first tag fails on
        // "x", the second on its alt, and both pass through as ordinary raw HTML.
        QTest::newRow("other image sources untouched")
            << "a <img src=\"image://db/x\"/> b <img src=\"image://db/7\" alt=\"\"/>"
            << QStringList{"<img src=\"image://db/x\"/>", "<img src=\"image://db/7\" alt=\"\"/>"}
            << QStringList{"<div"};
        // The source holds one backslash before the tag. It makes the angle bracket literal, so
        // there is no image left to rewrite.
        QTest::newRow("escaped tag stays text")
            << "\\<img src=\"image://db/7\"/>" << QStringList{"&lt;img src=&quot;image://db/7&quot;/&gt;"}
            << QStringList{"<div"};
        QTest::newRow("a raw block that merely holds the tag stays as written")
            << "<div class=\"k\"><img src=\"image://db/7\"/></div>"
            << QStringList{"<div class=\"k\"><img src=\"image://db/7\"/></div>"}
            << QStringList{"margin: 10px"};
        QTest::newRow("database image inside a link")
            << "[<img src=\"image://db/5\"/>](https://x.org)"
            << QStringList{"<a href=\"https://x.org\"><div style=\"margin: 10px 0;\"><img src=\"image://db/5\""}
            << QStringList{};
    }
    // Fragments are looked up independently, so a row does not check their order; where order
    // matters, the row uses one long fragment. A failure prints the complete HTML with the
    // fragment at fault.
    void features()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString html = render(markdown);
        for (const QString &fragment : present)
            QVERIFY2(html.contains(fragment), qPrintable("missing " + fragment + "\nin " + html));
        for (const QString &fragment : absent)
            QVERIFY2(!html.contains(fragment), qPrintable("unwanted " + fragment + "\nin " + html));
        // Applies to every row: a token put in to protect raw HTML must never reach the output.
        QVERIFY(!html.contains("HTML-PLACEHOLDER"));
    }

    // Higher numbers come first, and patterns of equal priority keep the order they were
    // registered in, as "middle" and "middle too" show.
    void registry_orders_patterns_by_priority()
    {
        InlinePatternRegistry registry;
        registry.register_pattern(std::make_unique<WordPattern>("a", "b"), "low", 10);
        registry.register_pattern(std::make_unique<WordPattern>("b", "b"), "high", 200);
        registry.register_pattern(std::make_unique<WordPattern>("c", "b"), "middle", 100);
        registry.register_pattern(std::make_unique<WordPattern>("d", "b"), "middle too", 100);
        QCOMPARE(registry.names(), (QStringList{"high", "middle", "middle too", "low"}));
        // The same name again replaces the pattern and takes the new priority.
        registry.register_pattern(std::make_unique<WordPattern>("e", "b"), "low", 300);
        QCOMPARE(registry.names(), (QStringList{"low", "high", "middle", "middle too"}));
        // The names alone would look right if only the priority had changed, so the expression is
        // read back to prove that the pattern "a" was replaced by "e".
        QCOMPARE(registry.get("low")->expression().pattern(), QString("e"));
        registry.deregister("high");
        QVERIFY(!registry.contains("high"));
        QCOMPARE(registry.priority("middle"), std::optional<int>(100));
        // Four names were registered, the fifth call reused "low", and "high" was removed, which
        // leaves three.
        QCOMPARE(registry.by_priority().size(), size_t(3));
    }

    // Fixes the name and priority under which the extension registers its pattern.
    void internal_extension_registers_the_image_pattern()
    {
        MarkdownConverter converter({std::make_shared<TanduInternalExtension>()});
        QCOMPARE(converter.inline_patterns().names(), QStringList{"tandu_image"});
        QCOMPARE(converter.inline_patterns().priority("tandu_image"), std::optional<int>(180));
        // The cast gives null both for a pattern of another class and for a null pointer, so this
        // one check covers either case.
        QVERIFY(dynamic_cast<const InternalImageProcessor *>(
            converter.inline_patterns().get("tandu_image")));
    }

    void extensions_add_their_patterns()
    {
        MarkdownConverter converter({std::make_shared<ListExtension>()});
        // The word is wrapped in prose and untouched in backticks, so code spans are out of reach
        // of a registered pattern.
        QCOMPARE(squash(converter.convert("el gato y `gato`")),
                 QString("<p>el <b>gato</b> y <code>gato</code></p>"));
        // Without the extension the converter adds nothing.
        QCOMPARE(squash(MarkdownConverter().convert("el gato")), QString("<p>el gato</p>"));
    }

    // Extensions are run by the constructor, so no convert() call is needed. The original
    // exception type must arrive, not a wrapped one.
    void a_failing_extension_fails_the_converter()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 MarkdownConverter({std::make_shared<ThrowingExtension>()}));
    }

    void too_deep_nesting_is_a_converter_error()
    {
        // Each mark opens one more block quote, which puts the input ten levels over the
        // converter's own limit whatever that limit is set to.
        const QString deep = QString(">").repeated(MarkdownConverter::max_nesting + 10) + " x";
        QVERIFY_THROWS_EXCEPTION(MarkdownError, MarkdownConverter().convert(deep));
        // Ordinary nesting converts.
        QVERIFY(MarkdownConverter().convert(QString("> ").repeated(50) + "x").contains("x"));
    }

    // Compares blocks converted together in one note with the same blocks highlighted one by one,
    // which would reveal mixed-up, lost or reordered results.
    void many_code_blocks_come_out_as_one_at_a_time()
    {
        // Enough code for the blocks to be shared among several workers.
        QStringList blocks;
        QString note;
        const QStringList languages{"python", "cpp", "sh", "rust", "javascript"};
        for (int i = 0; i < 60; ++i) {
            QString code;
            for (int line = 0; line < 20; ++line)
                code += QString("x%1 = call_%2(\"text %1\", %2)  # note &nbsp; %1\n").arg(line).arg(i);
            const QString language = languages[i % languages.size()];
            note += "Párrafo " + QString::number(i) + "\n\n```" + language + "\n" + code + "```\n\n";
            // find_language is dereferenced at once, so each name in the list has to be one the
            // lexer knows.
            blocks << md_code::highlight(code, *CodeLexer::find_language(language));
        }
        const QString html = MarkdownConverter().convert(note);
        qsizetype at = 0;
        for (const QString &block : blocks) {
            const qsizetype found = html.indexOf(block, at);
            QVERIFY(found >= 0);
            // The search resumes behind the block just found, so the blocks must appear in the
            // order they were written and no stretch of HTML can count for two of them.
            at = found + block.size();
        }
    }

    // Goes one step further than the HTML checks: Qt's own rich text parser has to accept the
    // result and yield the expected words.
    void html_loads_into_a_text_document()
    {
        QFile file(QString(TANDU_FIXTURES_DIR) + "/rendering/all_features.md");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = MarkdownRenderer::process_markdown_content(QString::fromUtf8(file.readAll()));
        QTextDocument document;
        document.setHtml(html);
        // toPlainText() turns non-breaking spaces into ordinary ones, which is why the last check
        // of this test asks toRawText() instead.
        const QString text = document.toPlainText();
        for (const char *expected :
             {"Notas de prueba", "Abreviaturas y definiciones", "Manzana", "Fruta del manzano.",
              "Viñeta aparte", "Tarea hecha", "Peras", "def saludo(nombre):", "int main()",
              "Qapla' <sin colores>", "Markdown dentro de un bloque HTML.", "informe.pdf",
              "El texto de la nota."})
            QVERIFY2(text.contains(expected), qPrintable(expected));
        // None of the source notation may be visible to a reader: tokens, the contents marker,
        // abbreviation definitions or attribute lists.
        QVERIFY(!text.contains("HTML-PLACEHOLDER"));
        QVERIFY(!text.contains("[TOC]"));
        QVERIFY(!text.contains("*[HTML]"));
        QVERIFY(!text.contains("{:"));
        // The "&nbsp;" came back as the entity, so the document holds a real non-breaking space.
        QVERIFY(document.toRawText().contains(QString("espacio") + QChar(0x00A0) + "duro"));
    }
};

// The class with Q_OBJECT lives in a source file and not in a header, so moc's output has to be
// included here, after the class is complete.
TANDU_TEST_MAIN(TestCustomMarkdown)
#include "test_markdown_extension.moc"
