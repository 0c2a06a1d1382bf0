#include "app/markdown/markdown_note_syntax.h"

#include "app/markdown/markdown_ast.h"
#include "app/themes/fixed_colors.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <cstring>
#include <vector>

namespace md_note_syntax {
namespace {


bool is_text(cmark_node *n)
{
    return n && cmark_node_get_type(n) == CMARK_NODE_TEXT;
}

// Cuts the text children of `parent` so that every "==" (exactly two) stands in a text node of its
// own; returns those nodes in order.
std::vector<cmark_node *> split_markers(cmark_node *parent)
{
    std::vector<cmark_node *> markers;
    std::vector<cmark_node *> texts;
    for (cmark_node *c = cmark_node_first_child(parent); c; c = cmark_node_next(c))
        if (is_text(c))
            texts.push_back(c);
    for (cmark_node *text : texts) {
        const QString literal = md_ast::literal(text);
        if (!literal.contains(QLatin1String("==")))
            continue;
        std::vector<qsizetype> at;
        for (qsizetype p = 0; p + 1 < literal.size();) {
            if (literal[p] != '=') {
                ++p;
                continue;
            }
            qsizetype q = p;
            while (q < literal.size() && literal[q] == '=')
                ++q;
            if (q - p == 2)
                at.push_back(p);
            p = q;
        }
        std::vector<md_ast::TextCut> cuts;
        for (qsizetype p : at) {
            cmark_node *marker = md_ast::new_text(QStringLiteral("=="));
            markers.push_back(marker);
            cuts.push_back({p, p + 2, {marker}});
        }
        md_ast::splice_text(text, cuts);
    }
    return markers;
}

// The character next to a marker on one side, or a letter for any other inline node (emphasis,
// code...), or a blank at the container's edge.
QChar neighbour(cmark_node *marker, bool after)
{
    cmark_node *n = after ? cmark_node_next(marker) : cmark_node_previous(marker);
    if (!n)
        return QLatin1Char(' ');
    const cmark_node_type type = cmark_node_get_type(n);
    if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)
        return QLatin1Char(' ');
    if (type != CMARK_NODE_TEXT)
        return QLatin1Char('x');
    const QString text = md_ast::literal(n);
    if (text.isEmpty())
        return QLatin1Char(' ');
    return after ? text.front() : text.back();
}

void pair_markers(const std::vector<cmark_node *> &markers)
{
    // Markers are in document order within one parent.
    size_t i = 0;
    while (i < markers.size()) {
        cmark_node *open = markers[i];
        if (neighbour(open, true).isSpace()) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < markers.size() && neighbour(markers[j], false).isSpace())
            ++j;
        if (j >= markers.size())
            break;
        cmark_node *close = markers[j];
        // Raw tags around the nodes between rather than a node holding them: a table cell takes
        // no custom node as its child.
        md_ast::replace(open, md_ast::new_html_inline(QStringLiteral("<mark>")));
        md_ast::replace(close, md_ast::new_html_inline(QStringLiteral("</mark>")));
        i = j + 1;
    }
}

QString shown_note(const QString &target)
{
    QString note = target.section(QLatin1Char('#'), 0, 0).trimmed();
    if (note.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
        note.chop(3);
    const QString heading = target.section(QLatin1Char('#'), 1).trimmed();
    if (heading.isEmpty())
        return note;
    return note.isEmpty() ? heading : note + QStringLiteral(" \u203A ") + heading;
}

struct HeadingIds {
    QHash<QString, QString> by_text, by_folded, by_slug;

    QString find(const QString &name) const
    {
        if (auto it = by_text.constFind(name); it != by_text.constEnd())
            return *it;
        if (auto it = by_folded.constFind(name.toCaseFolded()); it != by_folded.constEnd())
            return *it;
        if (auto it = by_slug.constFind(md_blocks::slugify(name)); it != by_slug.constEnd())
            return *it;
        return QString();
    }
};

// The nodes a reference becomes, in order: a link to a heading of the document, or the shown text
// between raw tags that style it as a link (raw tags rather than a node holding the text, as a
// table cell takes no custom node as its child).
std::vector<cmark_node *> reference_nodes(const QString &inner, const HeadingIds &ids, bool note_targets)
{
    const qsizetype bar = inner.indexOf(QLatin1Char('|'));
    const QString target = (bar < 0 ? inner : inner.left(bar)).trimmed();
    const QString alias = bar < 0 ? QString() : inner.mid(bar + 1).trimmed();
    const QString shown = alias.isEmpty() ? shown_note(target) : alias;
    if (target.startsWith(QLatin1Char('#'))) {
        const QString id = ids.find(target.mid(1).trimmed());
        if (!id.isEmpty()) {
            cmark_node *link = cmark_node_new(CMARK_NODE_LINK);
            cmark_node_set_url(link, ("#" + id).toUtf8().constData());
            cmark_node_append_child(link, md_ast::new_text(shown));
            return {link};
        }
    }
    if (note_targets) {
        cmark_node *link = cmark_node_new(CMARK_NODE_LINK);
        cmark_node_set_url(link, QUrl::toPercentEncoding(target, "#/").constData());
        cmark_node_append_child(link, md_ast::new_text(shown));
        return {link};
    }
    // The colour of links in the documents' own palette.
    return {md_ast::new_html_inline(QStringLiteral("<span class=\"wiki-link\" style=\"color: %1;\">")
                                        .arg(fixed_colors().document.link)),
            md_ast::new_text(shown), md_ast::new_html_inline(QStringLiteral("</span>"))};
}

// The containers whose texts hold "==", each once, in the order they are met.
struct Containers {
    QSet<cmark_node *> seen;
    std::vector<cmark_node *> order;

    void add(cmark_node *parent)
    {
        if (parent && !seen.contains(parent)) {
            seen.insert(parent);
            order.push_back(parent);
        }
    }
};

// Replaces the references in `texts` (texts holding "[["); with `marked`, adds the containers
// where their "==" markers end up.
void link_references(const std::vector<cmark_node *> &texts, const md_blocks::Blocks &headings,
                     const md_blocks::AttributeMap &attributes, bool note_targets, Containers *marked)
{
    HeadingIds ids;
    for (cmark_node *heading : headings) {
        if (!heading)
            continue;
        const auto found = attributes.find(heading);
        if (found == attributes.end() || found->second.id.isEmpty())
            continue;
        const QString text = md_ast::plain_text(heading).trimmed();
        const QString &id = found->second.id;
        // The first heading of a text wins, as a reader scrolling down would meet it.
        if (!ids.by_text.contains(text))
            ids.by_text.insert(text, id);
        if (!ids.by_folded.contains(text.toCaseFolded()))
            ids.by_folded.insert(text.toCaseFolded(), id);
        if (!ids.by_slug.contains(id))
            ids.by_slug.insert(id, id);
    }
    for (cmark_node *text : texts) {
        const QString literal = md_ast::literal(text);
        const auto spans = md_ast::placeholder_spans(literal);
        std::vector<md_ast::TextCut> cuts;
        for (qsizetype start = literal.indexOf(QLatin1String("[[")); start >= 0;
             start = literal.indexOf(QLatin1String("[["), start + 2)) {
            const qsizetype close = literal.indexOf(QLatin1String("]]"), start + 2);
            if (close < 0)
                break;
            const QString inner = literal.mid(start + 2, close - start - 2);
            if (inner.trimmed().isEmpty() || inner.contains(QLatin1Char('\n')) || inner.contains(QLatin1Char('[')))
                continue;
            bool in_token = false;
            for (const auto &[s, e] : spans)
                in_token = in_token || (start < e && s < close + 2);
            if (in_token)
                continue;
            cuts.push_back({start, close + 2, reference_nodes(inner, ids, note_targets)});
            start = close;
        }
        if (marked && literal.contains(QLatin1String("=="))) {
            // The references' texts stay in this text's parent, or go into the links made for them.
            marked->add(cmark_node_parent(text));
            for (const md_ast::TextCut &cut : cuts)
                for (cmark_node *n : cut.nodes)
                    if (cmark_node_get_type(n) == CMARK_NODE_LINK)
                        marked->add(n);
        }
        md_ast::splice_text(text, cuts);
    }
}

} // namespace

void apply_note_syntax(cmark_node *document, const Wanted &wanted, const md_blocks::Blocks &headings,
                       const md_blocks::AttributeMap &attributes, bool note_targets)
{
    if (!wanted.wiki_links && !wanted.highlights)
        return;
    // One walk merges the adjacent texts ("[[" and "==" may come in several of cmark's text
    // pieces) and finds the texts of both passes: on a large note each walk of the tree, not the
    // work on the texts it finds, is what costs. Each literal is searched as cmark holds it; a
    // QString of every text of the note only to look for two characters would cost more.
    std::vector<cmark_node *> wiki_texts;
    Containers marked;
    cmark_node *node = document;
    while (node) {
        if (cmark_node_get_type(node) == CMARK_NODE_TEXT) {
            md_ast::merge_following_texts(node);
            if (const char *literal = cmark_node_get_literal(node)) {
                if (wanted.wiki_links && std::strstr(literal, "[["))
                    wiki_texts.push_back(node); // its markers are looked at once its links are made
                else if (wanted.highlights && std::strstr(literal, "=="))
                    marked.add(cmark_node_parent(node));
            }
        }
        node = md_ast::next_in_order(document, node);
    }

    if (!wiki_texts.empty())
        link_references(wiki_texts, headings, attributes, note_targets, wanted.highlights ? &marked : nullptr);
    // Markers pair within one container, and a container's pairing touches only its own
    // children: the order the containers are taken in does not matter.
    for (cmark_node *parent : marked.order)
        pair_markers(split_markers(parent));
}

} // namespace md_note_syntax
