#pragma once

#include "app/themes/base_theme.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

// The one door to the colour themes for the rest of the application. Every operation takes a theme
// name ("Light", "Dark", "Dracula", "AnuPpuccin", "Midnight Gold"); any other name, wrong case or
// empty included, means "Light". The optional colour arguments are the user's custom colours as
// colour text ("#1e1e2e"); empty, the default, means the theme's own colour. Each theme decides which
// custom colours it honours (Midnight Gold ignores them all).
//
// Pure and stateless: safe to call from any thread once the first call has returned (the PDF export
// calls get_editor_style on its own thread).
class ThemeManager {
public:
    ThemeManager() = delete;

    // "Light", "Dark", "Dracula", "AnuPpuccin", "Midnight Gold", in that order.
    static QStringList get_available_themes();

    // A default-constructed QPalette with the theme's thirteen roles set for every colour group.
    static QPalette get_palette(const QString &theme, const QString &global_bg = QString(),
                                const QString &text_color = QString());

    // Stylesheet of the note editor widget (NoteEditor and the copy buttons in it); its HTML rules
    // also style the PDF export.
    static QString get_editor_style(const QString &theme, const QString &editor_bg = QString(),
                                    const QString &text_color = QString(), const QString &global_bg = QString());
    // Stylesheet of the title field (object name "TitleEdit").
    static QString get_title_style(const QString &theme, const QString &global_bg = QString(),
                                   const QString &text_color = QString());
    // Painted behind code blocks in the editor.
    static QColor get_code_bg_color(const QString &theme);
    // A new ordered colour map for the highlighter; look keys up with SyntaxColors::color, which
    // falls back to "default" (some themes have no "operator" key).
    static SyntaxColors get_syntax_colors(const QString &theme);
    // Stylesheet of the sidebar's tree view.
    static QString get_sidebar_style(const QString &theme, const QString &sidebar_bg = QString(),
                                     const QString &text_color = QString());

    // These four, concatenated in the order scroll bars, toolbar, splitter, tabs, form the
    // application-wide stylesheet.
    static QString get_scrollbar_style(const QString &theme);
    static QString get_toolbar_style(const QString &theme, const QString &global_bg = QString());
    static QString get_splitter_style(const QString &theme);
    static QString get_tab_style(const QString &theme, const QString &global_bg = QString());

    // Stylesheet of the search box.
    static QString get_search_bar_style(const QString &theme, const QString &global_bg = QString(),
                                        const QString &text_color = QString());
    // Stylesheet of the custom title bar (object name "CustomTitleBar").
    static QString get_title_bar_style(const QString &theme, const QString &global_bg = QString(),
                                       const QString &text_color = QString());

    // The theme's named colours for dialogs, buttons, the title bar's own buttons, the editor's pages,
    // the highlighter's fixed formats and the PDF page (theme_colors.h). Custom colours do not reach
    // them. The reference stays valid for the life of the process.
    static const ThemeColors &get_colors(const QString &theme);
    // False for a theme whose look no custom colour changes (Midnight Gold).
    static bool accepts_custom_colors(const QString &theme);
};
