#pragma once

#include <QHash>
#include <QString>
#include <atomic>
#include <cmark-gfm.h>
#include <thread>
#include <vector>

// Code blocks coloured by the shared source-code lexer, for the exporters.
namespace md_code {

// The fenced code blocks of a note's text lexed while cmark-gfm parses it, on a few threads of
// their own: on a note full of code the lexing would otherwise wait for the parse, and then the
// rest of the conversion for it. The text is scanned for fences at the start of a line (outside
// any container); whatever the scan misreads costs only work for nothing, since a block of the
// parse tree takes prefetched HTML only when its code and its lexer are exactly those the HTML
// was made from. A note with little code is not prefetched: threads would cost more than they
// save.
class CodePrefetch {
public:
    explicit CodePrefetch(const QString &markdown);
    ~CodePrefetch();
    CodePrefetch(const CodePrefetch &) = delete;
    CodePrefetch &operator=(const CodePrefetch &) = delete;

    // Lends a hand until every block is lexed, then the HTML of each by key(lexer, code).
    const QHash<QString, QString> &finish();
    static QString key(const QString &lexer, const QString &code);

private:
    struct Job {
        QString language;
        QString code;
        QString key; // empty while not lexed, or when the language is unknown or lexing failed
        QString html;
    };
    void _work();

    std::vector<Job> _jobs;
    std::atomic<size_t> _next = 0;
    std::vector<std::thread> _workers;
    QHash<QString, QString> _html;
};

// Replaces each fenced code block whose language the lexer knows by highlighted HTML; blocks
// without a language or with an unknown one stay as cmark-gfm writes them (plain, escaped).
// HTML already made for a block's code and lexer (CodePrefetch) is taken as it is.
void highlight_code_blocks(const std::vector<cmark_node *> &code_blocks,
                           const QHash<QString, QString> &prefetched = {});

// Prepares the lexers of the languages the fences of `markdown` name, so that a later
// highlight_code_blocks finds them ready: compiling a language's lexer costs about as much as
// lexing a hundred blocks, and done from another thread while cmark-gfm parses it costs no wait.
// A fence it misreads only prepares a lexer for nothing.
void prepare_lexers(const QString &markdown);

// The language named by a fence's info string: its first word, "{.python}" taken as "python".
QString language_of(const QString &info);

// "<pre><code>…</code></pre>" with every token that has a colour in a <span style="…">. Placeholder
// tokens in the code are written whole, outside any span, so the renderer finds them again.
QString highlight(const QString &code, const QString &language);

// The inline style of the default colour style for a colour key, empty for plain text.
QString default_style(const QString &color_key);

} // namespace md_code
