#include "app/exporters/common/export_html.h"

#include "app/markdown/callout.h"

#include <QRegularExpression>
#include <QSet>
#include <vector>

namespace export_html {
namespace {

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
    bool self_closing = a.endsWith('/');
    if (self_closing)
        a.chop(1);
    const auto m = style_re.match(a);
    if (m.hasMatch()) {
        QString style = m.captured(1).trimmed();
        if (!style.isEmpty() && !style.endsWith(';'))
            style += ';';
        a.replace(m.capturedStart(), m.capturedLength(),
                  QStringLiteral("style=\"%1 %2;\"").arg(style, decl));
    } else {
        a += QStringLiteral(" style=\"%1;\"").arg(decl);
    }
    return QStringLiteral("<%1%2%3>").arg(name, a, self_closing ? "/" : "");
}

QString checkbox_text(const QString &attrs)
{
    static const QRegularExpression checked_re(R"(\bchecked\b)", QRegularExpression::CaseInsensitiveOption);
    return attrs.contains(checked_re) ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ");
}

// Removes a "<br />" that ends `out`, looking past closing tags such as </span></code>.
void drop_trailing_break(QString &out)
{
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

} // namespace

QString prepare_for_qt(const QString &html)
{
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
                --pre_depth;
            } else if (name == "blockquote" && quote_depth > 0) {
                --quote_depth;
                if (!quotes.empty())
                    quotes.pop_back();
            }
            out += m.capturedView(0);
            continue;
        }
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
        state |= qMin(quote_depth, 15) << kQuoteShift;
        // Callouts are outer quotes only; what lies inside one, nested quotes too, is part of it.
        if (!quotes.empty() && quotes.front() > 0) {
            state |= quotes.front() << kCalloutShift;
            if (name == "p" && attrs.contains(title_re))
                state |= kCalloutTitle;
        }
        out += state ? with_state(m.captured(2), attrs, state) : m.captured(0);
    }
    emit_text(QStringView(html).mid(pos));
    return out;
}

} // namespace export_html
