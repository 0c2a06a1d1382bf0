#pragma once

#include <QString>

// Turns a note's Markdown into the HTML fragment the exporters start from (no document, head or
// body element). Knows no widget and keeps nothing between calls, so any thread may call it.
class MarkdownRenderer {
public:
    // Never fails towards the caller: when the converter fails, "Markdown Error: {e}" goes to
    // standard output and the result is the prepared text, HTML-escaped, in one <pre> element,
    // with the shielded raw HTML restored.
    // A note's front matter is left out: it is the note's metadata, not its text (its title is
    // the exports' business, front_matter::title_or).
    static QString process_markdown_content(const QString &text);

    // The same HTML, its block elements carrying data-sourcepos="line:column-line:column" with the
    // lines of `text` as given (front matter counted), so read mode can show the place the editor
    // was at; and wiki links to notes are links to their targets, which read mode follows.
    static QString render_with_source_lines(const QString &text);

private:
    static QString _render(const QString &text, bool source_lines);
};
