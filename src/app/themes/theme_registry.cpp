/*
 * Resolves a theme name to one of five shared theme objects and asks that object for the colours
 * or stylesheet wanted. The per-theme methods all go through get_theme, so the fallback for
 * unknown names sits in one place and they need no error path. They differ from the theme's own
 * methods just in taking the name first. The objects are reached through const references, so a
 * lookup cannot change them for the next caller.
 */
#include "app/themes/theme_registry.h"

#include "app/themes/anuppuccin_theme.h"
#include "app/themes/dark_theme.h"
#include "app/themes/dracula_theme.h"
#include "app/themes/light_theme.h"
#include "app/themes/midnight_gold_theme.h"

#include <array>

namespace theme_registry {

namespace {

// Built by the first call from whichever thread (a function-local static is initialised exactly
// once, and other threads wait for it), immutable afterwards, so lookups need no lock.
struct Registry {
    // The themes are held by value and live as long as the registry. Adding one takes a member
    // here, an entry in the array below and a larger array size.
    LightTheme light;
    DarkTheme dark;
    DraculaTheme dracula;
    AnuPpuccinTheme anuppuccin;
    MidnightGoldTheme midnight_gold;
    // Registry order; each key is its theme's own name.
    std::array<const BaseTheme *, 5> ordered{&light, &dark, &dracula, &anuppuccin, &midnight_gold};
};

const Registry &registry()
{
    // Handed out by reference: the array points at this instance's own members, so a copy's array
    // would still point back here.
    static const Registry instance;
    return instance;
}

} // namespace

QStringList ThemeManager::get_available_themes()
{
    // Follows the array's order, so reordering the array also reorders the list callers get.
    QStringList names;
    for (const BaseTheme *theme : registry().ordered)
        names << theme->name();
    return names;
}

const BaseTheme &ThemeManager::get_theme(const QString &theme_name)
{
    const Registry &themes = registry();
    for (const BaseTheme *theme : themes.ordered) {
        // An exact, case-sensitive comparison: "dracula" matches none of the five and ends at the
        // light theme. The first match wins, so a second theme with the same name would never be
        // found.
        if (theme->name() == theme_name)
            return *theme;
    }
    return themes.light;
}

QPalette ThemeManager::get_palette(const QString &theme, const QString &global_bg, const QString &text_color)
{
    // The theme writes into this palette instead of returning one, so roles it does not set keep
    // the values of a default-constructed QPalette.
    QPalette palette;
    get_theme(theme).apply_palette(palette, global_bg, text_color);
    return palette;
}

QString ThemeManager::get_editor_style(const QString &theme, const QString &editor_bg, const QString &text_color,
                                       const QString &global_bg)
{
    return get_theme(theme).get_editor_style(editor_bg, text_color, global_bg);
}

QString ThemeManager::get_title_style(const QString &theme, const QString &global_bg, const QString &text_color)
{
    return get_theme(theme).get_title_style(global_bg, text_color);
}

QColor ThemeManager::get_code_bg_color(const QString &theme)
{
    return get_theme(theme).get_code_bg_color();
}

SyntaxColors ThemeManager::get_syntax_colors(const QString &theme)
{
    return get_theme(theme).get_syntax_colors();
}

QString ThemeManager::get_sidebar_style(const QString &theme, const QString &sidebar_bg, const QString &text_color)
{
    return get_theme(theme).get_sidebar_style(sidebar_bg, text_color);
}

QString ThemeManager::get_splitter_style(const QString &theme)
{
    return get_theme(theme).get_splitter_style();
}

QString ThemeManager::get_toolbar_style(const QString &theme, const QString &global_bg)
{
    return get_theme(theme).get_toolbar_style(global_bg);
}

QString ThemeManager::get_scrollbar_style(const QString &theme)
{
    return get_theme(theme).get_scrollbar_style();
}

QString ThemeManager::get_search_bar_style(const QString &theme, const QString &global_bg, const QString &text_color)
{
    return get_theme(theme).get_search_bar_style(global_bg, text_color);
}

QString ThemeManager::get_title_bar_style(const QString &theme, const QString &global_bg, const QString &text_color)
{
    return get_theme(theme).get_title_bar_style(global_bg, text_color);
}

QString ThemeManager::get_tab_style(const QString &theme, const QString &global_bg)
{
    return get_theme(theme).get_tab_style(global_bg);
}

const ThemeColors &ThemeManager::get_colors(const QString &theme)
{
    return get_theme(theme).get_colors();
}

bool ThemeManager::accepts_custom_colors(const QString &theme)
{
    return get_theme(theme).accepts_custom_colors();
}

} // namespace theme_registry
