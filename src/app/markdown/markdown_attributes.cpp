/*
 * Turns attribute lists such as {#intro .wide key=value} into HTML attributes of headings and
 * paragraphs, gives headings ids and fills in tables of contents. The steps share an AttributeMap
 * keyed by node: take_attribute_lists fills it and cuts the lists out of the text,
 * assign_heading_ids adds the missing ids, insert_table_of_contents reads them for its links, and
 * apply_attributes writes the tags. That order matters: a list taken late would leave its text in
 * the slug, and a table made before the ids would have empty targets. apply_attributes comes last
 * because it frees the nodes used as keys.
 */
#include "app/markdown/markdown_attributes.h"

#include "app/markdown/markdown_ast.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cstring>
#include <list>

using md_ast::Line;

namespace md_blocks {

QString Attributes::to_html() const
{
    QString html;
    if (!id.isEmpty())
        html += " id=\"" + id.toHtmlEscaped() + "\"";
    if (!classes.isEmpty())
        html += " class=\"" + classes.join(' ').toHtmlEscaped() + "\"";
    for (const auto &[key, value] : others)
        html += " " + key + "=\"" + value.toHtmlEscaped() + "\"";
    return html;
}

// Reads one item after another, each match anchored where the last one ended, so a single stray
// word makes the whole list invalid and the caller leaves the text alone. "#a .b k=v" gives id a,
// class b and k=v; "#a.b" works too, since a dot ends the id. An empty list is refused as well.
std::optional<Attributes> parse_attribute_list(const QString &content)
{
    static const QRegularExpression item(
        R"re([ \t]*(?:#([^\s#.{}="']+)|\.([^\s#.{}="']+)|([A-Za-z_:][-A-Za-z0-9_:.]*)=(?:"([^"]*)"|'([^']*)'|([^\s"'{}]+)))[ \t]*)re");
    if (content.trimmed().isEmpty())
        return std::nullopt;
    Attributes attributes;
    qsizetype at = 0;
    while (at < content.size()) {
        const auto m = item.match(content, at, QRegularExpression::NormalMatch,
                                  QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch() || m.capturedLength() == 0)
            return std::nullopt;
        if (m.capturedLength(1))
            attributes.id = m.captured(1);
        else if (m.capturedLength(2))
            attributes.classes << m.captured(2);
        else {
            const QString key = m.captured(3);
            // At most one of the three groups (double quotes, single quotes, bare) takes part in a
            // match and the others are empty, so joining them gives the value.
            QString value = m.captured(4) + m.captured(5) + m.captured(6);
            if (key == "id")
                attributes.id = value;
            else if (key == "class")
                attributes.classes << value.split(' ', Qt::SkipEmptyParts);
            else {
                // A repeated key keeps only its last value, at the later position, so no attribute
                // is written twice. Classes add up instead, and a later id replaces an earlier
                // one.
                attributes.others.removeIf([&](const auto &kv) { return kv.first == key; });
                attributes.others.append({key, value});
            }
        }
        at = m.capturedEnd();
    }
    return attributes;
}

namespace {

// Follows the same rules as within one list: the later id and values win, classes are appended. An
// empty id in the new list leaves the old one.
void merge_into(Attributes &target, const Attributes &more)
{
    if (!more.id.isEmpty())
        target.id = more.id;
    target.classes << more.classes;
    for (const auto &kv : more.others) {
        target.others.removeIf([&](const auto &o) { return o.first == kv.first; });
        target.others.append(kv);
    }
}

} // namespace

namespace {

// A cheap filter before the nodes are merged and an expression runs. It holds for unmerged text
// too, because the last piece of a split text still ends with the brace.
bool ends_with_brace(cmark_node *block)
{
    cmark_node *last = cmark_node_last_child(block);
    if (!last || cmark_node_get_type(last) != CMARK_NODE_TEXT)
        return false;
    // Looked at for every paragraph: the bytes, without a conversion of the whole text.
    const char *text = cmark_node_get_literal(last);
    size_t end = text ? std::strlen(text) : 0;
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return end > 0 && text[end - 1] == '}';
}

} // namespace

void take_attribute_lists(const Blocks &headings, const Blocks &paragraphs, AttributeMap &attributes)
{
    // Needs a blank before the brace unless the brace begins the last text node: "Title {#a}"
    // matches, "Title{#a}" does not, but a list right after closing emphasis does, being a text
    // node of its own.
    static const QRegularExpression at_heading_end(R"((?:^|[ \t]+)\{:?([^{}\n]*)\}[ \t]*$)");
    static const QRegularExpression own_line(R"(^[ \t]*\{:?([^{}\n]*)\}[ \t]*$)");
    for (cmark_node *heading : headings) {
        if (!ends_with_brace(heading))
            continue;
        cmark_consolidate_text_nodes(heading);
        cmark_node *last = cmark_node_last_child(heading);
        if (!last || cmark_node_get_type(last) != CMARK_NODE_TEXT)
            continue;
        const QString text = md_ast::literal(last);
        if (!text.contains('{'))
            continue;
        const auto m = at_heading_end.match(text);
        const auto parsed = m.hasMatch() ? parse_attribute_list(m.captured(1)) : std::nullopt;
        if (!parsed)
            continue;
        merge_into(attributes[heading], *parsed);
        // The match begins at the blanks before the brace, so "Title {#a}" leaves "Title".
        QString rest = text.left(m.capturedStart());
        while (!rest.isEmpty() && rest.back().isSpace())
            rest.chop(1);
        // Happens when the list was the whole last node, as after emphasis; no empty text node is
        // left behind.
        if (rest.isEmpty())
            md_ast::remove(last);
        else
            md_ast::set_literal(last, rest);
    }
    for (cmark_node *paragraph : paragraphs) {
        if (!paragraph || !ends_with_brace(paragraph))
            continue;
        cmark_consolidate_text_nodes(paragraph);
        const std::vector<Line> all = md_ast::lines(paragraph);
        // A paragraph that is nothing but a list has no text for the list to apply to and stays as
        // written.
        if (all.size() < 2)
            continue;
        const Line &last = all.back();
        if (last.nodes.size() != 1 || cmark_node_get_type(last.nodes.front()) != CMARK_NODE_TEXT)
            continue;
        const auto m = own_line.match(md_ast::literal(last.nodes.front()));
        const auto parsed = m.hasMatch() ? parse_attribute_list(m.captured(1)) : std::nullopt;
        if (!parsed)
            continue;
        merge_into(attributes[paragraph], *parsed);
        md_ast::remove(last.nodes.front());
        // The break before the list goes too, or the paragraph would end in a line break.
        md_ast::remove(all[all.size() - 2].end);
    }
}

// Blanks and hyphens in a row become one hyphen and other punctuation vanishes: "C++ & Go - 2"
// gives "c-go-2". Text without letters, digits or underscores gives an empty slug, which
// UniqueIds::take turns into "section".
QString slugify(const QString &text)
{
    // Accents go (so "Introducción" gives "introduccion"), letters of every script stay.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString slug;
    bool pending_hyphen = false;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c.isLetterOrNumber() || c == '_') {
            // The hyphen is written only once another letter follows, so a slug neither begins nor
            // ends with one that stands for a blank.
            if (pending_hyphen && !slug.isEmpty())
                slug += '-';
            pending_hyphen = false;
            slug += c.toLower();
        } else if (c.isSpace() || c == '-') {
            pending_hyphen = true;
        }
    }
    return slug;
}

namespace {

// Made unique the way ids usually are: "t", "t_1", "t_2"... ("t_1" taken goes on to "t_2").
class UniqueIds {
public:
    void reserve(const QString &id) { _used.insert(id); }
    QString take(QString id)
    {
        static const QRegularExpression numbered(R"(^(.*)_([0-9]+)$)");
        if (id.isEmpty())
            id = "section";
        if (_used.contains(id)) {
            const auto m = numbered.match(id);
            const QString base = m.hasMatch() ? m.captured(1) : id;
            // Where the last search for this base stopped: a hundred thousand headings of one
            // title cost one step each, not a walk past all the numbers taken.
            qint64 &n = _next[base];
            // A taken id that already ends in a number counts on from it: a second "t_1" tries
            // "t_2", not "t_1_1". The stored value keeps the search from going back when the base
            // was counted further before.
            n = std::max(n, m.hasMatch() ? m.captured(2).toLongLong() + 1 : qint64(1));
            while (_used.contains(base + "_" + QString::number(n)))
                ++n;
            id = base + "_" + QString::number(n);
            ++n;
        }
        _used.insert(id);
        return id;
    }

private:
    QSet<QString> _used;
    QHash<QString, qint64> _next;
};

QString without_placeholders(const QString &text)
{
    // Asked for every heading: the expression runs only where a token can be.
    if (!text.contains(QLatin1String("HTML-PLACEHOLDER-")))
        return text;
    QString copy = text;
    return copy.remove(md_ast::placeholder_expression());
}

} // namespace

void assign_heading_ids(const Blocks &headings, AttributeMap &attributes)
{
    UniqueIds ids;
    // All ids written in the text are reserved before any is made up, even those further down:
    // with a later {#intro}, an earlier heading "Intro" gets "intro_1" and the written id stays as
    // it is.
    for (const auto &[node, attrs] : attributes)
        if (!attrs.id.isEmpty())
            ids.reserve(attrs.id);
    for (cmark_node *heading : headings) {
        Attributes &attrs = attributes[heading];
        if (!attrs.id.isEmpty())
            continue;
        // A shielded piece of raw HTML must not end up inside an id attribute.
        attrs.id = ids.take(slugify(without_placeholders(md_ast::plain_text(heading))));
    }
}

namespace {

// Children sit in a std::list because table_of_contents keeps pointers to entries while siblings
// are added, and a list never moves its elements.
struct TocEntry {
    int level;
    QString id;
    QString text;
    std::list<TocEntry> children;
};

void write_entries(const std::list<TocEntry> &entries, QString &html)
{
    html += "<ul>\n";
    for (const TocEntry &e : entries) {
        html += "<li><a href=\"#" + e.id.toHtmlEscaped() + "\">" + e.text.toHtmlEscaped() + "</a>";
        if (!e.children.empty()) {
            html += "\n";
            write_entries(e.children, html); // as deep as heading levels go: six at most
        }
        html += "</li>\n";
    }
    html += "</ul>\n";
}

QString table_of_contents(const Blocks &headings, const AttributeMap &attributes)
{
    std::list<TocEntry> roots;
    std::vector<TocEntry *> open;
    for (cmark_node *heading : headings) {
        const auto found = attributes.find(heading);
        TocEntry entry{cmark_node_get_heading_level(heading),
                       found == attributes.end() ? QString() : found->second.id,
                       md_ast::plain_text(heading).simplified(),
                       {}};
        // What stays open are headings of a lower level number, so the last of them is the parent.
        // Levels 2, 3, 2, 1 give the 3 under the first 2, then the second 2 and the 1 as roots; a
        // skipped level adds no empty list.
        while (!open.empty() && open.back()->level >= entry.level)
            open.pop_back();
        std::list<TocEntry> &siblings = open.empty() ? roots : open.back()->children;
        siblings.push_back(std::move(entry));
        open.push_back(&siblings.back());
    }
    QString html = "<div class=\"toc\">\n";
    if (roots.empty())
        html += "<ul></ul>\n";
    else
        write_entries(roots, html);
    return html + "</div>\n";
}

} // namespace

void insert_table_of_contents(const Blocks &headings, Blocks &paragraphs, AttributeMap &attributes)
{
    // Holds the addresses of the slots in paragraphs rather than the nodes, so that the slots can
    // be cleared below; the vector must not grow in between.
    std::vector<cmark_node **> markers;
    for (cmark_node *&paragraph : paragraphs) {
        if (!paragraph)
            continue;
        cmark_node *first = cmark_node_first_child(paragraph);
        // Looks at the first text only, to spare other paragraphs the merge; cmark splits text at
        // brackets, so "[TOC]" may come in several nodes.
        if (!first || cmark_node_get_type(first) != CMARK_NODE_TEXT
            || !md_ast::literal(first).trimmed().startsWith('['))
            continue;
        cmark_consolidate_text_nodes(paragraph);
        cmark_node *only = cmark_node_first_child(paragraph);
        if (only && !cmark_node_next(only) && cmark_node_get_type(only) == CMARK_NODE_TEXT
            && md_ast::literal(only).trimmed() == QLatin1String("[TOC]"))
            markers.push_back(&paragraph);
    }
    if (markers.empty())
        return;
    const QString html = table_of_contents(headings, attributes);
    for (cmark_node **marker : markers) {
        // Erased before the node is freed, since apply_attributes reads the type of each key in
        // the map. Attributes given to the marker paragraph are dropped with it.
        attributes.erase(*marker);
        md_ast::replace(*marker, md_ast::new_html_block(html));
        *marker = nullptr;
    }
}

QString source_position(cmark_node *node)
{
    return QStringLiteral(" data-sourcepos=\"%1:%2-%3:%4\"")
        .arg(cmark_node_get_start_line(node))
        .arg(cmark_node_get_start_column(node))
        .arg(cmark_node_get_end_line(node))
        .arg(cmark_node_get_end_column(node));
}

void apply_attributes(const Blocks &headings, const AttributeMap &attributes, bool source_positions)
{
    // The targets are gathered first because the loop below frees nodes, and the type of a freed
    // key could no longer be read. Every heading is rewritten, but only those paragraphs that have
    // an entry in the map.
    std::vector<cmark_node *> targets = headings;
    for (const auto &[node, attrs] : attributes)
        if (cmark_node_get_type(node) == CMARK_NODE_PARAGRAPH)
            targets.push_back(node);
    for (cmark_node *node : targets) {
        const auto found = attributes.find(node);
        QString attrs = found == attributes.end() ? QString() : found->second.to_html();
        if (source_positions)
            attrs += source_position(node);
        const QString tag = cmark_node_get_type(node) == CMARK_NODE_HEADING
                                ? "h" + QString::number(cmark_node_get_heading_level(node))
                                : QStringLiteral("p");
        cmark_node *block = md_ast::new_custom_block("<" + tag + attrs + ">", "</" + tag + ">");
        // The children must leave before the old node is freed, as freeing it would take them
        // along.
        md_ast::move_children(node, block);
        md_ast::replace(node, block);
    }
}

} // namespace md_blocks
