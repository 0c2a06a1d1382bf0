// The main window over time: the first note, the autosave, saving every tab, the tray, closing and
// quitting, and the switch to another vault.
#include "app/ui/views/main_window.h"

#include "app/storage/app_settings.h"
#include "app/storage/atomic_write.h"
#include "app/storage/config_manager.h"
#include "app/storage/file_manager.h"
#include "app/storage/note_text.h"
#include "app/storage/vault_walk.h"
#include "app/themes/theme_file.h"
#include "app/themes/theme_manager.h"
#include "app/ui/custom_title_bar.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/features/search_manager.h"
#include "app/ui/managers/action_manager.h"
#include "app/ui/managers/link_update_manager.h"
#include "app/ui/sidebar.h"
#include "app/ui/tabbed_editor_area.h"
#include "app/ui/views/format_toolbar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

std::function<bool()> MainWindow::tray_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

// ---- the first note -------------------------------------------------------------------------

void MainWindow::preload_initial_state()
{
    // The tabs open when the vault was last closed on this machine; without them, one note.
    if (_restore_session())
        return;
    QString initial;
    if (const auto last = config_manager->last_opened_note(); last && fm->file_exists(*last))
        initial = *last;
    if (initial.isEmpty()) {
        // The first ".md" file of a top-down walk: a folder's files before its sub-folders, in the
        // order the file system lists them, hidden folders included.
        walk_vault(fm->root_path, WalkOptions{false}, [&](const WalkFolder &folder) {
            for (const vault_fs::DirEntry &e : folder.entries) {
                if (!e.is_dir && e.name.endsWith(QLatin1String(".md"))) {
                    initial = QDir::toNativeSeparators(folder.id.isEmpty() ? e.name : folder.id + u'/' + e.name);
                    return false;
                }
            }
            return true;
        });
    }
    if (initial.isEmpty()) {
        emit ready();
        return;
    }
    EditorArea *area = tabbed_editor->get_current_editor();
    _preload_connection = connect(area, &EditorArea::note_loaded, this, &MainWindow::_on_preload_finished);
    LoadOptions options;
    options.preload_images = true;
    options.async_load = true;
    tabbed_editor->load_note(initial, false, QFileInfo(initial).completeBaseName(), options);
}

void MainWindow::_on_preload_finished()
{
    disconnect(_preload_connection);
    const QString id = tabbed_editor->current_note_id();
    if (!id.isEmpty()) {
        // Selecting the row must not open the note a second time.
        const QSignalBlocker blocker(sidebar);
        sidebar->select_note(id);
    }
    // The keyboard starts in the note, at its restored cursor, so a user can type as soon as the
    // window shows instead of clicking into the text first.
    if (EditorArea *area = tabbed_editor->get_current_editor(); area && !area->current_note_id.isEmpty())
        area->text_editor->setFocus(Qt::OtherFocusReason);
    emit ready();
}

// ---- saving ---------------------------------------------------------------------------------

void MainWindow::setup_autosave()
{
    autosave_timer = new QTimer(this);
    autosave_timer->setSingleShot(true);
    autosave_timer->setInterval(2000);
    connect(autosave_timer, &QTimer::timeout, this, &MainWindow::_on_autosave_timeout);
    connect(tabbed_editor, &TabbedEditorArea::content_changed, autosave_timer, qOverload<>(&QTimer::start));
}

void MainWindow::_on_autosave_timeout()
{
    if (!save_all_tabs(true))
        statusBar()->showMessage(QStringLiteral("Error al guardar."), 2000);
    // A session cut short (a crash, a killed process) comes back as it was at the last pause in
    // typing rather than as it was at the previous close.
    _save_session();
}

bool MainWindow::save_all_tabs(bool silent)
{
    bool ok = true;
    for (EditorArea *area : _areas()) {
        // A tab still loading holds a partial note: it is never written (the save sees that itself).
        // Only tabs touched since their last save are asked; each save finds out on its own whether
        // the text differs from the file, so a note's Markdown is built once per autosave, not
        // twice (a note of many tables takes tens of milliseconds for each).
        if (!area->text_editor->document()->isModified())
            continue;
        if (silent) {
            if (!area->save_current_note(true).ok)
                ok = false;
        } else if (!area->save_before_leaving()) {
            ok = false;
        }
    }
    return ok;
}

bool MainWindow::_save_all_tabs_before_leaving(Leaving leaving)
{
    for (EditorArea *area : _areas()) {
        if (!area->has_unsaved_changes())
            continue;
        const SaveResult saved = area->save_current_note(false);
        if (!saved.ok && !_settle_unsaved(area, saved, leaving))
            return false;
    }
    return true;
}

namespace {

// The words of the question about unsaved edits, for each way of leaving them.
struct LeavingWords {
    QString give_up; // the button that leaves the edits behind, and the title of its confirmation
    QString if_you;  // "Si … sin guardar"
    QString anyway;  // "¿… igualmente?"
};

} // namespace

bool MainWindow::_settle_unsaved(EditorArea *area, const SaveResult &saved, Leaving leaving)
{
    LeavingWords words;
    switch (leaving) {
    case Leaving::quitting:
        words = {QStringLiteral("Salir sin guardar"), QStringLiteral("sales"), QStringLiteral("Salir")};
        break;
    case Leaving::closing_tab:
        words = {QStringLiteral("Cerrar sin guardar"), QStringLiteral("cierras la pestaña"),
                 QStringLiteral("Cerrar la pestaña")};
        break;
    case Leaving::switching_vault:
        words = {QStringLiteral("Cambiar sin guardar"), QStringLiteral("cambias de bóveda"),
                 QStringLiteral("Cambiar de bóveda")};
        break;
    }
    const QString name = QFileInfo(area->current_note_id).fileName();
    for (;;) {
        if (!isVisible())
            _show_from_tray();
        // The tab whose text is at stake is shown while the question is asked.
        tabbed_editor->tab_widget->setCurrentWidget(area);
        const int choice = ModernChoice::choose(
            this, QStringLiteral("No se pudo guardar la nota"),
            QStringLiteral("«%1» no se pudo guardar: %2.\nSi %3 sin guardar, se pierden los cambios que no "
                           "están en el disco.")
                .arg(name, saved.error, words.if_you),
            {{QStringLiteral("Guardar como…"), QStringLiteral("primary")},
             {words.give_up, QStringLiteral("danger")},
             {QStringLiteral("Cancelar")}});
        if (choice == 0) {
            if (_save_copy_elsewhere(area))
                return true;
        } else if (choice == 1) {
            if (ModernConfirm::show(this, words.give_up,
                                    QStringLiteral("Los cambios de «%1» se perderán. ¿%2 igualmente?").arg(name, words.anyway),
                                    words.give_up, QStringLiteral("Cancelar")))
                return true;
        } else {
            return false;
        }
    }
}

// The note's text written to a file the user chooses, in any folder: the way out when the note
// itself cannot be written (a full disk, a read-only note, a folder gone).
bool MainWindow::_save_copy_elsewhere(EditorArea *area)
{
    const QString name = QFileInfo(area->current_note_id).fileName();
    const QString chosen = ActionManager::save_file_chooser(this, QStringLiteral("Guardar como…"),
                                                            QDir(QDir::homePath()).filePath(name),
                                                            QStringLiteral("Notas Markdown (*.md);;Todos los archivos (*)"));
    if (chosen.isEmpty())
        return false;
    const atomic_write::Result written =
        atomic_write::write_file(chosen, note_text::encode(area->text_editor->get_markdown_text()));
    if (!written.ok()) {
        ModernAlert::show(this, QStringLiteral("Error al guardar"),
                          QStringLiteral("No se pudo guardar en «%1»: %2").arg(QDir::toNativeSeparators(chosen), written.error));
        return false;
    }
    statusBar()->showMessage(QStringLiteral("Copia guardada en %1").arg(QDir::toNativeSeparators(chosen)), 4000);
    return true;
}

// ---- tray, close and quit -------------------------------------------------------------------

void MainWindow::setup_tray_icon()
{
    if (!tray_available())
        return;
    tray_icon = new QSystemTrayIcon(windowIcon(), this);
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("Abrir"), this, &MainWindow::_show_from_tray);
    menu->addAction(QStringLiteral("Salir"), this, &MainWindow::force_quit);
    tray_icon->setContextMenu(menu);
    connect(tray_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            _show_from_tray();
    });
    tray_icon->show();
}

void MainWindow::_show_from_tray()
{
    showNormal();
    _is_maximized = false;
    title_bar->update_maximize_icon(false);
    activateWindow();
    raise();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (_force_quit) {
        _remember_window();
        event->accept();
        return;
    }
    if (tray_icon && tray_icon->isVisible()) {
        // The process goes on in the tray; what was typed is on disk all the same.
        save_all_tabs(true);
        _remember_window();
        event->ignore();
        hide();
        return;
    }
    if (!save_all_tabs_before_quitting()) {
        event->ignore(); // the user stays with the text that could not be written
        return;
    }
    if (!_draft_may_close()) {
        event->ignore();
        return;
    }
    _remember_window();
    if (_event_filter_installed) {
        qApp->removeEventFilter(this);
        _event_filter_installed = false;
    }
    event->accept();
}

void MainWindow::force_quit()
{
    if (!save_all_tabs_before_quitting())
        return;
    if (!_draft_may_close())
        return;
    _force_quit = true;
    if (tray_icon)
        tray_icon->hide();
    QApplication::quit();
}

// A draft's notes stay in a temporary folder that no later start opens again (the next start
// offers the first-run choices and a new draft): before the window goes, they may become a vault.
// False when the user chose to keep them but did not finish making the vault.
bool MainWindow::_draft_may_close()
{
    if (!is_draft || !action_manager)
        return true;
    const QList<NodeRecord> entries = fm->list_files(); // notes and images; folders do not count
    if (std::none_of(entries.begin(), entries.end(), [](const NodeRecord &r) { return !r.is_folder; }))
        return true;
    if (!isVisible())
        _show_from_tray();
    const bool keep = ModernConfirm::show(
        this, QStringLiteral("Borrador sin guardar"),
        QStringLiteral("Las notas del borrador quedan en %1 y no se abrirán en el próximo inicio. "
                       "¿Guardarlas como bóveda antes de salir?")
            .arg(QDir::toNativeSeparators(vault_path)),
        QStringLiteral("Guardar como bóveda"), QStringLiteral("Salir"));
    if (!keep)
        return true;
    action_manager->save_as_vault();
    return !is_draft;
}

void MainWindow::_on_about_to_quit()
{
    // The last chance for an edit younger than the autosave delay (a session ending, a signal).
    save_all_tabs(true);
    _remember_window();
    // An export or backup still running is let finish: a half-written file helps nobody.
    if (action_manager)
        action_manager->wait_for_jobs();
    for (const auto &retired : _retired_managers)
        retired->wait_for_jobs();
    if (link_updates)
        link_updates->wait();
    fm->cleanup();
}

// ---- vault switch ---------------------------------------------------------------------------

bool MainWindow::switch_vault(const QString &new_path)
{
    // A running export or backup reads the current vault's file store.
    if (action_manager && action_manager->job_running()) {
        ModernAlert::show(this, QStringLiteral("Error"),
                          QStringLiteral("Espera a que termine la exportación o copia de seguridad en curso."));
        return false;
    }
    if (link_updates && link_updates->is_running()) {
        ModernAlert::show(this, QStringLiteral("Error"),
                          QStringLiteral("Espera a que terminen de actualizarse los enlaces."));
        return false;
    }
    // Nothing typed in the old vault is lost unless the user says so: a note that cannot be
    // written gets the same way out as quitting.
    if (!_save_all_tabs_before_leaving(Leaving::switching_vault))
        return false;
    _remember_window();

    if (_event_filter_installed) {
        qApp->removeEventFilter(this);
        _event_filter_installed = false;
    }
    is_draft = false;
    vault_path = new_path;
    app_settings::last_vault_path.write(new_path);

    // The old widgets are told nothing more and say nothing more to the window.
    disconnect(_preload_connection);
    for (QObject *old : std::initializer_list<QObject *>{sidebar, tabbed_editor, tabbed_editor->tab_widget, title_bar})
        disconnect(old, nullptr, this, nullptr);
    disconnect(tabbed_editor, nullptr, autosave_timer, nullptr);
    autosave_timer->stop();

    // The old actions leave the window at once (no two live actions share a shortcut); the manager
    // itself goes on the next turn, since one of its actions may be the one running this switch.
    if (action_manager) {
        for (QAction *action : action_manager->actions()) {
            removeAction(action);
            action->setEnabled(false);
            action->setShortcut({});
        }
        _retired_managers.push_back(std::move(action_manager));
        QTimer::singleShot(0, this, [this] { _retired_managers.clear(); });
    }
    delete act_toggle_toolbar;
    act_toggle_toolbar = nullptr;
    delete act_focus_search;
    act_focus_search = nullptr;
    delete act_quick_switcher;
    act_quick_switcher = nullptr;

    // The old file store outlives the old widgets that use it; its reader thread stops with it.
    FileManager *old_fm = fm;
    QWidget *old_central = _central;
    connect(old_central, &QObject::destroyed, qApp, [old_fm] { delete old_fm; });
    fm = new FileManager(new_path);
    config_manager = std::make_unique<ConfigManager>(fm->root_path);
    // Keys are absolute paths, but an image of the old vault has no business in the new one.
    NoteEditor::clear_image_cache();

    setup_ui(); // setCentralWidget schedules the old container for deletion
    restore_state();
    _restore_sidebar_width();
    action_manager = std::make_unique<ActionManager>(*this);
    setup_menus_and_toolbars();
    connect(tabbed_editor, &TabbedEditorArea::content_changed, autosave_timer, qOverload<>(&QTimer::start));
    _restyle_rebuilt_widgets();

    _set_window_title();
    qApp->installEventFilter(this);
    _event_filter_installed = true;
    // A vault worked in before comes back as it was left on this machine; one never opened here
    // opens no note.
    _restore_session();
    return true;
}

void MainWindow::_restyle_rebuilt_widgets()
{
    // The rebuilt editor areas take the saved theme themselves, and the palette and application
    // style sheet stay; the rebuilt bar, tree and search box get the styles of the theme shown.
    const QString theme = current_theme_name;
    const QString sidebar_bg = app_custom_color(app_settings::theme_custom_sidebar_bg);
    const QString global_bg = app_custom_color(app_settings::theme_custom_global_bg);
    const QString text_color = app_custom_color(app_settings::theme_custom_text_color);
    sidebar->tree_view->setStyleSheet(ThemeManager::get_sidebar_style(theme, sidebar_bg, text_color));
    search_manager->update_theme(theme, global_bg, text_color);
    title_bar->setStyleSheet(ThemeManager::get_title_bar_style(theme, global_bg, text_color));
}
