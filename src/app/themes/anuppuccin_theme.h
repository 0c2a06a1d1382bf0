/*
 * Derives from LightTheme to reuse its palette and stylesheet helpers, and overrides the colour
 * methods to give a look of its own. The default arguments sit on BaseTheme's declarations, so a
 * call through a BaseTheme reference may omit the custom colours, while a call on this type must
 * pass them.
 */
#pragma once

#include "app/themes/light_theme.h"

// Soft pastels on a deep navy base.
class AnuPpuccinTheme : public LightTheme {
public:
    QString name() const override;
    void apply_palette(QPalette &palette, const QString &global_bg, const QString &text_color) const override;
    // The implementation ignores global_bg, but the parameter must stay or the method no longer
    // overrides the base one.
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
};
