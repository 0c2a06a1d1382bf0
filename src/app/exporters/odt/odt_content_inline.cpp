/*
 * Rebuilds what stands inside a paragraph of Qt's content.xml: spans get shared style names, split
 * links are joined and images point at pictures of the package. _inlines walks sibling nodes and
 * hands spans to _span and frames to _frame, while spans and links go back into _inlines with
 * their children and an InlineContext. _span asks _text_style for a style name and _frame asks
 * _picture for a path. The caches, bookmark names, pictures and frame counter belong to the
 * Rebuilder, so they hold for the whole document. Results are appended to the caller's vector,
 * whose last element may be extended instead.
 */
#include "app/exporters/common/export_images.h"
#include "app/exporters/odt/odt_content_rebuilder.h"
#include "app/exporters/odt/odt_styles.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QImageWriter>
#include <QTextFormat>

using namespace odt_styles;
using namespace odt_xml;

namespace odt_content {
namespace {

// "mono" and "courier" match anywhere in a family name, so "DejaVu Sans Mono" and "Courier New"
// count. The other names must match whole; "monaco" needs its own test because it does not contain
// "mono".
bool is_monospace(const QTextCharFormat &format)
{
    if (format.fontFixedPitch())
        return true;
    for (const QString &family : format.fontFamilies().toStringList()) {
        const QString f = family.trimmed().toLower();
        if (f.contains(QLatin1String("mono")) || f.contains(QLatin1String("courier")) ||
            f == QLatin1String("consolas") || f == QLatin1String("menlo") || f == QLatin1String("monaco"))
            return true;
    }
    return false;
}

} // namespace

void Rebuilder::_inlines(std::vector<Node> &&in, std::vector<Node> &out, const InlineContext &ctx)
{
    // Indexed because a tab is judged by the sibling after it. Tab then line break loses the tab
    // and passes the break on in the next turn; a tab before text, or the last of its siblings,
    // falls through to the final branch and is kept.
    for (size_t i = 0; i < in.size(); ++i) {
        Node &n = in[i];
        if (n.is_text()) {
            append_text(out, n.text);
        } else if (n.name == QLatin1String("text:tab") && i + 1 < in.size() &&
                   in[i + 1].name == QLatin1String("text:line-break")) {
            // The writer puts a tab before every line break (for justified text); in code and
            // in plain text it is a stray character.
        } else if (n.name == QLatin1String("text:span")) {
            _span(std::move(n), out, ctx);
        } else if (n.name == QLatin1String("text:a")) {
            const QString href = n.attr(QLatin1String("xlink:href"));
            // A copy, so that the flag reaches only the link's children and not the siblings after
            // it.
            InlineContext inner = ctx;
            inner.link = true;
            // One link of several fragments (bold in the middle) comes as one text:a each.
            if (!out.empty() && out.back().name == QLatin1String("text:a") &&
                out.back().attr(QLatin1String("xlink:href")) == href) {
                // The new children go straight into the link already in out, so a span at the seam
                // can also join the last span of the earlier fragment. Anything between two
                // fragments, even a bookmark, keeps them apart.
                _inlines(std::move(n.children), out.back().children, inner);
                continue;
            }
            Node a = element(QStringLiteral("text:a"));
            a.set(QStringLiteral("xlink:type"), QStringLiteral("simple"));
            a.set(QStringLiteral("xlink:href"), href);
            a.set(QStringLiteral("text:style-name"), QLatin1String(kLinkStyle));
            a.set(QStringLiteral("text:visited-style-name"), QLatin1String(kVisitedLinkStyle));
            _inlines(std::move(n.children), a.children, inner);
            out.push_back(std::move(a));
        } else if (n.name == QLatin1String("draw:frame")) {
            _frame(std::move(n), out);
        } else {
            // Elements with no case of their own pass through unchanged, children included.
            out.push_back(std::move(n));
        }
    }
}

void Rebuilder::_span(Node &&span, std::vector<Node> &out, const InlineContext &ctx)
{
    const QString style = span.attr(QLatin1String("text:style-name"));
    // Filled apart from out, because only the style name found later decides whether the contents
    // are wrapped, joined to the span before or left bare.
    std::vector<Node> contents;
    if (style.isEmpty()) { // the writer's wrapper around an image
        _inlines(std::move(span.children), contents, ctx);
        append_all(out, std::move(contents));
        return;
    }
    const QTextCharFormat cf = _format(style, QLatin1String("c")).toCharFormat();
    // Internal links ("#resumen", footnotes) jump to bookmarks of the anchors' names.
    for (const QString &anchor : cf.anchorNames()) {
        if (anchor.isEmpty() || _bookmarks.contains(anchor))
            continue;
        // A bookmark name has to be unique in the document, while several runs can carry the same
        // anchor; the first run gets it. The bookmark lands in out before the text, so this run is
        // not joined to a span in front of it.
        _bookmarks.insert(anchor);
        Node bookmark = element(QStringLiteral("text:bookmark"));
        bookmark.set(QStringLiteral("text:name"), anchor);
        out.push_back(std::move(bookmark));
    }
    // Must come before the style lookup: nested spans insert into _text_styles too, and that would
    // invalidate the iterator and the reference taken below.
    _inlines(std::move(span.children), contents, ctx);
    // The low three bits hold the context. "c5" in a link in a heading gives 5 * 8 + 4 + 1 = 45. A
    // name without an index gives -1 and keys -8 to -1, clear of the 0 to 7 of "c0".
    const int key =
        format_index(style, QLatin1String("c")) * 8 + (ctx.heading ? 4 : 0) + (ctx.code ? 2 : 0) + (ctx.link ? 1 : 0);
    auto known = _text_styles.constFind(key);
    if (known == _text_styles.constEnd())
        known = _text_styles.insert(key, _text_style(cf, ctx));
    const QString &name = known.value();
    // An empty name means the run differs in nothing from its surroundings, so no span is written.
    // The empty result is cached like any other.
    if (name.isEmpty()) {
        append_all(out, std::move(contents));
        return;
    }
    // Neighbouring runs can come to the same style name although Qt gave them different formats;
    // they become one span.
    if (!out.empty() && out.back().name == QLatin1String("text:span") &&
        out.back().attr(QLatin1String("text:style-name")) == name) {
        append_all(out.back().children, std::move(contents));
        return;
    }
    Node s = element(QStringLiteral("text:span"));
    s.set(QStringLiteral("text:style-name"), name);
    s.children = std::move(contents);
    out.push_back(std::move(s));
}

// The result depends only on the format and the three context flags, which is what lets _span
// cache it. A further flag read here must also go into that key.
QString Rebuilder::_text_style(const QTextCharFormat &cf, const InlineContext &ctx)
{
    OdtAutoStyles::Props p;
    // Headings are bold by their style; a bold run inside one says nothing more.
    if (!ctx.heading && cf.fontWeight() > QFont::Medium) {
        // Medium is 500, so 600 and above become bold and 500 stays regular; the heavier weights
        // are not told apart.
        p.push_back({QStringLiteral("fo:font-weight"), QStringLiteral("bold")});
        p.push_back({QStringLiteral("style:font-weight-asian"), QStringLiteral("bold")});
        p.push_back({QStringLiteral("style:font-weight-complex"), QStringLiteral("bold")});
    }
    if (cf.fontItalic()) {
        p.push_back({QStringLiteral("fo:font-style"), QStringLiteral("italic")});
        p.push_back({QStringLiteral("style:font-style-asian"), QStringLiteral("italic")});
        p.push_back({QStringLiteral("style:font-style-complex"), QStringLiteral("italic")});
    }
    // A link's colour and underline come from the link style.
    if (!ctx.link && (cf.fontUnderline() || cf.underlineStyle() != QTextCharFormat::NoUnderline)) {
        p.push_back({QStringLiteral("style:text-underline-style"), QStringLiteral("solid")});
        p.push_back({QStringLiteral("style:text-underline-width"), QStringLiteral("auto")});
        p.push_back({QStringLiteral("style:text-underline-color"), QStringLiteral("font-color")});
    }
    if (cf.fontStrikeOut()) {
        p.push_back({QStringLiteral("style:text-line-through-style"), QStringLiteral("solid")});
        p.push_back({QStringLiteral("style:text-line-through-type"), QStringLiteral("single")});
    }
    // Inline code has its colours from its style; a token colour inside it is kept.
    const bool inline_code = !ctx.code && is_monospace(cf);
    if (!ctx.link && cf.hasProperty(QTextFormat::ForegroundBrush)) {
        // name() gives "#rrggbb" without alpha: a fully transparent colour is skipped, a half
        // transparent one is written as opaque.
        const QColor c = cf.foreground().color();
        if (c.isValid() && c.alpha() > 0)
            p.push_back({QStringLiteral("fo:color"), c.name()});
    }
    if (!inline_code && cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush) {
        const QColor c = cf.background().color();
        if (c.isValid() && c.alpha() > 0)
            p.push_back({QStringLiteral("fo:background-color"), c.name()});
    }
    if (cf.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        p.push_back({QStringLiteral("style:text-position"), QStringLiteral("super 58%")});
    else if (cf.verticalAlignment() == QTextCharFormat::AlignSubScript)
        p.push_back({QStringLiteral("style:text-position"), QStringLiteral("sub 58%")});
    // Plain inline code names the common style itself, the one pandoc reads as code.
    if (inline_code)
        return p.isEmpty() ? QLatin1String(kInlineCodeStyle) : _styles.text(QLatin1String(kInlineCodeStyle), p);
    // Monospace runs of a code block end here as well, without a font, since only inline code
    // takes the common code style.
    return _styles.text(QString(), p);
}

void Rebuilder::_frame(Node &&frame, std::vector<Node> &out)
{
    const Node *image = nullptr;
    for (const Node &c : frame.children)
        if (c.name == QLatin1String("draw:image"))
            image = &c;
    if (!image) // an image the writer could not load: an empty frame
        return;
    // Asked before the frame counter moves, so an image without bytes leaves no gap in the frame
    // names.
    const QString path = _picture(frame.attr(QLatin1String("draw:name")), image->attr(QLatin1String("xlink:href")));
    if (path.isEmpty())
        return;
    Node f = element(QStringLiteral("draw:frame"));
    f.set(QStringLiteral("draw:style-name"), _styles.graphic());
    f.set(QStringLiteral("draw:name"), QStringLiteral("Imagen %1").arg(++_frames));
    f.set(QStringLiteral("text:anchor-type"), QStringLiteral("as-char"));
    // The size comes from Qt's frame, not from the picture; a missing one is left out instead of
    // written empty.
    for (const char *size : {"svg:width", "svg:height"}) {
        const QString value = frame.attr(QLatin1String(size));
        if (!value.isEmpty())
            f.set(QLatin1String(size), value);
    }
    Node img = element(QStringLiteral("draw:image"));
    img.set(QStringLiteral("xlink:href"), path);
    img.set(QStringLiteral("xlink:type"), QStringLiteral("simple"));
    img.set(QStringLiteral("xlink:show"), QStringLiteral("embed"));
    img.set(QStringLiteral("xlink:actuate"), QStringLiteral("onLoad"));
    f.children.push_back(std::move(img));
    out.push_back(std::move(f));
}

QString Rebuilder::_picture(const QString &name, const QString &qt_href)
{
    const ExportImage *image = _images.find(name);
    // One hash serves two kinds of key. The newline in front keeps Qt's part paths apart from
    // image names, and an image used three times is stored once.
    const QString key = image ? name : QStringLiteral("\n") + qt_href;
    auto known = _picture_paths.constFind(key);
    if (known != _picture_paths.constEnd())
        return known.value();

    Picture picture;
    QByteArray format;
    if (image && !image->file_bytes.isEmpty()) {
        // The file as it is: a photo stays a JPEG instead of growing into a PNG.
        picture.bytes = image->file_bytes;
        format = image->file_format;
    } else if (image) {
        QBuffer buffer(&picture.bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(image->image);
        format = "png";
    } else {
        // An unknown path gives empty bytes, which the check below turns into an empty path;
        // _frame then drops the image.
        picture.bytes = _qt_parts.value(qt_href);
        QBuffer buffer(&picture.bytes);
        buffer.open(QIODevice::ReadOnly);
        // The format is read from the bytes, not from the extension in the path.
        format = QImageReader::imageFormat(&buffer);
    }
    if (picture.bytes.isEmpty())
        return QString();
    QString extension = QStringLiteral("png");
    picture.media_type = QStringLiteral("image/png");
    if (format == "jpeg" || format == "jpg") {
        extension = QStringLiteral("jpg");
        picture.media_type = QStringLiteral("image/jpeg");
    } else if (format == "gif") {
        extension = QStringLiteral("gif");
        picture.media_type = QStringLiteral("image/gif");
    } else if (format == "svg") {
        extension = QStringLiteral("svg");
        picture.media_type = QStringLiteral("image/svg+xml");
    }
    // The size is taken before the push, so numbers start at 1 and run on across formats:
    // image1.jpg, then image2.png.
    picture.path = QStringLiteral("Pictures/image%1.%2").arg(_pictures.size() + 1).arg(extension);
    _picture_paths.insert(key, picture.path);
    _pictures.push_back(picture);
    return picture.path;
}

} // namespace odt_content
