/*
 * Works on the source line by line, in two passes. The scan keeps a stack of frames, one for each
 * block-level element opened with the attribute, and counts later tags of the same name until the
 * matching closing tag turns up. It changes no text: a frame only records the replacements for its
 * two tags, as columns of the original lines. The second pass applies them for the frames that
 * closed.
 */
#include "app/markdown/markdown_html_blocks.h"

#include "app/markdown/markdown_code_regions.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <map>
#include <vector>

namespace md_html_blocks {

namespace {

// The block-level elements after which CommonMark ends an HTML block only at a blank line.
bool is_block_tag(const QString &name)
{
    static const QStringList tags{
        "address", "article", "aside", "blockquote", "center", "details", "dialog", "dd", "dir",
        "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "header",
        "main", "menu", "nav", "ol", "section", "summary", "table", "ul"};
    return tags.contains(name);
}

struct Fence {
    QChar marker;
    qsizetype length = 0;
};

// A fence opening or closing line: up to three blanks, then three or more ` or ~.
std::optional<Fence> fence_of(const QString &line)
{
    qsizetype i = 0;
    // Counts up to four blanks, since a fourth one is what rules the line out as a fence.
    while (i < line.size() && i < 4 && line[i] == ' ')
        ++i;
    if (i > 3 || i >= line.size() || (line[i] != '`' && line[i] != '~'))
        return std::nullopt;
    const QChar marker = line[i];
    qsizetype n = 0;
    while (i + n < line.size() && line[i + n] == marker)
        ++n;
    if (n < 3)
        return std::nullopt;
    if (marker == '`' && line.indexOf('`', i + n) >= 0)
        return std::nullopt; // a backtick fence's info string holds no backtick
    return Fence{marker, n};
}

// The closing line may hold only the marker: after an opening of three backticks, a line of four
// closes the fence (length 4, trimmed size 4), while three backticks and a word do not.
bool closes(const Fence &open, const QString &line)
{
    const auto f = fence_of(line);
    return f && f->marker == open.marker && f->length >= open.length
           && line.trimmed().size() == f->length;
}

struct Edit {
    qsizetype from;
    qsizetype to;
    QString text;
};

// An element opened with the attribute. depth counts the open tags of its name, its own included;
// the two edits are used only once closed is set.
struct Frame {
    QString tag;
    int depth = 1;
    int open_line = 0;
    Edit open_edit;
    bool closed = false;
    int close_line = 0;
    Edit close_edit;
};

} // namespace

QString open_markdown_blocks(const QString &text)
{
    if (!md_code_regions::holds(text, QLatin1String("markdown")))
        return text;
    static const QRegularExpression opening(
        R"(^( {0,3})<([A-Za-z][A-Za-z0-9-]*)((?:[ \t][^>]*)?)>)");
    static const QRegularExpression markdown_attribute(
        R"re([ \t]+markdown[ \t]*=[ \t]*(?:"(?:1|block)"|'(?:1|block)'|1(?=[ \t/>]|$)))re");

    QStringList lines = text.split('\n');
    std::vector<Frame> frames;                // every frame ever opened, in order
    std::vector<size_t> open;                 // frames not yet closed, innermost last
    // Holds the same frames as open, split by tag name and in the same order, so the back of a
    // list is that tag's innermost open element. Both hold indices, which stay valid when frames
    // grows.
    std::map<QString, std::vector<size_t>> open_by_tag;
    std::optional<Fence> fence;

    auto pop_until = [&](size_t frame) {
        // Frames above one that closes were never closed: they stay as written.
        while (!open.empty()) {
            const size_t top = open.back();
            open.pop_back();
            open_by_tag[frames[top].tag].pop_back();
            if (top == frame)
                break;
        }
    };
    // Counts the tags in line[from, end) against the open frames.
    auto scan_tags = [&](int line_index, qsizetype from) {
        const QString &line = lines[line_index];
        qsizetype next_gt = -1;
        for (qsizetype lt = line.indexOf('<', from); lt >= 0 && !open.empty();
             lt = line.indexOf('<', lt + 1)) {
            qsizetype p = lt + 1;
            const bool closing = p < line.size() && line[p] == '/';
            if (closing)
                ++p;
            const qsizetype name_start = p;
            while (p < line.size() && (line[p].isLetterOrNumber() || line[p] == '-'))
                ++p;
            if (p == name_start || !line[name_start].isLetter())
                continue;
            const QString name = line.mid(name_start, p - name_start).toLower();
            const auto tag_frames = open_by_tag.find(name);
            if (tag_frames == open_by_tag.end() || tag_frames->second.empty())
                continue;
            // A '>' found for an earlier tag is still the nearest one as long as it lies at or
            // past p.
            if (next_gt < p)
                next_gt = line.indexOf('>', p); // each '>' looked for once per line
            if (next_gt < 0)
                break;
            Frame &frame = frames[tag_frames->second.back()];
            if (!closing) {
                if (line[next_gt - 1] != '/')
                    ++frame.depth;
                continue;
            }
            // With a plain div nested in a marked one, depth goes 1, 2, 1, 0: the inner closing
            // tag leaves the frame open and the outer one closes it.
            if (--frame.depth > 0)
                continue;
            frame.closed = true;
            frame.close_line = line_index;
            frame.close_edit = {lt, next_gt + 1, "\n\n</" + frame.tag + ">\n\n"};
            pop_until(tag_frames->second.back());
        }
    };

    for (int i = 0; i < int(lines.size()); ++i) {
        const QString &line = lines[i];
        if (fence) {
            if (closes(*fence, line))
                fence.reset();
            continue;
        }
        if (const auto f = fence_of(line)) {
            fence = f;
            continue;
        }
        qsizetype scan_from = 0;
        if (line.contains(QLatin1String("markdown"))) {
            const auto m = opening.match(line);
            const QString tag = m.hasMatch() ? m.captured(2).toLower() : QString();
            if (m.hasMatch() && is_block_tag(tag) && markdown_attribute.match(m.captured(3)).hasMatch()) {
                QString attributes = m.captured(3);
                attributes.remove(markdown_attribute);
                Frame frame;
                frame.tag = tag;
                frame.open_line = i;
                // The edit runs from the start of the line to the end of the tag, so text
                // following the tag lands below the blank line.
                frame.open_edit = {0, m.capturedEnd(),
                                   m.captured(1) + "<" + m.captured(2) + attributes + ">\n\n"};
                frames.push_back(frame);
                open.push_back(frames.size() - 1);
                open_by_tag[tag].push_back(frames.size() - 1);
                // The frame starts at depth 1 for this very tag; scanning it again would make that
                // 2, and a single closing tag would no longer close the element.
                scan_from = m.capturedEnd();
            }
        }
        if (!open.empty())
            scan_tags(i, scan_from);
    }

    // Apply the edits of the frames that closed, line by line, right to left within a line.
    QHash<int, std::vector<Edit>> edits;
    for (const Frame &f : frames) {
        if (!f.closed)
            continue;
        edits[f.open_line].push_back(f.open_edit);
        edits[f.close_line].push_back(f.close_edit);
    }
    for (auto it = edits.begin(); it != edits.end(); ++it) {
        auto &list = it.value();
        // Going from the right keeps the columns of the remaining edits valid when an element
        // opens and closes on one line. The inserted line breaks do not disturb the line numbers,
        // as lines is not split again.
        std::sort(list.begin(), list.end(), [](const Edit &a, const Edit &b) { return a.from > b.from; });
        QString &line = lines[it.key()];
        for (const Edit &e : list)
            line.replace(e.from, e.to - e.from, e.text);
    }
    return lines.join('\n');
}

} // namespace md_html_blocks
