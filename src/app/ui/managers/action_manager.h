#pragma once

#include "app/ui/managers/action_host.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class BackupRunner;
class EditorArea;
class FileManager;
class MultiPDFExportWorker;
class NoteEditor;
class PDFExportWorker;
class QAction;
class QObject;
class QProgressBar;
class QProgressDialog;
class QWidget;
class Sidebar;
class TabbedEditorArea;

// Every command of the main window as a QAction, each connected to what carries it out, and the
// vault commands themselves (new, open, reveal, save a draft as a vault), read mode and the about
// box. Rebuilt with the window's widgets on every vault switch: the destructor removes its actions
// from the window and deletes them, so no action of a previous vault survives (two live actions
// with one shortcut would make Qt fire neither, and an old one would reach deleted widgets).
class ActionManager {
public:
    // host outlives the manager; the actions become children of host.action_parent().
    explicit ActionManager(ActionHost &host);
    ~ActionManager();
    ActionManager(const ActionManager &) = delete;
    ActionManager &operator=(const ActionManager &) = delete;

    QAction *act_new_vault;
    QAction *act_open_vault;
    QAction *act_open_explorer;
    QAction *act_new_root;
    QAction *act_new_folder_root;
    QAction *act_new_child;
    QAction *act_new_folder_child;
    QAction *act_mode_toggle;
    QAction *act_export_pdf;
    QAction *act_export_doc;
    QAction *act_backup;
    QAction *act_save;
    QAction *act_exit;
    QAction *act_options;
    QAction *act_undo;
    QAction *act_redo;
    QAction *act_cut;
    QAction *act_copy;
    QAction *act_paste;
    QAction *act_delete;
    QAction *act_zoom_in;
    QAction *act_zoom_out;
    QAction *act_page_zoom_in;
    QAction *act_page_zoom_out;
    QAction *act_theme;
    QAction *act_about;
    // The everyday keys, each also in a menu.
    QAction *act_new_note;      // Ctrl+N
    QAction *act_new_folder;    // Ctrl+Shift+N
    QAction *act_close_tab;     // Ctrl+W
    QAction *act_next_tab;      // Ctrl+Tab
    QAction *act_previous_tab;  // Ctrl+Shift+Tab
    QAction *act_read_mode;     // Ctrl+E: the same toggle as the title bar's button
    QAction *act_bold;          // Ctrl+B
    QAction *act_italic;        // Ctrl+I
    QAction *act_find;          // Ctrl+F
    QAction *act_replace;       // Ctrl+H
    QAction *act_find_next;     // F3
    QAction *act_find_previous; // Shift+F3

    // Every action above, in table order (the window attaches them all, so shortcuts work with
    // every menu closed).
    QList<QAction *> actions() const;

    void create_actions();
    NoteEditor *get_active_editor() const;

    void new_vault();
    void open_vault();
    void open_vault_in_explorer();
    // Draft mode: copies the draft vault into a folder the user names, then works there.
    void save_as_vault();
    // A note "Sin título" in the folder of the note shown (the vault's top level without one),
    // opened with the keyboard in its title, so that typing names it.
    void new_note();
    // Asks for a name and makes a folder where new_note would make a note.
    void new_folder();
    void toggle_read_mode();
    void update_mode_action_icon();
    void show_about();
    // Runs the options dialog modally; its result is not used (the setting is read where it is needed).
    void show_options_dialog();

    // Export and backup commands (action_manager_export.cpp). The PDF exports and the backup run
    // on a thread behind a window-modal progress dialog; at most one of them runs at a time.
    // One note to PDF, or the tree's selection as a ZIP of PDFs when it holds more than one row.
    void export_note_pdf(const QString &note_id);
    // selection: (note id, title) pairs as Sidebar::get_selected_notes gives them.
    void export_multiple_pdf(const QList<QPair<QString, QString>> &selection);
    // The current tab's text as ODT or DOCX, named after note_id.
    void export_note_doc(const QString &note_id);
    void show_backup_dialog();

    // A PDF export or a backup is running.
    bool job_running() const;
    // Blocks until a running export or backup has ended (at quit): nothing is cut off half written.
    void wait_for_jobs();

    QPointer<PDFExportWorker> pdf_worker; // the running single-note export, or none
    QPointer<MultiPDFExportWorker> multi_pdf_worker;
    QPointer<BackupRunner> backup_runner;

    // The save dialog behind every export and backup; tests replace it. Arguments: parent,
    // caption, proposed path (the home folder joined with the default name), filter. An empty
    // result means cancelled.
    using SaveFileChooser =
        std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;
    static SaveFileChooser save_file_chooser;

    // The folder dialog behind new vault, open vault and save-as-vault; tests replace it.
    // Arguments: parent, caption, starting folder. An empty result means cancelled.
    using DirectoryChooser = std::function<QString(QWidget *, const QString &, const QString &)>;
    static DirectoryChooser directory_chooser;

    // "Documentos" in the user's home folder, where the folder dialogs start.
    static QString documents_folder();

private:
    ActionHost &_host;
    QWidget *window;                 // the host's widget: owner of the actions, parent of the dialogs
    Sidebar *sidebar;                // the host's, at construction
    TabbedEditorArea *tabbed_editor; // the host's, at construction
    FileManager *file_manager;       // the host's, at construction

    QAction *_make(const QString &text, const std::function<void()> &slot);
    // The folder of the current tab's note, or the folder the tab shows; none for the top level.
    std::optional<QString> _current_folder() const;
    // Asks for a parent folder and a name, and creates the empty folder; the folder's path, or empty
    // when cancelled or failed (the failure has been reported). name_out gets the name as typed.
    QString _ask_and_create_vault_folder(QString &name_out);

    // The save dialog with the extension rule: the final path, or none when cancelled or when the
    // user declined to replace a file the appended extension led to.
    std::optional<QString> _ask_save_path(const QString &caption, const QString &default_name, const QString &filter,
                                          const QString &extension);
    // Refuses (with a message) when another export or backup runs.
    bool _refuse_if_busy();
    // Writes the unsaved edits of every tab that shows note_id, as Ctrl+S does. False when a save
    // failed (its alert shown). A save that went to a conflict copy moves note_id to the copy,
    // which holds the text the user sees.
    bool _save_before_export(QString &note_id);
    QProgressDialog *_open_progress(const QString &title, const QString &label, bool cancellable);
    void _close_progress();
    void _show_progress(int done, int total, const QString &label);
    void _on_pdf_export_finished(bool success, const QString &text);
    void _on_multi_pdf_export_finished();
    void _on_backup_finished(bool success, const QString &message);
    void _release_jobs();

    QPointer<QProgressDialog> _progress;
    QPointer<QProgressBar> _progress_bar;
    // The receiver of the jobs' signals: destroyed with the manager, it takes any signal still
    // queued for it along, so no completion step runs on a manager that is gone.
    std::unique_ptr<QObject> _jobs_context;
};
