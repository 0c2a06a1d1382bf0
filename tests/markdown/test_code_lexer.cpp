/*
 * Checks the CodeLexer functions: finding a language from a fence name, cutting lines into tokens,
 * and mapping token elements to color keys. Qt Test runs a slot whose name ends in _data first,
 * then the slot it is named after once per row. The helpers at the top make token lists
 * comparable: verify_covering proves that tokens tile a line without gaps, and elements_over lists
 * the elements lying under a piece of text. The test class has no data members, so nothing is
 * handed from one slot to the next.
 */
#include "test_support.h"

#include "app/markdown/code_lexer.h"

#include <QThread>
#include <memory>

namespace {

// The element of the token that covers `offset`, or "" when no token does.
QString element_at(const std::vector<CodeToken> &tokens, int offset)
{
    // A token covers the half-open range [start, start + length). With start 4 and length 3,
    // offsets 4 to 6 match and offset 7 belongs to the next token.
    for (const CodeToken &t : tokens)
        if (offset >= t.start && offset < t.start + t.length)
            return t.element;
    // A gap gives an empty string, which elements_over records as an entry of its own, so a hole
    // inside a needle makes the comparison fail.
    return {};
}

// Every element over the span of `needle` in `line` (one entry when the span is one token's).
QStringList elements_over(const std::vector<CodeToken> &tokens, const QString &line,
                          const QString &needle)
{
    // Only the first occurrence counts, so a needle has to be chosen so that its first match is
    // the intended one. If it is absent, indexOf gives -1, the loop does not run, and the empty
    // list differs from any one-entry expectation.
    const int at = int(line.indexOf(needle));
    QStringList found;
    for (int i = at; i >= 0 && i < at + needle.size(); ++i) {
        const QString e = element_at(tokens, i);
        // Only runs are collapsed: a span going string, specialchar, string gives three entries,
        // not two.
        if (found.isEmpty() || found.last() != e)
            found << e;
    }
    return found;
}

// Ordered, contiguous, merged and covering the whole line.
void verify_covering(const std::vector<CodeToken> &tokens, const QString &line)
{
    // The offset where the next token must begin. A failed check returns from this helper alone,
    // so the calling test goes on although it is already marked as failed.
    int cursor = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        QCOMPARE(tokens[i].start, cursor);
        // The start check alone would accept a zero-length token, because it does not move the
        // cursor: tokens at 3 with lengths 0 and 2 both start where expected.
        QVERIFY(tokens[i].length > 0);
        // Neighbours with the same element must have been joined into one token; the first token
        // has no neighbour to compare with.
        if (i > 0)
            QVERIFY(tokens[i].element != tokens[i - 1].element);
        cursor += tokens[i].length;
    }
    // Catches a tail left without tokens. An empty list passes only for an empty line.
    QCOMPARE(cursor, int(line.size()));
}

} // namespace

class TestCodeLexer : public QObject {
    Q_OBJECT
private slots:
    void finds_languages_by_fence_name_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("lexer");
        QTest::newRow("map name") << "cpp" << "cpp.lang";
        QTest::newRow("map extension") << "py" << "python.lang";
        // Covers trimming and case folding together: both blanks and the capital have to go before
        // the name can match.
        QTest::newRow("case and blanks ignored") << "  Python " << "python.lang";
        // Case folding must still keep the one-letter name apart from the "c++" row below.
        QTest::newRow("C is C, not C++") << "C" << "c.lang";
        QTest::newRow("c++") << "c++" << "cpp.lang";
        QTest::newRow("rust") << "rust" << "rust.lang";
        QTest::newRow("rs") << "rs" << "rust.lang";
        QTest::newRow("ts") << "ts" << "javascript.lang";
        QTest::newRow("typescript") << "TypeScript" << "javascript.lang";
        QTest::newRow("js") << "js" << "javascript.lang";
        QTest::newRow("yml") << "yml" << "conf.lang";
        QTest::newRow("shell") << "shell" << "sh.lang";
        QTest::newRow("sh") << "sh" << "sh.lang";
        QTest::newRow("bash") << "bash" << "sh.lang";
        QTest::newRow("golang") << "golang" << "go.lang";
        QTest::newRow("kt") << "kt" << "scala.lang";
        QTest::newRow("pl means Perl") << "pl" << "perl.lang";
        // The result of a lookup is itself a valid name, so looking it up again changes nothing.
        QTest::newRow("a lexer id names itself") << "cpp.lang" << "cpp.lang";
    }
    void finds_languages_by_fence_name()
    {
        QFETCH(QString, name);
        QFETCH(QString, lexer);
        QCOMPARE(CodeLexer::find_language(name), std::optional<QString>(lexer));
    }

    void unknown_names_give_no_value_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   ";
        QTest::newRow("invented") << "klingon";
        QTest::newRow("markdown has no lexer") << "markdown";
        // The name ends in a real lexer id, so this row fails if the folder part is dropped or
        // followed instead of refused.
        QTest::newRow("path outside the data folder") << "../cpp.lang";
        QTest::newRow("missing definition file") << "nosuch.lang";
    }
    void unknown_names_give_no_value()
    {
        QFETCH(QString, name);
        QCOMPARE(CodeLexer::find_language(name), std::nullopt);
        // Tokenizing takes the same raw name and must answer with no tokens at all, not with one
        // plain run as an over-long line gets.
        QVERIFY(CodeLexer::tokenize_line(name, "int x = 1; // y").empty());
    }

    void tokens_carry_source_highlight_elements_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("element");
        // Shared by several rows, whose needles are found by first match: "int" at offset 0,
        // "0x1F" at 20 and ";" at 24.
        const QString c = "int main() { return 0x1F; } // done";
        QTest::newRow("c++ type") << "cpp" << c << "int" << "type";
        QTest::newRow("c++ function") << "cpp" << c << "main" << "function";
        QTest::newRow("c++ keyword") << "cpp" << c << "return" << "keyword";
        QTest::newRow("c++ number") << "cpp" << c << "0x1F" << "number";
        QTest::newRow("c++ symbol") << "cpp" << c << ";" << "symbol";
        QTest::newRow("c++ comment") << "cpp" << c << "// done" << "comment";
        QTest::newRow("c++ preprocessor") << "cpp" << "#include <vector>" << "#include" << "preproc";
        // After C++ unescaping the text is auto s = "a\"b"; so the opening quote and a sit at
        // offsets 9 and 10, and the escape at 11 and 12. The escape must be cut out of the string
        // as a separate token.
        const QString s = "auto s = \"a\\\"b\"; /* c */";
        QTest::newRow("c++ string") << "cpp" << s << "\"a" << "string";
        QTest::newRow("c++ escape in string") << "cpp" << s << "\\\"" << "specialchar";
        QTest::newRow("c++ block comment") << "cpp" << s << "/* c */" << "comment";
        QTest::newRow("c++ class name") << "cpp" << "class Widget {" << "Widget" << "classname";
        const QString p = "def f(x): return 'hi'  # note";
        QTest::newRow("python keyword") << "python" << p << "def" << "keyword";
        QTest::newRow("python string") << "py" << p << "'hi'" << "string";
        QTest::newRow("python comment") << "python" << p << "# note" << "comment";
        QTest::newRow("python import") << "python" << "import os" << "import" << "preproc";
        const QString sh = "if [ -f \"$HOME/x\" ]; then echo ok; fi # check";
        QTest::newRow("shell keyword") << "bash" << sh << "then" << "keyword";
        QTest::newRow("shell comment") << "sh" << sh << "# check" << "comment";
        const QString r = "fn main() { let s = \"x\"; } // c";
        QTest::newRow("rust keyword") << "rust" << r << "let" << "keyword";
        QTest::newRow("rust string") << "rust" << r << "\"x\"" << "string";
        QTest::newRow("rust comment") << "rust" << r << "// c" << "comment";
        const QString js = "const answer = 'a'; // b";
        QTest::newRow("typescript keyword") << "ts" << js << "const" << "keyword";
        QTest::newRow("typescript string") << "ts" << js << "'a'" << "string";
        // The needle is a single blank, first found at offset 3 between "int" and "main". Text
        // between two highlighted tokens must still be covered, as "normal".
        QTest::newRow("plain word stays normal") << "cpp" << c << " " << "normal";
    }
    void tokens_carry_source_highlight_elements()
    {
        QFETCH(QString, language);
        QFETCH(QString, line);
        QFETCH(QString, needle);
        QFETCH(QString, element);
        const auto tokens = CodeLexer::tokenize_line(language, line);
        verify_covering(tokens, line);
        // A one-entry list demands that the whole needle lies under one element, not just its
        // first character.
        QCOMPARE(elements_over(tokens, line, needle), QStringList{element});
    }

    void a_line_is_lexed_on_its_own_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("inside");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("next_needle");
        QTest::addColumn<QString>("next_element");
        // The opening line leaves its string unclosed. If that state leaked, the "1" of the next
        // line would come back as string instead of number.
        QTest::newRow("python multi-line string")
            << "python" << "doc = \"\"\"start of the text" << "start of the text" << "string"
            << "x = 1" << "1" << "number";
        QTest::newRow("c block comment")
            << "c" << "int a; /* opened here" << "opened here" << "comment" << "int b;" << "int"
            << "type";
    }
    void a_line_is_lexed_on_its_own()
    {
        QFETCH(QString, language);
        QFETCH(QString, opening);
        QFETCH(QString, inside);
        QFETCH(QString, element);
        QFETCH(QString, next);
        QFETCH(QString, next_needle);
        QFETCH(QString, next_element);
        const auto first = CodeLexer::tokenize_line(language, opening);
        verify_covering(first, opening);
        QCOMPARE(elements_over(first, opening, inside), QStringList{element});
        // Nothing is carried over: the next line does not continue the string or comment.
        const auto second = CodeLexer::tokenize_line(language, next);
        QCOMPARE(elements_over(second, next, next_needle), QStringList{next_element});
    }

    void a_block_carries_state_from_line_to_line()
    {
        const QStringList lines{"int a; /* starts", "still inside", "ends */ int b;", "int c;"};
        const auto tokens = CodeLexer::tokenize_lines("cpp", lines);
        // A failed check leaves the test here, before the indexing below could run past the end.
        QCOMPARE(tokens.size(), size_t(4));
        for (qsizetype i = 0; i < lines.size(); ++i)
            verify_covering(tokens[size_t(i)], lines[i]);
        QCOMPARE(elements_over(tokens[1], lines[1], "still inside"), QStringList{"comment"});
        QCOMPARE(elements_over(tokens[2], lines[2], "ends */"), QStringList{"comment"});
        QCOMPARE(elements_over(tokens[2], lines[2], "int"), QStringList{"type"});
        QCOMPARE(elements_over(tokens[3], lines[3], "int"), QStringList{"type"});
        // An unknown language still answers one (empty) list per line.
        const auto none = CodeLexer::tokenize_lines("klingon", lines);
        // Checked before none[0] is read. Keeping one list per line lets a caller index the result
        // by line number for an unknown language too.
        QCOMPARE(none.size(), size_t(4));
        QVERIFY(none[0].empty());
    }

    void positions_count_utf16_units()
    {
        // Multi-byte and astral characters before and inside tokens.
        const QString line = "s = \"ñandú 😀\"; // ¿qué? 😀 fin";
        const auto tokens = CodeLexer::tokenize_line("cpp", line);
        verify_covering(tokens, line);
        // Here the quoted text is 10 UTF-16 units, with the emoji taking two, but 14 bytes in
        // UTF-8. The semicolon is therefore at offset 14 and not at byte 18, and byte positions
        // returned by mistake would fail.
        QCOMPARE(elements_over(tokens, line, "\"ñandú 😀\""), QStringList{"string"});
        QCOMPARE(elements_over(tokens, line, "// ¿qué? 😀 fin"), QStringList{"comment"});
        QCOMPARE(element_at(tokens, int(line.indexOf(';'))), QString("symbol"));
    }

    void edge_lines_data()
    {
        QTest::addColumn<QString>("line");
        // The line is 7 units long and must be covered like any other; an empty list would fail.
        QTest::newRow("blanks only") << "    \t  ";
        QTest::newRow("lone surrogate") << QString("x = ") + QChar(0xD800) + " + 1;";
        // Joined from a QChar because a NUL inside a plain literal would end the QString there.
        QTest::newRow("nul character") << QString("a") + QChar(0) + "b;";
        QTest::newRow("just a quote") << "\"";
        // The repeated text is 7 characters long, so the integer division gives the longest run of
        // whole copies that stays within the limit.
        QTest::newRow("at the length limit")
            << QString("x = 1; ").repeated(CodeLexer::max_line_length / 7);
    }
    void edge_lines()
    {
        QFETCH(QString, line);
        // Six languages run over each row. Only the covering is checked, because what counts as a
        // string or symbol differs between them.
        for (const QString language : {"cpp", "python", "sh", "perl", "html", "sql"})
            verify_covering(CodeLexer::tokenize_line(language, line), line);
    }

    void empty_and_over_long_lines()
    {
        QVERIFY(CodeLexer::tokenize_line("cpp", "").empty());
        // Past the limit the line is not lexed at all (one plain run), however it looks.
        const QString long_line = QString("int x = 1; ").repeated(200);
        // 200 copies of 11 characters make 2200. This guards the test itself: if the limit were
        // raised to 2200 or more, the line would no longer be over-long.
        QVERIFY(long_line.size() > CodeLexer::max_line_length);
        const auto tokens = CodeLexer::tokenize_line("cpp", long_line);
        QCOMPARE(tokens, (std::vector<CodeToken>{{0, int(long_line.size()), "normal"}}));
    }

    void color_keys_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("key");
        QTest::newRow("keyword") << "keyword" << "keyword";
        QTest::newRow("basic type") << "type" << "keyword";
        QTest::newRow("preprocessor") << "preproc" << "keyword";
        QTest::newRow("string") << "string" << "string";
        // Escapes are separate tokens but share the key of strings, so splitting a string at an
        // escape does not change its color.
        QTest::newRow("escape") << "specialchar" << "string";
        QTest::newRow("regexp") << "regexp" << "string";
        QTest::newRow("comment") << "comment" << "comment";
        QTest::newRow("todo in a comment") << "todo" << "comment";
        QTest::newRow("function") << "function" << "function";
        QTest::newRow("class") << "classname" << "class";
        QTest::newRow("user type") << "usertype" << "class";
        QTest::newRow("number") << "number" << "number";
        QTest::newRow("symbol") << "symbol" << "operator";
        QTest::newRow("predefined variable") << "predef_var" << "keyword_pseudo";
        QTest::newRow("attribute") << "attribute" << "decorator";
        // Elements without a color of their own fall to "default", just as "normal" does.
        QTest::newRow("brackets") << "cbracket" << "default";
        QTest::newRow("variable") << "variable" << "default";
        QTest::newRow("normal") << "normal" << "default";
    }
    void color_keys()
    {
        QFETCH(QString, element);
        QFETCH(QString, key);
        QCOMPARE(CodeLexer::color_key(element), key);
    }

    void threads_lex_at_once_with_the_same_results()
    {
        const QList<QPair<QString, QString>> work = {
            {"cpp", "template <typename T> T twice(const T &v) { return v * 2; } // x"},
            {"python", "class A(B):  # comment with 'quotes'"},
            {"sh", "cat <<EOF > \"$out\""},
            {"perl", "my $s = q{braces}; s/a/b/g;"},
            {"rust", "let r = r#\"raw\"#; // done"},
            {"javascript", "const re = /ab+c/; let t = `tpl ${x}`;"},
        };
        // Reference results, computed on this thread before any worker starts. Afterwards the
        // workers only read them, so they need no lock.
        std::vector<std::vector<CodeToken>> expected;
        for (const auto &[language, line] : work)
            expected.push_back(CodeLexer::tokenize_line(language, line));

        // Workers count differences here, and the main thread does the one comparison after they
        // have finished.
        std::atomic<int> mismatches = 0;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            // The lambda captures the locals by reference, so they must outlive the threads. As
            // work is const, indexing it from several threads cannot make the list detach.
            threads.emplace_back(QThread::create([&] {
                for (int round = 0; round < 200; ++round)
                    for (qsizetype i = 0; i < work.size(); ++i)
                        if (CodeLexer::tokenize_line(work[i].first, work[i].second)
                            != expected[size_t(i)])
                            ++mismatches;
            }));
            threads.back()->start();
        }
        // Waits up to 20 seconds for each thread, so a hang is reported as a failure. The count is
        // complete only once all four have ended.
        for (auto &thread : threads)
            QVERIFY(thread->wait(20000));
        QCOMPARE(mismatches.load(), 0);
    }
};

TANDU_TEST_MAIN(TestCodeLexer)
#include "test_code_lexer.moc"
