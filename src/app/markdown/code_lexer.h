#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One coloured run of a lexed line. Positions are UTF-16 offsets into the QString that was lexed.
struct CodeToken {
    int start = 0;
    int length = 0;
    // The element name as GNU source-highlight's language definitions call it: "keyword", "type",
    // "string", "specialchar", "regexp", "comment", "todo", "function", "classname", "usertype",
    // "number", "symbol", "cbracket", "preproc", "variable", "predef_var", "predef_func", ...
    // Text that no rule claims is "normal" (or the enclosing environment's element, such as
    // "comment" for the inside of a block comment).
    QString element;

    bool operator==(const CodeToken &) const = default;
};

// The source-code lexer shared by the editor's highlighter and the exporters' Markdown renderer.
// It knows no widget: a language name and a line of text in, tokens out.
//
// Languages are GNU source-highlight's language definitions (the ".lang" files of its data
// folder), found by the name a user writes after a code fence: any name of source-highlight's
// language map ("cpp", "python", "sh", "js", ...) plus the aliases people commonly type ("c++",
// "ts", "golang", "kt", "yml", "shell", ...). Names are matched trimmed and case-insensitively.
//
// Thread safety: every function may be called from any thread, at the same time as any other.
// The language table and the compiled lexers live in one process-wide registry behind a mutex;
// a lexer is compiled once per language, on its first lookup, and is never changed afterwards, so
// tokenising runs without holding the lock (the GUI thread's highlighter never waits for an export
// lexing a long code block on its own thread). Nothing is ever handed out by reference.
class CodeLexer {
public:
    // The lexer id (the language definition's file name, e.g. "cpp.lang") for a name written after
    // a fence, or no value when no language of that name exists or its definition fails to load.
    // The first lookup of a language compiles it (a few milliseconds); later lookups are cheap.
    static std::optional<QString> find_language(const QString &name);

    // Tokens of one line lexed on its own, as if it were the first line of a file: nothing is
    // carried over from earlier lines, so a line that opens a block comment or a multi-line string
    // has the rest of itself in that element, and the next line starts afresh. `language` is a
    // lexer id or any name find_language accepts. The tokens are ordered, never overlap and cover
    // the whole line; adjacent runs of one element are merged. An unknown language or an empty
    // line gives no tokens. A line longer than max_line_length, or one the language's expressions
    // cannot finish on, comes back as a single "normal" token rather than taking unbounded time.
    static std::vector<CodeToken> tokenize_line(const QString &language, const QString &line);

    // The tokens of consecutive lines of one code block, carrying the lexer's state from line to
    // line (a block comment opened on one line colours the lines after it). Used where whole blocks
    // are known, as in the exports; same per-line rules as tokenize_line otherwise. An unknown
    // language gives one empty list per line.
    static std::vector<std::vector<CodeToken>> tokenize_lines(const QString &language,
                                                              const QStringList &lines);

    // The program's colour key for an element name: one of "keyword", "keyword_pseudo", "string",
    // "comment", "function", "class", "number", "operator", "decorator" and "default". The
    // editor's highlighter and the renderer's default style both colour through these keys.
    static QString color_key(const QString &element);

    // Lines longer than this (in UTF-16 units) are not lexed: some of the language definitions'
    // expressions retry a long word from each of its letters, so their cost grows with the square
    // of the line's length (a thousand letters cost tens of milliseconds, five thousand a third of
    // a second).
    static constexpr int max_line_length = 1000;
};
