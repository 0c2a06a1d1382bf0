#pragma once

#include <QRegularExpression>
#include <QString>
#include <cmark-gfm.h>
#include <functional>
#include <string_view>
#include <vector>

// Small helpers over cmark-gfm's parse tree, shared by the converter's passes. Every walk is
// iterative (cmark's iterator), so a deeply nested tree costs memory, never stack.
namespace md_ast {

QString literal(cmark_node *node);
void set_literal(cmark_node *node, const QString &text);

// The nodes under root (root included) for which keep is true, in document order. Collect first,
// change the tree afterwards: cmark's iterator does not survive changes around it.
std::vector<cmark_node *> collect(cmark_node *root, const std::function<bool(cmark_node *)> &keep);
std::vector<cmark_node *> collect_type(cmark_node *root, cmark_node_type type);

// The node after `node` in document order within `root` (its first child, else the next sibling
// of it or of the nearest ancestor that has one); null past the last one.
cmark_node *next_in_order(cmark_node *root, cmark_node *node);

// The text siblings right after `text` joined to it, as cmark_consolidate_text_nodes does for a
// whole tree; a walk that calls it on each text it meets merges the tree in the same walk.
void merge_following_texts(cmark_node *text);

// The texts of the tree under `root` in document order, adjacent ones merged first: one walk
// instead of cmark_consolidate_text_nodes and collect_type(CMARK_NODE_TEXT).
std::vector<cmark_node *> merged_texts(cmark_node *root);

// The blocks the converter's passes work on, found in one walk: walking a parse tree of a large
// note costs about as much as its every node missing the cache, so the passes share this walk
// instead of each taking its own. Entries a pass frees are set to null.
struct Index {
    int depth = 0;
    std::vector<cmark_node *> headings;
    std::vector<cmark_node *> paragraphs;
    std::vector<cmark_node *> code_blocks;
    std::vector<cmark_node *> html_blocks;
    std::vector<cmark_node *> task_items;
    std::vector<cmark_node *> block_quotes; // outer ones before the quotes inside them
};
Index index(cmark_node *root);

// Text of the inline content: text and code literals, line breaks as blanks; raw inline HTML left
// out, or kept as written when with_raw_html.
QString plain_text(cmark_node *node, bool with_raw_html = false);

// The inline children of a paragraph cut into lines at soft and hard breaks. `end` is the break
// after the line (null for the last one).
struct Line {
    std::vector<cmark_node *> nodes;
    cmark_node *end = nullptr;
};
std::vector<Line> lines(cmark_node *paragraph);
QString plain_text(const Line &line, bool with_raw_html = false);

cmark_node *new_text(const QString &text);
cmark_node *new_html_inline(const QString &html);
cmark_node *new_html_block(const QString &html);
cmark_node *new_custom_block(const QString &on_enter, const QString &on_exit);
cmark_node *new_custom_inline(const QString &on_enter, const QString &on_exit);

// cmark-gfm's inline nodes may point into the text buffer of the block they were parsed in,
// which goes when that block is freed. Gives every node under root its own copy of its text;
// call it for inline nodes that move to another block before their old block is freed.
void own_text(cmark_node *root);
// Appends child to parent, owning its text (see own_text).
void adopt(cmark_node *parent, cmark_node *child);
// Moves every child of `from` to the end of `to`, owning their text.
void move_children(cmark_node *from, cmark_node *to);
// Replaces a text node by its text with the ranges [start, end) of `cuts` (ascending, not
// overlapping) swapped for the nodes given for them; nothing changes without cuts.
struct TextCut {
    qsizetype start = 0;
    qsizetype end = 0;
    std::vector<cmark_node *> nodes;
};
void splice_text(cmark_node *text, const std::vector<TextCut> &cuts);
// The same with the cuts in bytes of the node's UTF-8 literal (each at a character's edge): a pass
// that finds its marks in the bytes cmark-gfm holds needs no QString of the text.
void splice_text_utf8(cmark_node *text, const std::vector<TextCut> &cuts);
cmark_node *new_text_utf8(std::string_view text);

// Puts replacement where node stands and frees node (with what it still holds).
void replace(cmark_node *node, cmark_node *replacement);
void remove(cmark_node *node);

// The placeholder tokens the renderer puts in place of shielded raw HTML. No pass may change
// the text inside one.
const QRegularExpression &placeholder_expression();
// Offsets [start, end) of the placeholder tokens in text.
std::vector<std::pair<qsizetype, qsizetype>> placeholder_spans(const QString &text);
// The same in UTF-8 bytes (the tokens are ASCII).
std::vector<std::pair<qsizetype, qsizetype>> placeholder_spans_utf8(std::string_view text);

} // namespace md_ast
