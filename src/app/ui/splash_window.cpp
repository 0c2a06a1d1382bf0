/*
 * Builds a small frameless window with a logo, a title, a status line and a progress bar, and runs
 * a WarmupWorker behind it. The constructor lays out the widgets and connects the worker without
 * starting it; start_warmup() starts it, and from then on its signals write straight to the bar
 * and the status label. set_status() and show_loading_note() write to that same label, so the
 * latest text wins. The worker is a child of the window and is waited for before it is deleted, on
 * replacement as on destruction.
 */
#include "app/ui/splash_window.h"

#include "app/themes/fixed_colors.h"
#include "app/themes/style.h"
#include "app/ui/warmup_worker.h"

#include "app/utils/app_paths.h"
#include "app/utils/diagnostics.h"

#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

namespace {

QString splash_style()
{
    const SplashColors &c = fixed_colors().splash;
    const QString css = QStringLiteral(R"(
QWidget#SplashContainer {
    background-color: {background};
    border-radius: 16px;
    border: 1px solid {border};
}
QLabel {
    color: {text};
    background-color: transparent;
}
QProgressBar {
    border: none;
    background-color: {bar};
    border-radius: 2px;
    height: 4px;
    max-height: 4px;
}
QProgressBar::chunk {
    background-color: {bar_chunk};
    border-radius: 2px;
}
)");
    return fill_slots(css, {{"background", c.background}, {"border", c.border}, {"text", c.text},
                            {"bar", c.bar}, {"bar_chunk", c.bar_chunk}});
}

} // namespace

SplashWindow::SplashWindow(const QString &logo_file) : worker(nullptr)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    // The window paints no background of its own, so the area outside the container's rounded
    // corners stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(380, 260);

    container = new QWidget(this);
    // The style sheet selects the container by this name; under another one it would lose its
    // background, border and rounded corners.
    container->setObjectName(QStringLiteral("SplashContainer"));
    auto *shadow = new QGraphicsDropShadowEffect(container);
    shadow->setBlurRadius(30);
    shadow->setOffset(0, 10);
    shadow->setColor(fixed_colors().splash.shadow);
    container->setGraphicsEffect(shadow);
    setCentralWidget(container);

    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(30, 40, 30, 40);
    layout->setSpacing(15);
    layout->setAlignment(Qt::AlignCenter);

    logo_label = new QLabel(container);
    logo_label->setAlignment(Qt::AlignCenter);
    const QString logo = logo_file.isEmpty() ? asset_path(QStringLiteral("assets/logo.png")) : logo_file;
    const QPixmap pixmap(logo);
    // Both checks matter: a file may exist and still not decode as an image. Either failure shows
    // the letter instead. A 160x80 logo is scaled to 80x40, keeping its proportions.
    if (QFileInfo(logo).isFile() && !pixmap.isNull()) {
        logo_label->setPixmap(pixmap.scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        logo_label->setText(QStringLiteral("T"));
        logo_label->setFont(QFont(QStringLiteral("Segoe UI"), 48, QFont::Bold));
        logo_label->setStyleSheet(QStringLiteral("color: %1;").arg(fixed_colors().splash.logo_text));
    }
    layout->addWidget(logo_label);

    auto *title = new QLabel(QStringLiteral("Tandu"), container);
    title->setFont(QFont(QStringLiteral("Segoe UI"), 20, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("margin-top: 5px;"));
    layout->addWidget(title);

    layout->addStretch();

    status_label = new QLabel(QStringLiteral("Iniciando..."), container);
    status_label->setTextFormat(Qt::PlainText); // it names the note being loaded, a name from the disk
    status_label->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    status_label->setStyleSheet(QStringLiteral("color: %1;").arg(fixed_colors().splash.status_text));
    status_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(status_label);

    progress = new QProgressBar(container);
    progress->setTextVisible(false);
    progress->setFixedWidth(240);
    // The bar ignores values outside this range, so the worker's progress has to be between 0 and
    // 100.
    progress->setRange(0, 100);
    progress->setValue(0);
    layout->addWidget(progress, 0, Qt::AlignHCenter);

    setStyleSheet(splash_style());

    // Centred on the screen, as the window manager may not place a frameless tool window.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Created last because _connect_worker() needs the label and the bar, and connected before it
    // starts so that no early signal is lost.
    worker = new WarmupWorker(this);
    _connect_worker();
}

SplashWindow::~SplashWindow()
{
    // The thread object is a child of the window: it must not be destroyed while it runs.
    if (worker)
        worker->wait();
}

void SplashWindow::start_warmup()
{
    if (!worker) {
        worker = new WarmupWorker(this);
        _connect_worker();
    }
    worker->start();
}

// Takes a non-null worker. Connections that others made to the old worker go with it:
// Startup::start() connects to the worker it finds, so a replacement has to be in place before
// that.
void SplashWindow::use_worker(WarmupWorker *replacement)
{
    if (worker && worker != replacement) {
        worker->wait();
        delete worker;
    }
    worker = replacement;
    worker->setParent(this);
    _connect_worker();
}

void SplashWindow::set_status(const QString &text)
{
    status_label->setText(text);
}

void SplashWindow::show_loading_note(const QString &note_name)
{
    status_label->setText(QStringLiteral("Cargando nota: %1...").arg(note_name));
}

// Signals emitted on the worker's thread are queued to the thread of the window, so the widgets
// are touched only there.
void SplashWindow::_connect_worker()
{
    connect(worker, &WarmupWorker::progress, progress, &QProgressBar::setValue);
    connect(worker, &WarmupWorker::status, status_label, &QLabel::setText);
}
