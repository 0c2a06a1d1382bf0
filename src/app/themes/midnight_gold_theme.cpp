/*
 * Supplies the black and gold colours and hands them to the inherited generators and _set_palette,
 * so no stylesheet text is written here. The main shades are #000000 for the page and bars,
 * #FFF8E1 for text and #FFD700 for accents; they are repeated as literals in the palette and the
 * style getters, so changing a shade means changing it in each. get_colors works differently: it
 * mixes the two zinc sets with gold values once and then returns that same set.
 */
#include "app/themes/midnight_gold_theme.h"

#include <QPalette>

using namespace Qt::StringLiterals;

// A fixed look: every custom colour argument is deliberately ignored.

QString MidnightGoldTheme::name() const
{
    return u"Midnight Gold"_s;
}

void MidnightGoldTheme::apply_palette(QPalette &palette, const QString &, const QString &) const
{
    // The highlight is bright gold, so the text on it is black instead of the cream used
    // elsewhere; change the two together. The named fields must keep the order in which
    // PaletteColors declares them, and a field left out would be an empty string.
    _set_palette(palette, {
                              .window = u"#000000"_s,
                              .window_text = u"#FFF8E1"_s,
                              .base = u"#0a0a0a"_s,
                              .alternate_base = u"#1a1a1a"_s,
                              .tool_tip_base = u"#1a1a1a"_s,
                              .tool_tip_text = u"#FFF8E1"_s,
                              .text = u"#FFF8E1"_s,
                              .button = u"#1a1a1a"_s,
                              .button_text = u"#FFF8E1"_s,
                              .bright_text = u"#FFD700"_s,
                              .link = u"#FFD700"_s,
                              .highlight = u"#FFD700"_s,
                              .highlighted_text = u"#000000"_s,
                          });
}

QString MidnightGoldTheme::get_editor_style(const QString &, const QString &, const QString &) const
{
    // All seven arguments are strings, so a swapped pair still compiles. Gold goes in twice, as
    // the selection fill and as the accent, with black as the selected text between them.
    return _generate_editor_css(u"#000000"_s, u"#FFF8E1"_s, u"#FFD700"_s, u"#000000"_s, u"#FFD700"_s, u"#111111"_s,
                                u"#333333"_s);
}

QString MidnightGoldTheme::get_title_style(const QString &, const QString &) const
{
    // Gold here, whereas the title rule embedded in get_editor_style's text takes the page's
    // #FFF8E1.
    return _generate_title_css(u"#000000"_s, u"#FFD700"_s);
}

QColor MidnightGoldTheme::get_code_bg_color() const
{
    // Separate from the #111111 that get_editor_style uses for code blocks; changing one leaves
    // the other as it is.
    return QColor(u"#1a1a1a"_s);
}

SyntaxColors MidnightGoldTheme::get_syntax_colors() const
{
    // No "operator" key: operators take the "default" colour.
    return {
        {"keyword", "#FFD700"}, {"keyword_pseudo", "#FFB300"}, {"string", "#F0E68C"},
        {"comment", "#666666"}, {"function", "#FFF8E1"},       {"class", "#FFD700"},
        {"number", "#DAA520"},  {"decorator", "#B8860B"},      {"default", "#FFF8E1"},
        {"inline_code", "#FFD700"}, {"highlight_bg", "#333333"}, {"highlight_text", "#FFD700"},
    };
}

QString MidnightGoldTheme::get_sidebar_style(const QString &, const QString &) const
{
    return _generate_sidebar_css(u"#000000"_s, u"#FFF8E1"_s, u"rgba(255, 215, 0, 0.1)"_s,
                                 u"rgba(255, 215, 0, 0.2)"_s, u"#FFD700"_s);
}

QString MidnightGoldTheme::get_toolbar_style(const QString &) const
{
    return _generate_toolbar_css(u"#000000"_s, u"#333333"_s);
}

QString MidnightGoldTheme::get_scrollbar_style() const
{
    return _generate_scrollbar_css(u"#333333"_s, u"#FFD700"_s);
}

QString MidnightGoldTheme::get_search_bar_style(const QString &, const QString &) const
{
    return _generate_search_bar_css(u"rgba(255, 255, 255, 0.05)"_s, u"#FFF8E1"_s, u"#333333"_s, u"#FFD700"_s);
}

QString MidnightGoldTheme::get_title_bar_style(const QString &, const QString &) const
{
    return _generate_title_bar_css(u"#000000"_s, u"#FFD700"_s, u"#333333"_s, u"rgba(255, 215, 0, 0.1)"_s,
                                   u"rgba(255, 215, 0, 0.2)"_s);
}

QString MidnightGoldTheme::get_tab_style(const QString &) const
{
    // Unselected tabs a step above the black bar, the selected one black like the page.
    return _generate_tab_css(u"#1a1a1a"_s, u"#333333"_s, u"#000000"_s, u"#333333"_s, u"#FFF8E1"_s);
}

const ThemeColors &MidnightGoldTheme::get_colors() const
{
    // A dark card and dark controls on it, but the light buttons and accent.
    static const ThemeColors colors = [] {
        // Whatever is not assigned below keeps its light value, such as the accent #2563eb. A
        // field added to ThemeColors with different values in the two sets needs a decision here.
        ThemeColors c = _zinc_light_colors();
        const ThemeColors dark = _zinc_dark_colors();
        c.card = dark.card;
        c.controls = dark.controls;
        // This replaces the whole group, so a field left out would get its default and not the
        // light value. The callouts go by position, in the same order of seven as in the zinc
        // sets.
        c.blocks = {
            .quote_bar = QColor(u"#B8860B"_s),
            .front_matter_text = QColor(u"#A89968"_s),
            .front_matter_fill = QColor(u"#111111"_s),
            .callouts = {QColor(u"#FFD700"_s), QColor(u"#87CEEB"_s), QColor(u"#9ACD32"_s), QColor(u"#FFA500"_s),
                         QColor(u"#FF6347"_s), QColor(u"#DA70D6"_s), QColor(u"#B8A878"_s)},
            .callout_fill_alpha = 0.14,
        };
        c.highlighter.misspelt = dark.highlighter.misspelt; // the editor's page is dark too
        // The bar and the page are black: icons and window buttons as on the dark themes, the rule
        // in gold.
        c.title_bar.icon = dark.title_bar.icon;
        // Turns the shared #e5e5e5 into #3f3f46, and the pressed fill below from #cccccc into
        // #52525b.
        c.title_bar.window_button_hover = dark.title_bar.window_button_hover;
        c.title_bar.window_button_pressed = dark.title_bar.window_button_pressed;
        c.editor.rule = QColor(u"#B8860B"_s);
        return c;
    }();
    // The set is built on the first call and lives until the program ends, so callers may hold the
    // reference.
    return colors;
}
