/*
 * Rewrites paragraphs and task items of a cmark-gfm tree in place: abbreviation lines are cut out
 * and returned, term and ": " lines become definition lists, and checkboxes become text. Both
 * paragraph passes merge split text nodes, cut the paragraph into lines and judge a line by how
 * its first text node begins. Definition lists are built by moving the inline nodes into new
 * blocks before the old paragraph is freed. The caller's entry for a freed paragraph is set to
 * null, so a later pass over the same list can skip it.
 */
#include "app/markdown/markdown_blocks.h"

#include "app/markdown/markdown_ast.h"

#include <QHash>
#include <QRegularExpression>
#include <cmark-gfm-core-extensions.h>
#include <unordered_map>
#include <unordered_set>

using md_ast::Line;

namespace md_blocks {


namespace {

// Frees a paragraph's lines at `drop` (with the break after each, or before the last); true when
// nothing was left and the paragraph went too.
bool drop_lines(cmark_node *paragraph, const std::vector<Line> &all, const std::vector<bool> &drop)
{
    for (size_t i = 0; i < all.size(); ++i) {
        if (!drop[i])
            continue;
        for (cmark_node *n : all[i].nodes)
            md_ast::remove(n);
        // A dropped last line has no break of its own, so the one before it goes, or the kept line
        // would end in a break. If the line before was dropped too, its break is already gone and
        // must not be removed twice.
        if (all[i].end)
            md_ast::remove(all[i].end);
        else if (i > 0 && !drop[i - 1] && all[i - 1].end)
            md_ast::remove(all[i - 1].end); // the last line goes with the break before it
    }
    if (cmark_node_first_child(paragraph))
        return false;
    md_ast::remove(paragraph);
    return true;
}

} // namespace

// A repeated name keeps the place of its first definition but takes the last title: A: one, B:
// two, A: three returns A: three, then B: two.
std::vector<Abbreviation> take_abbreviations(Blocks &paragraphs)
{
    static const QRegularExpression definition(R"(^\*\[([^\]\n]+)\][ \t]*:[ \t]*(.*)$)");
    std::vector<Abbreviation> found;
    QHash<QString, size_t> where; // name -> its entry in found
    for (cmark_node *&paragraph : paragraphs) {
        if (!paragraph)
            continue;
        // The parser can leave characters such as * and [ in text nodes of their own; once merged,
        // "*[" can be looked for in a single node. Merging frees nodes, so it must come before
        // lines(), whose result holds node pointers.
        cmark_consolidate_text_nodes(paragraph);
        const std::vector<Line> all = md_ast::lines(paragraph);
        std::vector<bool> drop(all.size(), false);
        bool any = false;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].nodes.empty() || cmark_node_get_type(all[i].nodes.front()) != CMARK_NODE_TEXT
                || !md_ast::literal(all[i].nodes.front()).startsWith(QLatin1String("*[")))
                continue;
            const auto m = definition.match(md_ast::plain_text(all[i], true));
            // The pattern accepts a name made of blanks, as in "*[ ]: x"; such a line is left in
            // the text.
            if (!m.hasMatch() || m.captured(1).trimmed().isEmpty())
                continue;
            const QString name = m.captured(1).trimmed();
            const auto known = where.constFind(name);
            if (known != where.constEnd()) {
                found[*known].title = m.captured(2).trimmed();
            } else {
                where.insert(name, found.size());
                found.push_back({name, m.captured(2).trimmed()});
            }
            drop[i] = any = true;
        }
        // The loop variable is a reference into the list, so this null lands in the caller's
        // entry.
        if (any && drop_lines(paragraph, all, drop))
            paragraph = nullptr;
    }
    return found;
}

namespace {

// A blank must follow the colon, so ":-)" is ordinary text. A line that opens with emphasis or
// code is refused as well, because its first node is not text.
bool starts_definition(const Line &line)
{
    if (line.nodes.empty() || cmark_node_get_type(line.nodes.front()) != CMARK_NODE_TEXT)
        return false;
    const QString text = md_ast::literal(line.nodes.front());
    return text.size() >= 2 && text[0] == ':' && (text[1] == ' ' || text[1] == '\t');
}

// Removes the ": " that opens a definition line.
void strip_marker(Line &line)
{
    // Expects a line that starts_definition accepted: there is a first node and it is text opening
    // with a colon.
    cmark_node *first = line.nodes.front();
    QString text = md_ast::literal(first);
    // Starts past the colon and then skips blanks: ":  word" gives a cut of 3 and leaves "word".
    qsizetype cut = 1;
    while (cut < text.size() && (text[cut] == ' ' || text[cut] == '\t'))
        ++cut;
    text.remove(0, cut);
    // In ": *x*" the first node holds nothing but the marker. It has to leave line.nodes too, or
    // make_definition would go on to move a removed node.
    if (text.isEmpty()) {
        md_ast::remove(first);
        line.nodes.erase(line.nodes.begin());
    } else {
        md_ast::set_literal(first, text);
    }
}

// Moves the line's nodes but not its break, which stays behind in the source paragraph and goes
// when the caller frees that.
cmark_node *make_term(const Line &line)
{
    cmark_node *term = md_ast::new_custom_block("<dt>", "</dt>");
    for (cmark_node *n : line.nodes)
        md_ast::adopt(term, n);
    return term;
}

// A definition from its lines (the first still carrying its ": ").
cmark_node *make_definition(std::vector<Line> lines, bool loose)
{
    strip_marker(lines.front());
    cmark_node *definition = md_ast::new_custom_block("<dd>", "</dd>");
    cmark_node *target = definition;
    // A loose definition wraps its text in a paragraph. It is the first child of the definition,
    // which is where build_definition_lists picks it up.
    if (loose) {
        target = cmark_node_new(CMARK_NODE_PARAGRAPH);
        cmark_node_append_child(definition, target);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        for (cmark_node *n : lines[i].nodes)
            md_ast::adopt(target, n);
        // Breaks are kept between the lines of one definition only; the one after its last line
        // stays in the source paragraph.
        if (i + 1 < lines.size() && lines[i].end)
            cmark_node_append_child(target, lines[i].end);
    }
    return definition;
}

// Definition lines grouped: each ": " line opens a definition, other lines continue it.
std::vector<std::vector<Line>> definitions_from(const std::vector<Line> &all, size_t first)
{
    std::vector<std::vector<Line>> groups;
    for (size_t i = first; i < all.size(); ++i) {
        // The caller passes the index of a ": " line as first, so each group opens with a marker,
        // as strip_marker needs.
        if (starts_definition(all[i]) || groups.empty())
            groups.emplace_back();
        groups.back().push_back(all[i]);
    }
    return groups;
}

// Keeps a paragraph that has ": " lines of its own from being taken as terms for the next one.
bool holds_definition(const std::vector<Line> &all)
{
    for (const Line &line : all)
        if (starts_definition(line))
            return true;
    return false;
}

bool blank_line(const Line &line)
{
    return md_ast::plain_text(line).trimmed().isEmpty();
}

} // namespace

void build_definition_lists(Blocks &paragraphs)
{
    std::unordered_set<cmark_node *> lists;
    // Freeing the preceding paragraph must clear its entry as well, and this map finds it without
    // a search.
    std::unordered_map<cmark_node *, size_t> position; // where each paragraph stands in the list
    for (size_t i = 0; i < paragraphs.size(); ++i)
        if (paragraphs[i])
            position.emplace(paragraphs[i], i);
    auto forget = [&](cmark_node *paragraph) {
        const auto found = position.find(paragraph);
        if (found != position.end()) {
            paragraphs[found->second] = nullptr;
            position.erase(found);
        }
        md_ast::remove(paragraph);
    };
    // Entries are reached by index because push_back below may reallocate the vector.
    const size_t count = paragraphs.size(); // paragraphs made on the way are not looked at again
    for (size_t index = 0; index < count; ++index) {
        cmark_node *paragraph = paragraphs[index];
        if (!paragraph)
            continue;
        cmark_consolidate_text_nodes(paragraph);
        const std::vector<Line> all = md_ast::lines(paragraph);
        size_t first = 0;
        while (first < all.size() && !starts_definition(all[first]))
            ++first;
        if (first == all.size())
            continue;
        cmark_node *previous = cmark_node_previous(paragraph);
        // A list made by this pass that stands right before the paragraph is extended, so "A / :
        // one" followed by "B / : two" ends up in one list.
        cmark_node *list = previous && lists.count(previous) ? previous : nullptr;
        // True when the paragraph opens with a ": " line, so its terms, if not already in a list,
        // must come from the block before.
        const bool loose = first == 0;
        if (loose) {
            // Terms in the paragraph before, a blank line between them and their definitions.
            if (!list) {
                if (!previous || cmark_node_get_type(previous) != CMARK_NODE_PARAGRAPH)
                    continue;
                const std::vector<Line> terms = md_ast::lines(previous);
                if (holds_definition(terms))
                    continue;
                cmark_node *before = cmark_node_previous(previous);
                if (before && lists.count(before)) {
                    list = before;
                } else {
                    list = md_ast::new_custom_block("<dl>", "</dl>");
                    cmark_node_insert_before(previous, list);
                    lists.insert(list);
                }
                for (const Line &term : terms)
                    if (!blank_line(term))
                        cmark_node_append_child(list, make_term(term));
                forget(previous);
            }
        } else {
            // One blank term line leaves the whole paragraph as it was; this is settled before
            // anything is moved.
            bool terms_ok = true;
            for (size_t i = 0; i < first; ++i)
                terms_ok = terms_ok && !blank_line(all[i]);
            if (!terms_ok)
                continue;
            if (!list) {
                list = md_ast::new_custom_block("<dl>", "</dl>");
                cmark_node_insert_before(paragraph, list);
                lists.insert(list);
            }
            for (size_t i = 0; i < first; ++i)
                cmark_node_append_child(list, make_term(all[i]));
        }
        for (auto &group : definitions_from(all, first)) {
            cmark_node *definition = make_definition(std::move(group), loose);
            if (loose)
                paragraphs.push_back(cmark_node_first_child(definition));
            cmark_node_append_child(list, definition);
        }
        // Comes last: the paragraph marks where a new list is inserted and owns the nodes until
        // they are moved out.
        forget(paragraph);
    }
}

void write_task_boxes(const Blocks &items)
{
    for (cmark_node *item : items) {
        // Read from the old item, since the plain one that replaces it carries no checked state.
        const bool checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
        // A plain item in its place: the task list extension would write the <input> again.
        cmark_node *plain = cmark_node_new(CMARK_NODE_ITEM);
        md_ast::move_children(item, plain);
        md_ast::replace(item, plain);
        const QString box = QString(checked ? QChar(0x2611) : QChar(0x2610)) + ' ';
        cmark_node *first = cmark_node_first_child(plain);
        // The box goes in front of the item's own text, as in "☑ done". An empty item, or one that
        // opens with another kind of block, gets a paragraph just for the box.
        if (first && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH) {
            cmark_node_prepend_child(first, md_ast::new_text(box));
        } else {
            cmark_node *paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
            cmark_node_append_child(paragraph, md_ast::new_text(box));
            cmark_node_prepend_child(plain, paragraph);
        }
    }
}

} // namespace md_blocks
