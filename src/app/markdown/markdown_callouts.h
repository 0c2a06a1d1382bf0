#pragma once

#include <cmark-gfm.h>
#include <vector>

// Callouts in the converter's parse tree (app/markdown/callout.h has the syntax). A block quote
// that is not itself inside a quote and whose first line opens with "[!type]" is written as
//
//   <blockquote class="callout" data-callout="warning">
//   <p class="callout-title"><strong>Antes de borrar</strong></p>
//   ...the rest of the quote...
//   </blockquote>
//
// data-callout holds the kind ("note" for a type without colours of its own); the title keeps its
// inline Markdown, and a callout without one is titled with its type. Readers that know nothing
// of callouts still see a quote with a bold first line.
namespace md_callouts {

// Rewrites the callouts among block_quotes (the index's, outer quotes first). Paragraphs it frees
// are set to null in `paragraphs`; the block quotes it replaces, in `block_quotes`. With
// source_positions the box carries the quote's data-sourcepos.
void build_callouts(std::vector<cmark_node *> &block_quotes, std::vector<cmark_node *> &paragraphs,
                    bool source_positions = false);

} // namespace md_callouts
