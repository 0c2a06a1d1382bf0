#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

class BaseTheme;
class SyntaxColors;
struct ThemeColors;

namespace theme_registry {

// The registry of the five themes: one shared, stateless instance of each, built on first use and
// never changed afterwards. Every operation takes a theme name and falls back to the light theme
// for any name it does not know (wrong case and the empty name included). The rest of the
// application goes through the ::ThemeManager facade in app/themes/theme_manager.h.
class ThemeManager {
public:
    ThemeManager() = delete;

    static QStringList get_available_themes();
    static const BaseTheme &get_theme(const QString &theme_name);

    static QPalette get_palette(const QString &theme, const QString &global_bg = QString(),
                                const QString &text_color = QString());
    static QString get_editor_style(const QString &theme, const QString &editor_bg = QString(),
                                    const QString &text_color = QString(), const QString &global_bg = QString());
    static QString get_title_style(const QString &theme, const QString &global_bg = QString(),
                                   const QString &text_color = QString());
    static QColor get_code_bg_color(const QString &theme);
    static SyntaxColors get_syntax_colors(const QString &theme);
    static QString get_sidebar_style(const QString &theme, const QString &sidebar_bg = QString(),
                                     const QString &text_color = QString());
    static QString get_splitter_style(const QString &theme);
    static QString get_toolbar_style(const QString &theme, const QString &global_bg = QString());
    static QString get_scrollbar_style(const QString &theme);
    static QString get_search_bar_style(const QString &theme, const QString &global_bg = QString(),
                                        const QString &text_color = QString());
    static QString get_title_bar_style(const QString &theme, const QString &global_bg = QString(),
                                       const QString &text_color = QString());
    static QString get_tab_style(const QString &theme, const QString &global_bg = QString());
    static const ThemeColors &get_colors(const QString &theme);
    static bool accepts_custom_colors(const QString &theme);
};

} // namespace theme_registry
