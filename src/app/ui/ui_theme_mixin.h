#pragma once

#include <QString>

class ConfigManager;
class CustomTitleBar;
class QStatusBar;
class QWidget;
class QTreeView;
class SearchManager;
class TabbedEditorArea;

// Applies a colour theme to the whole window, in a fixed order: application palette, every tab,
// the current title, the application style sheet, the tree, the search box, the title bar, then a
// status notice. The custom colours always come from the application settings, checked: they are
// pasted into stylesheets, so a stored value that is not a colour counts as none.
class UiThemeMixin {
public:
    virtual ~UiThemeMixin() = default;

    // Runs the theme settings dialog; when the user saved, applies the theme it wrote to the
    // application settings.
    void show_theme_dialog();
    void switch_theme(const QString &theme_name);

    QString current_theme_name; // the theme applied last

protected:
    struct ThemeTargets {
        TabbedEditorArea *tabbed_editor = nullptr;
        QTreeView *tree_view = nullptr;
        SearchManager *search_manager = nullptr;
        CustomTitleBar *title_bar = nullptr;
        QStatusBar *status_bar = nullptr;
        QWidget *dialog_parent = nullptr;
        ConfigManager *config = nullptr; // the vault configuration the dialog also writes
    };
    virtual ThemeTargets _theme_targets() = 0;
};
