/*
 * Turns a stylesheet into a table from selector text to declarations and answers queries about
 * values, borders and lengths from it. The constructor strips comments, splits the text into
 * blocks by matching braces and hands each to parse_block, which appends to the table in source
 * order. The lookups scan those lists backwards, so the order of appending is what makes later
 * rules win. Lengths go through one converter to pixels, while without_at_rules works on raw text
 * and needs no table.
 */
#include "app/exporters/pdf/css_rules.h"

#include <QRegularExpression>

CssRules::CssRules(const QString &stylesheet)
{
    QString css = stylesheet;
    static const QRegularExpression comments(R"(/\*.*?\*/)", QRegularExpression::DotMatchesEverythingOption);
    css.remove(comments);

    // Walk the text brace by brace; an at-rule's body may hold nested blocks (@page's margin boxes).
    qsizetype pos = 0;
    while (pos < css.size()) {
        const qsizetype open = css.indexOf('{', pos);
        if (open < 0)
            break;
        const QString selectors = css.mid(pos, open - pos).trimmed();
        qsizetype depth = 1, i = open + 1;
        // Counting depth finds the brace that closes this block even with blocks nested inside:
        // for "@page { @bottom-center { } }" it goes 1, 2, 1, 0. The index ends one past that
        // closing brace, hence the 2 subtracted for the body's length.
        while (i < css.size() && depth > 0) {
            if (css.at(i) == '{')
                ++depth;
            else if (css.at(i) == '}')
                --depth;
            ++i;
        }
        const QString body = css.mid(open + 1, i - open - 2);
        pos = i;
        if (selectors.startsWith('@')) {
            // Other at-rules, such as @media, are dropped together with everything nested in them.
            if (!selectors.startsWith(QLatin1String("@page")))
                continue;
            // Own declarations, then each nested margin box.
            QString own;
            qsizetype p = 0;
            while (p < body.size()) {
                const qsizetype nested_open = body.indexOf('{', p);
                const qsizetype semi = body.indexOf(';', p);
                // A semicolon ahead of the next brace ends a declaration of @page itself;
                // otherwise the text up to that brace names a margin box. The semicolon is kept
                // when copying, so that declarations gathered from around the boxes stay separate.
                if (nested_open < 0 || (semi >= 0 && semi < nested_open)) {
                    if (semi < 0) {
                        own += body.mid(p);
                        break;
                    }
                    own += body.mid(p, semi - p + 1);
                    p = semi + 1;
                    continue;
                }
                const QString box = body.mid(p, nested_open - p).trimmed();
                const qsizetype close = body.indexOf('}', nested_open);
                const qsizetype end = close < 0 ? body.size() : close;
                parse_block(QStringLiteral("@page ") + box, body.mid(nested_open + 1, end - nested_open - 1));
                p = end + 1;
            }
            parse_block(QStringLiteral("@page"), own);
            continue;
        }
        parse_block(selectors, body);
    }
}

void CssRules::parse_block(const QString &selectors, const QString &body)
{
    std::vector<Declaration> declarations;
    for (const QString &part : body.split(';')) {
        // Only the first colon splits, so a value may hold others; pieces without one, like the
        // blank after the last semicolon, are skipped.
        const qsizetype colon = part.indexOf(':');
        if (colon < 0)
            continue;
        declarations.push_back({part.left(colon).trimmed().toLower(), part.mid(colon + 1).trimmed(), _order++});
    }
    for (QString selector : selectors.split(',')) {
        // Collapsing white space lets a selector broken over lines match a lookup written with
        // single spaces.
        selector = selector.simplified();
        if (selector.isEmpty())
            continue;
        // Each selector of a list gets its own copy, added after what earlier rules gave it.
        auto &list = _rules[selector];
        list.insert(list.end(), declarations.begin(), declarations.end());
    }
}

std::optional<QString> CssRules::value(const QString &selector, const QString &property) const
{
    const auto it = _rules.constFind(selector);
    if (it == _rules.constEnd())
        return std::nullopt;
    for (auto d = it->rbegin(); d != it->rend(); ++d)
        if (d->property == property)
            return d->value;
    return std::nullopt;
}

std::optional<CssRules::Border> CssRules::border(const QString &selector, const QString &side) const
{
    const auto it = _rules.constFind(selector);
    if (it == _rules.constEnd())
        return std::nullopt;
    const QString own = QStringLiteral("border-") + side;
    // The side's property and the shorthand compete by position alone: after "border: 1px solid
    // red; border-left: none", the left side has width 0 and the others 1. The winner is taken
    // whole, with nothing merged from earlier declarations.
    for (auto d = it->rbegin(); d != it->rend(); ++d) {
        if (d->property != own && d->property != QLatin1String("border"))
            continue;
        Border b;
        // Tokens may come in any order, and a style word such as "solid" matches neither test and
        // is ignored. A missing width stays 0 and a missing colour stays invalid.
        for (const QString &token : d->value.split(' ', Qt::SkipEmptyParts)) {
            if (const auto w = length_px(token))
                b.width = *w;
            else if (QColor::isValidColorName(token) || token.startsWith('#') || token.startsWith(QLatin1String("rgb")))
                b.color = QColor::fromString(token);
        }
        if (d->value.contains(QLatin1String("none")))
            b.width = 0;
        return b;
    }
    return std::nullopt;
}

std::optional<qreal> CssRules::length_px(const QString &text, qreal em_px)
{
    static const QRegularExpression re(R"(^(-?[0-9]*\.?[0-9]+)(px|pt|cm|mm|in|em)?$)");
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const qreal v = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    // As in CSS, a bare number counts as a length only when it is zero.
    if (unit.isEmpty())
        return v == 0 ? std::optional<qreal>(0) : std::nullopt;
    if (unit == QLatin1String("px"))
        return v;
    // CSS fixes 96 pixels and 72 points to the inch, so 12pt gives 16 px.
    if (unit == QLatin1String("pt"))
        return v * 96.0 / 72.0;
    if (unit == QLatin1String("cm"))
        return v * 96.0 / 2.54;
    if (unit == QLatin1String("mm"))
        return v * 96.0 / 25.4;
    if (unit == QLatin1String("in"))
        return v * 96.0;
    return v * em_px; // em
}

std::optional<qreal> CssRules::length(const QString &selector, const QString &property, qreal em_px) const
{
    const auto v = value(selector, property);
    if (!v)
        return std::nullopt;
    // The first length of a shorthand ("padding: 10px" or "padding: 2px 6px").
    return length_px(v->section(' ', 0, 0, QString::SectionSkipEmpty), em_px);
}

// Copies the text between at-rules and skips each rule whole, comments included in the scan, so an
// @ or a brace inside a comment counts like any other.
QString CssRules::without_at_rules(const QString &stylesheet)
{
    QString out;
    out.reserve(stylesheet.size());
    qsizetype pos = 0;
    while (pos < stylesheet.size()) {
        const qsizetype at = stylesheet.indexOf('@', pos);
        if (at < 0) {
            out += QStringView(stylesheet).mid(pos);
            break;
        }
        out += QStringView(stylesheet).mid(pos, at - pos);
        const qsizetype open = stylesheet.indexOf('{', at);
        const qsizetype semi = stylesheet.indexOf(';', at);
        // A statement without a block ends at its semicolon; with neither brace nor semicolon
        // left, the rest of the text is dropped.
        if (open < 0 || (semi >= 0 && semi < open)) { // @import ...; and the like
            pos = semi < 0 ? stylesheet.size() : semi + 1;
            continue;
        }
        qsizetype depth = 1, i = open + 1;
        while (i < stylesheet.size() && depth > 0) {
            if (stylesheet.at(i) == '{')
                ++depth;
            else if (stylesheet.at(i) == '}')
                --depth;
            ++i;
        }
        pos = i;
    }
    return out;
}
