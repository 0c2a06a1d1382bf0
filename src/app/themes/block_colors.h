#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The colours of the blocks drawn around Markdown text rather than in it: the left bar of a block
// quote, the tinted box and bar of a callout (one accent per kind), and the muted block of a note's
// front matter. The editor, read mode and the exports draw the same boxes from these, so a callout
// looks alike on screen and on paper.
//
// Pure data, like the rest of the themes: a theme name in, colours out; any name outside the five
// means "Light". Kinds are the callout type names ("note", "info", "tip", "warning", "danger",
// "example", "quote"); any other name takes the colours of "note".
class BlockColors {
public:
    static BlockColors for_theme(const QString &theme_name);

    // The kinds with colours of their own, in this order.
    static const QStringList &callout_kinds();

    QColor quote_bar;
    QColor front_matter_text;
    QColor front_matter_fill;

    // The kind's bar and title colour.
    QColor callout_accent(const QString &kind) const;
    // The box behind a callout, see-through so it tints whatever background it lies on (a custom
    // editor background included).
    QColor callout_fill(const QString &kind) const;
    // The same tint as an opaque colour over `page`, for documents that have no transparency.
    QColor callout_fill_over(const QString &kind, const QColor &page) const;

private:
    QColor _accents[7];
    qreal _fill_alpha = 0.1;
};
