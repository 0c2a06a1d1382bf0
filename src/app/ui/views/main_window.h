#pragma once

#include "app/ui/managers/action_host.h"
#include "app/ui/ui_state_mixin.h"
#include "app/ui/ui_theme_mixin.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class ActionManager;
class ConfigManager;
class CustomTitleBar;
class EditorArea;
class FileManager;
class FormatToolbar;
class LinkUpdateManager;
class QAction;
class QKeyEvent;
class QSplitter;
class QuickSwitcher;
class QSystemTrayIcon;
class QTimer;
class QVBoxLayout;
class SearchManager;
struct SaveResult;
class Sidebar;
class TabbedEditorArea;
class UndoOffer;
struct TrashedItem;
class WindowResizeHandler;

// The application's single top-level window. It owns the open vault's file store and
// configuration, composes the frameless title bar, the format toolbar, the sidebar beside the
// tabbed editor, the search box and the status bar, and wires them together: a note chosen in the
// tree opens in the current tab, edits are saved 2 s after the last change, closing hides to the
// tray, and the whole vault can be swapped for another while the window stays open.
//
// The class is spread over companion files: main_window.cpp (construction, layout, menus, the
// tree and tab wiring), main_window_lifecycle.cpp (initial note, autosave, saving every tab, tray,
// close and quit, vault switch).
class MainWindow : public QMainWindow, public UiStateMixin, public UiThemeMixin, public ActionHost {
    Q_OBJECT
public:
    explicit MainWindow(const QString &vault_path, bool is_draft = false);
    ~MainWindow() override;

    void preload_initial_state();
    // Writes every tab's unsaved edits first; a tab that cannot be written gets the same way out
    // as quitting, with "Cambiar sin guardar". False when the window stayed on the current vault (a
    // job runs, or the user chose "Cancelar").
    bool switch_vault(const QString &new_path) override;

    // Writes every tab that holds unsaved edits. silent: no status message and no alert (the
    // autosave); otherwise a failure shows the alert and the result is false.
    bool save_all_tabs(bool silent) override;
    // Before the window goes for good: writes every tab with unsaved edits, and for each one that
    // cannot be written asks what to do: "Guardar como…" (a copy anywhere the user chooses), "Salir
    // sin guardar" (confirmed a second time) or "Cancelar". False when the user chose to stay.
    // Closing one such tab asks the same, with "Cerrar sin guardar".
    bool save_all_tabs_before_quitting() { return _save_all_tabs_before_leaving(Leaving::quitting); }

    // "Borrador" in draft mode, else the vault folder's name.
    QString display_name() const;
    // The open vault's configuration (replaced on a vault switch).
    ConfigManager *config() const { return config_manager.get(); }

    // Whether the platform offers a system tray; tests replace it.
    static std::function<bool()> tray_available;

public slots:
    void on_tab_switched(int index);
    void on_sidebar_note_selected(const QString &note_id, bool is_folder);
    void on_open_in_new_tab(const QString &note_id, bool is_folder, const QString &title);
    void on_sidebar_action(const QString &action, const QVariant &arg);
    // Keeps open tabs on their notes when the sidebar renames or moves an entry (for a folder,
    // every note below it moves along).
    void on_note_renamed(const QString &old_id, const QString &new_id);
    // A link followed in an editor (main_window_links.cpp): the note opens in the current tab, or
    // in a new one, scrolled to the heading when one is given; its row becomes current in the tree.
    void open_linked_note(const QString &note_id, const QString &heading, bool new_tab);
    // A link to a note that is not there: asks whether to create it, then opens it.
    void create_linked_note(const QString &note_id, bool new_tab);
    void on_save_triggered();
    void toggle_editor_toolbar(bool checked);
    void on_editor_status(const QString &msg, int timeout);
    void toggle_maximize_restore();
    void focus_search();
    // Ctrl+O: the quick switcher, to open a note by typing part of its name.
    void show_quick_switcher();
    // Opens a note chosen by name (the switcher), with the keyboard in its text.
    void open_note_from_switcher(const QString &note_id, bool new_tab);
    void force_quit();

signals:
    void ready();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *obj, QEvent *event) override;

    QMainWindow *_state_window() override { return this; }
    ConfigManager *_state_config() override { return config_manager.get(); }
    ThemeTargets _theme_targets() override;

    QWidget *action_parent() override { return this; }
    Parts action_parts() override { return {sidebar, tabbed_editor, fm}; }
    void save_current_note() override { on_save_triggered(); }
    void open_note(const QString &note_id) override { on_sidebar_note_selected(note_id, false); }
    void choose_theme() override { show_theme_dialog(); }
    void show_status(const QString &message, int timeout_ms) override { on_editor_status(message, timeout_ms); }

private:
    // The tests' one way in to the parts below (tests/support/main_window_test_access.h).
    friend class MainWindowTestAccess;

    void setup_ui();
    void setup_menus_and_toolbars();
    void create_extra_toolbars();
    void setup_tray_icon();
    void setup_autosave();

    void _on_preload_finished();
    void _on_autosave_timeout();
    void _on_about_to_quit();
    void _show_from_tray();
    bool _draft_may_close();
    bool _save_copy_elsewhere(EditorArea *area);
    // What becomes of a tab's edits that could not be written, before the window quits, the tab
    // closes or the window moves to another vault: "Guardar como…", giving them up ("Salir sin
    // guardar" / "Cerrar sin guardar" / "Cambiar sin guardar", confirmed a second time) or
    // "Cancelar". True when settled, false when the user chose to stay.
    enum class Leaving { quitting, closing_tab, switching_vault };
    bool _settle_unsaved(EditorArea *area, const SaveResult &saved, Leaving leaving);
    // Every tab with unsaved edits written, or settled as above; false when the user chose to stay.
    bool _save_all_tabs_before_leaving(Leaving leaving);
    void _refresh_current_from_disk();
    void _restyle_rebuilt_widgets();
    void _build_menus();
    void _clear_tabs_below(const QString &id);
    void _offer_undo_delete(const TrashedItem &item, const QString &title);
    void _show_search_hit(EditorArea *area);
    void _setup_links();
    void _reload_rewritten_notes(const QStringList &ids);
    void _set_window_title();
    // Whether a key is the shortcut of one of the window's commands.
    bool _is_window_shortcut(QKeyEvent *key) const;
    QList<EditorArea *> _areas() const;

    // The session (main_window_session.cpp).
    // The geometry in config.json and this machine's session in the application settings.
    void _remember_window();
    void _save_session();
    // Opens the tabs the vault's session recorded; false when none of them can be opened.
    bool _restore_session();
    void _restore_sidebar_width();

    QString vault_path;
    bool is_draft = false;
    FileManager *fm = nullptr; // owned; replaced on a vault switch
    std::unique_ptr<ConfigManager> config_manager;

    // Rebuilt on a vault switch (children of the central container).
    CustomTitleBar *title_bar = nullptr;
    QSplitter *splitter = nullptr;
    Sidebar *sidebar = nullptr;
    TabbedEditorArea *tabbed_editor = nullptr;
    SearchManager *search_manager = nullptr;
    FormatToolbar *editor_toolbar = nullptr;
    QAction *act_toggle_toolbar = nullptr;
    QAction *act_focus_search = nullptr; // Ctrl+K
    QuickSwitcher *quick_switcher = nullptr;
    QAction *act_quick_switcher = nullptr; // Ctrl+O
    std::unique_ptr<ActionManager> action_manager;
    std::unique_ptr<LinkUpdateManager> link_updates; // rebuilt with the file store it reads

    WindowResizeHandler *resize_handler = nullptr;
    QSystemTrayIcon *tray_icon = nullptr; // only where the platform has a system tray
    QTimer *autosave_timer = nullptr;
    bool _is_maximized = false;
    bool _force_quit = false;

    QWidget *_central = nullptr;
    QVBoxLayout *_central_layout = nullptr;
    QMetaObject::Connection _preload_connection;
    QPointer<EditorArea> _last_current_area; // the tab shown before the current one
    std::vector<std::unique_ptr<ActionManager>> _retired_managers; // replaced by a vault switch
    bool _event_filter_installed = false;
    int _sidebar_width = 0; // the sidebar's last width while shown; 0 before any
    UndoOffer *_undo_offer = nullptr; // "Deshacer" after a deletion, in the status bar
    // The tabs the last deletion emptied, with the notes they showed: an undo shows them again.
    std::vector<std::pair<QPointer<EditorArea>, QString>> _tabs_emptied_by_delete;
};

// Whether an id names the entry `base` itself or something below it.
bool id_is_at_or_below(const QString &id, const QString &base);
