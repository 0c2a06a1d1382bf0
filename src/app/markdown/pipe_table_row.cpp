/*
 * Takes a table line apart at the pipes that separate cells, and rewrites cells so that columns
 * can stay aligned. One scanner, _separators, decides which pipes count; parse and escape_cell
 * both rely on it, so reading and writing follow the same rules. split_blanks cuts a segment into
 * blanks and text for replace_text and styled_like, which then size the padding with
 * display_width. No state is kept between calls.
 */
#include "app/markdown/pipe_table_row.h"

#include <QChar>
#include <array>

namespace {

bool is_wide(char32_t u)
{
    // East Asian Wide and Fullwidth characters, and the emoji blocks that terminals and editors
    // draw two columns wide.
    static constexpr std::array<std::pair<char32_t, char32_t>, 20> wide{{
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x2E80, 0x303E},
        {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
        {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
        {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
        {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}, {0x1F680, 0x1F6FF},
    }};
    // Both ends of a range are included. The ranges are not fully sorted (0x1F680 comes last), so
    // a binary search would need them reordered first.
    for (const auto &[first, last] : wide)
        if (u >= first && u <= last)
            return true;
    return false;
}

struct Split {
    QString lead;
    QString text;
    QString trail;
    bool blank = false; // the segment holds no text at all
};

// lead + text + trail always gives the segment back: "  ab " becomes "  ", "ab" and " ", and the
// blank segment "   " becomes " ", "" and "  ".
Split split_blanks(const QString &segment)
{
    qsizetype first = 0;
    while (first < segment.size() && segment.at(first).isSpace())
        ++first;
    if (first == segment.size()) {
        // An empty cell: its first blank stands before the text to come, the rest after it.
        return Split{segment.left(1), QString(), segment.mid(1), true};
    }
    qsizetype last = segment.size();
    while (last > first && segment.at(last - 1).isSpace())
        --last;
    return Split{segment.left(first), segment.mid(first, last - first), segment.mid(last), false};
}

bool only_spaces(const QString &text)
{
    for (const QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

// At least one blank stays after a text that had blanks after it.
int minimum_trail(const Split &s, const QString &segment)
{
    // The second case is a cell of one blank: split_blanks puts that blank in lead and leaves
    // trail empty, yet " " filled with "x" must become " x ".
    return !s.trail.isEmpty() || (s.blank && !segment.isEmpty()) ? 1 : 0;
}

} // namespace

QList<qsizetype> PipeTableRow::_separators(const QString &text, qsizetype from)
{
    QList<qsizetype> pipes;
    const qsizetype n = text.size();
    // Once a search for a closing run fails, no later one can succeed: remembering that keeps a
    // line full of unmatched backticks or brackets linear.
    std::array<bool, 17> no_closing_ticks{};
    bool no_closing_brackets = false;
    for (qsizetype k = from; k < n; ++k) {
        const QChar c = text.at(k);
        if (c == QLatin1Char('\\')) {
            ++k; // the escaped character, a "|" included, is part of the cell
            continue;
        }
        if (c == QLatin1Char('`')) {
            qsizetype run = 1;
            while (k + run < n && text.at(k + run) == QLatin1Char('`'))
                ++run;
            // Slots 1 to 16 stand for exact run lengths. Longer runs share slot 16, so they are
            // searched for each time and a failure is not recorded for them.
            const size_t slot = size_t(std::min<qsizetype>(run, 16));
            qsizetype close = -1;
            if (!no_closing_ticks[slot] || run > 16) {
                for (qsizetype m = k + run; m < n; ++m) {
                    if (text.at(m) != QLatin1Char('`'))
                        continue;
                    qsizetype other = 1;
                    while (m + other < n && text.at(m + other) == QLatin1Char('`'))
                        ++other;
                    // Only a run of the same length closes the span: in "``a`b``" the single
                    // backtick is stepped over as a whole.
                    if (other == run) {
                        close = m;
                        break;
                    }
                    m += other - 1;
                }
                if (close < 0 && run <= 16)
                    no_closing_ticks[slot] = true;
            }
            // A code span runs to its closing backticks; an unclosed run is plain text.
            k = close < 0 ? k + run - 1 : close + run - 1;
            continue;
        }
        if (c == QLatin1Char('[') && k + 1 < n && text.at(k + 1) == QLatin1Char('[') && !no_closing_brackets) {
            const qsizetype close = text.indexOf(QLatin1String("]]"), k + 2);
            if (close < 0) {
                no_closing_brackets = true;
            } else {
                // Continue after the second "]": in "[[a|b]]" close is 5 and k becomes 6, so the
                // pipe at 3 is not recorded.
                k = close + 1;
                continue;
            }
        }
        if (c == QLatin1Char('|'))
            pipes.append(k);
    }
    return pipes;
}

// "| a | b |" gives prefix "|", segments " a " and " b ", and suffix "|". There is always at least
// one segment, even for an empty line, where it is empty.
PipeTableRow PipeTableRow::parse(const QString &line)
{
    const qsizetype n = line.size();
    qsizetype begin = 0;
    while (begin < n && line.at(begin).isSpace())
        ++begin;
    while (begin < n && line.at(begin) == QLatin1Char('|'))
        ++begin;
    QList<qsizetype> pipes = _separators(line, begin);
    // The closing pipes are those right at the end, trailing blanks aside.
    qsizetype end = n;
    while (end > begin && line.at(end - 1).isSpace())
        --end;
    // Only separators are peeled off, so a final "\|" stays in the last cell. A blank between
    // pipes stops the loop: "| a | |" keeps " " as its last segment.
    while (!pipes.isEmpty() && pipes.constLast() == end - 1) {
        end = pipes.constLast();
        pipes.removeLast();
    }

    PipeTableRow row;
    row.prefix = line.left(begin);
    qsizetype start = begin;
    for (const qsizetype pipe : std::as_const(pipes)) {
        row.segments << line.mid(start, pipe - start);
        start = pipe + 1;
    }
    row.segments << line.mid(start, end - start);
    row.suffix = line.mid(end);
    return row;
}

QString PipeTableRow::join() const
{
    return prefix + segments.join(QLatin1Char('|')) + suffix;
}

QStringList PipeTableRow::cells() const
{
    QStringList cells;
    cells.reserve(segments.size());
    for (const QString &segment : segments)
        cells << segment.trimmed();
    return cells;
}

int PipeTableRow::edge_after(int index) const
{
    if (index < 0 || index >= segments.size())
        return -1;
    // For "| a | b |", index 0 gives 1 + 3 = 4 and index 1 gives 4 + 1 + 3 = 8. After the last
    // segment this is where the suffix starts, whether or not it holds a pipe.
    int edge = display_width(prefix);
    for (int k = 0; k <= index; ++k)
        edge += display_width(segments.at(k)) + (k < index ? 1 : 0);
    return edge;
}

QString PipeTableRow::escape_cell(const QString &text)
{
    const QList<qsizetype> pipes = _separators(text, 0);
    if (pipes.isEmpty())
        return text;
    QString escaped = text;
    // Back to front, because each insertion shifts everything after it: the positions 1 and 3 in
    // "a|b|c" stay valid only in this order.
    for (auto it = pipes.crbegin(); it != pipes.crend(); ++it)
        escaped.insert(*it, QLatin1Char('\\'));
    return escaped;
}

QString PipeTableRow::seal_cell(const QString &text)
{
    const QString escaped = escape_cell(text);
    QString sealed;
    const qsizetype n = escaped.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = escaped.at(k);
        // An escaped character is copied together with its backslash, so that an escaped backtick
        // or bracket does not open anything below.
        if (c == QLatin1Char('\\') && k + 1 < n) {
            sealed += c;
            sealed += escaped.at(++k);
            continue;
        }
        if (c == QLatin1Char('`')) {
            qsizetype run = 1;
            while (k + run < n && escaped.at(k + run) == QLatin1Char('`'))
                ++run;
            qsizetype close = -1;
            for (qsizetype m = k + run; m < n && close < 0; ++m) {
                if (escaped.at(m) != QLatin1Char('`'))
                    continue;
                qsizetype other = 1;
                while (m + other < n && escaped.at(m + other) == QLatin1Char('`'))
                    ++other;
                if (other == run)
                    close = m;
                m += other - 1;
            }
            if (close < 0) {
                // Every backtick gets its own backslash; escaping just the first of "``" would
                // leave a run of one that could still open a span.
                for (qsizetype i = 0; i < run; ++i)
                    sealed += QLatin1String("\\`");
                k += run - 1;
            } else {
                sealed += escaped.mid(k, close + run - k);
                k = close + run - 1;
            }
            continue;
        }
        if (c == QLatin1Char('[') && k + 1 < n && escaped.at(k + 1) == QLatin1Char('[')) {
            const qsizetype close = escaped.indexOf(QLatin1String("]]"), k + 2);
            if (close < 0) {
                sealed += QLatin1String("\\[[");
                ++k;
            } else {
                sealed += escaped.mid(k, close + 2 - k);
                k = close + 1;
            }
            continue;
        }
        sealed += c;
    }
    return sealed;
}

// The text goes in as given, so separating pipes in it must be escaped beforehand.
QString PipeTableRow::replace_text(const QString &segment, const QString &text, bool keep_edge)
{
    const Split s = split_blanks(segment);
    if (!only_spaces(s.trail))
        return s.lead + text + s.trail;
    const int delta = display_width(text) - display_width(s.text);
    qsizetype spaces = s.trail.size();
    // With " ab   " and "abcd", delta is 2 and the three blanks shrink to one, so the edge holds.
    // With "abcdef", 3 - 4 falls below the minimum; one blank stays and the cell grows.
    if (delta > 0)
        spaces = std::max<qsizetype>(minimum_trail(s, segment), spaces - delta);
    else if (delta < 0 && keep_edge && !s.trail.isEmpty()) // a table written without padding stays so
        spaces -= delta;
    return s.lead + text + QString(spaces, QLatin1Char(' '));
}

QString PipeTableRow::styled_like(const QString &model, const QString &text)
{
    const Split s = split_blanks(model);
    if (!only_spaces(s.trail))
        return s.lead + text + s.trail;
    // Model " abc " and text "x" give 5 - 1 - 1 = 3 blanks. A text too long makes fill negative,
    // and the minimum applies. Unlike replace_text, this also pads when the model has no blanks:
    // "abc" gives "x  ".
    const int fill = display_width(model) - display_width(s.lead) - display_width(text);
    return s.lead + text + QString(std::max(minimum_trail(s, model), fill), QLatin1Char(' '));
}

int PipeTableRow::display_width(QStringView text)
{
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        // The category is tested before the width because some combining marks, such as U+3099,
        // lie inside the wide ranges. Tabs reach the default case and count as one column.
        switch (QChar::category(u)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
            continue;
        default:
            break;
        }
        width += is_wide(u) ? 2 : 1;
    }
    return width;
}
