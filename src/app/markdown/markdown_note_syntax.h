#pragma once

#include "app/markdown/markdown_attributes.h"

#include <cmark-gfm.h>

// The note syntax of our own that cmark-gfm does not know, as passes over its parse tree: they see
// only text nodes, so code spans and code blocks are never touched.
namespace md_note_syntax {

// The passes a note needs, as far as its text can tell.
struct Wanted {
    bool wiki_links = false; // the text holds "[["
    bool highlights = false; // the text holds "==" outside code blocks
};

// Both passes, wiki links first, over the texts of one walk of the tree, which also merges the
// adjacent texts of the whole tree ("[[" and "==" may come in several of cmark's text pieces).
//
// Wiki links, "[[target]]" or "[[target|shown text]]" on one line. A target "#Heading" links to
// that heading's id inside the document (the heading found by its text, its text in any case, or
// its id); every other target names a note, which an exported file cannot open: it becomes its
// text styled as a link ("Nota", "Nota › Sección" for "Nota#Sección", or the shown text). With
// note_targets (read mode, which can open notes), it is a link whose address is the target as
// written ("Nota#Sección"), percent-encoded.
//
// "==texto==" becomes <mark>texto</mark>. The markers pair within one inline container (a
// paragraph, a heading, an emphasis...): an opening "==" is followed by a non-blank, a closing one
// follows a non-blank; runs of three or more "=" are plain text.
void apply_note_syntax(cmark_node *document, const Wanted &wanted, const md_blocks::Blocks &headings,
                       const md_blocks::AttributeMap &attributes, bool note_targets = false);

} // namespace md_note_syntax
