/*
 * Passes theme lookups by name on to the class of the same name in theme_registry, where the name
 * is resolved to a theme object. Nothing is stored or checked here, so no call depends on an
 * earlier one. The theme_registry:: qualifier matters: without it, ThemeManager would mean this
 * class and each method would call itself.
 */
#include "app/themes/theme_manager.h"

#include "app/themes/theme_registry.h"

// Forwards every call unchanged to the registry.

QStringList ThemeManager::get_available_themes()
{
    return theme_registry::ThemeManager::get_available_themes();
}

QPalette ThemeManager::get_palette(const QString &theme, const QString &global_bg, const QString &text_color)
{
    return theme_registry::ThemeManager::get_palette(theme, global_bg, text_color);
}

// Here global_bg comes last, while the other methods that take it put it right after the theme.
// All the arguments are QStrings, so a swapped pair still compiles and just gives wrong colours.
QString ThemeManager::get_editor_style(const QString &theme, const QString &editor_bg, const QString &text_color,
                                       const QString &global_bg)
{
    return theme_registry::ThemeManager::get_editor_style(theme, editor_bg, text_color, global_bg);
}

QString ThemeManager::get_title_style(const QString &theme, const QString &global_bg, const QString &text_color)
{
    return theme_registry::ThemeManager::get_title_style(theme, global_bg, text_color);
}

QColor ThemeManager::get_code_bg_color(const QString &theme)
{
    return theme_registry::ThemeManager::get_code_bg_color(theme);
}

SyntaxColors ThemeManager::get_syntax_colors(const QString &theme)
{
    return theme_registry::ThemeManager::get_syntax_colors(theme);
}

QString ThemeManager::get_sidebar_style(const QString &theme, const QString &sidebar_bg, const QString &text_color)
{
    return theme_registry::ThemeManager::get_sidebar_style(theme, sidebar_bg, text_color);
}

QString ThemeManager::get_scrollbar_style(const QString &theme)
{
    return theme_registry::ThemeManager::get_scrollbar_style(theme);
}

QString ThemeManager::get_toolbar_style(const QString &theme, const QString &global_bg)
{
    return theme_registry::ThemeManager::get_toolbar_style(theme, global_bg);
}

QString ThemeManager::get_splitter_style(const QString &theme)
{
    return theme_registry::ThemeManager::get_splitter_style(theme);
}

QString ThemeManager::get_tab_style(const QString &theme, const QString &global_bg)
{
    return theme_registry::ThemeManager::get_tab_style(theme, global_bg);
}

QString ThemeManager::get_search_bar_style(const QString &theme, const QString &global_bg, const QString &text_color)
{
    return theme_registry::ThemeManager::get_search_bar_style(theme, global_bg, text_color);
}

QString ThemeManager::get_title_bar_style(const QString &theme, const QString &global_bg, const QString &text_color)
{
    return theme_registry::ThemeManager::get_title_bar_style(theme, global_bg, text_color);
}

// Hands on the registry's reference without copying. CustomTitleBar keeps a pointer into the
// result, which would dangle if this returned by value.
const ThemeColors &ThemeManager::get_colors(const QString &theme)
{
    return theme_registry::ThemeManager::get_colors(theme);
}

bool ThemeManager::accepts_custom_colors(const QString &theme)
{
    return theme_registry::ThemeManager::accepts_custom_colors(theme);
}
