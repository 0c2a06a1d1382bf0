#pragma once

#include <QString>

// Turns a note's Markdown into the HTML fragment the exporters start from (no document, head or
// body element). Knows no widget and keeps nothing between calls, so any thread may call it.
class MarkdownRenderer {
public:
    // Never fails towards the caller: when the converter fails, "Markdown Error: {e}" goes to
    // standard output and the result is the prepared text, HTML-escaped, in one <pre> element,
    // with the shielded raw HTML restored.
    static QString process_markdown_content(const QString &text);
};
