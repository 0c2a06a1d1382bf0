#include "app/ui/views/main_window.h"

#include "app/spelling/spell_checker.h"
#include "app/storage/app_settings.h"
#include "app/storage/config_manager.h"
#include "app/storage/file_manager.h"
#include "app/ui/custom_title_bar.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/title_editor.h"
#include "app/ui/features/quick_switcher.h"
#include "app/ui/features/search_manager.h"
#include "app/ui/features/spelling_menu.h"
#include "app/ui/managers/action_manager.h"
#include "app/ui/managers/link_update_manager.h"
#include "app/ui/managers/window_resize_handler.h"
#include "app/ui/sidebar.h"
#include "app/ui/tabbed_editor_area.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/undo_offer.h"
#include "app/ui/views/format_toolbar.h"
#include "app/utils/app_paths.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSessionManager>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

bool id_is_at_or_below(const QString &id, const QString &base)
{
    if (base.isEmpty() || !id.startsWith(base))
        return false;
    if (id.size() == base.size())
        return true;
    const QChar next = id.at(base.size());
    return next == u'/' || next == u'\\';
}

MainWindow::MainWindow(const QString &path, bool draft) : QMainWindow(nullptr)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setMouseTracking(true);

    _is_maximized = false;
    resize_handler = new WindowResizeHandler(this);
    qApp->installEventFilter(this);
    _event_filter_installed = true;

    is_draft = draft;
    vault_path = path;
    setWindowIcon(QIcon(asset_path(QStringLiteral("assets/logo.png"))));
    if (vault_path.isEmpty())
        vault_path = QDir(QDir::homePath()).filePath(QStringLiteral("Documentos"));

    fm = new FileManager(vault_path);
    config_manager = std::make_unique<ConfigManager>(fm->root_path);

    setup_ui();
    const bool geometry_restored = restore_state();
    action_manager = std::make_unique<ActionManager>(*this);
    setup_menus_and_toolbars();

    _set_window_title();
    // The stored geometry wins; the default size is only for a window that has none.
    if (!geometry_restored)
        resize(1200, 800);
    _restore_sidebar_width();

    switch_theme(vault_settings::theme.read(*config_manager));

    setup_tray_icon();
    setup_autosave();
    // Lives with the status bar, across vault switches: the offer names files by absolute path.
    _undo_offer = new UndoOffer(this);
    statusBar()->addPermanentWidget(_undo_offer);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::_on_about_to_quit);
    // A desktop session that ends may close the display before the application gets to quit.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
        save_all_tabs(true);
        _remember_window();
    });
}

MainWindow::~MainWindow()
{
    if (_event_filter_installed)
        qApp->removeEventFilter(this);
    // The managers go before their actions, which are children of the window.
    _retired_managers.clear();
    action_manager.reset();
    link_updates.reset(); // waits for a rewrite that reads the file store
    // The widgets use the file store: they go first.
    delete _central;
    _central = nullptr;
    delete fm;
}

QString MainWindow::display_name() const
{
    return is_draft ? QStringLiteral("Borrador") : QFileInfo(QDir::cleanPath(vault_path)).fileName();
}

void MainWindow::_set_window_title()
{
    setWindowTitle(QStringLiteral("Tandu - %1").arg(display_name()));
}

void MainWindow::setup_ui()
{
    _central = new QWidget(this);
    _central_layout = new QVBoxLayout(_central);
    _central_layout->setContentsMargins(0, 0, 0, 0);
    _central_layout->setSpacing(0);

    title_bar = new CustomTitleBar(this);
    _central_layout->addWidget(title_bar);
    connect(title_bar, &CustomTitleBar::minimize_clicked, this, &QWidget::showMinimized);
    connect(title_bar, &CustomTitleBar::maximize_clicked, this, &MainWindow::toggle_maximize_restore);
    connect(title_bar, &CustomTitleBar::close_clicked, this, &QWidget::close);
    connect(title_bar, &CustomTitleBar::sidebar_toggle_clicked, this, [this] { sidebar->setVisible(!sidebar->isVisible()); });

    splitter = new QSplitter(Qt::Horizontal, _central);
    splitter->setOpaqueResize(false);

    sidebar = new Sidebar(fm, splitter);
    connect(sidebar, &Sidebar::note_selected, this,
            [this](const QString &id, bool is_folder, const QString &) { on_sidebar_note_selected(id, is_folder); });
    connect(sidebar, &Sidebar::action_requested, this, &MainWindow::on_sidebar_action);
    connect(sidebar, &Sidebar::open_in_new_tab, this, &MainWindow::on_open_in_new_tab);
    connect(sidebar, &Sidebar::item_renamed, this, &MainWindow::on_note_renamed);
    connect(sidebar, &Sidebar::disk_changed, this, &MainWindow::_refresh_current_from_disk);
    connect(sidebar, &Sidebar::item_trashed, this, &MainWindow::_offer_undo_delete);
    // Typing goes into a note just made: it opened as it became the current row.
    connect(sidebar, &Sidebar::note_created, this, [this](const QString &id) {
        if (EditorArea *area = tabbed_editor->get_current_editor(); area && area->current_note_id == id)
            area->text_editor->setFocus();
    });

    tabbed_editor = new TabbedEditorArea(fm, splitter);
    connect(tabbed_editor, &TabbedEditorArea::status_message, this, &MainWindow::on_editor_status);
    connect(tabbed_editor, &TabbedEditorArea::rename_requested, sidebar,
            [s = sidebar](const QString &id, const QString &name) { s->rename_item_to(id, name); });
    tabbed_editor->settle_unsaved = [this](EditorArea *area, const SaveResult &saved) {
        return _settle_unsaved(area, saved, Leaving::closing_tab);
    };
    // The mode button follows the editor, also when opening a note leaves read mode.
    connect(tabbed_editor, &TabbedEditorArea::read_mode_changed, this, [this] {
        if (action_manager)
            action_manager->update_mode_action_icon();
    });

    splitter->addWidget(sidebar);
    splitter->addWidget(tabbed_editor);
    splitter->setSizes({300, 700});
    // A wider or narrower window changes the editor, not the sidebar, whose width is the user's.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    _central_layout->addWidget(splitter);

    search_manager = new SearchManager(
        fm, sidebar->tree_view, sidebar->proxy_model,
        [s = QPointer<Sidebar>(sidebar)](const QModelIndex &current, const QModelIndex &previous) {
            if (s)
                s->on_selection_changed(current, previous);
        },
        _central);
    title_bar->add_search_widget(search_manager->get_widget());

    quick_switcher = new QuickSwitcher(_central);
    connect(quick_switcher, &QuickSwitcher::note_chosen, this, &MainWindow::open_note_from_switcher);

    setCentralWidget(_central);
    _last_current_area = tabbed_editor->get_current_editor();
    _setup_links();
}

void MainWindow::setup_menus_and_toolbars()
{
    title_bar->add_toggle_button(action_manager->act_mode_toggle);
    auto *menu_bar = new QMenuBar(_central);
    menu_bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    title_bar->set_menu_bar(menu_bar);
    act_focus_search = new QAction(QStringLiteral("Buscar en la Bóveda"), this);
    act_focus_search->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+F")), QKeySequence(QStringLiteral("Ctrl+K"))});
    connect(act_focus_search, &QAction::triggered, this, &MainWindow::focus_search);
    _build_menus();

    // Attached to the window as well, so their shortcuts work while every menu is closed.
    addActions(action_manager->actions());
    addAction(act_toggle_toolbar);
    addAction(act_focus_search);
    act_quick_switcher = new QAction(QStringLiteral("Ir a Nota..."), this);
    act_quick_switcher->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(act_quick_switcher, &QAction::triggered, this, &MainWindow::show_quick_switcher);
    addAction(act_quick_switcher);

    create_extra_toolbars();
}

void MainWindow::_build_menus()
{
    ActionManager *a = action_manager.get();
    QMenuBar *bar = title_bar->menu_bar;

    QMenu *file = bar->addMenu(QStringLiteral("&Archivo"));
    file->addActions({a->act_new_note, a->act_new_folder});
    file->addSeparator();
    file->addActions({a->act_new_vault, a->act_open_vault, a->act_open_explorer, a->act_new_root, a->act_new_folder_root});
    file->addSeparator();
    file->addActions({a->act_new_child, a->act_new_folder_child});
    file->addSeparator();
    QMenu *exports = file->addMenu(QStringLiteral("Exportar / Importar"));
    exports->addActions({a->act_export_pdf, a->act_export_doc});
    exports->addSeparator();
    exports->addAction(a->act_backup);
    file->addSeparator();
    file->addActions({a->act_save, a->act_close_tab});
    file->addSeparator();
    file->addAction(a->act_options);
    file->addSeparator();
    file->addAction(a->act_exit);

    QMenu *edit = bar->addMenu(QStringLiteral("&Editar"));
    edit->addActions({a->act_undo, a->act_redo});
    edit->addSeparator();
    edit->addActions({a->act_cut, a->act_copy, a->act_paste});
    edit->addSeparator();
    edit->addActions({a->act_bold, a->act_italic});
    edit->addSeparator();
    edit->addActions({a->act_find, a->act_replace, a->act_find_next, a->act_find_previous, act_focus_search});
    edit->addSeparator();
    edit->addAction(a->act_delete);

    QMenu *view = bar->addMenu(QStringLiteral("&Ver"));
    act_toggle_toolbar = new QAction(QStringLiteral("Barra de Formato"), this);
    act_toggle_toolbar->setCheckable(true);
    act_toggle_toolbar->setChecked(true);
    connect(act_toggle_toolbar, &QAction::triggered, this, &MainWindow::toggle_editor_toolbar);
    view->addActions({act_toggle_toolbar, a->act_read_mode});
    view->addSeparator();
    view->addActions({a->act_next_tab, a->act_previous_tab});
    view->addSeparator();
    view->addActions({a->act_zoom_in, a->act_zoom_out});
    view->addSeparator();
    view->addActions({a->act_page_zoom_in, a->act_page_zoom_out});

    QMenu *tools = bar->addMenu(QStringLiteral("&Herramientas"));
    tools->addAction(a->act_theme);
    tools->addMenu(new SpellingMenu(SpellChecker::shared(), tools));

    QMenu *help = bar->addMenu(QStringLiteral("&Ayuda"));
    help->addAction(a->act_about);
}

void MainWindow::create_extra_toolbars()
{
    editor_toolbar = new FormatToolbar(_central, tabbed_editor->text_editor());
    editor_toolbar->setFloatable(false);
    editor_toolbar->setMovable(false);
    editor_toolbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _central_layout->insertWidget(1, editor_toolbar);
    connect(tabbed_editor->tab_widget, &QTabWidget::currentChanged, this, &MainWindow::on_tab_switched);
}

QList<EditorArea *> MainWindow::_areas() const
{
    QList<EditorArea *> areas;
    if (!tabbed_editor)
        return areas;
    for (int i = 0; i < tabbed_editor->tab_widget->count(); ++i)
        if (auto *area = qobject_cast<EditorArea *>(tabbed_editor->tab_widget->widget(i)))
            areas.append(area);
    return areas;
}

void MainWindow::on_tab_switched(int)
{
    EditorArea *current = tabbed_editor->get_current_editor();
    // Leaving a tab with unsaved edits writes them, so no edit waits on a tab the user cannot see.
    if (_last_current_area && _last_current_area != current && _last_current_area->has_unsaved_changes())
        _last_current_area->save_current_note(true);
    _last_current_area = current;
    if (!current)
        return;
    editor_toolbar->set_editor(current->text_editor);
    action_manager->update_mode_action_icon();
    _refresh_current_from_disk();
}

// A note shown without edits of its own may have been changed since by another program, or by
// another tab: coming back to it, or a change seen in the vault, shows what the file holds now,
// before anything is typed into the old text (which would only end in a conflict copy).
void MainWindow::_refresh_current_from_disk()
{
    EditorArea *current = tabbed_editor ? tabbed_editor->get_current_editor() : nullptr;
    if (current && !current->has_unsaved_changes())
        current->save_current_note(true); // writes nothing; reloads when the file changed
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        _refresh_current_from_disk();
    // The window manager may maximise or restore the window by itself; the record follows (the
    // title bar's glyph follows the same event).
    if (event->type() == QEvent::WindowStateChange)
        _is_maximized = isMaximized();
}

void MainWindow::on_sidebar_note_selected(const QString &note_id, bool is_folder)
{
    tabbed_editor->save_current_note(false);
    if (!tabbed_editor->load_note(note_id, is_folder, QFileInfo(note_id).fileName()))
        return; // the tab kept its note: its edits could not be saved (alert shown)
    _show_search_hit(tabbed_editor->get_current_editor());
    if (!is_folder)
        vault_settings::last_opened_note.write(*config_manager, note_id);
}

void MainWindow::on_open_in_new_tab(const QString &note_id, bool is_folder, const QString &title)
{
    _show_search_hit(tabbed_editor->open_note_in_new_tab(note_id, is_folder, title));
}

void MainWindow::_show_search_hit(EditorArea *area)
{
    // While results are listed, every note the sidebar opens is one of them: it opens at its hit.
    const QString query = search_manager ? search_manager->shown_query() : QString();
    if (area && !query.isEmpty())
        area->select_first_match(query);
}

void MainWindow::on_sidebar_action(const QString &action, const QVariant &arg)
{
    if (action == QLatin1String("export_pdf"))
        action_manager->export_note_pdf(arg.toString());
    else if (action == QLatin1String("note_deleted"))
        _clear_tabs_below(arg.toString());
}

void MainWindow::_clear_tabs_below(const QString &id)
{
    // Every tab that shows the deleted entry, or a note below a deleted folder, is emptied: a save
    // from it would bring the file back.
    QTabWidget *tabs = tabbed_editor->tab_widget;
    for (int i = 0; i < tabs->count(); ++i) {
        auto *area = qobject_cast<EditorArea *>(tabs->widget(i));
        if (!area || !id_is_at_or_below(area->_tab_note_id, id))
            continue;
        _tabs_emptied_by_delete.emplace_back(area, area->_tab_note_id);
        area->clear();
        area->_tab_note_id.clear();
        tabs->setTabText(i, QStringLiteral("Sin nota"));
        tabs->setTabToolTip(i, TabbedEditorArea::_get_tooltip_text(QString()));
    }
}

// "Deshacer" beside the status bar for a while: the entry comes back from the trash where it was.
void MainWindow::_offer_undo_delete(const TrashedItem &item, const QString &title)
{
    if (!_undo_offer)
        return;
    const QPointer<FileManager> store(fm);
    const auto emptied = std::exchange(_tabs_emptied_by_delete, {});
    _undo_offer->offer(QStringLiteral("«%1» se movió a la papelera.").arg(title), [this, store, item, title, emptied] {
        if (!store || store != fm)
            return; // another vault is open now
        try {
            const QString id = fm->restore_item(item);
            sidebar->reload_keeping_state();
            {
                // The row that came back is the current one, as it was before the deletion; made
                // current quietly, so that it opens nothing in the tab shown.
                const QSignalBlocker quiet(sidebar);
                sidebar->select_note(id);
            }
            // The tabs the deletion emptied show their notes again, unless they moved on meanwhile.
            for (const auto &[area, id] : emptied) {
                if (!area || !area->current_note_id.isEmpty() || !area->_tab_note_id.isEmpty())
                    continue;
                tabbed_editor->tab_widget->setCurrentWidget(area);
                tabbed_editor->load_note(id, false, QFileInfo(id).fileName());
            }
            on_editor_status(QStringLiteral("«%1» ha vuelto a su sitio.").arg(title), 4000);
        } catch (const VaultError &e) {
            ModernAlert::show(this, QStringLiteral("Error"), QStringLiteral("No se pudo deshacer: %1").arg(e.message()));
        }
    });
}

void MainWindow::on_note_renamed(const QString &old_id, const QString &new_id)
{
    QTabWidget *tabs = tabbed_editor->tab_widget;
    for (int i = 0; i < tabs->count(); ++i) {
        auto *area = qobject_cast<EditorArea *>(tabs->widget(i));
        if (!area || !id_is_at_or_below(area->_tab_note_id, old_id))
            continue;
        const QString moved = new_id + area->_tab_note_id.mid(old_id.size());
        const bool showing_note = area->current_note_id == area->_tab_note_id;
        const bool title_with_md = tabs->tabText(i).endsWith(QLatin1String(".md"));
        QString title = QFileInfo(moved).fileName();
        if (!title_with_md && title.endsWith(QLatin1String(".md")))
            title.chop(3);
        area->_tab_note_id = moved;
        tabs->setTabText(i, title);
        tabs->setTabToolTip(i, TabbedEditorArea::_get_tooltip_text(moved));
        if (!showing_note)
            continue; // a folder page: nothing is saved from it
        if (area->text_editor->is_loading) {
            // The read in flight names the old path; load again from the new one.
            area->load_note(moved, false, QFileInfo(moved).fileName());
        } else {
            area->current_note_id = moved;
            area->text_editor->current_note_path = moved;
            area->title_edit->setPlainText(QFileInfo(moved).completeBaseName());
        }
    }
    link_updates->entry_moved(old_id, new_id);
    const QString last = vault_settings::last_opened_note.read(*config_manager);
    if (id_is_at_or_below(last, old_id))
        vault_settings::last_opened_note.write(*config_manager, new_id + last.mid(old_id.size()));
}

void MainWindow::on_save_triggered()
{
    if (is_draft) {
        action_manager->save_as_vault();
        return;
    }
    const SaveResult result = tabbed_editor->save_current_note(false);
    if (!result.ok)
        if (EditorArea *area = tabbed_editor->get_current_editor())
            area->alert_save_failure(result);
}

void MainWindow::toggle_editor_toolbar(bool checked)
{
    if (editor_toolbar)
        editor_toolbar->setVisible(checked);
}

void MainWindow::on_editor_status(const QString &msg, int timeout)
{
    if (timeout > 0)
        statusBar()->showMessage(msg, timeout);
    else if (msg.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(msg);
}

void MainWindow::toggle_maximize_restore()
{
    if (isMaximized()) {
        showNormal();
        _is_maximized = false;
    } else {
        showMaximized();
        _is_maximized = true;
    }
    title_bar->update_maximize_icon(_is_maximized);
}

void MainWindow::focus_search()
{
    QWidget *box = title_bar->search_widget;
    if (!box)
        return;
    box->show();
    box->setFocus(Qt::ShortcutFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->selectAll();
}

void MainWindow::show_quick_switcher()
{
    quick_switcher->popup();
    // Listed afresh each time, off the GUI thread: notes come and go between two uses.
    quick_switcher->refresh_from(fm->root_path);
}

void MainWindow::open_note_from_switcher(const QString &note_id, bool new_tab)
{
    if (new_tab) {
        on_open_in_new_tab(note_id, false, QString());
    } else {
        on_sidebar_note_selected(note_id, false);
        if (tabbed_editor->current_note_id() != note_id)
            return; // the current note's edits could not be saved; it stays
    }
    {
        // Shown in the tree as well, without opening it a second time.
        const QSignalBlocker blocker(sidebar);
        sidebar->select_note(note_id);
    }
    if (EditorArea *area = tabbed_editor->get_current_editor())
        area->text_editor->setFocus(Qt::OtherFocusReason);
}

UiThemeMixin::ThemeTargets MainWindow::_theme_targets()
{
    return {tabbed_editor, sidebar ? sidebar->tree_view : nullptr, search_manager, title_bar, statusBar(), this,
            config_manager.get()};
}

namespace {

// Text fields keep their own editing keys: a Delete, Backspace, copy, cut, paste or undo typed in
// the note, the title or the search box acts on that text, never on the window's commands
// (Delete would otherwise delete the note in the tree).
bool text_field_keeps_key(QObject *obj, QKeyEvent *key)
{
    if (!obj->isWidgetType())
        return false;
    if (!qobject_cast<QTextEdit *>(obj) && !qobject_cast<QPlainTextEdit *>(obj) && !qobject_cast<QLineEdit *>(obj)
        && !qobject_cast<QAbstractSpinBox *>(obj))
        return false;
    if (key->key() == Qt::Key_Backspace)
        return true;
    return key->matches(QKeySequence::Delete) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)
           || key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo);
}

} // namespace

bool MainWindow::_is_window_shortcut(QKeyEvent *key) const
{
    // Shift+Tab arrives as Backtab; the actions name it by its keys.
    QKeyCombination combination = key->keyCombination();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ~Qt::KeypadModifier;
    const Qt::Key k = combination.key() == Qt::Key_Backtab ? Qt::Key_Tab : combination.key();
    const QKeySequence pressed(QKeyCombination(modifiers, k));
    const QList<QAction *> own = actions();
    return std::any_of(own.begin(), own.end(), [&](const QAction *action) {
        return action->isEnabled() && action->shortcuts().contains(pressed);
    });
}

bool MainWindow::eventFilter(QObject *obj, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && obj->isWidgetType() && static_cast<QWidget *>(obj)->window() == this) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (text_field_keeps_key(obj, key)) {
            event->accept();
            return true;
        }
        // The window's commands come before a field's own use of the same keys (Ctrl+E moves to
        // the end of the line in a text field on some desktops, Ctrl+H deletes a character): left
        // unaccepted, the key goes to the command.
        if (_is_window_shortcut(key))
            return true;
    }
    if (resize_handler->handle_event(obj, event))
        return true;
    return QMainWindow::eventFilter(obj, event);
}
