/*
 * Provides the light look together with the palette helper that derived themes reuse. A stylesheet
 * method typically lets _custom_or choose between the user's colour and its own, then passes the
 * result to a generator that writes the text; apply_palette() does the same through
 * _set_palette(). Because other themes derive from this class, changing the helper alters them
 * too, whereas changing a literal in a method reaches only themes that do not override it.
 */
#include "app/themes/light_theme.h"

#include <QPalette>

using namespace Qt::StringLiterals;

// Roles not listed here, such as LinkVisited, are not assigned. The texts must be ones QColor can
// read: the rgba() notation used for stylesheets would give an invalid colour here.
void LightTheme::_set_palette(QPalette &palette, const PaletteColors &c)
{
    // The one-argument-role form of setColor sets the role for every colour group, so disabled and
    // inactive widgets follow the theme too.
    palette.setColor(QPalette::Window, QColor(c.window));
    palette.setColor(QPalette::WindowText, QColor(c.window_text));
    palette.setColor(QPalette::Base, QColor(c.base));
    palette.setColor(QPalette::AlternateBase, QColor(c.alternate_base));
    palette.setColor(QPalette::ToolTipBase, QColor(c.tool_tip_base));
    palette.setColor(QPalette::ToolTipText, QColor(c.tool_tip_text));
    palette.setColor(QPalette::Text, QColor(c.text));
    palette.setColor(QPalette::Button, QColor(c.button));
    palette.setColor(QPalette::ButtonText, QColor(c.button_text));
    palette.setColor(QPalette::BrightText, QColor(c.bright_text));
    palette.setColor(QPalette::Link, QColor(c.link));
    palette.setColor(QPalette::Highlight, QColor(c.highlight));
    palette.setColor(QPalette::HighlightedText, QColor(c.highlighted_text));
}

QString LightTheme::name() const
{
    return u"Light"_s;
}

void LightTheme::apply_palette(QPalette &palette, const QString &global_bg, const QString &text_color) const
{
    // Checked once, then used for window, tooltip, field and button text alike. The highlighted
    // text stays white so that it remains readable on the fixed blue highlight.
    const QString text = _custom_or(text_color, u"#18181b"_s);
    _set_palette(palette, {
                              .window = _custom_or(global_bg, u"#f4f4f5"_s),
                              .window_text = text,
                              .base = u"#ffffff"_s,
                              .alternate_base = u"#f4f4f5"_s,
                              .tool_tip_base = u"#ffffff"_s,
                              .tool_tip_text = text,
                              .text = text,
                              .button = u"#e4e4e7"_s,
                              .button_text = text,
                              .bright_text = u"#dc2626"_s,
                              .link = u"#2563eb"_s,
                              .highlight = u"#2563eb"_s,
                              .highlighted_text = u"#ffffff"_s,
                          });
}

// The page is chosen in three steps: a usable editor_bg wins, then a usable global_bg, then white.
// With editor_bg empty and global_bg navy the page is navy; with both unreadable it is #ffffff.
QString LightTheme::get_editor_style(const QString &editor_bg, const QString &text_color,
                                     const QString &global_bg) const
{
    // Only the light theme lets the editor fall back on the global background.
    return _generate_editor_css(_custom_or(editor_bg, global_bg, u"#ffffff"_s),
                                _custom_or(text_color, u"#18181b"_s), u"#93c5fd"_s,
                                u"#000000"_s, u"#2563eb"_s, u"#f4f4f5"_s,
                                u"#e4e4e7"_s);
}

QString LightTheme::get_title_style(const QString &global_bg, const QString &text_color) const
{
    // Shares the editor page's white fallback, so title and page match when no custom colour is
    // set, and a custom global_bg alone moves both.
    return _generate_title_css(_custom_or(global_bg, u"#ffffff"_s),
                               _custom_or(text_color, u"#18181b"_s));
}

QColor LightTheme::get_code_bg_color() const
{
    // The same #f4f4f5 is passed to the editor stylesheet, so change both to keep them equal.
    return QColor(u"#f4f4f5"_s);
}

// The "operator" entry repeats the default colour, so operators look like plain text although the
// key exists. Entry order is kept by keys() and counts when two maps are compared.
SyntaxColors LightTheme::get_syntax_colors() const
{
    return {
        {"keyword", "#db2777"},        {"keyword_pseudo", "#7c3aed"}, {"string", "#ca8a04"},
        {"comment", "#a1a1aa"},        {"function", "#16a34a"},       {"class", "#2563eb"},
        {"number", "#a21caf"},         {"operator", "#18181b"},       {"decorator", "#9333ea"},
        {"default", "#18181b"},        {"inline_code", "#ea580c"},    {"highlight_bg", "#fef08a"},
        {"highlight_text", "#000000"},
    };
}

QString LightTheme::get_sidebar_style(const QString &sidebar_bg, const QString &text_color) const
{
    // The tints are translucent black because they have to darken a light ground; the dark themes
    // pass translucent white for the first of them.
    return _generate_sidebar_css(_custom_or(sidebar_bg, u"transparent"_s),
                                 _custom_or(text_color, u"#18181b"_s),
                                 u"rgba(0, 0, 0, 0.05)"_s, u"rgba(0, 0, 0, 0.1)"_s,
                                 u"#2563eb"_s);
}

QString LightTheme::get_splitter_style() const
{
    return _generate_splitter_css();
}

QString LightTheme::get_toolbar_style(const QString &global_bg) const
{
    // The fallback is the palette's default window colour, so toolbar and window match both with
    // and without a custom global_bg.
    return _generate_toolbar_css(_custom_or(global_bg, u"#f4f4f5"_s), u"#e4e4e7"_s);
}

QString LightTheme::get_scrollbar_style() const
{
    return _generate_scrollbar_css(u"#cbd5e1"_s, u"#94a3b8"_s);
}

QString LightTheme::get_search_bar_style(const QString &, const QString &text_color) const
{
    // The box keeps its translucent fill on any window background.
    return _generate_search_bar_css(u"rgba(255, 255, 255, 0.5)"_s,
                                    _custom_or(text_color, u"#18181b"_s),
                                    u"rgba(0, 0, 0, 0.1)"_s, u"#2563eb"_s);
}

QString LightTheme::get_title_bar_style(const QString &global_bg, const QString &text_color) const
{
    // Uses the same background choice as the toolbar and tab bar, so the three change together
    // when global_bg is set.
    return _generate_title_bar_css(_custom_or(global_bg, u"#f4f4f5"_s),
                                   _custom_or(text_color, u"#18181b"_s), u"#e4e4e7"_s,
                                   u"rgba(0, 0, 0, 0.05)"_s, u"rgba(0, 0, 0, 0.1)"_s);
}

QString LightTheme::get_tab_style(const QString &global_bg) const
{
    // The selected tab takes the editor's page colour, so it reads as the page's own tab.
    return _generate_tab_css(_custom_or(global_bg, u"#f4f4f5"_s), u"#e4e4e7"_s,
                             u"#ffffff"_s, u"#e4e4e7"_s, u"#18181b"_s);
}
