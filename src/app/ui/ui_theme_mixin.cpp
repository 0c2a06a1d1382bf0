/*
 * Styles the parts of the window from one theme name and the custom colours in the application
 * settings. The dialog path ends in the same switch: once the dialog reports a save, the theme
 * name is read back from the settings and applied. The targets are asked for on each call and null
 * ones are skipped, so a window that lacks some parts can still be themed.
 */
#include "app/ui/ui_theme_mixin.h"

#include "app/storage/app_settings.h"
#include "app/themes/theme_file.h"
#include "app/themes/theme_manager.h"
#include "app/ui/custom_title_bar.h"
#include "app/ui/dialogs/theme_settings_dialog.h"
#include "app/ui/editors/title_editor.h"
#include "app/ui/features/search_manager.h"
#include "app/ui/tabbed_editor_area.h"

#include <QApplication>
#include <QStatusBar>
#include <QTreeView>

void UiThemeMixin::show_theme_dialog()
{
    const ThemeTargets t = _theme_targets();
    if (ThemeSettingsDialog::show_dialog(t.dialog_parent, t.config))
        switch_theme(app_settings::theme.read());
}

void UiThemeMixin::switch_theme(const QString &theme_name)
{
    // Read afresh on each switch, so a changed colour takes effect even when the same theme name
    // is applied again.
    const QString sidebar_bg = app_custom_color(app_settings::theme_custom_sidebar_bg);
    const QString global_bg = app_custom_color(app_settings::theme_custom_global_bg);
    const QString text_color = app_custom_color(app_settings::theme_custom_text_color);
    const ThemeTargets t = _theme_targets();
    current_theme_name = theme_name;

    QApplication::setPalette(ThemeManager::get_palette(theme_name, global_bg, text_color));
    if (t.tabbed_editor) {
        t.tabbed_editor->switch_theme(theme_name, text_color, global_bg);
        if (TitleEditor *title = t.tabbed_editor->title_edit())
            title->setStyleSheet(ThemeManager::get_title_style(theme_name, global_bg, text_color));
    }
    // Setting the application sheet replaces the previous one whole, so the four parts are joined
    // and set in a single call.
    qApp->setStyleSheet(ThemeManager::get_scrollbar_style(theme_name) + ThemeManager::get_toolbar_style(theme_name, global_bg)
                        + ThemeManager::get_splitter_style(theme_name) + ThemeManager::get_tab_style(theme_name, global_bg));
    if (t.tree_view)
        t.tree_view->setStyleSheet(ThemeManager::get_sidebar_style(theme_name, sidebar_bg, text_color));
    if (t.search_manager)
        t.search_manager->update_theme(theme_name, global_bg, text_color);
    if (t.title_bar) {
        t.title_bar->setStyleSheet(ThemeManager::get_title_bar_style(theme_name, global_bg, text_color));
        t.title_bar->apply_theme(theme_name);
    }
    if (t.status_bar)
        t.status_bar->showMessage(QStringLiteral("Tema cambiado a %1").arg(theme_name), 2000);
}
