/*
 * Builds the window's commands as actions and carries out those for vaults, new notes, read mode
 * and dialogs; the rest go on to the sidebar, the tab area, the find bar or the host. The parts of
 * the current vault are taken once, at construction, while the editor a command works on is looked
 * up when it is triggered. A successful vault switch replaces the manager while its own method is
 * still running, so code after a switch may use only locals and the host. Commands that make a
 * vault therefore finish their work on disk first and switch afterwards.
 */
#include "app/ui/managers/action_manager.h"

#include "app/storage/file_manager.h"
#include "app/storage/vault_fs.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/dialogs/options_dialog.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/find_bar.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/reveal_in_file_manager.h"
#include "app/ui/sidebar.h"
#include "app/ui/tabbed_editor_area.h"
#include "app/utils/app_paths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QtGlobal>

// Being static, the chooser is shared by successive managers, so a replacement stays in force
// after a vault switch.
ActionManager::DirectoryChooser ActionManager::directory_chooser =
    [](QWidget *parent, const QString &caption, const QString &dir) {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    };

QString ActionManager::documents_folder()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral("Documentos"));
}

// The host must have its widget and parts ready by now: create_actions makes the actions children
// of window and ends by asking the tab area for its current editor.
ActionManager::ActionManager(ActionHost &host)
    : _host(host), window(host.action_parent()), sidebar(host.action_parts().sidebar),
      tabbed_editor(host.action_parts().tabbed_editor), file_manager(host.action_parts().file_manager),
      _jobs_context(std::make_unique<QObject>())
{
    create_actions();
}

ActionManager::~ActionManager()
{
    // No thread object is destroyed while its thread runs, and none outlives the file store it reads.
    _release_jobs();
    // The actions are children of the window; deleting them also takes them out of the window and
    // out of every menu.
    qDeleteAll(actions());
}

QList<QAction *> ActionManager::actions() const
{
    // A new action has to be added here as well as in create_actions. The destructor deletes
    // exactly this list, so an action left out would stay in the window with its shortcut and a
    // slot that points to a destroyed manager. The pointers have no initial value, so
    // create_actions must also set each of them.
    return {act_new_vault,  act_open_vault, act_open_explorer, act_new_root,  act_new_folder_root, act_new_child,
            act_new_folder_child, act_mode_toggle, act_export_pdf, act_export_doc, act_backup, act_save,
            act_exit,       act_options,    act_undo,          act_redo,      act_cut,             act_copy,
            act_paste,      act_delete,     act_zoom_in,       act_zoom_out,  act_page_zoom_in,    act_page_zoom_out,
            act_theme,      act_about,      act_new_note,      act_new_folder, act_close_tab, act_next_tab,
            act_previous_tab, act_read_mode, act_bold,         act_italic,    act_find,            act_replace,
            act_find_next,  act_find_previous};
}

QAction *ActionManager::_make(const QString &text, const std::function<void()> &slot)
{
    auto *action = new QAction(text, window);
    // The slots capture the manager, but the receiver is window, which lives longer. What ends the
    // connection in time is the deletion of the action in the destructor. The wrapping lambda
    // drops the checked flag that triggered carries; an empty slot leaves the action unconnected.
    if (slot)
        QObject::connect(action, &QAction::triggered, window, [slot] { slot(); });
    return action;
}

NoteEditor *ActionManager::get_active_editor() const
{
    // Asked for anew at each call, since the current tab changes between two commands. The result
    // can be null, and the callers here test for it.
    return tabbed_editor ? tabbed_editor->text_editor() : nullptr;
}

void ActionManager::create_actions()
{
    // An editing command acts on the editor of the current tab at the moment it is triggered.
    auto on_editor = [this](auto command, bool changes_text) {
        // Copy and the zoom commands pass false for changes_text and run whatever accepts_edits
        // says; undo, redo, cut and paste pass true and do nothing on an editor that takes no
        // edits.
        return [this, command, changes_text] {
            NoteEditor *editor = get_active_editor();
            if (!editor || (changes_text && !editor->accepts_edits()))
                return;
            command(editor);
        };
    };

    act_new_vault = _make(QStringLiteral("Nueva Bóveda..."), [this] { new_vault(); });
    act_open_vault = _make(QStringLiteral("Abrir Bóveda..."), [this] { open_vault(); });
    act_open_explorer = _make(QStringLiteral("Abrir en Explorador de Archivos"), [this] { open_vault_in_explorer(); });
    act_new_root = _make(QStringLiteral("Nueva Nota Raíz"), [this] { sidebar->add_root_note(); });
    act_new_folder_root = _make(QStringLiteral("Nueva Carpeta Raíz"), [this] { sidebar->add_root_folder(); });
    act_new_child = _make(QStringLiteral("Nueva Nota Hija"), [this] { sidebar->add_child_note(); });
    act_new_folder_child = _make(QStringLiteral("Nueva Carpeta Hija"), [this] { sidebar->add_child_folder(); });
    // Made without text: update_mode_action_icon gives it an icon and a tooltip at the end of this
    // method. The shortcut for the same toggle sits on act_read_mode, so the two actions do not
    // compete for one key.
    act_mode_toggle = _make(QString(), [this] { toggle_read_mode(); });

    act_export_pdf = _make(QStringLiteral("Exportar PDF"), [this] { export_note_pdf(tabbed_editor->current_note_id()); });
    act_export_doc = _make(QStringLiteral("Exportar Documento..."), [this] { export_note_doc(tabbed_editor->current_note_id()); });
    act_backup = _make(QStringLiteral("Crear Copia de Seguridad..."), [this] { show_backup_dialog(); });

    act_save = _make(QStringLiteral("Guardar Nota"), [this] { _host.save_current_note(); });
    // A standard key takes the binding of the platform the program runs on, unlike the sequences
    // spelled out further down, which are the same everywhere.
    act_save->setShortcut(QKeySequence::Save);
    act_exit = _make(QStringLiteral("Salir"), [this] { window->close(); });
    act_exit->setShortcut(QKeySequence::Quit);
    act_options = _make(QStringLiteral("Opciones..."), [this] { show_options_dialog(); });

    act_undo = _make(QStringLiteral("Deshacer"), on_editor([](NoteEditor *e) { e->undo(); }, true));
    act_undo->setShortcut(QKeySequence::Undo);
    act_redo = _make(QStringLiteral("Rehacer"), on_editor([](NoteEditor *e) { e->redo(); }, true));
    act_redo->setShortcut(QKeySequence::Redo);
    act_cut = _make(QStringLiteral("Cortar"), on_editor([](NoteEditor *e) { e->cut(); }, true));
    act_cut->setShortcut(QKeySequence::Cut);
    act_copy = _make(QStringLiteral("Copiar"), on_editor([](NoteEditor *e) { e->copy(); }, false));
    act_copy->setShortcut(QKeySequence::Copy);
    act_paste = _make(QStringLiteral("Pegar"), on_editor([](NoteEditor *e) { e->paste(); }, true));
    act_paste->setShortcut(QKeySequence::Paste);
    act_delete = _make(QStringLiteral("Eliminar Nota"), [this] { sidebar->delete_note(); });
    act_delete->setShortcut(QKeySequence::Delete);

    act_zoom_in = _make(QStringLiteral("Zoom Texto (+)"), on_editor([](NoteEditor *e) { e->textZoomIn(); }, false));
    act_zoom_in->setShortcut(QKeySequence::ZoomIn);
    act_zoom_out = _make(QStringLiteral("Zoom Texto (-)"), on_editor([](NoteEditor *e) { e->textZoomOut(); }, false));
    act_zoom_out->setShortcut(QKeySequence::ZoomOut);
    act_page_zoom_in = _make(QStringLiteral("Zoom Imagen (+)"), on_editor([](NoteEditor *e) { e->imageZoomIn(); }, false));
    act_page_zoom_in->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift++")));
    act_page_zoom_out = _make(QStringLiteral("Zoom Imagen (-)"), on_editor([](NoteEditor *e) { e->imageZoomOut(); }, false));
    act_page_zoom_out->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+-")));

    act_theme = _make(QStringLiteral("Tema"), [this] { _host.choose_theme(); });
    act_about = _make(QStringLiteral("Acerca de"), [this] { show_about(); });

    act_new_note = _make(QStringLiteral("Nueva Nota"), [this] { new_note(); });
    act_new_note->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    act_new_folder = _make(QStringLiteral("Nueva Carpeta..."), [this] { new_folder(); });
    act_new_folder->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    act_close_tab = _make(QStringLiteral("Cerrar Pestaña"),
                          [this] { tabbed_editor->close_tab(tabbed_editor->tab_widget->currentIndex()); });
    act_close_tab->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    act_next_tab = _make(QStringLiteral("Pestaña Siguiente"), [this] { tabbed_editor->next_tab(); });
    // Both keys belong to one action; the first in the list is its primary shortcut, the one a
    // menu shows.
    act_next_tab->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Tab")), QKeySequence(QStringLiteral("Ctrl+PgDown"))});
    act_previous_tab = _make(QStringLiteral("Pestaña Anterior"), [this] { tabbed_editor->previous_tab(); });
    act_previous_tab->setShortcuts(
        {QKeySequence(QStringLiteral("Ctrl+Shift+Tab")), QKeySequence(QStringLiteral("Ctrl+PgUp"))});
    act_read_mode = _make(QStringLiteral("Modo Lectura / Edición"), [this] { toggle_read_mode(); });
    act_read_mode->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));

    // Bold and italic from the keyboard act on the note being typed in, never on a note behind the
    // search box or the title the keyboard is in.
    auto in_note = [this](auto command) {
        return [this, command] {
            NoteEditor *editor = get_active_editor();
            QWidget *focus = QApplication::focusWidget();
            // Focus on nothing, or on a button or a tree, does not count as another field, so the
            // command still reaches the note. The editor is exempted before the casts, so that
            // being a text widget itself cannot rule it out.
            const bool other_field = focus && focus != editor
                                     && (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)
                                         || qobject_cast<QTextEdit *>(focus));
            if (editor && editor->accepts_edits() && !other_field)
                command(editor);
        };
    };
    act_bold = _make(QStringLiteral("Negrita"), in_note([](NoteEditor *e) { e->toggle_bold(); }));
    act_bold->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    act_italic = _make(QStringLiteral("Cursiva"), in_note([](NoteEditor *e) { e->toggle_italic(); }));
    act_italic->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));

    auto on_find_bar = [this](auto command) {
        return [this, command] {
            // The bar is taken from the current tab at the moment of the command, so each search
            // stays with the tab on screen; without a tab nothing happens.
            if (EditorArea *area = tabbed_editor->get_current_editor())
                command(area->find_bar);
        };
    };
    act_find = _make(QStringLiteral("Buscar en la Nota..."), on_find_bar([](FindBar *bar) { bar->open(false); }));
    act_find->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    act_replace = _make(QStringLiteral("Reemplazar..."), on_find_bar([](FindBar *bar) { bar->open(true); }));
    act_replace->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    act_find_next = _make(QStringLiteral("Buscar Siguiente"), on_find_bar([](FindBar *bar) { bar->find_next(); }));
    act_find_next->setShortcut(QKeySequence(QStringLiteral("F3")));
    act_find_previous = _make(QStringLiteral("Buscar Anterior"), on_find_bar([](FindBar *bar) { bar->find_previous(); }));
    act_find_previous->setShortcut(QKeySequence(QStringLiteral("Shift+F3")));

    // Has to come after act_mode_toggle is made, because it writes to that action.
    update_mode_action_icon();
}

QString ActionManager::_ask_and_create_vault_folder(QString &name_out)
{
    const QString parent = directory_chooser(window, QStringLiteral("Seleccionar ubicación para la nueva bóveda"),
                                             documents_folder());
    if (parent.isEmpty())
        return {};
    const auto [name, ok] = ModernInput::get_text(window, QStringLiteral("Nueva Bóveda"), QStringLiteral("Nombre de la bóveda:"));
    const QString trimmed = name.trimmed();
    if (!ok || trimmed.isEmpty())
        return {};
    // Set before anything is created, so a filled name does not mean success: callers go by the
    // returned path. The folder itself gets the trimmed name.
    name_out = name;
    const QString folder = QDir(parent).filePath(trimmed);
    // An existing folder is refused, never adopted. The callers rely on this: when a later step
    // fails they delete the folder they got, which must therefore hold nothing that was there
    // before.
    if (vault_fs::entry_exists(folder)) {
        ModernAlert::show(window, QStringLiteral("Error"), QStringLiteral("Ya existe una carpeta con ese nombre."));
        return {};
    }
    QString error;
    // A typed name may contain separators. With /home/u chosen and trabajo/notas typed, above is
    // /home/u/trabajo, which make_path sees to first, and make_dir then makes only the last level,
    // notas.
    const QString above = QFileInfo(folder).absolutePath();
    if (!vault_fs::make_path(above, &error) || !vault_fs::make_dir(folder, &error)) {
        ModernAlert::show(window, QStringLiteral("Error"), QStringLiteral("No se pudo crear la bóveda: %1").arg(error));
        return {};
    }
    return folder;
}

void ActionManager::new_vault()
{
    QString name;
    const QString folder = _ask_and_create_vault_folder(name);
    if (folder.isEmpty())
        return;
    QString error;
    // The second folder is tried only when the first succeeded, so error holds the message of the
    // step that failed.
    if (!vault_fs::make_path(QDir(folder).filePath(QStringLiteral(".obsidian")), &error)
        || !vault_fs::make_path(QDir(folder).filePath(QStringLiteral("images")), &error)) {
        ModernAlert::show(window, QStringLiteral("Error"), QStringLiteral("No se pudo crear la bóveda: %1").arg(error));
        return;
    }
    // This manager is replaced by the switch: what follows uses only the host.
    ActionHost &host = _host;
    // window is a member, so after the switch it could only be read through a manager that is
    // gone; the widget it points to belongs to the host and stays.
    QWidget *parent = window;
    if (!host.switch_vault(folder)) {
        // The window stayed on its vault (a note that could not be saved was kept, or a job runs):
        // the vault just made is not left behind. rmdir takes only empty folders, so nothing put
        // there meanwhile is lost.
        const QDir made(folder);
        // The inner folders go first, because the outer one can be removed only once it is empty.
        // If a file was put in images, both images and the vault folder stay.
        made.rmdir(QStringLiteral(".obsidian"));
        made.rmdir(QStringLiteral("images"));
        QDir().rmdir(folder);
        return;
    }
    ModernInfo::show(parent, QStringLiteral("Éxito"), QStringLiteral("Bóveda creada: %1").arg(name));
}

std::optional<QString> ActionManager::_current_folder() const
{
    const EditorArea *area = tabbed_editor->get_current_editor();
    if (!area)
        return std::nullopt;
    // With no note loaded, the tab's own id names the folder it shows; when that is empty too, the
    // result is none, which stands for the top level.
    if (area->current_note_id.isEmpty())
        return area->_tab_note_id.isEmpty() ? std::nullopt : std::optional<QString>(area->_tab_note_id); // a folder page
    // The folder is what precedes the last separator: Trabajo/Ideas/Plan has it at index 13 and
    // gives Trabajo/Ideas, while Plan has none, cut is -1 and the result is the top level.
    const qsizetype cut = area->current_note_id.lastIndexOf(QDir::separator());
    return cut > 0 ? std::optional<QString>(area->current_note_id.left(cut)) : std::nullopt;
}

void ActionManager::new_note()
{
    const std::optional<QString> id = sidebar->create_untitled_note(_current_folder());
    if (!id)
        return;
    _host.open_note(*id);
    EditorArea *area = tabbed_editor->get_current_editor();
    // open_note returns no result, so the tab is checked: if it still shows another note, the
    // keyboard must not land in that note's title.
    if (area && area->current_note_id == *id)
        area->edit_title_after_load();
    // The row shows where the note went; showing it must not open the note a second time.
    const QSignalBlocker blocker(sidebar);
    sidebar->select_note(*id);
}

void ActionManager::new_folder()
{
    sidebar->add_folder_in(_current_folder());
}

void ActionManager::open_vault()
{
    const QString folder = directory_chooser(window, QStringLiteral("Abrir Bóveda (Seleccionar Carpeta)"), documents_folder());
    // Nothing was created on disk, so a refused switch leaves nothing to undo. The call comes last
    // because a successful one replaces this manager.
    if (!folder.isEmpty())
        _host.switch_vault(folder);
}

void ActionManager::open_vault_in_explorer()
{
    reveal_in_file_manager(window, file_manager->root_path);
}

namespace {

// Copies the folder tree from to below to (which must exist): folders, files and links as links.
bool copy_tree(const QString &from, const QString &to, QString *error)
{
    // Hidden is needed for dot folders such as .obsidian. Without the FollowSymlinks flag a link
    // to a folder is listed but not entered, so a link that points back up the tree cannot make
    // the walk endless.
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The path below from is kept below to: with from /a/draft and to /b/Vault, the entry
        // /a/draft/images/x.png goes to /b/Vault/images/x.png.
        const QString target = QDir(to).filePath(source.relativeFilePath(info.filePath()));
        // Links are tested first because isDir follows them: a link to a folder would otherwise be
        // copied as an ordinary empty folder.
        if (info.isSymLink()) {
            if (!QFile::link(info.symLinkTarget(), target)) {
                *error = QStringLiteral("%1: no se pudo copiar el enlace").arg(info.filePath());
                return false;
            }
        } else if (info.isDir()) {
            if (!vault_fs::make_path(target, error))
                return false;
        } else {
            QFile file(info.filePath());
            if (!file.copy(target)) {
                *error = QStringLiteral("%1: %2").arg(info.filePath(), file.errorString());
                // The walk stops at the first failure and leaves what it has already copied for
                // the caller to remove. error is written without a test, so it must not be null.
                return false;
            }
        }
    }
    return true;
}

} // namespace

void ActionManager::save_as_vault()
{
    // This manager is replaced by the switch: what follows uses only the host.
    ActionHost &host = _host;
    QWidget *parent = window;
    // Every edit goes to the draft first, so the copy holds all of it.
    if (!host.save_all_tabs(false))
        return;
    // Read before the switch, while the tab area of the old vault still exists; the id is needed
    // afterwards to show the same note again.
    const QString open_note = tabbed_editor->current_note_id();
    QString name;
    const QString folder = _ask_and_create_vault_folder(name);
    if (folder.isEmpty())
        return;
    QString error;
    if (!copy_tree(file_manager->root_path, folder, &error)) {
        // The draft itself is untouched; the partial copy is of no use.
        vault_fs::remove_entry(folder, nullptr);
        ModernAlert::show(parent, QStringLiteral("Error"), QStringLiteral("No se pudo crear la bóveda: %1").arg(error));
        return;
    }
    if (!host.switch_vault(folder))
        return;
    // The file store is fetched again from the host, since the member belongs to the vault just
    // left. Ids are relative to the vault, so Trabajo/Plan names the copied note in the new one;
    // if it is not there, the tab is left as the switch set it up.
    if (!open_note.isEmpty() && host.action_parts().file_manager->file_exists(open_note))
        host.open_note(open_note);
    ModernInfo::show(parent, QStringLiteral("Éxito"), QStringLiteral("Bóveda creada: %1").arg(name));
}

void ActionManager::toggle_read_mode()
{
    NoteEditor *editor = get_active_editor();
    if (!editor)
        return;
    // Only the editor of the current tab changes mode. The icon and the status message then read
    // the mode back from the editor instead of assuming that the change took effect; the message
    // stays for 2000 ms.
    editor->setReadOnly(!editor->isReadOnly());
    update_mode_action_icon();
    _host.show_status(
        QStringLiteral("Modo cambiado a: %1").arg(editor->isReadOnly() ? QStringLiteral("Lectura") : QStringLiteral("Edición")),
        2000);
}

void ActionManager::update_mode_action_icon()
{
    NoteEditor *editor = get_active_editor();
    // The icon reflects the editor that is current at this call, so the method has to run again
    // when another tab comes to the front. Without an editor it shows the editing icon.
    const bool read_only = editor && editor->isReadOnly();
    if (read_only) {
        act_mode_toggle->setIcon(QIcon(asset_path(QStringLiteral("assets/icons/read.svg"))));
        act_mode_toggle->setToolTip(QStringLiteral("Modo Lectura (Clic para Editar)"));
    } else {
        act_mode_toggle->setIcon(QIcon(asset_path(QStringLiteral("assets/icons/edit.svg"))));
        act_mode_toggle->setToolTip(QStringLiteral("Modo Edición (Clic para Leer)"));
    }
    act_mode_toggle->setText(QString());
}

void ActionManager::show_options_dialog()
{
    // Without a file store the dialog gets an empty path. exec returns only when the dialog is
    // closed, so it can live on the stack.
    OptionsDialog dialog(window, file_manager ? file_manager->root_path : QString());
    dialog.exec();
}

void ActionManager::show_about()
{
    // qVersion gives the version of the Qt library loaded at run time, which can differ from the
    // one the program was built with.
    ModernInfo::show(window, QStringLiteral("Acerca de"),
                     QStringLiteral("Tandu\n\nUna aplicación jerárquica para tomar notas.\n"
                                    "Construida con Qt %1 y Archivos Markdown.")
                         .arg(QString::fromLatin1(qVersion())));
}
