// The main window's session: the open tabs with their cursors and scroll positions and the sidebar
// width, recorded per vault in the application settings when the window closes and brought back at
// the next start.
#include "app/ui/views/main_window.h"

#include "app/storage/app_settings.h"
#include "app/storage/config_manager.h"
#include "app/storage/file_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/sidebar.h"
#include "app/ui/tabbed_editor_area.h"

#include <QDir>
#include <QFileInfo>
#include <QSplitter>
#include <QTabWidget>

namespace {

// A recorded tab may name something that is gone, or (hand-edited settings) something outside
// the vault: only what is still there, inside it, comes back.
bool can_reopen(const FileManager &fm, const SessionTab &tab)
{
    if (!tab.is_folder)
        return ConfigManager::is_safe_note_id(tab.note_id) && fm.file_exists(tab.note_id);
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(tab.note_id));
    if (tab.note_id.isEmpty() || QDir::isAbsolutePath(tab.note_id) || clean == QLatin1String("..")
        || clean.startsWith(QLatin1String("../")))
        return false;
    return QFileInfo(fm.get_abs_path(tab.note_id)).isDir();
}

} // namespace

void MainWindow::_remember_window()
{
    save_state();
    _save_session();
}

void MainWindow::_save_session()
{
    // A draft's temporary folder is never opened again.
    if (is_draft || !tabbed_editor || !fm)
        return;
    VaultSession session;
    QTabWidget *tabs = tabbed_editor->tab_widget;
    for (int i = 0; i < tabs->count(); ++i) {
        auto *area = qobject_cast<EditorArea *>(tabs->widget(i));
        if (!area || area->_tab_note_id.isEmpty())
            continue; // an empty tab has nothing to come back to
        if (i == tabs->currentIndex())
            session.current = int(session.tabs.size());
        const EditorArea::ViewPosition view = area->view_position();
        // A folder page shows the folder's id in its tab but no note in its area.
        const bool is_folder = area->current_note_id.isEmpty();
        session.tabs.append({area->_tab_note_id, is_folder, is_folder ? 0 : view.cursor, is_folder ? 0 : view.top});
    }
    const QList<int> sizes = splitter->sizes();
    // A hidden sidebar has no width of its own: the last one it had is kept.
    if (!sizes.isEmpty() && sizes.first() > 0)
        _sidebar_width = sizes.first();
    session.sidebar_width = _sidebar_width;
    app_settings::vault_session.write(fm->root_path, session);
}

void MainWindow::_restore_sidebar_width()
{
    const std::optional<VaultSession> session = is_draft ? std::nullopt : app_settings::vault_session.read(fm->root_path);
    _sidebar_width = session ? session->sidebar_width : 0;
    if (_sidebar_width > 0)
        splitter->setSizes({_sidebar_width, std::max(1, width() - _sidebar_width)});
}

bool MainWindow::_restore_session()
{
    if (is_draft)
        return false;
    const std::optional<VaultSession> session = app_settings::vault_session.read(fm->root_path);
    if (!session)
        return false;
    QList<SessionTab> tabs;
    int current = 0;
    for (int i = 0; i < session->tabs.size(); ++i) {
        if (!can_reopen(*fm, session->tabs.at(i)))
            continue;
        if (i <= session->current)
            current = int(tabs.size()); // the recorded current tab, or the one before it when it is gone
        tabs.append(session->tabs.at(i));
    }
    if (tabs.isEmpty())
        return false;

    // The first tab opens in the empty tab the window starts with, the others beside it; each
    // loads on its own, and the window is ready when the current one is in.
    for (int i = 0; i < tabs.size(); ++i) {
        const SessionTab &tab = tabs.at(i);
        EditorArea *area = nullptr;
        if (i == 0) {
            LoadOptions options;
            options.preload_images = i == current;
            options.async_load = true;
            tabbed_editor->load_note(tab.note_id, tab.is_folder, QString(), options);
            area = tabbed_editor->get_current_editor();
        } else {
            area = tabbed_editor->open_note_in_new_tab(tab.note_id, tab.is_folder);
        }
        if (!tab.is_folder)
            area->restore_view_after_load({tab.cursor, tab.top});
        if (i == current && !tab.is_folder)
            _preload_connection = connect(area, &EditorArea::note_loaded, this, &MainWindow::_on_preload_finished);
    }
    tabbed_editor->tab_widget->setCurrentIndex(current);
    if (tabs.at(current).is_folder)
        _on_preload_finished(); // a folder page is shown at once
    return true;
}
