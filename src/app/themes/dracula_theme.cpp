/*
 * Defines a dark theme with a purple accent by handing fixed hex colours and the usable custom
 * ones to inherited helpers. The window background reaches the palette, toolbar, title bar and tab
 * bar; the editor page listens only to editor_bg, and the title and search box to no custom
 * background. A custom text colour is honoured wherever a method takes one. Calls do not depend on
 * each other, and get_colors() builds its table once.
 */
#include "app/themes/dracula_theme.h"

#include <QPalette>

using namespace Qt::StringLiterals;

QString DraculaTheme::name() const
{
    return u"Dracula"_s;
}

void DraculaTheme::apply_palette(QPalette &palette, const QString &global_bg, const QString &text_color) const
{
    // One checked value feeds four text roles. highlighted_text is kept apart and dark, because it
    // has to be read on the light #bd93f9 highlight.
    const QString text = _custom_or(text_color, u"#f8f8f2"_s);
    _set_palette(palette, {
                              .window = _custom_or(global_bg, u"#282a36"_s),
                              .window_text = text,
                              .base = u"#44475a"_s,
                              .alternate_base = u"#6272a4"_s,
                              .tool_tip_base = u"#282a36"_s,
                              .tool_tip_text = text,
                              .text = text,
                              .button = u"#44475a"_s,
                              .button_text = text,
                              .bright_text = u"#ff5555"_s,
                              .link = u"#8be9fd"_s,
                              .highlight = u"#bd93f9"_s,
                              .highlighted_text = u"#282a36"_s,
                          });
}

QString DraculaTheme::get_editor_style(const QString &editor_bg, const QString &text_color, const QString &) const
{
    return _generate_editor_css(_custom_or(editor_bg, u"#21222c"_s), _custom_or(text_color, u"#f8f8f2"_s),
                                u"#bd93f9"_s, u"#282a36"_s, u"#8be9fd"_s, u"#44475a"_s, u"#6272a4"_s);
}

QString DraculaTheme::get_title_style(const QString &, const QString &text_color) const
{
    // The same #21222c is the editor's default page and is passed to the tab generator, so all
    // three places must change together.
    return _generate_title_css(u"#21222c"_s, _custom_or(text_color, u"#f8f8f2"_s));
}

QColor DraculaTheme::get_code_bg_color() const
{
    return QColor(u"#44475a"_s);
}

// Unlike the AnuPpuccin and Dark maps, this one has an "operator" entry, so operators take the
// keyword pink instead of falling back on "default". highlight_text is dark because it sits on the
// pale #f1fa8c of highlight_bg.
SyntaxColors DraculaTheme::get_syntax_colors() const
{
    return {
        {"keyword", "#ff79c6"},        {"keyword_pseudo", "#bd93f9"}, {"string", "#f1fa8c"},
        {"comment", "#6272a4"},        {"function", "#50fa7b"},       {"class", "#8be9fd"},
        {"number", "#bd93f9"},         {"operator", "#ff79c6"},       {"decorator", "#bd93f9"},
        {"default", "#f8f8f2"},        {"inline_code", "#f1fa8c"},    {"highlight_bg", "#f1fa8c"},
        {"highlight_text", "#282a36"},
    };
}

QString DraculaTheme::get_sidebar_style(const QString &sidebar_bg, const QString &text_color) const
{
    return _generate_sidebar_css(_custom_or(sidebar_bg, u"transparent"_s), _custom_or(text_color, u"#f8f8f2"_s),
                                 u"rgba(255, 255, 255, 0.05)"_s, u"rgba(0, 0, 0, 0.2)"_s, u"#bd93f9"_s);
}

QString DraculaTheme::get_toolbar_style(const QString &global_bg) const
{
    // The fallback equals the palette's default window colour, so the toolbar blends into the
    // window with or without a custom global_bg.
    return _generate_toolbar_css(_custom_or(global_bg, u"#282a36"_s), u"#6272a4"_s);
}

QString DraculaTheme::get_scrollbar_style() const
{
    return _generate_scrollbar_css(u"#6272a4"_s, u"#bd93f9"_s);
}

QString DraculaTheme::get_search_bar_style(const QString &, const QString &text_color) const
{
    // The fill is translucent black, which darkens whatever background lies beneath; that is why
    // global_bg is not needed.
    return _generate_search_bar_css(u"rgba(0, 0, 0, 0.2)"_s, _custom_or(text_color, u"#f8f8f2"_s),
                                    u"rgba(255, 255, 255, 0.1)"_s, u"#bd93f9"_s);
}

QString DraculaTheme::get_title_bar_style(const QString &global_bg, const QString &text_color) const
{
    return _generate_title_bar_css(_custom_or(global_bg, u"#282a36"_s), _custom_or(text_color, u"#f8f8f2"_s),
                                   u"#6272a4"_s, u"rgba(255, 255, 255, 0.1)"_s, u"rgba(255, 255, 255, 0.15)"_s);
}

QString DraculaTheme::get_tab_style(const QString &global_bg) const
{
    return _generate_tab_css(_custom_or(global_bg, u"#282a36"_s), u"#6272a4"_s, u"#21222c"_s, u"#44475a"_s,
                             u"#f8f8f2"_s);
}

const ThemeColors &DraculaTheme::get_colors() const
{
    static const ThemeColors colors = [] {
        ThemeColors c = _zinc_dark_colors();
        // The accents follow callout_kinds() order. At alpha 0.13 a "note" box over the #21222c
        // page becomes (53, 49, 71); its red is 189 * 0.13 + 33 * 0.87 = 53.28.
        c.blocks = {
            .quote_bar = QColor(u"#6272a4"_s),
            .front_matter_text = QColor(u"#8890b8"_s),
            .front_matter_fill = QColor(u"#282a36"_s),
            .callouts = {QColor(u"#bd93f9"_s), QColor(u"#8be9fd"_s), QColor(u"#50fa7b"_s), QColor(u"#ffb86c"_s),
                         QColor(u"#ff5555"_s), QColor(u"#ff79c6"_s), QColor(u"#a4acd0"_s)},
            .callout_fill_alpha = 0.13,
        };
        // Must come after the copy of the zinc dark colours, which would otherwise overwrite it.
        // It repeats the quote bar's shade.
        c.editor.rule = QColor(u"#6272a4"_s);
        return c;
    }();
    return colors;
}
