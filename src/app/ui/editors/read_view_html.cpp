#include "app/ui/editors/read_view_html.h"

#include "app/exporters/common/export_html.h"
#include "app/markdown/markdown_renderer.h"
#include "app/themes/fixed_colors.h"

#include <QRegularExpression>

namespace read_view_html {
namespace {

// A link to a file of the vault, written relative to the note ("otra.md", "sub/nota.md#parte"):
// read mode follows it (the editor area checks it stays inside the vault). Anything with a scheme
// other than the exports' own and any absolute path stays text.
bool is_relative_link(const QString &href)
{
    const QString target = export_html::decode_entities(href).trimmed();
    if (target.isEmpty() || target.startsWith(u'/') || target.startsWith(u'\\'))
        return false;
    const qsizetype colon = target.indexOf(u':');
    const qsizetype slash = target.indexOf(u'/');
    return colon < 0 || (slash >= 0 && slash < colon);
}

// Colours written into the HTML rather than set on the laid-out document: every later format
// change would lay the whole note out again.
QString coloured(const QString &html, const Look &look)
{
    static const QRegularExpression title_re(
        R"re((<blockquote class="callout" data-callout="([a-z]+)"[^>]*>\s*<p class="callout-title")([^>]*>))re");
    QString out;
    out.reserve(html.size() + html.size() / 32);
    qsizetype pos = 0;
    for (auto it = title_re.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(pos, m.capturedStart(3) - pos);
        out += QStringLiteral(" style=\"color: %1;\"").arg(look.blocks.callout_accent(m.captured(2)).name());
        out += m.capturedView(3);
        pos = m.capturedEnd(0);
    }
    out += QStringView(html).mid(pos);
    // The renderer colours code tokens for paper; on screen they take the theme's colour of the
    // same kind, the one the editor draws them in (a dark blue keyword is unreadable on a dark page).
    if (look.code.size() > 0) {
        QStringList done;
        for (const auto &[key, paper] : fixed_colors().document.code.entries()) {
            if (done.contains(paper, Qt::CaseInsensitive))
                continue;
            done << paper;
            out.replace(QLatin1String("<span style=\"color: ") + paper,
                        QLatin1String("<span style=\"color: ") + look.code.color(key), Qt::CaseInsensitive);
        }
    }
    if (look.mark_bg.isValid())
        out.replace(QStringLiteral("<mark>"), QStringLiteral("<span style=\"background-color: %1; color: %2;\">")
                                                  .arg(look.mark_bg.name(), look.mark_text.name()));
    return out;
}

} // namespace

Page page(const QString &markdown, const std::function<bool(const QString &src)> &image_available, const Look &look)
{
    return page_of_html(MarkdownRenderer::render_with_source_lines(markdown), image_available, look);
}

QStringList image_sources(const QString &rendered)
{
    static const QRegularExpression img_re(R"re(<img\b[^>]*?\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)'))re",
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList sources;
    for (auto it = img_re.globalMatch(rendered); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sources << export_html::decode_entities(m.hasCaptured(1) ? m.captured(1) : m.captured(2));
    }
    sources.removeDuplicates();
    return sources;
}

QString excerpt(const QString &markdown, int line, qsizetype after)
{
    // Where each line starts, and whether it lies inside fenced code.
    struct Line {
        qsizetype start;
        bool blank;
        bool in_code;
    };
    std::vector<Line> lines;
    QChar fence_char;
    qsizetype fence_len = 0;
    for (qsizetype pos = 0; pos <= markdown.size();) {
        qsizetype end = markdown.indexOf(u'\n', pos);
        if (end < 0)
            end = markdown.size();
        const QStringView text = QStringView(markdown).mid(pos, end - pos);
        const QStringView trimmed = text.trimmed();
        const bool inside = fence_len > 0;
        qsizetype run = 0;
        if (!trimmed.isEmpty() && (trimmed.front() == u'`' || trimmed.front() == u'~'))
            while (run < trimmed.size() && trimmed[run] == trimmed.front())
                ++run;
        if (run >= 3 && (fence_len == 0 || (trimmed.front() == fence_char && run >= fence_len))) {
            if (fence_len == 0) {
                fence_char = trimmed.front();
                fence_len = run;
            } else {
                fence_len = 0;
            }
        }
        lines.push_back({pos, trimmed.isEmpty(), inside || fence_len > 0});
        if (end >= markdown.size())
            break;
        pos = end + 1;
    }
    const int count = int(lines.size());
    const int at = std::clamp(line - 1, 0, count - 1);
    // A screen's worth above the line, so that scrolling up a little finds text.
    int first = std::max(0, at - 40);
    while (first > 0 && !(lines[first].blank && !lines[first].in_code))
        --first;
    int last = at;
    while (last < count - 1 && (lines[last].start - lines[at].start < after || !lines[last].blank || lines[last].in_code))
        ++last;
    const qsizetype from = lines[first].start;
    const qsizetype to = last + 1 < count ? lines[last + 1].start : markdown.size();
    return QString(first, u'\n') + markdown.mid(from, to - from);
}

QStringList pieces(const QString &html, qsizetype size)
{
    // Top-level elements start a line of the prepared page; nesting is followed through the
    // container tags, whose content never starts a piece.
    static const QRegularExpression tag_re(
        R"re(<(/?)(ul|ol|blockquote|table|div|dl|details|pre|h[1-6]|p)\b)re");
    QStringList out;
    qsizetype start = 0;
    int depth = 0;
    for (auto it = tag_re.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool closing = !m.capturedView(1).isEmpty();
        const QStringView name = m.capturedView(2);
        if (closing) {
            depth = std::max(0, depth - 1);
            continue;
        }
        const qsizetype at = m.capturedStart(0);
        const bool starts_piece = name != u"ul" && name != u"ol" && name != u"table" && name != u"div" &&
                                  name != u"dl" && name != u"details";
        if (depth == 0 && starts_piece && at - start >= size && (at == 0 || html[at - 1] == u'\n')) {
            // The white space between two elements would end the piece's last block as a space.
            qsizetype end = at;
            while (end > start && html[end - 1].isSpace())
                --end;
            out << html.mid(start, end - start);
            start = at;
        }
        ++depth;
    }
    out << html.mid(start);
    return out;
}

Page page_of_html(const QString &rendered, const std::function<bool(const QString &src)> &image_available,
                  const Look &look)
{
    const QString html = export_html::sanitize(rendered, image_available,
                                               [](const QString &href) {
                                                   return export_html::is_allowed_link(href) || is_relative_link(href);
                                               });
    Page result;
    static const QRegularExpression heading_re(R"re(<h[1-6]\b([^>]*)>)re");
    static const QRegularExpression id_re(R"re(\bid="([^"]+)")re");
    static const QRegularExpression line_re(R"re(\bdata-sourcepos="(\d+):)re");
    for (auto it = heading_re.globalMatch(html); it.hasNext();) {
        const QString attrs = it.next().captured(1);
        const QRegularExpressionMatch id = id_re.match(attrs);
        const QRegularExpressionMatch line = line_re.match(attrs);
        if (id.hasMatch() && line.hasMatch() && !result.headings.contains(id.captured(1)))
            result.headings.insert(id.captured(1), line.captured(1).toInt());
    }
    result.html = export_html::prepare_for_qt(coloured(html, look), true);
    return result;
}

QString stylesheet(const QString &editor_style, const QString &text)
{
    // Qt's CSS gives the blocks of a quote its italics through the blockquote rule; a callout's
    // text stands upright, as in the editor and the exports.
    // Quotes and callouts stand apart from what is around them, as boxes do; highlighted code keeps
    // its tokens' colours on the block's background, with no box of inline code behind each one.
    return editor_style + QStringLiteral("\nblockquote {\n    margin-left: %2px;\n    margin-right: 8px;\n"
                                         "    margin-top: 14px;\n    margin-bottom: 14px;\n}\n"
                                         "pre code, pre span {\n    background-color: transparent;\n}\n"
                                         "blockquote.callout p, blockquote.callout li, blockquote.callout dt, "
                                         "blockquote.callout dd {\n    font-style: normal;\n    color: %1;\n}\n"
                                         "blockquote.callout p.callout-title {\n    margin-top: 20px;\n    margin-bottom: 4px;\n}\n")
                              .arg(text)
                              .arg(kQuoteIndent);
}

} // namespace read_view_html
