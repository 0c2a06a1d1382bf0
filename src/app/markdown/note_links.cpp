/*
 * Finds the links in a note's text (wiki links, Markdown links and bare web addresses) and records
 * where the whole link, its path and its label stand. in_text walks the lines outside fenced code
 * and hands each to in_line, where one collector per link form gathers candidates; these are then
 * sorted by start and filtered so that no two kept links overlap. Offsets count from the start of
 * the line until in_text shifts them to the whole text, so a position given to at must be in the
 * same coordinates as its list.
 */
#include "app/markdown/note_links.h"

#include <QRegularExpression>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<qsizetype, qsizetype>;

// Inline code spans: a run of backticks up to the next run of the same length.
std::vector<Span> code_spans(const QString &line)
{
    std::vector<Span> spans;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        if (line.at(i) != u'`') {
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < n && line.at(i + run) == u'`')
            ++run;
        const QString fence(run, u'`');
        qsizetype close = i + run;
        bool found = false;
        // A closing run must have exactly the opening's length. In "``a`b``" the lone backtick at
        // 3 is passed over and the span is [0, 7). A longer run is skipped whole, or its tail
        // would pass for a shorter fence.
        while ((close = line.indexOf(fence, close)) >= 0) {
            qsizetype after = close + run;
            if ((after >= n || line.at(after) != u'`') && (close == 0 || line.at(close - 1) != u'`')) {
                found = true;
                break;
            }
            while (after < n && line.at(after) == u'`')
                ++after;
            close = after;
        }
        if (!found) {
            // An opening without a partner is plain text. The whole run is stepped over, so that
            // part of it is not tried as a shorter opening.
            i += run;
            continue;
        }
        spans.push_back({i, close + run});
        i = close + run;
    }
    return spans;
}

// Ranges are half-open: a link that begins right where a span ends does not overlap it.
bool overlaps(const std::vector<Span> &spans, qsizetype start, qsizetype end)
{
    for (const Span &s : spans)
        if (start < s.second && s.first < end)
            return true;
    return false;
}

// Only these two schemes count as web. A Markdown destination such as "mailto:x" is kept as a
// markdown link with that text as its path.
bool is_web(const QString &target)
{
    return target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Splits a target written from `from` into its path and heading ranges.
void split_target(NoteLink &link, const QString &line, qsizetype from, qsizetype to)
{
    const QString target = line.mid(from, to - from);
    const qsizetype hash = target.indexOf(u'#');
    // Offsets here are positions in the line, not in the target. For "[[ Nota #Uno]]" the target
    // starts at 2 and its "#" is at 6 within it, so the path ends at 8 before trimming and is [3,
    // 7) after. A target that starts with "#" leaves an empty path.
    qsizetype path_end = hash >= 0 ? from + hash : to;
    qsizetype path_start = from;
    while (path_start < path_end && line.at(path_start).isSpace())
        ++path_start;
    while (path_end > path_start && line.at(path_end - 1).isSpace())
        --path_end;
    link.path_start = path_start;
    link.path_end = path_end;
    link.path = line.mid(path_start, path_end - path_start);
    link.heading = hash >= 0 ? target.mid(hash + 1).trimmed() : QString();
    link.target = target.trimmed();
}

void add_wiki_links(const QString &line, QList<NoteLink> &links)
{
    static const QRegularExpression wiki(QStringLiteral("(!?)\\[\\[([^\\[\\]\\n]+?)\\]\\]"));
    for (auto it = wiki.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        NoteLink link;
        link.kind = NoteLink::Kind::wiki;
        link.embed = m.capturedLength(1) > 0;
        link.start = m.capturedStart(0);
        link.end = m.capturedEnd(0);
        const qsizetype inner_start = m.capturedStart(2);
        const qsizetype inner_end = m.capturedEnd(2);
        // The search runs on to the end of the line and may find the bar of a later link or table
        // cell, hence the check against inner_end.
        const qsizetype bar = line.indexOf(u'|', inner_start);
        const bool has_alias = bar >= 0 && bar < inner_end;
        // In a table the bar is written escaped ("[[Nota\\|alias]]"): the backslash is no part of the name.
        const qsizetype target_end = !has_alias ? inner_end : bar > inner_start && line.at(bar - 1) == u'\\' ? bar - 1 : bar;
        split_target(link, line, inner_start, target_end);
        // In "[[Nota|ver]]" the path is [2, 6) and the label [7, 10). With nothing after the bar,
        // as in "[[Nota|]]", the label falls back to the target's text.
        if (has_alias && bar + 1 < inner_end) {
            link.label_start = bar + 1;
            link.label_end = inner_end;
        } else {
            link.label_start = inner_start;
            link.label_end = has_alias ? bar : inner_end;
        }
        links << link;
    }
}

void add_markdown_links(const QString &line, QList<NoteLink> &links, std::vector<Span> &images)
{
    // The destination may hold one level of parentheses, so "[t](a(b).md)" is taken up to its last
    // ")". Deeper nesting does not match.
    static const QRegularExpression markdown(QStringLiteral("(!?)\\[([^\\[\\]\\n]*)\\]\\(([^()\\n]*(?:\\([^()\\n]*\\)[^()\\n]*)*)\\)"));
    for (auto it = markdown.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1) > 0) {
            images.push_back({m.capturedStart(0), m.capturedEnd(0)}); // drawn by the editor, not a link
            continue;
        }
        NoteLink link;
        link.start = m.capturedStart(0);
        link.end = m.capturedEnd(0);
        link.label_start = m.capturedStart(2);
        link.label_end = m.capturedEnd(2);
        qsizetype from = m.capturedStart(3);
        qsizetype to = m.capturedEnd(3);
        while (from < to && line.at(from).isSpace())
            ++from;
        while (to > from && line.at(to - 1).isSpace())
            --to;
        // Angle brackets let a destination hold blanks: "[t](<mi nota.md>)" gives the path [5,
        // 15), without the brackets. If the ">" is not inside the parentheses, the candidate is
        // dropped.
        if (from < to && line.at(from) == u'<') {
            const qsizetype close = line.indexOf(u'>', from);
            if (close < 0 || close >= to)
                continue;
            ++from;
            to = close;
        } else {
            // A title after the destination: [t](ruta.md "Título").
            for (qsizetype i = from; i < to; ++i) {
                if (line.at(i).isSpace()) {
                    to = i;
                    break;
                }
            }
        }
        const QString destination = line.mid(from, to - from);
        if (is_web(destination)) {
            link.kind = NoteLink::Kind::web;
            // A web address is not split at "#": its fragment stays in the path and heading is not
            // set.
            link.target = link.path = destination;
            link.path_start = from;
            link.path_end = to;
        } else {
            link.kind = NoteLink::Kind::markdown;
            split_target(link, line, from, to);
        }
        links << link;
    }
}

// Also matches addresses inside the links and images found by the other collectors; in_line
// discards those duplicates.
void add_bare_addresses(const QString &line, QList<NoteLink> &links)
{
    static const QRegularExpression address(QStringLiteral("https?://[^\\s<>()\\[\\]\"'`]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (auto it = address.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        qsizetype end = m.capturedEnd(0);
        // Punctuation that ends a sentence is not part of the address.
        while (end > m.capturedStart(0) && QStringLiteral(".,;:!?").contains(line.at(end - 1)))
            --end;
        NoteLink link;
        link.kind = NoteLink::Kind::web;
        link.start = link.path_start = link.label_start = m.capturedStart(0);
        link.end = link.path_end = link.label_end = end;
        link.target = link.path = line.mid(link.start, end - link.start);
        links << link;
    }
}

} // namespace

namespace note_links {

QList<NoteLink> in_line(const QString &line)
{
    QList<NoteLink> found;
    std::vector<Span> images;
    if (line.contains(QLatin1String("[[")))
        add_wiki_links(line, found);
    if (line.contains(QLatin1String("](")))
        add_markdown_links(line, found, images);
    if (line.contains(QLatin1String("://")))
        add_bare_addresses(line, found);
    if (found.isEmpty())
        return found;
    // The candidates arrive grouped by form, not by position. The sweep below needs them by start,
    // so that an enclosing link is met before an address inside it.
    std::stable_sort(found.begin(), found.end(), [](const NoteLink &a, const NoteLink &b) { return a.start < b.start; });
    // Code spans hold no links, and a link holds no other (an address in a link's text or target,
    // brackets inside a wiki link).
    const std::vector<Span> code = line.contains(u'`') ? code_spans(line) : std::vector<Span>{};
    QList<NoteLink> links;
    qsizetype taken_until = 0;
    for (const NoteLink &link : std::as_const(found)) {
        // A link starting before taken_until lies inside the last kept one: when "[t](...)" covers
        // [0, 24), the address at 4 is dropped. Images are checked apart because they never enter
        // the found list, and the address in their source would otherwise become a link.
        if (link.start < taken_until || overlaps(code, link.start, link.end) || overlaps(images, link.start, link.end))
            continue;
        links << link;
        taken_until = link.end;
    }
    return links;
}

QList<NoteLink> in_text(const QString &text)
{
    QList<NoteLink> links;
    // These are the same three marks in_line tests for. A new link form needs its mark in both
    // places, or notes holding only that form return no links.
    if (!text.contains(QLatin1String("[[")) && !text.contains(QLatin1String("](")) && !text.contains(QLatin1String("://")))
        return links;
    QString fence; // the open fence's marker, empty outside code
    qsizetype line_start = 0;
    while (line_start <= text.size()) {
        qsizetype line_end = text.indexOf(u'\n', line_start);
        if (line_end < 0)
            line_end = text.size();
        qsizetype content_end = line_end;
        // The carriage return is cut from the end only, so offsets within the line still match the
        // text.
        if (content_end > line_start && text.at(content_end - 1) == u'\r')
            --content_end;
        const QString line = text.mid(line_start, content_end - line_start);
        if (fence.isEmpty()) {
            if (line.startsWith(QLatin1String("```")) || line.startsWith(QLatin1String("~~~"))) {
                // Only the three marker characters are kept, without a language name: "```cpp" is
                // stored as "```". While it is set, lines are not searched for links.
                fence = line.left(3);
            } else {
                for (NoteLink link : in_line(line)) {
                    // Each position field must be in this list, since in_line knows nothing of the
                    // lines before. With a line starting at 10, a link at [4, 12) becomes [14,
                    // 22). A field left out would keep pointing into the line.
                    for (qsizetype *offset : {&link.start, &link.end, &link.path_start, &link.path_end, &link.label_start,
                                              &link.label_end})
                        *offset += line_start;
                    links << link;
                }
            }
        } else if (line.trimmed() == fence) {
            // The closing line must equal the stored marker once trimmed, so "~~~" does not close
            // a "```" block. A fence that is not closed hides the links in the rest of the text.
            fence.clear();
        }
        if (line_end >= text.size())
            break;
        line_start = line_end + 1;
    }
    return links;
}

// Both ends count, so a cursor just after the last character is still on the link; where two links
// touch, the first in the list wins. The pointer refers into the caller's list and is valid only
// while that list lives unchanged. Null means no link is there.
const NoteLink *at(const QList<NoteLink> &links, qsizetype column)
{
    for (const NoteLink &link : links)
        if (column >= link.start && column <= link.end)
            return &link;
    return nullptr;
}

} // namespace note_links
