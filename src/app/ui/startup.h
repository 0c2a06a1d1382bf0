#pragma once

#include "app/ui/views/main_window.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class QCoreApplication;
class SplashWindow;

// The window that start-up builds for the chosen vault. It is created hidden, asked to load its first
// note with preload_initial_state(), and shown once it emits ready(); its config() names the
// note being loaded. Replace the type and create_main_window() together.
using AppMainWindow = MainWindow;
AppMainWindow *create_main_window(const QString &vault_path, bool is_draft);

// A failure of start-up that ends the process with status 1 (no window could be shown).
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The splash stays up at least this long in all, so a fast start does not flicker.
inline constexpr qint64 kSplashMinimumNs = 1'500'000'000;

// Milliseconds the splash must still stay up after elapsed_ns on the splash clock (truncated; 0 when
// the minimum has passed).
int splash_remaining_ms(qint64 elapsed_ns);

// Loads Qt's Spanish texts for its own dialogs and menus; false (with a warning line) when the
// translations are not installed.
bool install_qt_translations(QCoreApplication &app);

// "tandu_draft_" and the first 8 hexadecimal digits of a random version-4 UUID.
QString draw_draft_vault_name();

// Creates a fresh draft vault folder directly in temp_folder (created if missing), owner-only (0700)
// and exclusively: a name that is already taken is never reused, another one is drawn. Throws
// StartupError when no folder could be created.
QString create_draft_vault(const QString &temp_folder,
                           const std::function<QString()> &draw_name = draw_draft_vault_name);

// The start-up state for the life of the process: the splash, the chosen vault and the main window.
class Startup : public QObject {
    Q_OBJECT
public:
    explicit Startup(QObject *parent = nullptr);
    ~Startup() override;

    // Shows the splash, starts its clock and arms the warm-up 50 ms later (the splash paints first).
    void start();

    std::unique_ptr<SplashWindow> splash;
    QElapsedTimer splash_clock; // monotonic: a clock change cannot stretch the splash time
    QString vault_path;
    bool is_draft = false;
    std::unique_ptr<AppMainWindow> main_window;

    // Where draft vaults are made: the system's temporary folder unless changed.
    QString temp_folder;
    // Builds the main window; tests put a failing one here.
    std::function<AppMainWindow *(const QString &, bool)> window_factory = create_main_window;

public slots:
    void launch();       // when the warm-up has finished
    void close_splash(); // when the main window is ready

signals:
    // The process is to end now with this status (0: first-run dialog cancelled; 1: start-up failed).
    void exit_requested(int status);
    // The main window has been shown and the splash closed.
    void main_window_shown();

private:
    bool _choose_vault();
    void _final_show();
    void _fail(const QString &detail);

    bool _launched = false;
    bool _ready_seen = false;
};

// The whole process: application object, splash, warm-up, vault choice, main window, event loop.
int run_tandu(int argc, char **argv);
