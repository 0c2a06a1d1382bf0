#pragma once

#include <QThread>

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
