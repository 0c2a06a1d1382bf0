#pragma once

#include <QString>

class CustomTitleBar;
class QStatusBar;
class QTreeView;
class SearchManager;
class TabbedEditorArea;

// Applies a colour theme to the whole window, in a fixed order: application palette, every tab,
// the current title, the application style sheet, the tree, the search box, the title bar, then a
// status notice. The custom colours always come from the application settings.
class UiThemeMixin {
public:
    virtual ~UiThemeMixin() = default;

    void switch_theme(const QString &theme_name);

    QString current_theme_name; // the theme applied last

protected:
    struct ThemeTargets {
        TabbedEditorArea *tabbed_editor = nullptr;
        QTreeView *tree_view = nullptr;
        SearchManager *search_manager = nullptr;
        CustomTitleBar *title_bar = nullptr;
        QStatusBar *status_bar = nullptr;
    };
    virtual ThemeTargets _theme_targets() = 0;
};
