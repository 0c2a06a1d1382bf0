#pragma once

// The tests' one way in to the main window's parts. The window keeps its children and state
// private (the actions reach it through ActionHost); tests that check the layout, the wiring or a
// vault switch read them here, by name, so nothing else comes to rely on them. A vault switch
// rebuilds the parts: ask again after one rather than keeping a pointer.
#include "app/ui/managers/action_manager.h"
#include "app/ui/undo_offer.h"
#include "app/ui/managers/link_update_manager.h"
#include "app/ui/views/main_window.h"

class MainWindowTestAccess {
public:
    explicit MainWindowTestAccess(MainWindow &window) : _w(window) {}

    QString vault_path() const { return _w.vault_path; }
    bool is_draft() const { return _w.is_draft; }
    FileManager *file_manager() const { return _w.fm; }

    CustomTitleBar *title_bar() const { return _w.title_bar; }
    QSplitter *splitter() const { return _w.splitter; }
    Sidebar *sidebar() const { return _w.sidebar; }
    TabbedEditorArea *tabbed_editor() const { return _w.tabbed_editor; }
    SearchManager *search_manager() const { return _w.search_manager; }
    FormatToolbar *editor_toolbar() const { return _w.editor_toolbar; }
    QAction *toggle_toolbar_action() const { return _w.act_toggle_toolbar; }
    QuickSwitcher *quick_switcher() const { return _w.quick_switcher; }
    QAction *quick_switcher_action() const { return _w.act_quick_switcher; }
    ActionManager *action_manager() const { return _w.action_manager.get(); }
    LinkUpdateManager *link_updates() const { return _w.link_updates.get(); }

    QSystemTrayIcon *tray_icon() const { return _w.tray_icon; }
    QTimer *autosave_timer() const { return _w.autosave_timer; }
    UndoOffer *undo_offer() const { return _w._undo_offer; }
    bool is_maximized() const { return _w._is_maximized; }
    bool force_quit_requested() const { return _w._force_quit; }

private:
    MainWindow &_w;
};

// parts(*window).sidebar()->...
inline MainWindowTestAccess parts(MainWindow &window) { return MainWindowTestAccess(window); }
