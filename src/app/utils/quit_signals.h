#pragma once

#include <functional>

class QObject;

// Termination requests from outside (SIGTERM at shutdown or from `kill`, SIGINT from a terminal,
// SIGHUP when the terminal goes) would otherwise end the process on the spot, losing the edits
// the autosave has not written yet. They are turned into `on_signal` run on the GUI thread, which
// quits the application the ordinary way. A second request while that runs ends the process at
// once, as the signal normally would.
void install_quit_signal_handlers(QObject *context, std::function<void()> on_signal);
