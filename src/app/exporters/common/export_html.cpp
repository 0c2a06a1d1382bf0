/*
 * Rewrites HTML by scanning its tags with regular expressions, without building a tree. sanitize
 * and prepare_for_qt share one scheme: copy the text since the last tag, move pos past the current
 * one, decide what becomes of it, and after the loop copy the tail. sanitize belongs first,
 * because it removes what must not be exported and leaves the task-list inputs that prepare_for_qt
 * turns into characters. What spans several tags, such as open links or quote depth, is held in
 * local variables, so nothing carries over between calls.
 */
#include "app/exporters/common/export_html.h"

#include "app/markdown/callout.h"
#include "app/themes/fixed_colors.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <QSet>
#include <vector>

namespace export_html {
namespace {

// The tags to which prepare_for_qt adds a state. Containers such as ul, table and tr are not among
// them and pass through unchanged.
const QSet<QString> &block_tags()
{
    static const QSet<QString> tags{"p", "li", "pre", "h1", "h2", "h3", "h4", "h5", "h6", "div",
                                    "blockquote", "dt", "dd", "figure", "figcaption", "td", "th",
                                    "section", "address", "center"};
    return tags;
}

// Adds "-qt-user-state: N" to a tag's attributes, merging with a style attribute it already has.
QString with_state(const QString &name, const QString &attrs, int state)
{
    static const QRegularExpression style_re(R"re(\bstyle\s*=\s*"([^"]*)")re",
                                             QRegularExpression::CaseInsensitiveOption);
    const QString decl = QStringLiteral("-qt-user-state: %1").arg(state);
    QString a = attrs;
    // The slash of a self-closing tag is set aside so that the style goes before it, and is put
    // back at the end.
    bool self_closing = a.endsWith('/');
    if (self_closing)
        a.chop(1);
    const auto m = style_re.match(a);
    if (m.hasMatch()) {
        QString style = m.captured(1).trimmed();
        // Without the semicolon the two declarations would run together. With state 1, "color:
        // red" becomes "color: red; -qt-user-state: 1;".
        if (!style.isEmpty() && !style.endsWith(';'))
            style += ';';
        // The two-argument arg fills both marks in one pass, so a "%2" inside the author's own
        // style is not taken for a mark.
        a.replace(m.capturedStart(), m.capturedLength(),
                  QStringLiteral("style=\"%1 %2;\"").arg(style, decl));
    } else {
        a += QStringLiteral(" style=\"%1;\"").arg(decl);
    }
    return QStringLiteral("<%1%2%3>").arg(name, a, self_closing ? "/" : "");
}

// The presence of the word is enough, whatever value it has, as HTML treats this attribute. The
// space after the box separates it from the item's text.
QString checkbox_text(const QString &attrs)
{
    static const QRegularExpression checked_re(R"(\bchecked\b)", QRegularExpression::CaseInsensitiveOption);
    return attrs.contains(checked_re) ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ");
}

// Removes a "<br />" that ends `out`, looking past closing tags such as </span></code>.
void drop_trailing_break(QString &out)
{
    // Steps back over closing tags without removing them. In "x<br /></span></code>" end moves
    // before </code>, then before </span>, and stops there because the next tag is not a closing
    // one. One break goes at most, so blank lines that precede it stay.
    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1) == '>') {
        const qsizetype open = out.lastIndexOf('<', end - 1);
        if (open < 0 || open + 1 >= end || out.at(open + 1) != '/')
            break;
        end = open;
    }
    static const QLatin1String br("<br />");
    if (end >= br.size() && QStringView(out).mid(end - br.size(), br.size()) == br)
        out.remove(end - br.size(), br.size());
}

// Returns the value as written, with its entities undecoded; callers decode it where they need to.
// The name goes into the pattern unescaped, so it must not hold characters with a meaning there.
QString attribute(const QString &attrs, const QString &name)
{
    const QRegularExpression re(QStringLiteral(R"re(\b%1\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(attrs);
    if (!m.hasMatch())
        return QString();
    // The groups stand for a double-quoted, a single-quoted and a bare value. Testing the start
    // position finds the group that took part even when its value is empty, as in alt="". The
    // caller gets an empty string both for that and for a missing attribute.
    for (int i = 1; i <= 3; ++i)
        if (m.capturedStart(i) >= 0)
            return m.captured(i);
    return QString();
}

// Elements whose content goes with them, and elements of which only the tags go.
const QSet<QString> &dropped_with_content()
{
    static const QSet<QString> tags{"script", "style", "iframe", "object", "textarea", "select",
                                    "template", "title", "noscript", "svg", "frameset", "applet"};
    return tags;
}

// These lose just their tags and the text between them stays. input is listed although sanitize
// makes an exception for check boxes.
const QSet<QString> &dropped_tags()
{
    static const QSet<QString> tags{"link", "meta", "base", "embed", "form", "input", "button", "fieldset",
                                    "legend", "option", "optgroup", "datalist", "output", "html", "head",
                                    "body", "frame", "param", "source", "track", "audio", "video",
                                    "canvas", "dialog", "keygen", "portal"};
    return tags;
}

} // namespace

// Decodes in one pass and does not read its own output again, so "&amp;lt;" becomes "&lt;" and not
// "<".
QString decode_entities(const QString &text)
{
    if (!text.contains('&'))
        return text;
    // The semicolon is optional because browsers also accept numeric references without it.
    static const QRegularExpression entity(
        R"(&(#[0-9]+|#[xX][0-9a-fA-F]+|amp|lt|gt|quot|apos|nbsp|colon|tab|newline);?)");
    QString out;
    qsizetype pos = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(pos, m.capturedStart() - pos);
        pos = m.capturedEnd();
        const QString name = m.captured(1);
        if (name.startsWith('#')) {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            const uint value = hex ? name.mid(2).toUInt(nullptr, 16) : name.mid(1).toUInt();
            // A number too large for uint converts to 0, so it fails here together with "&#0;" and
            // values beyond the last code point, 0x10FFFF. Such a reference vanishes from the
            // text.
            if (value > 0 && value < 0x110000) {
                const char32_t c = value;
                out += QString::fromUcs4(&c, 1);
            }
            continue;
        }
        static const QHash<QString, QString> named{{"amp", "&"},  {"lt", "<"},    {"gt", ">"},
                                                   {"quot", "\""}, {"apos", "'"},  {"nbsp", QString(QChar::Nbsp)},
                                                   {"colon", ":"}, {"tab", "\t"}, {"newline", "\n"}};
        out += named.value(name);
    }
    out += QStringView(text).mid(pos);
    return out;
}

bool is_allowed_link(const QString &href)
{
    // Browsers drop blanks and control characters inside a scheme ("java\tscript:"); so do we
    // before reading it.
    QString target = decode_entities(href);
    target.remove(QRegularExpression(QStringLiteral("[\\x00-\\x20\\x7f]")));
    if (target.startsWith('#'))
        return true;
    // The entities are already decoded, so "https&colon;//x" shows its colon here. A target
    // without a scheme, such as "other.md", or with nothing before the colon is refused.
    const qsizetype colon = target.indexOf(':');
    if (colon <= 0)
        return false;
    const QString scheme = target.left(colon).toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

QString sanitize(const QString &fragment, const std::function<bool(const QString &src)> &image_available,
                 const std::function<bool(const QString &href)> &link_allowed)
{
    // Quoted values are matched whole, so the ">" in <img alt="a > b"> does not end the tag.
    static const QRegularExpression tag_re(R"(<(/?)([A-Za-z][A-Za-z0-9-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>)");
    QString out;
    out.reserve(fragment.size());
    qsizetype pos = 0;
    QString skipping;     // the element whose content is being dropped
    int skip_depth = 0;
    QList<bool> link_kept; // for each open <a>: whether its tags stay
    auto it = tag_re.globalMatch(fragment);
    while (it.hasNext()) {
        const auto m = it.next();
        if (skipping.isEmpty())
            out += QStringView(fragment).mid(pos, m.capturedStart() - pos);
        pos = m.capturedEnd();
        const bool closing = !m.capturedView(1).isEmpty();
        const QString name = m.captured(2).toLower();
        const QString attrs = m.captured(3);
        if (!skipping.isEmpty()) {
            // Counts nested elements of the same name, so that an inner end tag does not end the
            // skip: <svg><svg></svg></svg> runs 1, 2, 1, 0. A self-closing one has no end tag and
            // adds nothing.
            if (name == skipping)
                skip_depth += closing ? -1 : (attrs.trimmed().endsWith('/') ? 0 : 1);
            if (skip_depth == 0)
                skipping.clear();
            continue;
        }
        if (dropped_with_content().contains(name)) {
            // A stray end tag or a self-closed element goes alone. Starting a skip for it would
            // swallow the text that follows, as no end tag of its own would stop it.
            if (!closing && !attrs.trimmed().endsWith('/')) {
                skipping = name;
                skip_depth = 1;
            }
            continue;
        }
        // A task list's box stays: prepare_for_qt writes it as ☐ or ☑.
        if (dropped_tags().contains(name) &&
            !(name == QLatin1String("input") && attribute(attrs, QStringLiteral("type")).toLower() == "checkbox"))
            continue;
        if (name == "a") {
            if (closing) {
                // Takes back the decision made at the matching opening tag, so a link keeps both
                // its tags or loses both. An end tag with no open link is copied as it stands.
                const bool kept = link_kept.isEmpty() ? true : link_kept.takeLast();
                if (kept)
                    out += m.capturedView(0);
                continue;
            }
            const QString href = attribute(attrs, QStringLiteral("href"));
            // An empty href and a missing one look the same in the value, so presence is tested
            // apart: an <a> without href is a plain anchor and stays, while href="" must pass the
            // link test.
            const bool has_href = QRegularExpression(R"(\bhref\s*=)", QRegularExpression::CaseInsensitiveOption)
                                      .match(attrs)
                                      .hasMatch();
            // The target is passed undecoded. is_allowed_link decodes it itself, and a
            // link_allowed callback has to do so too if it compares text.
            const bool kept = !has_href || (link_allowed ? link_allowed(href) : is_allowed_link(href));
            link_kept.push_back(kept);
            if (kept) {
                out += m.capturedView(0);
            } else {
                // An anchor's name or id is still a place other links jump to.
                const QString id = attribute(attrs, QStringLiteral("id"));
                if (!id.isEmpty())
                    out += QStringLiteral("<a id=\"%1\"></a>").arg(id.toHtmlEscaped());
            }
            continue;
        }
        // Without an image_available callback no image is checked and each is copied as written.
        if (name == "img" && !closing && image_available) {
            const QString src = decode_entities(attribute(attrs, QStringLiteral("src")));
            if (!image_available(src)) {
                QString alt = decode_entities(attribute(attrs, QStringLiteral("alt"))).trimmed();
                // Falls back to the file name without its query: "pics/cat.png?w=20" gives
                // "cat.png". Text decoded above is escaped again on output, so an "&amp;" is not
                // escaped twice.
                if (alt.isEmpty())
                    alt = src.section('/', -1).section('?', 0, 0);
                if (alt.isEmpty())
                    alt = QStringLiteral("imagen");
                out += QStringLiteral("<em>[%1]</em>").arg(alt.toHtmlEscaped());
                continue;
            }
        }
        out += m.capturedView(0);
    }
    // If an element dropped with its content was never closed, the rest of the fragment goes with
    // it.
    if (skipping.isEmpty())
        out += QStringView(fragment).mid(pos);
    return out;
}

QString prepare_for_qt(const QString &html, bool source_lines)
{
    // Captures the first line number of the position alone: "12:1-14:3" gives 12.
    static const QRegularExpression sourcepos_re(R"re(\bdata-sourcepos="(\d+):)re");
    static const QRegularExpression tag_re(R"(<(/?)([A-Za-z][A-Za-z0-9]*)([^>]*)>)");
    static const QRegularExpression checkbox_re(R"re(\btype\s*=\s*"?checkbox)re",
                                                QRegularExpression::CaseInsensitiveOption);

    QString out;
    out.reserve(html.size() + html.size() / 8);
    int pre_depth = 0;
    int quote_depth = 0;
    // The callout kind + 1 of each open block quote (0 for a plain one), outermost first.
    std::vector<int> quotes;
    static const QRegularExpression callout_re(R"re(\bdata-callout\s*=\s*"([^"]*)")re");
    static const QRegularExpression title_re(R"re(\bclass\s*=\s*"callout-title")re");
    qsizetype pos = 0;

    // Inside a <pre> line feeds become breaks, which keep the code in one block. Carriage returns
    // are dropped, so a CRLF pair gives one break, not two.
    auto emit_text = [&](QStringView text) {
        if (pre_depth == 0) {
            out += text;
            return;
        }
        for (QChar c : text) {
            if (c == '\n')
                out += QLatin1String("<br />");
            else if (c != '\r')
                out += c;
        }
    };

    auto it = tag_re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        emit_text(QStringView(html).mid(pos, m.capturedStart() - pos));
        pos = m.capturedEnd();

        const bool closing = !m.capturedView(1).isEmpty();
        const QString name = m.captured(2).toLower();
        const QString attrs = m.captured(3);

        if (name == "mark") {
            out += closing ? QStringLiteral("</span>")
                           : QStringLiteral("<span style=\"background-color: %1;\">").arg(fixed_colors().document.mark);
            continue;
        }
        if (name == "del" || name == "ins") {
            out += QStringLiteral("<%1%2>").arg(closing ? "/" : "", name == "del" ? "s" : "u");
            continue;
        }
        if (name == "input" && !closing && attrs.contains(checkbox_re)) {
            out += checkbox_text(attrs);
            continue;
        }
        if (closing) {
            if (name == "pre" && pre_depth > 0) {
                // The converter ends every code block with a line feed; as a break it would
                // show as an empty last line.
                drop_trailing_break(out);
                // The break is removed while the code's last text is still the end of out, before
                // </pre> itself is written. The depth test above keeps a stray </pre> from taking
                // the count below zero.
                --pre_depth;
            } else if (name == "blockquote" && quote_depth > 0) {
                --quote_depth;
                if (!quotes.empty())
                    quotes.pop_back();
            }
            out += m.capturedView(0);
            continue;
        }
        // The depths of quotes and code go up before the state is computed, so an element that
        // opens one already carries its own level.
        if (name == "blockquote") {
            ++quote_depth;
            const auto callout = callout_re.match(attrs);
            quotes.push_back(callout.hasMatch() ? int(callout::kind_of(callout.captured(1))) + 1 : 0);
        }
        if (name == "pre")
            ++pre_depth;
        if (!block_tags().contains(name)) {
            out += m.capturedView(0);
            continue;
        }
        int state = 0;
        if (pre_depth > 0)
            state |= kCodeBlock;
        if (name == "h1" && attrs.contains(QLatin1String("doc-title")))
            state |= kDocTitle;
        // The limit of 15 keeps the depth in its four bits, away from the callout's. A title line
        // at depth 2 in an outer callout of kind 1 gets 0x20, 0x200 and 0x800, together 0xA20.
        state |= qMin(quote_depth, 15) << kQuoteShift;
        // Callouts are outer quotes only; what lies inside one, nested quotes too, is part of it.
        if (!quotes.empty() && quotes.front() > 0) {
            state |= quotes.front() << kCalloutShift;
            if (name == "p" && attrs.contains(title_re))
                state |= kCalloutTitle;
        }
        if (source_lines) {
            const auto line = sourcepos_re.match(attrs);
            if (line.hasMatch())
                state |= std::min(line.captured(1).toInt(), kMaxLine) << kLineShift;
        }
        // A block with nothing to record, such as a plain paragraph without source lines, is
        // copied untouched.
        out += state ? with_state(m.captured(2), attrs, state) : m.captured(0);
    }
    emit_text(QStringView(html).mid(pos));
    return out;
}

} // namespace export_html
