/*
 * Supplies a dark pastel look as concrete colours, while helpers inherited through LightTheme turn
 * them into palette entries and stylesheet text. A custom colour that a method honours goes
 * through _custom_or, so an empty or unreadable value ends in the theme's own literal. The only
 * thing kept between calls is the table in get_colors(), built on first use. The same hex texts
 * recur across methods, so a shade changed in one place may have to change where it must match.
 */
#include "app/themes/anuppuccin_theme.h"

#include <QPalette>

using namespace Qt::StringLiterals;

QString AnuPpuccinTheme::name() const
{
    return u"AnuPpuccin"_s;
}

// The text colour is resolved once and reused for window, tooltip, field and button text, so the
// four cannot drift apart. A custom background reaches only the window role; base, button and
// highlight stay fixed.
void AnuPpuccinTheme::apply_palette(QPalette &palette, const QString &global_bg, const QString &text_color) const
{
    const QString text = _custom_or(text_color, u"#cdd6f4"_s);
    _set_palette(palette, {
                              .window = _custom_or(global_bg, u"#11111b"_s),
                              .window_text = text,
                              .base = u"#1e1e2e"_s,
                              .alternate_base = u"#313244"_s,
                              .tool_tip_base = u"#181825"_s,
                              .tool_tip_text = text,
                              .text = text,
                              .button = u"#1e1e2e"_s,
                              .button_text = text,
                              .bright_text = u"#f38ba8"_s,
                              .link = u"#89b4fa"_s,
                              .highlight = u"#cba6f7"_s,
                              .highlighted_text = u"#1e1e2e"_s,
                          });
}

QString AnuPpuccinTheme::get_editor_style(const QString &editor_bg, const QString &text_color,
                                          const QString &) const
{
    // The global background is ignored here: with editor_bg empty and a global_bg of navy, the
    // page is still #11111b.
    return _generate_editor_css(_custom_or(editor_bg, u"#11111b"_s), _custom_or(text_color, u"#cdd6f4"_s),
                                u"#45475a"_s, u"#cdd6f4"_s, u"#cba6f7"_s, u"#181825"_s, u"#313244"_s);
}

QString AnuPpuccinTheme::get_title_style(const QString &, const QString &text_color) const
{
    // #11111b is also the default page in get_editor_style(), so the two literals must change
    // together for title and page to match.
    return _generate_title_css(u"#11111b"_s, _custom_or(text_color, u"#cdd6f4"_s));
}

QColor AnuPpuccinTheme::get_code_bg_color() const
{
    return QColor(u"#181825"_s);
}

SyntaxColors AnuPpuccinTheme::get_syntax_colors() const
{
    // No "operator" key: operators take the "default" colour.
    return {
        {"keyword", "#cba6f7"}, {"keyword_pseudo", "#f5c2e7"}, {"string", "#a6e3a1"},
        {"comment", "#6c7086"}, {"function", "#89b4fa"},       {"class", "#f9e2af"},
        {"number", "#fab387"},  {"decorator", "#f5e0dc"},      {"default", "#cdd6f4"},
        {"inline_code", "#f38ba8"}, {"highlight_bg", "#fab387"}, {"highlight_text", "#1e1e2e"},
    };
}

QString AnuPpuccinTheme::get_sidebar_style(const QString &sidebar_bg, const QString &text_color) const
{
    // The transparent default lets whatever lies behind the sidebar show through until the user
    // sets a colour.
    return _generate_sidebar_css(_custom_or(sidebar_bg, u"transparent"_s), _custom_or(text_color, u"#cdd6f4"_s),
                                 u"rgba(255, 255, 255, 0.05)"_s, u"rgba(0, 0, 0, 0.2)"_s, u"#cba6f7"_s);
}

// Returns its own literal instead of calling _generate_splitter_css() as LightTheme and DarkTheme
// do, so a change to that helper does not reach this theme.
QString AnuPpuccinTheme::get_splitter_style() const
{
    // Same invisible, zero-size handles as every other theme.
    return u"QSplitter::handle { background-color: transparent; height: 0px; width: 0px; }\n"_s;
}

QString AnuPpuccinTheme::get_toolbar_style(const QString &global_bg) const
{
    // Without a custom background the toolbar, title bar and tab bar use #1e1e2e, lighter than the
    // palette's #11111b window; a custom global_bg gives them all one colour.
    return _generate_toolbar_css(_custom_or(global_bg, u"#1e1e2e"_s), u"#313244"_s);
}

QString AnuPpuccinTheme::get_scrollbar_style() const
{
    return _generate_scrollbar_css(u"#585b70"_s, u"#89b4fa"_s);
}

QString AnuPpuccinTheme::get_search_bar_style(const QString &, const QString &text_color) const
{
    return _generate_search_bar_css(u"rgba(0, 0, 0, 0.2)"_s, _custom_or(text_color, u"#cdd6f4"_s),
                                    u"rgba(255, 255, 255, 0.1)"_s, u"#cba6f7"_s);
}

QString AnuPpuccinTheme::get_title_bar_style(const QString &global_bg, const QString &text_color) const
{
    return _generate_title_bar_css(_custom_or(global_bg, u"#1e1e2e"_s), _custom_or(text_color, u"#cdd6f4"_s),
                                   u"#313244"_s, u"rgba(255, 255, 255, 0.1)"_s, u"rgba(255, 255, 255, 0.15)"_s);
}

QString AnuPpuccinTheme::get_tab_style(const QString &global_bg) const
{
    return _generate_tab_css(_custom_or(global_bg, u"#1e1e2e"_s), u"#313244"_s, u"#11111b"_s, u"#313244"_s,
                             u"#cdd6f4"_s);
}

const ThemeColors &AnuPpuccinTheme::get_colors() const
{
    // A local static is initialised once even when several threads arrive together, and the
    // returned reference stays valid while the program runs.
    static const ThemeColors colors = [] {
        ThemeColors c = _zinc_dark_colors();
        // Replaces the whole block set taken from the zinc dark colours. The callouts follow
        // callout_kinds() order, so the fourth, #f9e2af, belongs to "warning"; swapping two
        // entries swaps the colours of two kinds.
        c.blocks = {
            .quote_bar = QColor(u"#585b70"_s),
            .front_matter_text = QColor(u"#9399b2"_s),
            .front_matter_fill = QColor(u"#181825"_s),
            .callouts = {QColor(u"#89b4fa"_s), QColor(u"#74c7ec"_s), QColor(u"#a6e3a1"_s), QColor(u"#f9e2af"_s),
                         QColor(u"#f38ba8"_s), QColor(u"#cba6f7"_s), QColor(u"#9399b2"_s)},
            .callout_fill_alpha = 0.12,
        };
        c.editor.rule = QColor(u"#6c7086"_s);
        return c;
    }();
    return colors;
}
