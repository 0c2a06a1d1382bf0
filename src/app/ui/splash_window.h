#pragma once

#include <QMainWindow>
#include <QThread>

class QLabel;
class QProgressBar;
class QWidget;

// Warms up the heavy rendering components on its own thread while the splash is up. It touches no
// widget: the three signals reach the GUI thread queued, in declaration order of use below.
class WarmupWorker : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;

signals:
    void progress(int value); // 0 to 100
    void status(const QString &text);
    void finished_warmup(); // always emitted last, also after a failure

protected:
    void run() override;

    // Loads and initialises the components that rendering and export use later (the Markdown
    // converter, the source-code lexer), so their first real use pays no start-up cost. A failure is
    // thrown as an exception; it stops the warm-up but never start-up.
    virtual void initialise_rendering_components();
};

// The frameless window shown from the first moment of start-up until the main window is complete.
class SplashWindow : public QMainWindow {
    Q_OBJECT
public:
    // logo_file: the image drawn at the top; empty means assets/logo.png under the base folder.
    explicit SplashWindow(const QString &logo_file = QString());
    ~SplashWindow() override;

    QWidget *container;
    QLabel *logo_label;
    QLabel *status_label;
    QProgressBar *progress;
    WarmupWorker *worker; // owned; waited for on destruction

    void start_warmup();
    // Replaces a worker that has not started yet (the splash takes ownership) and connects it.
    void use_worker(WarmupWorker *replacement);
    void set_status(const QString &text);
    void show_loading_note(const QString &note_name);

private:
    void _connect_worker();
};
