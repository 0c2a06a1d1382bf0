// Building the main window on a vault of 10,000 notes in 500 folders until it is `ready` with a
// 100 KB initial note in the editor (what start-up waits for behind the splash; the splash's own
// minimum time is not part of it).
#include "bench_support.h"
#include "bench_vault.h"

#include "app/storage/config_manager.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/tabbed_editor_area.h"
#include "app/ui/views/main_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setOrganizationName("TanduBench");
    app.setApplicationName("TanduBench");
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/vault";
    bench_vault::make(root, 10000, 500, 5000, 30);
    QRandomGenerator rng(7);
    bench_vault::write(root + "/Inicial.md", bench_vault::prose(rng, 100 * 1024));
    ConfigManager(root).save_config("last_opened_note", "Inicial.md");

    qsizetype loaded_size = 0;
    auto build = [&] {
        MainWindow window(root);
        QEventLoop loop;
        QObject::connect(&window, &MainWindow::ready, &loop, &QEventLoop::quit);
        // As start-up does: the first note is asked for 10 ms after construction.
        QTimer::singleShot(10, &window, &MainWindow::preload_initial_state);
        loop.exec();
        loaded_size = window.findChild<TabbedEditorArea *>()->text_editor()->toPlainText().size();
    };
    build(); // warm the page cache and the first-use costs of Qt
    const double ms = median_ms(9, build);
    if (loaded_size < 100 * 1000)
        qFatal("the initial note was not loaded (%lld characters)", (long long)loaded_size);
    report(QStringLiteral("MainWindow until ready, 10000 notes, 100 KB note"), ms);
    return 0;
}
