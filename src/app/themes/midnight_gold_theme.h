/*
 * Declares a theme that replaces DarkTheme's colour getters and reports through
 * accepts_custom_colors that it takes no custom colours. The overrides keep the colour parameters
 * only because the virtual signatures require them.
 */
#pragma once

#include "app/themes/dark_theme.h"

// Gold on black. A fixed look: it ignores every custom colour (the theme dialog disables them); the
// splitter is the dark theme's (inherited).
class MidnightGoldTheme : public DarkTheme {
public:
    QString name() const override;
    void apply_palette(QPalette &palette, const QString &global_bg, const QString &text_color) const override;
    QString get_editor_style(const QString &editor_bg, const QString &text_color,
                             const QString &global_bg) const override;
    QString get_title_style(const QString &global_bg, const QString &text_color) const override;
    QColor get_code_bg_color() const override;
    SyntaxColors get_syntax_colors() const override;
    QString get_sidebar_style(const QString &sidebar_bg, const QString &text_color) const override;
    QString get_toolbar_style(const QString &global_bg) const override;
    QString get_scrollbar_style() const override;
    QString get_search_bar_style(const QString &global_bg, const QString &text_color) const override;
    QString get_title_bar_style(const QString &global_bg, const QString &text_color) const override;
    QString get_tab_style(const QString &global_bg) const override;
    const ThemeColors &get_colors() const override;
    // This answer has to agree with the getters: returning true alone would change no colour,
    // since they would still drop their arguments.
    bool accepts_custom_colors() const override { return false; }
};
