#pragma once

class ConfigManager;
class QMainWindow;

// The window's geometry and state kept in the vault configuration ("window_geometry",
// "window_state"): restored while the window builds its interface, saved whenever the window
// closes or hides and when the application quits.
class UiStateMixin {
public:
    virtual ~UiStateMixin() = default;

    // Applies what the vault configuration holds; true when a geometry was stored and applied.
    bool restore_state();
    // Writes the current geometry and state. The file is re-read first, so keys that the editor
    // areas wrote through their own ConfigManager (the last opened note) are kept.
    void save_state();

protected:
    virtual QMainWindow *_state_window() = 0;
    virtual ConfigManager *_state_config() = 0;
};
