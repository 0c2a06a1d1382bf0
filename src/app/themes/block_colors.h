#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>

// The colours of the blocks drawn around Markdown text rather than in it: the left bar of a block
// quote, the tinted box and bar of a callout (one accent per kind), and the muted block of a note's
// front matter. The editor, read mode and the exports draw the same boxes from these, so a callout
// looks alike on screen and on paper. Each theme fills one (ThemeColors::blocks).
//
// Kinds are the callout type names ("note", "info", "tip", "warning", "danger", "example",
// "quote"); any other name takes the colours of "note".
struct BlockColors {
    QColor quote_bar;
    QColor front_matter_text;
    QColor front_matter_fill;
    std::array<QColor, 7> callouts; // bar and title colour of each kind, in callout_kinds() order
    // How strongly a callout's box takes its kind's colour; the dark themes take more, since a dark
    // background swallows more of it.
    qreal callout_fill_alpha = 0.1;

    // The kinds with colours of their own, in this order.
    static const QStringList &callout_kinds();

    // The kind's bar and title colour.
    QColor callout_accent(const QString &kind) const;
    // The box behind a callout, see-through so it tints whatever background it lies on (a custom
    // editor background included).
    QColor callout_fill(const QString &kind) const;
    // The same tint as an opaque colour over `page`, for documents that have no transparency.
    QColor callout_fill_over(const QString &kind, const QColor &page) const;
};
