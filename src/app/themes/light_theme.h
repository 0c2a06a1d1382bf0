#pragma once

#include "app/themes/base_theme.h"

// The light theme, and the home of the stylesheet generators every theme shares: a theme only picks
// the colours for each slot and hands them to a generator, so the shape of each stylesheet is
// written once, in light_theme_css.cpp.
class LightTheme : public BaseTheme {
public:
    QString name() const override;
    void apply_palette(QPalette &palette, const QString &global_bg, const QString &text_color) const override;
    QString get_editor_style(const QString &editor_bg, const QString &text_color,
                             const QString &global_bg) const override;
    QString get_title_style(const QString &global_bg, const QString &text_color) const override;
    QColor get_code_bg_color() const override;
    SyntaxColors get_syntax_colors() const override;
    QString get_sidebar_style(const QString &sidebar_bg, const QString &text_color) const override;
    QString get_splitter_style() const override;
    QString get_toolbar_style(const QString &global_bg) const override;
    QString get_scrollbar_style() const override;
    QString get_search_bar_style(const QString &global_bg, const QString &text_color) const override;
    QString get_title_bar_style(const QString &global_bg, const QString &text_color) const override;
    QString get_tab_style(const QString &global_bg) const override;
    const ThemeColors &get_colors() const override;

protected:
    // The two zinc colour sets of light_theme_colors.cpp, light and dark, that the themes start from.
    static ThemeColors _zinc_light_colors();
    static ThemeColors _zinc_dark_colors();

    // Slot values go in as text, unchanged: "#rrggbb", "transparent", "rgba(0, 0, 0, 0.05)".
    static QString _generate_editor_css(const QString &bg_color, const QString &text_color, const QString &sel_bg,
                                        const QString &sel_text, const QString &accent_color,
                                        const QString &code_bg, const QString &border_color);
    static QString _generate_title_css(const QString &bg_color, const QString &text_color);
    static QString _generate_sidebar_css(const QString &tree_bg, const QString &text_color, const QString &hover_bg,
                                         const QString &selected_bg, const QString &accent_border);
    static QString _generate_splitter_css();
    static QString _generate_toolbar_css(const QString &bg, const QString &border);
    static QString _generate_scrollbar_css(const QString &handle, const QString &handle_hover);
    static QString _generate_search_bar_css(const QString &bg_color, const QString &text_color,
                                            const QString &border_color, const QString &focus_border);
    static QString _generate_title_bar_css(const QString &bg_color, const QString &text_color,
                                           const QString &border_color, const QString &btn_hover,
                                           const QString &btn_pressed);
    static QString _generate_tab_css(const QString &bg, const QString &border, const QString &selected_bg,
                                     const QString &hover_bg, const QString &text);

    // Sets the thirteen roles in a fixed order, for every colour group; the rest of the palette is
    // left as it was.
    struct PaletteColors {
        QString window, window_text, base, alternate_base, tool_tip_base, tool_tip_text, text, button,
            button_text, bright_text, link, highlight, highlighted_text;
    };
    static void _set_palette(QPalette &palette, const PaletteColors &colors);
};
