#pragma once

#include <QList>
#include <QString>
#include <functional>

class FileManager;
class MainWindow;
class NoteEditor;
class QAction;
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
    explicit ActionManager(MainWindow *main_window);
    ~ActionManager();
    ActionManager(const ActionManager &) = delete;
    ActionManager &operator=(const ActionManager &) = delete;

    MainWindow *window;
    Sidebar *sidebar;                // the window's, at construction
    TabbedEditorArea *tabbed_editor; // the window's, at construction
    FileManager *file_manager;       // the window's, at construction

    QAction *act_new_vault;
    QAction *act_open_vault;
    QAction *act_open_explorer;
    QAction *act_new_root;
    QAction *act_new_folder_root;
    QAction *act_new_child;
    QAction *act_new_folder_child;
    QAction *act_mode_toggle;
    // The export and backup commands and the theme dialog are created disabled: their commands come
    // with the export and theme features, which connect and enable these actions.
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
    void toggle_read_mode();
    void update_mode_action_icon();
    void show_about();
    // Runs the options dialog modally; its result is not used (the setting is read where it is needed).
    void show_options_dialog();

    // The folder dialog behind new vault, open vault and save-as-vault; tests replace it.
    // Arguments: parent, caption, starting folder. An empty result means cancelled.
    using DirectoryChooser = std::function<QString(QWidget *, const QString &, const QString &)>;
    static DirectoryChooser directory_chooser;

    // "Documentos" in the user's home folder, where the folder dialogs start.
    static QString documents_folder();

private:
    QAction *_make(const QString &text, const std::function<void()> &slot);
    // Asks for a parent folder and a name, and creates the empty folder; the folder's path, or empty
    // when cancelled or failed (the failure has been reported). name_out gets the name as typed.
    QString _ask_and_create_vault_folder(QString &name_out);
};
