/*
 * Turns termination signals into a callback on the GUI thread by way of a pipe. The handler, which
 * may interrupt any code, only restores the default actions and writes one byte; the notifier on
 * the pipe's read end then wakes the event loop, which runs the callback. The pipe is global
 * because a signal handler takes no context.
 */
#include "app/utils/quit_signals.h"

#include "app/utils/diagnostics.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls: the GUI thread does the rest when the byte arrives.
void on_quit_signal(int number)
{
    for (int s : kSignals)
        std::signal(s, SIG_DFL);
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

} // namespace

void install_quit_signal_handlers(QObject *context, std::function<void()> on_signal)
{
    // Opened once and reused by later calls. Non-blocking, so that the read loop below stops at an
    // empty pipe instead of freezing the GUI thread.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        diag(QStringLiteral("WARNING: termination signals cannot be caught; unsaved edits may be lost on them."));
        return;
    }
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [on_signal = std::move(on_signal)] {
        char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1) {
        }
        diag(QStringLiteral("DEBUG: Termination requested (signal %1); saving and quitting.").arg(int(byte)));
        on_signal();
    });
    // Installed last, when the pipe and its reader already exist.
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        sigaction(s, &action, nullptr);
}
