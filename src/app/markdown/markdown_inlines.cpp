/*
 * Changes the parse tree in two separate passes. The pattern pass joins neighbouring text and raw
 * HTML nodes into one string, searches that, and rebuilds the nodes around the matches; since its
 * output is raw inline HTML, patterns of lower priority search it too. The abbreviation pass walks
 * each merged text from left to right and cuts it where a known name stands as a whole word. Both
 * put the new nodes before an old one and remove the old ones last, and both keep clear of the
 * placeholder spans.
 */
#include "app/markdown/markdown_inlines.h"

#include "app/markdown/markdown_ast.h"
#include "app/markdown/markdown_code_regions.h"
#include "app/markdown/markdown_extension.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>

namespace md_inlines {

namespace {

bool is_run_node(cmark_node *n)
{
    const cmark_node_type type = cmark_node_get_type(n);
    return type == CMARK_NODE_TEXT || type == CMARK_NODE_HTML_INLINE;
}

// Undoes toHtmlEscaped. The ampersand has to come last: a text that reads &lt; is escaped to
// &amp;lt;, and turning &amp; back first would make it a bare < in the end.
QString unescape(const QString &html)
{
    QString text = html;
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Ranges are half-open, so a match ending at 5 does not overlap a span starting at 5.
bool overlaps(qsizetype start, qsizetype end,
              const std::vector<std::pair<qsizetype, qsizetype>> &spans)
{
    for (const auto &[s, e] : spans)
        if (start < e && s < end)
            return true;
    return false;
}

struct Match {
    qsizetype start;
    qsizetype end;
    QString html;
};

// Matches come back in text order and never overlap each other, which lets the callers copy the
// text between them in one sweep. A match that touches a placeholder is dropped whole, as is an
// empty one.
std::vector<Match> find_matches(const InlinePattern &pattern, const QString &text)
{
    std::vector<Match> found;
    const auto spans = md_ast::placeholder_spans(text);
    auto it = pattern.expression().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedLength() == 0 || overlaps(m.capturedStart(), m.capturedEnd(), spans))
            continue;
        found.push_back({m.capturedStart(), m.capturedEnd(), pattern.handle_match(m).to_html()});
    }
    return found;
}

void apply_to_run(const InlinePattern &pattern, const std::vector<cmark_node *> &run)
{
    // Where each node's content lies in joined, and whether it was escaped on the way in. A text
    // of 2 characters followed by a raw tag of 3 gives the ranges 0 to 2 and 2 to 5.
    struct Segment {
        bool text;
        qsizetype start;
        qsizetype end;
    };
    QString joined;
    std::vector<Segment> segments;
    for (cmark_node *n : run) {
        const bool text = cmark_node_get_type(n) == CMARK_NODE_TEXT;
        const QString literal = md_ast::literal(n);
        const qsizetype start = joined.size();
        joined += text ? literal.toHtmlEscaped() : literal;
        segments.push_back({text, start, joined.size()});
    }
    const std::vector<Match> matches = find_matches(pattern, joined);
    if (matches.empty())
        return;

    // New nodes are inserted before the run's first node, in order, so that node must stay in the
    // tree until the last piece is placed.
    cmark_node *anchor = run.front();
    // Puts back an unmatched range, cut at the borders of the old nodes so that each piece keeps
    // its kind: text is unescaped again, raw HTML goes in as it was.
    auto put_plain = [&](qsizetype from, qsizetype to) {
        for (const Segment &s : segments) {
            const qsizetype a = std::max(from, s.start);
            const qsizetype b = std::min(to, s.end);
            if (a >= b)
                continue;
            const QString piece = joined.mid(a, b - a);
            cmark_node_insert_before(anchor, s.text ? md_ast::new_text(unescape(piece))
                                                    : md_ast::new_html_inline(piece));
        }
    };
    qsizetype at = 0;
    for (const Match &m : matches) {
        put_plain(at, m.start);
        cmark_node_insert_before(anchor, md_ast::new_html_inline(m.html));
        at = m.end;
    }
    put_plain(at, joined.size());
    for (cmark_node *n : run)
        md_ast::remove(n);
}

// The block is searched as raw HTML, without escaping. It is replaced only if nothing but white
// space is left once the matches are taken out.
void apply_to_html_block(const InlinePattern &pattern, cmark_node *&block)
{
    const QString html = md_ast::literal(block);
    const std::vector<Match> matches = find_matches(pattern, html);
    if (matches.empty())
        return;
    QString rest;
    QStringList parts;
    qsizetype at = 0;
    for (const Match &m : matches) {
        rest += html.mid(at, m.start - at);
        parts << m.html;
        at = m.end;
    }
    rest += html.mid(at);
    if (!rest.trimmed().isEmpty())
        return; // a real HTML block that merely holds such a tag stays as written
    cmark_node *replacement = md_ast::new_html_block(parts.join('\n') + "\n");
    md_ast::replace(block, replacement);
    // The caller's list must point at the new node, as the next pattern reads the block through
    // it.
    block = replacement;
}

} // namespace

void apply_patterns(cmark_node *document, std::vector<cmark_node *> &html_blocks,
                    const InlinePatternRegistry &registry, const QString &source)
{
    for (const InlinePattern *pattern : registry.by_priority()) {
        if (!pattern->required_text().isEmpty() && !md_code_regions::holds(source, pattern->required_text()))
            continue;
        // Runs are taken afresh for each pattern: the one before may have cut them up.
        std::vector<std::vector<cmark_node *>> runs;
        for (cmark_node *n : md_ast::collect(document, is_run_node)) {
            cmark_node *previous = cmark_node_previous(n);
            if (previous && is_run_node(previous))
                continue; // inside a run already taken
            std::vector<cmark_node *> run;
            for (cmark_node *m = n; m && is_run_node(m); m = cmark_node_next(m))
                run.push_back(m);
            runs.push_back(std::move(run));
        }
        // The runs share no node, so rebuilding one leaves the pointers held in the others valid.
        for (const auto &run : runs)
            apply_to_run(*pattern, run);
        for (cmark_node *&block : html_blocks)
            if (block)
                apply_to_html_block(*pattern, block);
    }
}

namespace {

// Combining marks count as part of a word, so a name is not found where its last letter carries a
// separate accent.
bool is_word(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c.isMark();
}

// Finds abbreviations as whole words: at each place where a word may start, the names of each
// length are looked up in a set, longest first. Its cost grows with the text and the number of
// different lengths, not with the number of abbreviations (a regular expression of thousands of
// alternatives would be slow to build, or too large to build at all).
class AbbreviationFinder {
public:
    explicit AbbreviationFinder(const QHash<QString, QString> &titles)
    {
        for (auto it = titles.begin(); it != titles.end(); ++it) {
            _names.insert(it.key());
            _lengths.push_back(it.key().size());
        }
        // Longest first, so that of the names "HTML" and "HTML 5" the longer one wins where both
        // fit.
        std::sort(_lengths.begin(), _lengths.end(), std::greater<>());
        _lengths.erase(std::unique(_lengths.begin(), _lengths.end()), _lengths.end());
    }

    // The length of the abbreviation starting at `at`, or 0.
    qsizetype match_at(const QString &text, qsizetype at) const
    {
        if (at > 0 && is_word(text[at - 1]))
            return 0;
        for (const qsizetype length : _lengths) {
            if (at + length > text.size())
                continue;
            // The name must end where the word does: "API" is not found in "APIs". Shorter lengths
            // are still tried.
            if (at + length < text.size() && is_word(text[at + length]))
                continue;
            if (_names.contains(QStringView(text).mid(at, length).toString()))
                return length;
        }
        return 0;
    }

private:
    QSet<QString> _names;
    std::vector<qsizetype> _lengths;
};

} // namespace

void wrap_abbreviations(cmark_node *document, const std::vector<md_blocks::Abbreviation> &abbreviations)
{
    QHash<QString, QString> titles;
    // Abbreviations without a title are left out; of several with the same name the last one
    // counts.
    for (const auto &a : abbreviations)
        if (!a.title.isEmpty())
            titles.insert(a.name, a.title);
    if (titles.isEmpty())
        return;
    const AbbreviationFinder finder(titles);
    // An abbreviation may straddle two of cmark-gfm's text pieces: they are merged in the walk.
    for (cmark_node *text : md_ast::merged_texts(document)) {
        const QString literal = md_ast::literal(text);
        const auto spans = md_ast::placeholder_spans(literal);
        // Only moves forward, along with at, which relies on the spans being in ascending order.
        size_t next_span = 0;
        qsizetype written = 0;
        bool changed = false;
        for (qsizetype at = 0; at < literal.size();) {
            while (next_span < spans.size() && spans[next_span].second <= at)
                ++next_span;
            if (next_span < spans.size() && spans[next_span].first <= at) {
                at = spans[next_span].second; // never inside a placeholder
                continue;
            }
            qsizetype length = finder.match_at(literal, at);
            // A name reaching into the next placeholder would cut it, so it counts as not found.
            if (length > 0 && next_span < spans.size() && at + length > spans[next_span].first)
                length = 0;
            if (length == 0) {
                ++at;
                continue;
            }
            // In "Use CSS now" the name CSS is found at 4: "Use " becomes a text node, the wrapped
            // name follows, written moves to 7, and " now" is added after the loop.
            const QString name = literal.mid(at, length);
            if (at > written)
                cmark_node_insert_before(text, md_ast::new_text(literal.mid(written, at - written)));
            cmark_node *abbr = md_ast::new_custom_inline(
                "<abbr title=\"" + titles.value(name).toHtmlEscaped() + "\">", "</abbr>");
            cmark_node_append_child(abbr, md_ast::new_text(name));
            cmark_node_insert_before(text, abbr);
            at += length;
            written = at;
            changed = true;
        }
        if (!changed)
            continue;
        if (written < literal.size())
            cmark_node_insert_before(text, md_ast::new_text(literal.mid(written)));
        // The old text marks the place for the insertions above, so it goes last.
        md_ast::remove(text);
    }
}

} // namespace md_inlines
