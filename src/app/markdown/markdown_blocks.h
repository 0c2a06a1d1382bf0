#pragma once

#include <QString>
#include <cmark-gfm.h>
#include <vector>

// The block-level features the converter adds to cmark-gfm, each a pass over blocks of its parse
// tree found beforehand (md_ast::Index). A pass that frees a block sets its entry to null.
namespace md_blocks {

using Blocks = std::vector<cmark_node *>;

struct Abbreviation {
    QString name;
    QString title;
};

// Removes the "*[NAME]: Title" lines (and paragraphs left empty) and returns their definitions;
// a later definition of a name replaces an earlier one.
std::vector<Abbreviation> take_abbreviations(Blocks &paragraphs);

// A paragraph of term lines followed by lines starting with ": " becomes a <dl>; a paragraph of
// ": " lines after a paragraph of terms (a blank line between) gives definitions in paragraphs.
// Lines after a definition line continue that definition. Neighbouring groups share one <dl>.
// Paragraphs made for definitions are added to `paragraphs`.
void build_definition_lists(Blocks &paragraphs);

// Task list items start with a ballot box, ☑ or ☐, instead of a disabled <input>: the exporters'
// document builders drop form controls, and with them the difference between done and to do.
void write_task_boxes(const Blocks &items);

} // namespace md_blocks
