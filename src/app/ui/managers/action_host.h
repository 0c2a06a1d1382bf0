#pragma once

class FileManager;
class QString;
class QWidget;
class Sidebar;
class TabbedEditorArea;

// What the commands of ActionManager need from the window that holds them, and nothing more: the
// widget that owns the actions and parents every dialog a command opens, the current vault's parts,
// and the few steps that belong to the window itself (saving, switching the vault, the theme, the
// status line). The actions reach the window only through this, so the window keeps its children
// to itself and the manager builds without the window's header.
class ActionHost {
public:
    // The parts a vault switch rebuilds; a manager is built with the parts of its vault.
    struct Parts {
        Sidebar *sidebar = nullptr;
        TabbedEditorArea *tabbed_editor = nullptr;
        FileManager *file_manager = nullptr;
    };

    // Owner of the actions (they live as long as it does, or until the manager deletes them) and
    // parent of the dialogs, so they stay above the window and close with it.
    virtual QWidget *action_parent() = 0;
    virtual Parts action_parts() = 0;

    // Writes the current tab's note, reporting the result on the status line (Ctrl+S).
    virtual void save_current_note() = 0;
    // Writes every tab that holds unsaved edits; false when one could not be written (silent: no
    // message and no alert).
    virtual bool save_all_tabs(bool silent) = 0;
    // Opens another vault in the window. False when it stayed on the current one (a job runs, or
    // the user chose to stay with edits that could not be written). The manager that asked is
    // replaced by a new one.
    virtual bool switch_vault(const QString &path) = 0;
    // Shows a note of the current vault in the current tab, as a click in the tree does.
    virtual void open_note(const QString &note_id) = 0;
    // Runs the theme dialog and applies the theme it saved.
    virtual void choose_theme() = 0;
    virtual void show_status(const QString &message, int timeout_ms) = 0;

protected:
    ~ActionHost() = default; // never deleted through the interface
};
