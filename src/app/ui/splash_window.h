#pragma once

#include <QMainWindow>

class QLabel;
class QProgressBar;
class QWidget;
class WarmupWorker;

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
