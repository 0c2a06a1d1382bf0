/*
 * Moves a main window's geometry and its toolbar and dock layout to and from the vault
 * configuration, doing nothing when either object is null.
 */
#include "app/ui/ui_state_mixin.h"

#include "app/storage/config_manager.h"

#include <QMainWindow>

bool UiStateMixin::restore_state()
{
    ConfigManager *config = _state_config();
    QMainWindow *window = _state_window();
    if (!config || !window)
        return false;
    bool restored = false;
    const QByteArray geometry = config->get_window_geometry();
    if (!geometry.isEmpty())
        restored = window->restoreGeometry(geometry);
    const QByteArray state = config->get_window_state();
    // Does not affect the result: a stored state without a stored geometry still returns false.
    if (!state.isEmpty())
        window->restoreState(state);
    return restored;
}

void UiStateMixin::save_state()
{
    ConfigManager *config = _state_config();
    QMainWindow *window = _state_window();
    if (!config || !window)
        return;
    config->load_config();
    config->set_window_state(window->saveGeometry(), window->saveState());
}
