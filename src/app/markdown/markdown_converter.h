#pragma once

#include "app/markdown/markdown_extension.h"

#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

// A conversion that cannot be completed (input nested deeper than the converter allows, a parser
// that cannot be set up). The message is for diagnostics.
class MarkdownError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Markdown to an HTML fragment: cmark-gfm (GitHub's tables, strikethrough, autolinks and task
// lists, footnotes, every line break inside a paragraph a <br>, raw HTML passed through) plus
// what the program adds on its parse tree: abbreviations, definition lists, attribute lists,
// heading ids unique in the document, the [TOC] marker, Markdown inside raw HTML blocks marked
// markdown="1", code blocks coloured with inline styles, and the registered inline patterns.
//
// A converter holds no state between conversions besides its patterns; one converter is used by
// one thread at a time, and any number of converters may work at once on different threads.
// cmark-gfm's parser is not reentrant in the version we build on (its extensions' trigger
// characters live in a process-wide table while a parse runs), so convert() parses under a
// process-wide lock; any other code that parses with cmark-gfm extensions should go through here.
class MarkdownConverter {
public:
    // Each extension is asked to extend the converter; what one throws leaves the constructor.
    explicit MarkdownConverter(const std::vector<std::shared_ptr<MarkdownExtension>> &extensions = {});

    InlinePatternRegistry &inline_patterns() { return _inline_patterns; }
    const InlinePatternRegistry &inline_patterns() const { return _inline_patterns; }

    // Throws MarkdownError when the text cannot be converted.
    QString convert(const QString &markdown) const;

    // Block elements carry data-sourcepos="line:column-line:column" (1-based lines of the text
    // given to convert), so a view of the HTML can be matched line by line with the Markdown.
    void set_source_positions(bool on) { _source_positions = on; }
    // Wiki links to notes become links to their targets (md_note_syntax::apply_note_syntax).
    void set_note_targets(bool on) { _note_targets = on; }

    // Deeper nesting (block quotes, lists, emphasis...) makes convert fail rather than hand the
    // exporters a tree they would recurse through without end.
    static constexpr int max_nesting = 1000;

private:
    InlinePatternRegistry _inline_patterns;
    bool _source_positions = false;
    bool _note_targets = false;
};
