#pragma once

#include "app/markdown/code_lexer.h"

#include <QString>
#include <memory>
#include <srchilite/highlightstate.h>
#include <vector>

// The line lexer behind CodeLexer: lexes consecutive lines with one compiled source-highlight
// lexer, carrying its state from line to line. It only reads the compiled lexer, so any number of
// BlockLexers may share one, on any threads; one BlockLexer belongs to one thread at a time.
class BlockLexer {
public:
    explicit BlockLexer(srchilite::HighlightStatePtr main);
    ~BlockLexer();
    BlockLexer(const BlockLexer &) = delete;
    BlockLexer &operator=(const BlockLexer &) = delete;

    // The next line's tokens (see CodeLexer::tokenize_line for their shape). A line over
    // CodeLexer::max_line_length, or one the expressions give up on, comes back as one "normal"
    // token, and the line after it starts afresh.
    std::vector<CodeToken> next_line(const QString &line);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
