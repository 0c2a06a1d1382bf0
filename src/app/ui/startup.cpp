#include "app/ui/startup.h"

#include "app/storage/app_settings.h"
#include "app/storage/config_manager.h"
#include "app/storage/vault_fs.h"
#include "app/themes/theme_manager.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/dialogs/setup_dialog.h"
#include "app/ui/export_command.h"
#include "app/ui/splash_window.h"
#include "app/ui/warmup_worker.h"
#include "app/utils/app_paths.h"
#include "app/utils/diagnostics.h"
#include "app/utils/quit_signals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Test hook: the first-run dialog receives an Escape key press as soon as it shows, so the cancelled
// start can be checked on a platform without input.
constexpr const char *kEscapeSetupHook = "TANDU_TEST_SETUP_ESCAPE";

// Draws that hit an existing name are retried; a temporary folder full of draft names is a failure.
constexpr int kDraftNameAttempts = 100;

// The application palette of the saved theme, without custom colours, so
// the first-run dialog and the main window start in the user's colours.
void apply_saved_theme_palette()
{
    QApplication::setPalette(ThemeManager::get_palette(app_settings::theme.read()));
}

// A start-up failure leaves no window to work in: the line is printed and the user is told before the
// process ends.
void report_startup_failure(const QString &detail)
{
    diag(QStringLiteral("ERROR: %1").arg(detail));
    ModernAlert::show(nullptr, QStringLiteral("Error"), QStringLiteral("Tandu no pudo iniciarse.\n%1").arg(detail));
}

} // namespace

bool install_qt_translations(QCoreApplication &app)
{
    // Qt's own texts (file and colour dialogs, the text fields' context menus) follow the rest of
    // the program into Spanish.
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    diag(QStringLiteral("WARNING: Qt's Spanish translations were not found; its dialogs show in English."));
    return false;
}

AppMainWindow *create_main_window(const QString &vault_path, bool is_draft)
{
    return new MainWindow(vault_path, is_draft);
}

int splash_remaining_ms(qint64 elapsed_ns)
{
    const qint64 remaining_ns = kSplashMinimumNs - elapsed_ns;
    return remaining_ns > 0 ? int(remaining_ns / 1'000'000) : 0;
}

QString draw_draft_vault_name()
{
    return QStringLiteral("tandu_draft_") + QUuid::createUuid().toString(QUuid::Id128).left(8).toLower();
}

QString create_draft_vault(const QString &temp_folder, const std::function<QString()> &draw_name)
{
    if (!QDir().mkpath(temp_folder))
        throw StartupError(QStringLiteral("No se pudo crear la carpeta temporal %1").arg(temp_folder).toStdString());
    for (int attempt = 0; attempt < kDraftNameAttempts; ++attempt) {
        const QString path = QDir(temp_folder).filePath(draw_name());
        const QByteArray native = QFile::encodeName(path);
        // mkdir fails on any existing entry, a link included, so the folder is always our own.
        if (::mkdir(native.constData(), S_IRWXU) == 0) {
            ::chmod(native.constData(), S_IRWXU); // a umask may have removed owner bits
            return path;
        }
        if (errno != EEXIST)
            throw StartupError(QStringLiteral("No se pudo crear la carpeta de borrador %1: %2")
                                   .arg(path, vault_fs::error_text(errno))
                                   .toStdString());
    }
    throw StartupError(QStringLiteral("No se encontró un nombre libre para la carpeta de borrador en %1").arg(temp_folder).toStdString());
}

Startup::Startup(QObject *parent) : QObject(parent), temp_folder(QDir::tempPath()) {}

Startup::~Startup()
{
    // The main window goes first: its file store stops its reader thread while the application lives.
    main_window.reset();
    splash.reset();
}

void Startup::start()
{
    splash = std::make_unique<SplashWindow>();
    splash->show();
    splash_clock.start();
    // The steps of start-up in the log, so that its time can be followed from outside the process.
    diag(QStringLiteral("DEBUG: Start-up: splash shown"));
    connect(splash->worker, &WarmupWorker::finished_warmup, this, &Startup::launch, Qt::QueuedConnection);
    QTimer::singleShot(50, splash.get(), &SplashWindow::start_warmup);
}

void Startup::launch()
{
    if (_launched)
        return;
    _launched = true;

    apply_saved_theme_palette();
    if (!_choose_vault())
        return;

    try {
        main_window.reset(window_factory(vault_path, is_draft));
        if (!main_window)
            throw StartupError("no se construyó ninguna ventana");
    } catch (const std::exception &e) {
        _fail(QStringLiteral("No se pudo construir la ventana principal: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    connect(main_window.get(), &AppMainWindow::ready, this, &Startup::close_splash);

    const std::optional<QString> note = main_window->config()->last_opened_note();
    splash->show_loading_note(note ? QFileInfo(*note).fileName() : QStringLiteral("contenido"));
    QTimer::singleShot(10, main_window.get(), &AppMainWindow::preload_initial_state);
}

// Takes the saved vault, or asks with the first-run dialog. False when the process is to end.
bool Startup::_choose_vault()
{
    const QString saved = app_settings::last_vault_path.read();
    if (!saved.isEmpty() && QFileInfo(saved).isDir()) {
        vault_path = saved;
        is_draft = false;
        return true;
    }

    splash->hide();
    SetupDialog dialog;
    if (qEnvironmentVariableIsSet(kEscapeSetupHook)) {
        QTimer::singleShot(0, &dialog, [&dialog] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&dialog, &escape);
        });
    }
    if (dialog.exec() != QDialog::Accepted || !dialog.selected_vault_path) {
        emit exit_requested(0);
        return false;
    }

    const QString choice = *dialog.selected_vault_path;
    if (choice == QLatin1String(kDraftVaultMarker)) {
        // A draft is never recorded as the last vault: the next start asks again.
        try {
            vault_path = create_draft_vault(temp_folder);
        } catch (const std::exception &e) {
            _fail(QString::fromUtf8(e.what()));
            return false;
        }
        is_draft = true;
    } else {
        app_settings::last_vault_path.write(choice);
        vault_path = choice;
        is_draft = false;
    }
    splash->show();
    splash->set_status(QStringLiteral("Cargando entorno..."));
    return true;
}

void Startup::close_splash()
{
    if (_ready_seen)
        return;
    _ready_seen = true;
    diag(QStringLiteral("DEBUG: Start-up: main window ready"));
    // Time spent in the first-run dialog counts: the clock started with the splash.
    const int remaining_ms = splash_remaining_ms(splash_clock.nsecsElapsed());
    if (remaining_ms > 0) {
        diag(QStringLiteral("DEBUG: Splash load fast. Waiting extra %1ms for smoothness.").arg(remaining_ms));
        // A coarse timer may fire a little early; the minimum is a promise.
        QTimer::singleShot(remaining_ms, Qt::PreciseTimer, this, &Startup::_final_show);
    } else {
        _final_show();
    }
}

void Startup::_final_show()
{
    main_window->show();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    splash->close();
    diag(QStringLiteral("DEBUG: Start-up: main window shown"));
    emit main_window_shown();
}

void Startup::_fail(const QString &detail)
{
    splash->hide();
    report_startup_failure(detail);
    emit exit_requested(1);
}

int run_tandu(int argc, char **argv)
{
    // Exports from the command line and the help text never build a window.
    if (ExportCommand::handles(argc, argv))
        return ExportCommand::main(argc, argv);
    qputenv("QT_LOGGING_RULES", "qt.qpa.services=false");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TanduApp"));
    QApplication::setApplicationName(QStringLiteral("Tandu"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tandu"));

    diag(QStringLiteral("DEBUG: Application base folder: %1").arg(app_base_dir()));
    const QString logo = asset_path(QStringLiteral("assets/logo.png"));
    if (QFileInfo(logo).isFile())
        QApplication::setWindowIcon(QIcon(logo));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    install_qt_translations(app);
    // Hiding the splash or closing the first-run dialog must not end the process.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // Quitting runs the window's last save (aboutToQuit).
    install_quit_signal_handlers(&app, [] { QCoreApplication::quit(); });

    Startup startup;
    QObject::connect(&startup, &Startup::exit_requested, &app, [](int status) { QCoreApplication::exit(status); });
    startup.start();
    return app.exec();
}
