#include "app/markdown/markdown_prepare.h"

#include "app/markdown/markdown_code_regions.h"
#include "app/storage/embed_target.h"

#include <QHash>
#include <QByteArray>
#include <QRandomGenerator>
#include <functional>

// The searches below are written out by hand rather than as regular expressions: on a long line
// with many unfinished openings a backtracking search would retry the rest of the line from each
// of them, and a note of a few megabytes on one line would take minutes.

namespace md_prepare {

QString repair_escapes(const QString &text)
{
    if (!text.contains('\\'))
        return text; // the usual case: one scan instead of three
    QString result = text;
    result.replace(QLatin1String("\\```"), QLatin1String("```"));
    result.replace(QLatin1String("!\\["), QLatin1String("!["));
    result.replace(QLatin1String("\\]"), QLatin1String("]"));
    return result;
}

namespace {

// The next occurrence of a needle at or after an offset. Asked for increasing offsets, it
// searches the text once in all: an answer still ahead of the offset is the answer again.
class Next {
public:
    Next(const QString &text, QLatin1String needle) : _text(text), _needle(needle) {}
    qsizetype from(qsizetype at)
    {
        if (!_searched || at < _searched_from || (_found >= 0 && _found < at)) {
            _searched = true;
            _searched_from = at;
            _found = md_code_regions::find_mark(_text, _needle, at);
        }
        return _found;
    }

private:
    const QString &_text;
    const QLatin1String _needle;
    bool _searched = false;
    qsizetype _searched_from = 0;
    qsizetype _found = -1;
};

// End of the line holding `at`: the offset of its line feed, or the end of the text.
class LineEnds {
public:
    explicit LineEnds(const QString &text) : _text(text), _feeds(text, QLatin1String("\n")) {}
    qsizetype end_of(qsizetype at)
    {
        const qsizetype feed = _feeds.from(at);
        return feed < 0 ? _text.size() : feed;
    }

private:
    const QString &_text;
    Next _feeds;
};

QString embed(const QString &captured)
{
    const QString name = captured.section('|', 0, 0);
    // A size ("|160", "|100x145") is kept: the image is written as HTML with it, which every
    // export draws at that size. The name stays as written; the exports' resolver reads it.
    // The alternative text, shown where the file is missing, is its name without "#fragment".
    const EmbedTarget target = EmbedTarget::parse(captured);
    if (target.has_size()) {
        QString html = QStringLiteral("<img src=\"%1\" alt=\"%2\" width=\"%3\"")
                           .arg(name.toHtmlEscaped(), target.path.toHtmlEscaped())
                           .arg(target.width);
        if (target.height > 0)
            html += QStringLiteral(" height=\"%1\"").arg(target.height);
        return html + QStringLiteral(" />");
    }
    QString alt;
    for (const QChar c : target.path) {
        if (QStringLiteral("\\`*_[]<>&").contains(c))
            alt += '\\';
        alt += c;
    }
    static const QString needs_brackets = QStringLiteral(" \t()<>\\");
    bool plain = !name.isEmpty();
    for (const QChar c : name)
        plain = plain && !needs_brackets.contains(c);
    if (plain)
        return "![" + alt + "](" + name + ")";
    QString destination;
    for (const QChar c : name) {
        if (c == '<' || c == '>' || c == '\\')
            destination += '\\';
        destination += c;
    }
    return "![" + alt + "](<" + destination + ">)";
}

} // namespace

namespace {

// Each "{opening}...]]" on one line (the shortest) replaced by what `replace` makes of its inside.
QString replace_bracketed(const QString &text, QLatin1String opening,
                          const std::function<QString(const QString &inside)> &replace)
{
    QString out;
    LineEnds lines(text);
    Next closings(text, QLatin1String("]]"));
    qsizetype at = 0;
    while (true) {
        const qsizetype start = md_code_regions::find_mark(text, opening, at);
        if (start < 0)
            break;
        const qsizetype close = closings.from(start + opening.size());
        if (close < 0)
            break;
        const qsizetype line_end = lines.end_of(start);
        if (close >= line_end) {
            // No later opening on this line can close on it either.
            out += QStringView(text).mid(at, line_end - at);
            at = line_end;
            continue;
        }
        out += QStringView(text).mid(at, start - at);
        out += replace(text.mid(start + opening.size(), close - start - opening.size()));
        at = close + 2;
    }
    out += QStringView(text).mid(at);
    return out;
}

} // namespace

QString rewrite_wiki_embeds(const QString &text)
{
    // !\[\[(.*?)\]\] with "." not crossing a line feed.
    return replace_bracketed(text, QLatin1String("![["), embed);
}

QString escape_wiki_link_bars(const QString &text)
{
    if (!md_code_regions::holds(text, QLatin1String("[[")))
        return text;
    return replace_bracketed(text, QLatin1String("[["), [](const QString &inside) {
        QString escaped = QStringLiteral("[[");
        for (qsizetype p = 0; p < inside.size(); ++p) {
            if (inside[p] == '|' && (p == 0 || inside[p - 1] != '\\'))
                escaped += '\\';
            escaped += inside[p];
        }
        return escaped + QStringLiteral("]]");
    });
}

namespace {

// A delimiter row: cells of dashes with optional alignment colons, at least one bar.
bool is_delimiter_row(QStringView line)
{
    const QStringView t = line.trimmed();
    if (t.isEmpty() || !t.contains(u'|') || !t.contains(u'-'))
        return false;
    for (const QChar c : t) {
        if (c != '|' && c != '-' && c != ':' && c != ' ' && c != '\t')
            return false;
    }
    return true;
}

// A line that ends a table: blank, or opening a quote, heading or fence.
bool ends_table(QStringView line)
{
    const QStringView t = line.trimmed();
    return t.isEmpty() || t.startsWith(u'>') || t.startsWith(u'#') || t.startsWith(QLatin1String("```"))
           || t.startsWith(QLatin1String("~~~"));
}

} // namespace

QString escape_code_bars_in_tables(const QString &text)
{
    if (!text.contains('`') || !text.contains('|'))
        return text;
    // Lines as [start, end) without their feed; the table rows among them.
    std::vector<std::pair<qsizetype, qsizetype>> lines;
    for (qsizetype at = 0; at <= text.size();) {
        qsizetype feed = text.indexOf('\n', at);
        if (feed < 0)
            feed = text.size();
        lines.emplace_back(at, feed);
        at = feed + 1;
    }
    const std::vector<md_code_regions::Region> code = md_code_regions::find(text);
    // Fenced code holds no table: mark the lines a region of several lines covers.
    std::vector<bool> in_fence(lines.size(), false);
    {
        std::size_t line = 0;
        for (const auto &[start, end] : code) {
            if (text.indexOf('\n', start) < 0 || text.indexOf('\n', start) >= end)
                continue;
            while (line < lines.size() && lines[line].second < start)
                ++line;
            for (std::size_t l = line; l < lines.size() && lines[l].first < end; ++l)
                in_fence[l] = true;
        }
    }
    const auto view = [&](std::size_t l) {
        return QStringView(text).mid(lines[l].first, lines[l].second - lines[l].first);
    };
    std::vector<bool> row(lines.size(), false);
    for (std::size_t l = 0; l + 1 < lines.size(); ++l) {
        if (in_fence[l] || in_fence[l + 1] || !view(l).contains(u'|') || ends_table(view(l))
            || !is_delimiter_row(view(l + 1)))
            continue;
        row[l] = row[l + 1] = true;
        std::size_t next = l + 2;
        while (next < lines.size() && !in_fence[next] && !ends_table(view(next)))
            row[next++] = true;
        l = next - 1;
    }
    QString out;
    qsizetype copied = 0;
    std::size_t line = 0;
    for (const auto &[start, end] : code) {
        while (line < lines.size() && lines[line].second < start)
            ++line;
        if (line >= lines.size() || !row[line] || end > lines[line].second)
            continue; // not a code span within one table row
        for (qsizetype p = start; p < end; ++p) {
            if (text[p] != '|' || (p > 0 && text[p - 1] == '\\'))
                continue;
            out += QStringView(text).mid(copied, p - copied);
            out += QLatin1String("\\|");
            copied = p + 1;
        }
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

QString new_token()
{
    // A version 4 UUID from the process's securely seeded generator: QUuid::createUuid asks the
    // system for entropy on every call, which dominated notes with thousands of "&nbsp;".
    quint8 bytes[16];
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes), 4);
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(bytes), 16).toHex();
    return "HTML-PLACEHOLDER-" + QString::fromLatin1(hex) + "-END";
}

namespace {

using Span = std::pair<qsizetype, qsizetype>;

// <a href="attachment://\d+".*?>.*?</a>, all on one line.
std::vector<Span> attachment_links(const QString &text)
{
    static const QLatin1String opening("<a href=\"attachment://");
    std::vector<Span> spans;
    LineEnds lines(text);
    Next tag_ends(text, QLatin1String(">"));
    Next link_ends(text, QLatin1String("</a>"));
    qsizetype at = 0;
    while (true) {
        const qsizetype start = md_code_regions::find_mark(text, opening, at);
        if (start < 0)
            break;
        qsizetype p = start + opening.size();
        const qsizetype digits = p;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9')
            ++p;
        if (p == digits || p >= text.size() || text[p] != '"') {
            at = start + 1;
            continue;
        }
        const qsizetype line_end = lines.end_of(start);
        const qsizetype gt = tag_ends.from(p + 1);
        const qsizetype close = gt < 0 || gt >= line_end ? -1 : link_ends.from(gt + 1);
        if (close < 0 || close >= line_end) {
            at = line_end; // a later link on this line would lack the same '>' or "</a>"
            if (at >= text.size())
                break;
            continue;
        }
        spans.emplace_back(start, close + 4);
        at = close + 4;
    }
    return spans;
}

// <span[^>]*>📎</span>
std::vector<Span> paperclip_spans(const QString &text)
{
    static const QString inner = QString::fromUtf8("📎</span>");
    std::vector<Span> spans;
    Next tag_ends(text, QLatin1String(">"));
    qsizetype at = 0;
    while (true) {
        const qsizetype start = md_code_regions::find_mark(text, QLatin1String("<span"), at);
        if (start < 0)
            break;
        const qsizetype gt = tag_ends.from(start + 5);
        if (gt < 0)
            break;
        if (QStringView(text).mid(gt + 1).startsWith(inner)) {
            spans.emplace_back(start, gt + 1 + inner.size());
            at = gt + 1 + inner.size();
        } else {
            at = start + 1;
        }
    }
    return spans;
}

std::vector<Span> nbsp_entities(const QString &text)
{
    std::vector<Span> spans;
    for (qsizetype at = md_code_regions::find_mark(text, QLatin1String("&nbsp;")); at >= 0;
         at = md_code_regions::find_mark(text, QLatin1String("&nbsp;"), at + 6))
        spans.emplace_back(at, at + 6);
    return spans;
}

QString swap(const QString &text, const std::vector<Span> &spans, PlaceholderMap &map)
{
    if (spans.empty())
        return text;
    QString out;
    out.reserve(text.size() + qsizetype(spans.size()) * 48);
    qsizetype at = 0;
    for (const auto &[start, end] : spans) {
        out += QStringView(text).mid(at, start - at);
        const QString token = new_token();
        map.emplace_back(token, text.mid(start, end - start));
        out += token;
        at = end;
    }
    out += QStringView(text).mid(at);
    return out;
}

} // namespace

QString shield_raw_html(const QString &text, PlaceholderMap &map)
{
    QString result = swap(text, attachment_links(text), map);
    result = swap(result, paperclip_spans(result), map);
    return swap(result, nbsp_entities(result), map);
}

namespace {

void expand(QStringView text, const QHash<QString, QString> &texts, QString &out, int depth)
{
    static const QLatin1String prefix("HTML-PLACEHOLDER-");
    constexpr qsizetype token_length = 17 + 32 + 4;
    qsizetype at = 0;
    while (true) {
        const qsizetype start = md_code_regions::find_mark(text, prefix, at);
        if (start < 0)
            break;
        const auto found = start + token_length <= text.size()
                               ? texts.constFind(text.mid(start, token_length).toString())
                               : texts.constEnd();
        if (found == texts.constEnd()) {
            out += text.mid(at, start + prefix.size() - at);
            at = start + prefix.size();
            continue;
        }
        out += text.mid(at, start - at);
        // A span shielded after a link may hold the link's token: bring that back too.
        if (depth < 4)
            expand(*found, texts, out, depth + 1);
        else
            out += *found;
        at = start + token_length;
    }
    out += text.mid(at);
}

} // namespace

QString restore(const QString &text, const PlaceholderMap &map)
{
    if (map.empty())
        return text;
    // One pass over the text instead of one per token: a note with thousands of "&nbsp;" would
    // otherwise be searched thousands of times.
    QHash<QString, QString> texts;
    texts.reserve(qsizetype(map.size()));
    for (const auto &[token, original] : map)
        texts.insert(token, original);
    QString out;
    out.reserve(text.size());
    expand(text, texts, out, 0);
    return out;
}

} // namespace md_prepare
