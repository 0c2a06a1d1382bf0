#include "app/themes/block_colors.h"

namespace {

struct Values {
    const char *theme;
    const char *accents[7]; // note, info, tip, warning, danger, example, quote
    qreal fill_alpha;
    const char *quote_bar;
    const char *front_matter_text;
    const char *front_matter_fill;
};

// Each theme's accents come from its own palette, so a callout reads as part of the theme; the
// dark themes take a stronger tint, which a dark background swallows more of.
const Values kThemes[] = {
    {"Light", {"#2563eb", "#0891b2", "#16a34a", "#d97706", "#dc2626", "#7c3aed", "#71717a"}, 0.08,
     "#d4d4d8", "#71717a", "#f4f4f5"},
    {"Dark", {"#60a5fa", "#22d3ee", "#4ade80", "#fbbf24", "#f87171", "#c084fc", "#a1a1aa"}, 0.12,
     "#52525b", "#a1a1aa", "#18181b"},
    {"Dracula", {"#bd93f9", "#8be9fd", "#50fa7b", "#ffb86c", "#ff5555", "#ff79c6", "#a4acd0"}, 0.13,
     "#6272a4", "#8890b8", "#282a36"},
    {"AnuPpuccin", {"#89b4fa", "#74c7ec", "#a6e3a1", "#f9e2af", "#f38ba8", "#cba6f7", "#9399b2"}, 0.12,
     "#585b70", "#9399b2", "#181825"},
    {"Midnight Gold", {"#FFD700", "#87CEEB", "#9ACD32", "#FFA500", "#FF6347", "#DA70D6", "#B8A878"}, 0.14,
     "#B8860B", "#A89968", "#111111"},
};

int kind_index(const QString &kind)
{
    const qsizetype i = BlockColors::callout_kinds().indexOf(kind.toLower());
    return i < 0 ? 0 : int(i);
}

} // namespace

const QStringList &BlockColors::callout_kinds()
{
    static const QStringList kinds{QStringLiteral("note"),   QStringLiteral("info"),    QStringLiteral("tip"),
                                   QStringLiteral("warning"), QStringLiteral("danger"), QStringLiteral("example"),
                                   QStringLiteral("quote")};
    return kinds;
}

BlockColors BlockColors::for_theme(const QString &theme_name)
{
    const Values *values = &kThemes[0];
    for (const Values &v : kThemes)
        if (theme_name == QLatin1String(v.theme))
            values = &v;
    BlockColors colors;
    for (int i = 0; i < 7; ++i)
        colors._accents[i] = QColor(QLatin1String(values->accents[i]));
    colors._fill_alpha = values->fill_alpha;
    colors.quote_bar = QColor(QLatin1String(values->quote_bar));
    colors.front_matter_text = QColor(QLatin1String(values->front_matter_text));
    colors.front_matter_fill = QColor(QLatin1String(values->front_matter_fill));
    return colors;
}

QColor BlockColors::callout_accent(const QString &kind) const
{
    return _accents[kind_index(kind)];
}

QColor BlockColors::callout_fill(const QString &kind) const
{
    QColor fill = callout_accent(kind);
    fill.setAlphaF(float(_fill_alpha));
    return fill;
}

QColor BlockColors::callout_fill_over(const QString &kind, const QColor &page) const
{
    const QColor accent = callout_accent(kind);
    const auto mix = [this](int over, int under) { return int(over * _fill_alpha + under * (1 - _fill_alpha) + 0.5); };
    return QColor(mix(accent.red(), page.red()), mix(accent.green(), page.green()), mix(accent.blue(), page.blue()));
}
