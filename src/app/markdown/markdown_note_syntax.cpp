#include "app/markdown/markdown_note_syntax.h"

#include "app/markdown/markdown_ast.h"
#include "app/themes/fixed_colors.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace md_note_syntax {
namespace {


bool is_text(cmark_node *n)
{
    return n && cmark_node_get_type(n) == CMARK_NODE_TEXT;
}

// The texts are read as the UTF-8 bytes cmark-gfm holds: every mark looked for is ASCII, and a
// QString of each text of a large note, made and written back, cost more than the rest of the
// pass. Only the inside of a wiki link becomes a QString.

std::string_view literal_of(cmark_node *text)
{
    const char *bytes = cmark_node_get_literal(text);
    return bytes ? std::string_view(bytes) : std::string_view();
}

// The code point that starts at `at` (after) or ends just before it, blank or not.
bool blank_at(std::string_view text, size_t at, bool after)
{
    size_t start = at;
    if (!after) {
        start = at - 1;
        while (start > 0 && (uchar(text[start]) & 0xC0) == 0x80)
            --start;
    }
    const uchar lead = uchar(text[start]);
    char32_t c = lead;
    int more = 0;
    if (lead >= 0xF0) {
        c = lead & 0x07;
        more = 3;
    } else if (lead >= 0xE0) {
        c = lead & 0x0F;
        more = 2;
    } else if (lead >= 0xC0) {
        c = lead & 0x1F;
        more = 1;
    }
    for (int k = 1; k <= more && start + k < text.size(); ++k)
        c = (c << 6) | (uchar(text[start + k]) & 0x3F);
    return QChar::isSpace(c);
}

// Whether the character next to a marker on one side is a blank: the text's own, or for a marker
// at the text's edge the neighbouring node's (any inline node but a text counts as a letter, the
// container's edge and a line break as a blank).
bool blank_beside(cmark_node *text, std::string_view literal, size_t at, bool after)
{
    if (after ? at + 2 < literal.size() : at > 0)
        return blank_at(literal, after ? at + 2 : at, after);
    cmark_node *n = after ? cmark_node_next(text) : cmark_node_previous(text);
    if (!n)
        return true;
    const cmark_node_type type = cmark_node_get_type(n);
    if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)
        return true;
    if (type != CMARK_NODE_TEXT)
        return false;
    const std::string_view other = literal_of(n);
    if (other.empty())
        return true;
    return blank_at(other, after ? 0 : other.size(), after);
}

// Pairs the "==" markers (exactly two) among the text children of `parent`, in document order: an
// opening one is followed by a non-blank, the closing one follows a non-blank. Each pair becomes
// raw <mark> tags around the nodes between, rather than a node holding them, as a table cell takes
// no custom node as its child; a marker left without a partner stays in its text.
void mark_highlights(cmark_node *parent)
{
    struct Marker {
        cmark_node *text;
        size_t at; // byte offset in the text's literal
        bool opens;
        bool closes;
    };
    std::vector<Marker> markers;
    for (cmark_node *c = cmark_node_first_child(parent); c; c = cmark_node_next(c)) {
        if (!is_text(c))
            continue;
        const std::string_view literal = literal_of(c);
        if (literal.find("==") == std::string_view::npos)
            continue;
        for (size_t p = 0; p + 1 < literal.size();) {
            if (literal[p] != '=') {
                ++p;
                continue;
            }
            size_t q = p;
            while (q < literal.size() && literal[q] == '=')
                ++q;
            if (q - p == 2)
                markers.push_back({c, p, !blank_beside(c, literal, p, true), !blank_beside(c, literal, p, false)});
            p = q;
        }
    }
    // The tags each text is cut for, by text in document order.
    std::vector<std::pair<cmark_node *, std::vector<md_ast::TextCut>>> cuts;
    auto cut = [&cuts](const Marker &m, const char *tag) {
        if (cuts.empty() || cuts.back().first != m.text)
            cuts.emplace_back(m.text, std::vector<md_ast::TextCut>());
        cuts.back().second.push_back({qsizetype(m.at), qsizetype(m.at + 2), {md_ast::new_html_inline(QString::fromLatin1(tag))}});
    };
    size_t i = 0;
    while (i < markers.size()) {
        if (!markers[i].opens) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < markers.size() && !markers[j].closes)
            ++j;
        if (j >= markers.size())
            break;
        cut(markers[i], "<mark>");
        cut(markers[j], "</mark>");
        i = j + 1;
    }
    for (auto &[text, text_cuts] : cuts)
        md_ast::splice_text_utf8(text, text_cuts);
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

// The ids of the document's headings by their text; by the text in any case and by the id itself
// only once a name is not found as written (most links name a heading as it is written, and
// folding the text of thousands of headings for them cost more than the links).
class HeadingIds {
public:
    void add(const QString &text, const QString &id)
    {
        _headings.emplace_back(text, id);
        // The first heading of a text wins, as a reader scrolling down would meet it.
        if (!_by_text.contains(text))
            _by_text.insert(text, id);
    }

    QString find(const QString &name)
    {
        if (auto it = _by_text.constFind(name); it != _by_text.constEnd())
            return *it;
        if (!_folded) {
            _folded = true;
            for (const auto &[text, id] : _headings) {
                const QString folded = text.toCaseFolded();
                if (!_by_folded.contains(folded))
                    _by_folded.insert(folded, id);
                if (!_by_slug.contains(id))
                    _by_slug.insert(id, id);
            }
        }
        if (auto it = _by_folded.constFind(name.toCaseFolded()); it != _by_folded.constEnd())
            return *it;
        if (auto it = _by_slug.constFind(md_blocks::slugify(name)); it != _by_slug.constEnd())
            return *it;
        return QString();
    }

private:
    std::vector<std::pair<QString, QString>> _headings; // text and id, in document order
    QHash<QString, QString> _by_text, _by_folded, _by_slug;
    bool _folded = false;
};

// The nodes a reference becomes, in order: a link to a heading of the document, or the shown text
// between raw tags that style it as a link (raw tags rather than a node holding the text, as a
// table cell takes no custom node as its child).
std::vector<cmark_node *> reference_nodes(const QString &inner, HeadingIds &ids, bool note_targets)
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
        ids.add(md_ast::plain_text(heading).trimmed(), found->second.id);
    }
    for (cmark_node *text : texts) {
        const std::string_view literal = literal_of(text);
        const auto spans = md_ast::placeholder_spans_utf8(literal);
        std::vector<md_ast::TextCut> cuts;
        for (size_t start = literal.find("[["); start != std::string_view::npos;
             start = literal.find("[[", start + 2)) {
            const size_t close = literal.find("]]", start + 2);
            if (close == std::string_view::npos)
                break;
            const QString inner = QString::fromUtf8(literal.data() + start + 2, qsizetype(close - start - 2));
            if (inner.trimmed().isEmpty() || inner.contains(QLatin1Char('\n')) || inner.contains(QLatin1Char('[')))
                continue;
            bool in_token = false;
            for (const auto &[s, e] : spans)
                in_token = in_token || (qsizetype(start) < e && s < qsizetype(close + 2));
            if (in_token)
                continue;
            cuts.push_back({qsizetype(start), qsizetype(close + 2), reference_nodes(inner, ids, note_targets)});
            start = close;
        }
        if (marked && literal.find("==") != std::string_view::npos) {
            // The references' texts stay in this text's parent, or go into the links made for them.
            marked->add(cmark_node_parent(text));
            for (const md_ast::TextCut &cut : cuts)
                for (cmark_node *n : cut.nodes)
                    if (cmark_node_get_type(n) == CMARK_NODE_LINK)
                        marked->add(n);
        }
        md_ast::splice_text_utf8(text, cuts);
    }
}

} // namespace

MarkedLines::MarkedLines(std::string_view text, const Wanted &wanted)
{
    if (text.find('\r') != std::string_view::npos) {
        _all = true; // a lone carriage return ends a line for cmark-gfm
        return;
    }
    _before.push_back(0);
    bool marked = false;
    char previous = 0;
    for (const char c : text) {
        if (c == '\n') {
            _before.push_back(_before.back() + (marked ? 1 : 0));
            marked = false;
            previous = 0;
            continue;
        }
        marked = marked || c == '\\' || c == '&' || (wanted.wiki_links && c == '[' && previous == '[')
                 || (wanted.highlights && c == '=' && previous == '=');
        previous = c;
    }
    _before.push_back(_before.back() + (marked ? 1 : 0));
}

bool MarkedLines::any(int first, int last) const
{
    if (_all || first <= 0 || last < first)
        return true;
    const int lines = int(_before.size()) - 1;
    if (first > lines)
        return true; // not a line of this text: nothing to go by
    return _before[size_t(std::min(last, lines))] - _before[size_t(first - 1)] > 0;
}

void apply_note_syntax(cmark_node *document, const Wanted &wanted, const md_blocks::Blocks &headings,
                       const md_blocks::AttributeMap &attributes, bool note_targets, const MarkedLines *lines)
{
    if (!wanted.wiki_links && !wanted.highlights)
        return;
    // One walk merges the adjacent texts ("[[" and "==" may come in several of cmark's text
    // pieces) and finds the texts of both passes: on a large note each walk of the tree, not the
    // work on the texts it finds, is what costs. Each literal is searched as cmark holds it; a
    // QString of every text of the note only to look for two characters would cost more.
    std::vector<cmark_node *> wiki_texts;
    Containers marked;
    for (cmark_node *block = cmark_node_first_child(document); block; block = cmark_node_next(block)) {
        if (lines && !lines->any(cmark_node_get_start_line(block), cmark_node_get_end_line(block)))
            continue;
        for (cmark_node *node = block; node; node = md_ast::next_in_order(block, node)) {
            if (cmark_node_get_type(node) != CMARK_NODE_TEXT)
                continue;
            md_ast::merge_following_texts(node);
            if (const char *literal = cmark_node_get_literal(node)) {
                if (wanted.wiki_links && std::strstr(literal, "[["))
                    wiki_texts.push_back(node); // its markers are looked at once its links are made
                else if (wanted.highlights && std::strstr(literal, "=="))
                    marked.add(cmark_node_parent(node));
            }
        }
    }

    if (!wiki_texts.empty())
        link_references(wiki_texts, headings, attributes, note_targets, wanted.highlights ? &marked : nullptr);
    // Markers pair within one container, and a container's pairing touches only its own
    // children: the order the containers are taken in does not matter.
    for (cmark_node *parent : marked.order)
        mark_highlights(parent);
}

} // namespace md_note_syntax
