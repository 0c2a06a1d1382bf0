#pragma once

#include <QString>

// Markdown inside raw HTML blocks that ask for it with markdown="1".
namespace md_html_blocks {

// cmark-gfm keeps an HTML block raw up to the next blank line. For each block-level element
// opened at the start of a line with markdown="1" (or markdown="block") and closed later, the
// attribute is dropped and blank lines are put after the opening tag and before the closing one,
// so that cmark-gfm parses what lies between as Markdown. Fenced code is left untouched, and an
// element that is never closed stays as written. Linear in the length of the text.
QString open_markdown_blocks(const QString &text);

} // namespace md_html_blocks
