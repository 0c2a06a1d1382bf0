#pragma once

#include "app/markdown/markdown_blocks.h"

#include <QString>
#include <cmark-gfm.h>
#include <vector>

class InlinePatternRegistry;

// The inline-level passes of the converter over cmark-gfm's parse tree.
namespace md_inlines {

// Runs every registered pattern, highest priority first, over each run of neighbouring text and
// raw inline HTML (text seen HTML-escaped, raw HTML as written; code spans break runs and are
// never searched), and over raw HTML blocks made only of matches: cmark-gfm takes a tag alone on
// its line for a block where the note meant an inline image. Matches never cut a placeholder.
// A pattern whose required text the source lacks is not run at all. Blocks the pass replaces are
// updated in html_blocks.
void apply_patterns(cmark_node *document, std::vector<cmark_node *> &html_blocks,
                    const InlinePatternRegistry &registry, const QString &source);

// Wraps each whole-word occurrence of an abbreviation in plain text in <abbr title="...">,
// leaving code, raw HTML and the placeholder tokens alone.
void wrap_abbreviations(cmark_node *document, const std::vector<md_blocks::Abbreviation> &abbreviations);

} // namespace md_inlines
