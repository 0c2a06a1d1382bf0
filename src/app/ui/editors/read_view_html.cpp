#include "app/ui/editors/read_view_html.h"

#include "app/exporters/common/export_html.h"
#include "app/markdown/markdown_renderer.h"

#include <QRegularExpression>

namespace read_view_html {
namespace {

const QString kLinePrefix = QStringLiteral("tandu-line-");

// The elements whose content is inline text, where an empty anchor lands on the block's first
// characters. Containers (lists, quotes, tables) get none: an anchor there would open a block of
// its own.
const QRegularExpression &block_open_re()
{
    static const QRegularExpression re(
        R"re(<(p|h[1-6]|li|pre|td|th|dt|dd)(\s[^>]*?)?\sdata-sourcepos="(\d+):\d+-\d+:\d+"([^>]*)>)re");
    return re;
}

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

} // namespace

QString anchor_for_line(int line)
{
    return kLinePrefix + QString::number(line);
}

std::optional<int> line_of_anchor(const QString &name)
{
    if (!name.startsWith(kLinePrefix))
        return std::nullopt;
    bool ok = false;
    const int line = name.mid(kLinePrefix.size()).toInt(&ok);
    return ok && line > 0 ? std::optional<int>(line) : std::nullopt;
}

QString body(const QString &markdown, const std::function<bool(const QString &src)> &image_available)
{
    const QString html = export_html::sanitize(MarkdownRenderer::render_with_source_lines(markdown), image_available,
                                               [](const QString &href) {
                                                   return export_html::is_allowed_link(href) || is_relative_link(href);
                                               });
    static const QRegularExpression id_re(R"re(\bid="([^"]+)")re");

    QString out;
    out.reserve(html.size() + html.size() / 8);
    qsizetype pos = 0;
    QRegularExpressionMatchIterator it = block_open_re().globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(pos, m.capturedEnd(0) - pos);
        pos = m.capturedEnd(0);
        const QString name = m.captured(1);
        // A loose list item opens with a paragraph that carries the same line.
        if (name == QLatin1String("li") && QStringView(html).mid(pos).trimmed().startsWith(QLatin1String("<p")))
            continue;
        out += QStringLiteral("<a name=\"%1\"></a>").arg(anchor_for_line(m.captured(3).toInt()));
        // A heading's id is where "#..." links go; Qt knows named anchors only.
        if (name.startsWith(u'h')) {
            const QRegularExpressionMatch id = id_re.match(m.captured(2) + m.captured(4));
            if (id.hasMatch())
                out += QStringLiteral("<a name=\"%1\"></a>").arg(id.captured(1));
        }
    }
    out += QStringView(html).mid(pos);
    return export_html::prepare_for_qt(out);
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
