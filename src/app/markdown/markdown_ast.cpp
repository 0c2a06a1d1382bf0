/*
 * Reads, walks and edits a cmark-gfm parse tree for passes that turn Markdown into HTML. The walks
 * that change nothing (collect, index, plain_text) run on cmark's iterator, while merged_texts
 * steps with next_in_order, which reads the links afresh at each step and so lets nodes ahead be
 * freed between steps. Edits build new nodes, link them beside the old one and free the old one
 * last, through remove. Text enters the tree as UTF-8 and comes back as QString through literal;
 * the functions ending in utf8 stay with cmark's bytes. No state is kept between calls, apart from
 * the compiled placeholder expression.
 */
#include "app/markdown/markdown_ast.h"

#include <cstring>
#include <string>

namespace md_ast {

QString literal(cmark_node *node)
{
    const char *text = cmark_node_get_literal(node);
    // A node kind without a literal gives null here, which reads as an empty string.
    return text ? QString::fromUtf8(text) : QString();
}

void set_literal(cmark_node *node, const QString &text)
{
    // cmark copies the string, so the temporary UTF-8 bytes may go at the end of the statement.
    cmark_node_set_literal(node, text.toUtf8().constData());
}

std::vector<cmark_node *> collect(cmark_node *root, const std::function<bool(cmark_node *)> &keep)
{
    std::vector<cmark_node *> found;
    cmark_iter *iter = cmark_iter_new(root);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        // A node with children is met on the way in and again on the way out; taking only the
        // entry lists it once, parents before children.
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        if (keep(node))
            found.push_back(node);
    }
    cmark_iter_free(iter);
    return found;
}

std::vector<cmark_node *> collect_type(cmark_node *root, cmark_node_type type)
{
    return collect(root, [type](cmark_node *n) { return cmark_node_get_type(n) == type; });
}

cmark_node *next_in_order(cmark_node *root, cmark_node *node)
{
    if (cmark_node *child = cmark_node_first_child(node))
        return child;
    // Climbs until a node has a next sibling. The given node must be root or lie below it, since
    // meeting root is what ends the climb; root's own siblings are never returned.
    while (node != root) {
        if (cmark_node *next = cmark_node_next(node))
            return next;
        node = cmark_node_parent(node);
    }
    return nullptr;
}

void merge_following_texts(cmark_node *text)
{
    cmark_node *next = cmark_node_next(text);
    if (!next || cmark_node_get_type(next) != CMARK_NODE_TEXT)
        return;
    const char *first = cmark_node_get_literal(text);
    std::string merged = first ? first : "";
    while (next && cmark_node_get_type(next) == CMARK_NODE_TEXT) {
        if (const char *more = cmark_node_get_literal(next))
            merged += more;
        // Read before remove frees the node that holds the link.
        cmark_node *after = cmark_node_next(next);
        remove(next);
        next = after;
    }
    // The first node survives with the joined text ("[", "TOC" and "]" become "[TOC]"), so a
    // pointer to it stays good while pointers to the siblings after it do not.
    cmark_node_set_literal(text, merged.c_str());
}

std::vector<cmark_node *> merged_texts(cmark_node *root)
{
    std::vector<cmark_node *> texts;
    for (cmark_node *node = root; node; node = next_in_order(root, node)) {
        if (cmark_node_get_type(node) != CMARK_NODE_TEXT)
            continue;
        // Merged before the loop steps on, so next_in_order starts from the surviving node and
        // never from a freed sibling.
        merge_following_texts(node);
        texts.push_back(node);
    }
    return texts;
}

Index index(cmark_node *root)
{
    Index found;
    std::vector<cmark_node *> open;
    cmark_iter *iter = cmark_iter_new(root);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        cmark_node *parent = cmark_node_parent(node);
        // The stack holds the path from root to the node just entered: dropping what lies above
        // its parent leaves the branches already finished. Its size is the depth, with root as 1
        // and inline nodes counted too, so document, quote, paragraph, text gives 4.
        while (!open.empty() && open.back() != parent)
            open.pop_back();
        open.push_back(node);
        found.depth = std::max(found.depth, int(open.size()));
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HEADING: found.headings.push_back(node); break;
        case CMARK_NODE_PARAGRAPH: found.paragraphs.push_back(node); break;
        case CMARK_NODE_CODE_BLOCK: found.code_blocks.push_back(node); break;
        case CMARK_NODE_HTML_BLOCK: found.html_blocks.push_back(node); break;
        case CMARK_NODE_BLOCK_QUOTE: found.block_quotes.push_back(node); break;
        case CMARK_NODE_ITEM: {
            // The task list extension keeps the node type of a plain item; only the type string
            // tells the two apart.
            const char *type = cmark_node_get_type_string(node);
            if (type && std::strcmp(type, "tasklist") == 0)
                found.task_items.push_back(node);
            break;
        }
        default: break;
        }
    }
    cmark_iter_free(iter);
    return found;
}

QString plain_text(cmark_node *node, bool with_raw_html)
{
    QString text;
    cmark_iter *iter = cmark_iter_new(node);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *n = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            text += literal(n);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            text += ' ';
            break;
        case CMARK_NODE_HTML_INLINE:
            if (with_raw_html)
                text += literal(n);
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    return text;
}

std::vector<Line> lines(cmark_node *paragraph)
{
    // Starts with one line, so the result is never empty and n breaks give n + 1 lines; a
    // paragraph without children gives a single empty one. Only direct children are looked at, so
    // a break inside emphasis does not cut.
    std::vector<Line> result(1);
    for (cmark_node *n = cmark_node_first_child(paragraph); n; n = cmark_node_next(n)) {
        const cmark_node_type type = cmark_node_get_type(n);
        if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
            result.back().end = n;
            result.emplace_back();
        } else {
            result.back().nodes.push_back(n);
        }
    }
    return result;
}

QString plain_text(const Line &line, bool with_raw_html)
{
    QString text;
    for (cmark_node *n : line.nodes)
        text += plain_text(n, with_raw_html);
    return text;
}

cmark_node *new_text(const QString &text)
{
    cmark_node *node = cmark_node_new(CMARK_NODE_TEXT);
    set_literal(node, text);
    return node;
}

cmark_node *new_html_inline(const QString &html)
{
    cmark_node *node = cmark_node_new(CMARK_NODE_HTML_INLINE);
    set_literal(node, html);
    return node;
}

cmark_node *new_html_block(const QString &html)
{
    cmark_node *node = cmark_node_new(CMARK_NODE_HTML_BLOCK);
    set_literal(node, html);
    return node;
}

// The HTML renderer writes the two strings as given, before and after the node's children, so
// values inside them must be escaped by the caller.
static cmark_node *new_custom(cmark_node_type type, const QString &on_enter, const QString &on_exit)
{
    cmark_node *node = cmark_node_new(type);
    cmark_node_set_on_enter(node, on_enter.toUtf8().constData());
    cmark_node_set_on_exit(node, on_exit.toUtf8().constData());
    return node;
}

cmark_node *new_custom_block(const QString &on_enter, const QString &on_exit)
{
    return new_custom(CMARK_NODE_CUSTOM_BLOCK, on_enter, on_exit);
}

cmark_node *new_custom_inline(const QString &on_enter, const QString &on_exit)
{
    return new_custom(CMARK_NODE_CUSTOM_INLINE, on_enter, on_exit);
}

void own_text(cmark_node *root)
{
    // Called for every node that moves, mostly a lone text: a walk without an iterator to allocate.
    for (cmark_node *n = root; n; n = next_in_order(root, n)) {
        // Reading a text through the API makes the node keep a copy of its own.
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            cmark_node_get_literal(n);
            break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            cmark_node_get_url(n);
            cmark_node_get_title(n);
            break;
        default:
            break;
        }
    }
}

void adopt(cmark_node *parent, cmark_node *child)
{
    // Done while the old block still holds the buffer the text may point into; the append then
    // unlinks child from its old parent.
    own_text(child);
    cmark_node_append_child(parent, child);
}

void move_children(cmark_node *from, cmark_node *to)
{
    // Each append takes the child out of its old parent, so the next one becomes the first and the
    // order is kept. The target must be a kind that accepts these children: a refused one would
    // stay first and the loop would not end.
    while (cmark_node *child = cmark_node_first_child(from))
        adopt(to, child);
}

// Puts all pieces before the old node in reading order and frees it last. With "ab[x]cd" and a cut
// of 2 to 5, it inserts "ab", the cut's nodes and "cd". Offsets count UTF-16 units. The cut's
// nodes become part of the tree, a cut without nodes just deletes its range, and the pointer to
// the old node is dead afterwards unless there were no cuts.
void splice_text(cmark_node *text, const std::vector<TextCut> &cuts)
{
    if (cuts.empty())
        return;
    const QString literal = md_ast::literal(text);
    qsizetype written = 0;
    for (const TextCut &cut : cuts) {
        if (cut.start > written)
            cmark_node_insert_before(text, new_text(literal.mid(written, cut.start - written)));
        for (cmark_node *n : cut.nodes)
            cmark_node_insert_before(text, n);
        written = cut.end;
    }
    if (written < literal.size())
        cmark_node_insert_before(text, new_text(literal.mid(written)));
    remove(text);
}

cmark_node *new_text_utf8(std::string_view text)
{
    cmark_node *node = cmark_node_new(CMARK_NODE_TEXT);
    // A string_view need not end in a zero byte, which cmark's call relies on; the std::string
    // adds it.
    cmark_node_set_literal(node, std::string(text).c_str());
    return node;
}

void splice_text_utf8(cmark_node *text, const std::vector<TextCut> &cuts)
{
    if (cuts.empty())
        return;
    const char *bytes = cmark_node_get_literal(text);
    // This view points into the old node's own memory, so that node must stay alive and unchanged
    // until the last piece is copied out. Offsets are bytes: after a leading "é" the next
    // character is at 2, where splice_text would have 1.
    const std::string_view literal = bytes ? std::string_view(bytes) : std::string_view();
    size_t written = 0;
    for (const TextCut &cut : cuts) {
        if (size_t(cut.start) > written)
            cmark_node_insert_before(text, new_text_utf8(literal.substr(written, size_t(cut.start) - written)));
        for (cmark_node *n : cut.nodes)
            cmark_node_insert_before(text, n);
        written = size_t(cut.end);
    }
    if (written < literal.size())
        cmark_node_insert_before(text, new_text_utf8(literal.substr(written)));
    remove(text);
}

void replace(cmark_node *node, cmark_node *replacement)
{
    // The old node marks the place, so it can go only after the replacement is linked in.
    cmark_node_insert_before(node, replacement);
    remove(node);
}

void remove(cmark_node *node)
{
    cmark_node_unlink(node);
    cmark_node_free(node);
}

const QRegularExpression &placeholder_expression()
{
    static const QRegularExpression expression("HTML-PLACEHOLDER-[0-9a-f]{32}-END");
    return expression;
}

std::vector<std::pair<qsizetype, qsizetype>> placeholder_spans(const QString &text)
{
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    // A plain search is cheaper than the expression and settles the usual case of a text without
    // tokens.
    if (!text.contains(QLatin1String("HTML-PLACEHOLDER-")))
        return spans;
    auto it = placeholder_expression().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        spans.emplace_back(m.capturedStart(), m.capturedEnd());
    }
    return spans;
}

std::vector<std::pair<qsizetype, qsizetype>> placeholder_spans_utf8(std::string_view text)
{
    // As placeholder_expression() finds them: the leftmost token, then on after it.
    static constexpr std::string_view prefix = "HTML-PLACEHOLDER-";
    static constexpr std::string_view suffix = "-END";
    constexpr size_t hex_digits = 32;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at)) {
        const size_t digits = at + prefix.size();
        size_t p = digits;
        while (p < text.size() && p - digits < hex_digits
               && ((text[p] >= '0' && text[p] <= '9') || (text[p] >= 'a' && text[p] <= 'f')))
            ++p;
        // The scan stops after 32 digits, so a 33rd one stands where the suffix should be and the
        // token is refused, as the expression does.
        if (p - digits == hex_digits && text.substr(p, suffix.size()) == suffix) {
            spans.emplace_back(qsizetype(at), qsizetype(p + suffix.size()));
            at = p + suffix.size();
        } else {
            // Moves one byte on rather than past the digits, so a whole token that begins inside
            // the failed stretch is still found.
            at += 1;
        }
    }
    return spans;
}

} // namespace md_ast
