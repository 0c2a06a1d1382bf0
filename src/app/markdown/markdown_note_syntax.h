#pragma once

#include "app/markdown/markdown_attributes.h"

#include <cmark-gfm.h>
#include <string_view>
#include <vector>

// The note syntax of our own that cmark-gfm does not know, as passes over its parse tree: they see
// only text nodes, so code spans and code blocks are never touched.
namespace md_note_syntax {

// The passes a note needs, as far as its text can tell.
struct Wanted {
    bool wiki_links = false; // the text holds "[["
    bool highlights = false; // the text holds "==" outside code blocks
};

// The lines of the text cmark-gfm parsed (counted from 1, as its nodes count them) where the marks
// the passes look for can be: where "[[" or "==" stands, or a backslash or an ampersand that could
// make one of them (an escaped "\[" or "&#61;" ends up next to its neighbour once cmark's text
// pieces are merged). A block of the document whose lines hold none is not walked: reading every
// text of a large note costs a copy of each, for the few that hold a mark.
class MarkedLines {
public:
    MarkedLines(std::string_view text, const Wanted &wanted);
    // Whether any of the lines [first, last] is marked; a range cmark-gfm left unset (a node a pass
    // made) counts as marked.
    bool any(int first, int last) const;

private:
    bool _all = false;         // a text cmark-gfm counts lines of differently ("\r")
    std::vector<int> _before;  // _before[i]: the marked lines among the first i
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
// With `lines`, only the top-level blocks whose lines it marks are walked.
void apply_note_syntax(cmark_node *document, const Wanted &wanted, const md_blocks::Blocks &headings,
                       const md_blocks::AttributeMap &attributes, bool note_targets = false,
                       const MarkedLines *lines = nullptr);

} // namespace md_note_syntax
