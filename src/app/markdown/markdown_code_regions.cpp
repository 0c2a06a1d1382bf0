#include "app/markdown/markdown_code_regions.h"

namespace md_code_regions {
namespace {

struct Fence {
    QChar mark;
    qsizetype length = 0;
};

// The line [start, end) opens or closes a fence: past block-quote markers and indentation, three
// or more backticks or tildes. A backtick fence's info string holds no backtick.
bool fence_at(const QString &text, qsizetype start, qsizetype end, Fence &fence, qsizetype &after)
{
    qsizetype p = start;
    while (p < end && (text[p] == ' ' || text[p] == '\t' || text[p] == '>'))
        ++p;
    if (p >= end || (text[p] != '`' && text[p] != '~'))
        return false;
    const QChar mark = text[p];
    qsizetype q = p;
    while (q < end && text[q] == mark)
        ++q;
    if (q - p < 3)
        return false;
    if (mark == '`')
        for (qsizetype k = q; k < end; ++k)
            if (text[k] == '`')
                return false;
    fence = {mark, q - p};
    after = q;
    return true;
}

bool blank(const QString &text, qsizetype start, qsizetype end)
{
    for (qsizetype p = start; p < end; ++p)
        if (text[p] != ' ' && text[p] != '\t' && text[p] != '\r' && text[p] != '>')
            return false;
    return true;
}

// Code spans in the paragraph text [start, end): a backtick run closes at the next run of the
// same length; an opening run left unclosed is plain text. A run after a backslash opens nothing.
void find_spans(const QString &text, qsizetype start, qsizetype end, std::vector<Region> &out)
{
    qsizetype p = start;
    while (p < end) {
        if (text[p] != '`') {
            p += text[p] == '\\' && p + 1 < end ? 2 : 1;
            continue;
        }
        qsizetype run_end = p;
        while (run_end < end && text[run_end] == '`')
            ++run_end;
        const qsizetype length = run_end - p;
        qsizetype q = run_end;
        qsizetype close = -1;
        while (q < end) {
            if (text[q] != '`') {
                ++q;
                continue;
            }
            qsizetype r = q;
            while (r < end && text[r] == '`')
                ++r;
            if (r - q == length) {
                close = r;
                break;
            }
            q = r;
        }
        if (close < 0) {
            p = run_end;
            continue;
        }
        out.emplace_back(p, close);
        p = close;
    }
}

} // namespace

bool holds(QStringView text, QStringView mark)
{
    if (mark.isEmpty())
        return true;
    const QChar first = mark.front();
    for (qsizetype at = text.indexOf(first); at >= 0 && at + mark.size() <= text.size();
         at = text.indexOf(first, at + 1))
        if (text.sliced(at, mark.size()) == mark)
            return true;
    return false;
}

qsizetype find_mark(QStringView text, QLatin1String mark, qsizetype from)
{
    if (from < 0)
        from = 0;
    if (mark.isEmpty())
        return from <= text.size() ? from : -1;
    const QChar first(mark.front());
    for (qsizetype at = text.indexOf(first, from); at >= 0 && at + mark.size() <= text.size();
         at = text.indexOf(first, at + 1))
        if (text.sliced(at, mark.size()) == mark)
            return at;
    return -1;
}

bool holds(QStringView text, QLatin1String mark)
{
    return find_mark(text, mark) >= 0;
}

std::vector<Region> find(const QString &text)
{
    std::vector<Region> regions;
    qsizetype paragraph = -1; // start of the run of non-blank lines outside fences
    qsizetype line = 0;
    auto close_paragraph = [&](qsizetype at) {
        if (paragraph >= 0)
            find_spans(text, paragraph, at, regions);
        paragraph = -1;
    };
    while (line < text.size()) {
        qsizetype feed = text.indexOf('\n', line);
        const qsizetype line_end = feed < 0 ? text.size() : feed;
        const qsizetype next = feed < 0 ? text.size() : feed + 1;
        Fence open;
        qsizetype after = 0;
        if (fence_at(text, line, line_end, open, after)) {
            close_paragraph(line);
            // Up to the closing fence: the same mark, at least as long, nothing after it.
            qsizetype inner = next;
            qsizetype block_end = text.size();
            while (inner < text.size()) {
                const qsizetype f = text.indexOf('\n', inner);
                const qsizetype e = f < 0 ? text.size() : f;
                Fence close;
                qsizetype close_after = 0;
                if (fence_at(text, inner, e, close, close_after) && close.mark == open.mark &&
                    close.length >= open.length && blank(text, close_after, e)) {
                    block_end = f < 0 ? text.size() : f + 1;
                    break;
                }
                inner = f < 0 ? text.size() : f + 1;
            }
            regions.emplace_back(line, block_end);
            line = block_end;
            continue;
        }
        if (blank(text, line, line_end))
            close_paragraph(line);
        else if (paragraph < 0)
            paragraph = line;
        line = next;
    }
    close_paragraph(text.size());
    return regions;
}

QString map_outside(const QString &text, const std::function<QString(const QString &)> &step,
                    std::initializer_list<QLatin1String> marks)
{
    if (!text.contains('`') && !text.contains('~'))
        return step(text);
    const std::vector<Region> regions = find(text);
    if (regions.empty())
        return step(text);
    // A note full of inline code splits into thousands of stretches, most without any mark: a
    // copy of each for a step that would hand it back unchanged was most of the cost.
    auto marked = [&marks](QStringView part) {
        if (marks.size() == 0)
            return true;
        for (const QLatin1String mark : marks)
            if (holds(part, mark))
                return true;
        return false;
    };
    QString out;
    out.reserve(text.size());
    auto outside = [&](qsizetype from, qsizetype to) {
        const QStringView part = QStringView(text).mid(from, to - from);
        if (marked(part))
            out += step(part.toString());
        else
            out += part;
    };
    qsizetype at = 0;
    for (const auto &[start, end] : regions) {
        if (start > at)
            outside(at, start);
        out += QStringView(text).mid(start, end - start);
        at = end;
    }
    if (at < text.size())
        outside(at, text.size());
    return out;
}

} // namespace md_code_regions
