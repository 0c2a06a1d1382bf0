/*
 * Checks that diagnostic lines reach a capturing sink in order from two threads, that assets
 * resolve, and that HOME points at a test folder.
 */
#include "test_support.h"

#include "app/utils/app_paths.h"
#include "app/utils/diagnostics.h"

#include <QFileInfo>
#include <QThread>

class TestDiagnostics : public QObject {
    Q_OBJECT
private slots:
    void lines_from_other_threads_reach_the_sink()
    {
        test_support::DiagCapture capture;
        QThread *t = QThread::create([] { diag("DEBUG from worker"); });
        t->start();
        // Waiting before the second diag call fixes the order the comparison expects, and lets the
        // thread be deleted after it has finished.
        t->wait();
        delete t;
        diag("DEBUG from gui");
        QCOMPARE(capture.lines(), (QStringList{"DEBUG from worker", "DEBUG from gui"}));
    }

    void base_folder_holds_the_logo()
    {
        QVERIFY(QFileInfo(asset_path("assets/logo.png")).isFile());
    }

    void settings_are_isolated_from_the_real_home()
    {
        QVERIFY(qEnvironmentVariable("HOME").contains("tandu-test-home"));
    }
};

TANDU_TEST_MAIN(TestDiagnostics)
#include "test_diagnostics.moc"
