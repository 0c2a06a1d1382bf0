#include "app/themes/dark_theme.h"

#include <QPalette>

using namespace Qt::StringLiterals;

QString DarkTheme::name() const
{
    return u"Dark"_s;
}

void DarkTheme::apply_palette(QPalette &palette, const QString &global_bg, const QString &text_color) const
{
    const QString text = _custom_or(text_color, u"#e4e4e7"_s);
    _set_palette(palette, {
                              .window = _custom_or(global_bg, u"#18181b"_s),
                              .window_text = text,
                              .base = u"#27272a"_s,
                              .alternate_base = u"#3f3f46"_s,
                              .tool_tip_base = u"#18181b"_s,
                              .tool_tip_text = text,
                              .text = text,
                              .button = u"#27272a"_s,
                              .button_text = text,
                              .bright_text = u"#ef4444"_s,
                              .link = u"#60a5fa"_s,
                              .highlight = u"#3b82f6"_s,
                              .highlighted_text = u"#ffffff"_s,
                          });
}

QString DarkTheme::get_editor_style(const QString &editor_bg, const QString &text_color, const QString &) const
{
    // The editor keeps its near-black page on any custom window background.
    return _generate_editor_css(_custom_or(editor_bg, u"#09090b"_s), _custom_or(text_color, u"#e4e4e7"_s),
                                u"#3b82f6"_s, u"#ffffff"_s, u"#60a5fa"_s, u"#27272a"_s, u"#3f3f46"_s);
}

QString DarkTheme::get_title_style(const QString &, const QString &text_color) const
{
    // The title sits on the editor's page, so it keeps the page colour.
    return _generate_title_css(u"#09090b"_s, _custom_or(text_color, u"#e4e4e7"_s));
}

QColor DarkTheme::get_code_bg_color() const
{
    // Lighter than the editor stylesheet's code background: this one is painted behind the code
    // blocks in the editor and must stand out from the #09090b page.
    return QColor(u"#52525b"_s);
}

SyntaxColors DarkTheme::get_syntax_colors() const
{
    // No "operator" key: operators take the "default" colour.
    return {
        {"keyword", "#f472b6"}, {"keyword_pseudo", "#c084fc"}, {"string", "#facc15"},
        {"comment", "#71717a"}, {"function", "#4ade80"},       {"class", "#60a5fa"},
        {"number", "#e879f9"},  {"decorator", "#9333ea"},      {"default", "#e4e4e7"},
        {"inline_code", "#fb923c"}, {"highlight_bg", "#facc15"}, {"highlight_text", "#000000"},
    };
}

QString DarkTheme::get_sidebar_style(const QString &sidebar_bg, const QString &text_color) const
{
    return _generate_sidebar_css(_custom_or(sidebar_bg, u"transparent"_s), _custom_or(text_color, u"#e4e4e7"_s),
                                 u"rgba(255, 255, 255, 0.05)"_s, u"rgba(0, 0, 0, 0.2)"_s, u"#3b82f6"_s);
}

QString DarkTheme::get_splitter_style() const
{
    return _generate_splitter_css();
}

QString DarkTheme::get_toolbar_style(const QString &global_bg) const
{
    return _generate_toolbar_css(_custom_or(global_bg, u"#18181b"_s), u"#3f3f46"_s);
}

QString DarkTheme::get_scrollbar_style() const
{
    return _generate_scrollbar_css(u"#3f3f46"_s, u"#71717a"_s);
}

QString DarkTheme::get_search_bar_style(const QString &, const QString &text_color) const
{
    return _generate_search_bar_css(u"rgba(0, 0, 0, 0.2)"_s, _custom_or(text_color, u"#e4e4e7"_s),
                                    u"rgba(255, 255, 255, 0.1)"_s, u"#3b82f6"_s);
}

QString DarkTheme::get_title_bar_style(const QString &global_bg, const QString &text_color) const
{
    return _generate_title_bar_css(_custom_or(global_bg, u"#18181b"_s), _custom_or(text_color, u"#e4e4e7"_s),
                                   u"#3f3f46"_s, u"rgba(255, 255, 255, 0.1)"_s, u"rgba(255, 255, 255, 0.15)"_s);
}

QString DarkTheme::get_tab_style(const QString &global_bg) const
{
    // The bar sits on the window colour; the selected tab merges with the #09090b page below it.
    return _generate_tab_css(_custom_or(global_bg, u"#18181b"_s), u"#3f3f46"_s, u"#09090b"_s, u"#27272a"_s,
                             u"#e4e4e7"_s);
}

const ThemeColors &DarkTheme::get_colors() const
{
    // Only this theme draws the image placeholder and the PDF page dark.
    static const ThemeColors colors = [] {
        ThemeColors c = _zinc_dark_colors();
        c.editor.image_placeholder = QColor(u"#27272a"_s);
        c.editor.image_placeholder_text = QColor(u"#71717a"_s);
        c.pdf_page = {.background = u"#1e1e1e"_s, .text = u"#d4d4d4"_s, .border = u"#454545"_s};
        return c;
    }();
    return colors;
}
