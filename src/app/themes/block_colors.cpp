/*
 * Finds a callout kind's colour by its place in a fixed name list and derives the box tint from
 * it, either see-through or blended onto a page colour.
 */
#include "app/themes/block_colors.h"

namespace {

// Case does not matter, and an unknown or empty kind gives 0, the slot of "note".
int kind_index(const QString &kind)
{
    const qsizetype i = BlockColors::callout_kinds().indexOf(kind.toLower());
    return i < 0 ? 0 : int(i);
}

} // namespace

const QStringList &BlockColors::callout_kinds()
{
    // A name's position is its index into callouts, so reordering this list recolours the kinds in
    // every theme.
    static const QStringList kinds{QStringLiteral("note"),   QStringLiteral("info"),    QStringLiteral("tip"),
                                   QStringLiteral("warning"), QStringLiteral("danger"), QStringLiteral("example"),
                                   QStringLiteral("quote")};
    return kinds;
}

QColor BlockColors::callout_accent(const QString &kind) const
{
    return callouts[size_t(kind_index(kind))];
}

QColor BlockColors::callout_fill(const QString &kind) const
{
    QColor fill = callout_accent(kind);
    fill.setAlphaF(float(callout_fill_alpha));
    return fill;
}

QColor BlockColors::callout_fill_over(const QString &kind, const QColor &page) const
{
    const QColor accent = callout_accent(kind);
    const qreal a = callout_fill_alpha;
    // Weighted average per channel; adding 0.5 makes int() round to nearest: 137 over 255 at 0.12
    // is 240.84, which gives 241.
    const auto mix = [a](int over, int under) { return int(over * a + under * (1 - a) + 0.5); };
    return QColor(mix(accent.red(), page.red()), mix(accent.green(), page.green()), mix(accent.blue(), page.blue()));
}
