/*
 * Turns block quotes whose first line parses as a callout header into a custom block with a title
 * paragraph, followed by the rest of the quote. All checks run before the tree is changed, so a
 * quote that fails one stays as it was. Replaced quotes and emptied first paragraphs are gathered
 * in a set, and their entries in both lists are set to null at the end.
 */
#include "app/markdown/markdown_callouts.h"

#include "app/markdown/callout.h"
#include "app/markdown/markdown_ast.h"
#include "app/markdown/markdown_attributes.h"

#include <optional>
#include <unordered_set>

namespace md_callouts {

namespace {

// Drops the first `count` characters (as plain_text counts them) from the start of a line's nodes;
// returns the nodes left, or nothing when a node would have to be cut that is not plain text.
std::optional<std::vector<cmark_node *>> drop_start(const std::vector<cmark_node *> &nodes, qsizetype count)
{
    // Nodes to drop are only collected here and removed after the loop, so a refusal leaves the
    // tree untouched. With nodes "[", "!tip", "]", " Mind" and a count of 7, the first three use
    // up 6 and the last is cut to "Mind".
    std::vector<cmark_node *> left;
    std::vector<cmark_node *> gone;
    for (cmark_node *node : nodes) {
        if (count <= 0) {
            left.push_back(node);
            continue;
        }
        const QString text = md_ast::plain_text(node);
        if (text.size() <= count) {
            count -= text.size();
            gone.push_back(node);
            continue;
        }
        if (cmark_node_get_type(node) != CMARK_NODE_TEXT)
            return std::nullopt;
        md_ast::set_literal(node, text.mid(count));
        count = 0;
        left.push_back(node);
    }
    for (cmark_node *node : gone)
        md_ast::remove(node);
    return left;
}

} // namespace

void build_callouts(std::vector<cmark_node *> &block_quotes, std::vector<cmark_node *> &paragraphs,
                    bool source_positions)
{
    std::unordered_set<cmark_node *> freed;
    for (cmark_node *&quote : block_quotes) {
        if (!quote)
            continue;
        cmark_node *parent = cmark_node_parent(quote);
        // Only the direct parent counts. Outer quotes come first, so a quote directly inside a
        // converted callout now has the custom block as its parent and can become a callout too.
        if (!parent || cmark_node_get_type(parent) == CMARK_NODE_BLOCK_QUOTE)
            continue;
        cmark_node *first = cmark_node_first_child(quote);
        if (!first || cmark_node_get_type(first) != CMARK_NODE_PARAGRAPH)
            continue;
        const std::vector<md_ast::Line> lines = md_ast::lines(first);
        if (lines.empty())
            continue;
        const std::optional<callout::Header> header = callout::parse(md_ast::plain_text(lines.front()));
        if (!header)
            continue;
        // Has to be the last check, as success has already edited the tree. From here on the title
        // must be read from title_nodes, because lines may still hold removed nodes.
        const std::optional<std::vector<cmark_node *>> title_nodes = drop_start(lines.front().nodes, header->title_start);
        if (!title_nodes)
            continue;

        cmark_node *box = md_ast::new_custom_block(
            QStringLiteral("<blockquote class=\"callout\" data-callout=\"%1\"%2>\n")
                .arg(callout::kind_name(header->kind), source_positions ? md_blocks::source_position(quote) : QString()),
            QStringLiteral("</blockquote>\n"));
        // The title stands on the callout's first line.
        cmark_node *title = md_ast::new_custom_block(
            QStringLiteral("<p class=\"callout-title\"%1><strong>")
                .arg(source_positions ? md_blocks::source_position(first) : QString()),
            QStringLiteral("</strong></p>\n"));
        // A bare "[!warning]" leaves no nodes, so the title text is derived from the header.
        if (title_nodes->empty())
            cmark_node_append_child(title, md_ast::new_text(callout::shown_title(*header)));
        for (cmark_node *node : *title_nodes)
            md_ast::adopt(title, node);
        // Otherwise the text left in the first paragraph would begin with a line break.
        if (cmark_node *line_end = lines.front().end)
            md_ast::remove(line_end);
        cmark_node_append_child(box, title);
        // Empty when the quote's first paragraph was the header line alone; with more lines it
        // stays as the first block after the title.
        if (!cmark_node_first_child(first)) {
            md_ast::remove(first);
            freed.insert(first);
        }
        md_ast::move_children(quote, box);
        md_ast::replace(quote, box);
        // The set keeps addresses for comparison only; the nodes behind them are not read again.
        freed.insert(quote);
        quote = nullptr;
    }
    if (freed.empty())
        return;
    for (cmark_node *&p : paragraphs)
        if (p && freed.count(p))
            p = nullptr;
    // A quote inside a callout was moved along with it, not freed: only the replaced ones go.
    for (cmark_node *&q : block_quotes)
        if (q && freed.count(q))
            q = nullptr;
}

} // namespace md_callouts
