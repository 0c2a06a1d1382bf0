#pragma once

#include <QString>
#include <cmark-gfm.h>
#include <vector>

// Code blocks coloured by the shared source-code lexer, for the exporters.
namespace md_code {

// Replaces each fenced code block whose language the lexer knows by highlighted HTML; blocks
// without a language or with an unknown one stay as cmark-gfm writes them (plain, escaped).
void highlight_code_blocks(const std::vector<cmark_node *> &code_blocks);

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
