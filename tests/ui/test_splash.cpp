#include "test_support.h"

#include "app/ui/splash_window.h"
#include "app/ui/warmup_worker.h"
#include "app/utils/app_paths.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>

using test_support::DiagCapture;

namespace {

// Records the worker's signals in the order they reach the GUI thread.
struct SignalLog : QObject {
    QStringList events;
    bool finished = false;
    explicit SignalLog(WarmupWorker *worker)
    {
        connect(worker, &WarmupWorker::progress, this, [this](int v) { events << QString("progress %1").arg(v); });
        connect(worker, &WarmupWorker::status, this, [this](const QString &t) { events << "status " + t; });
        connect(worker, &WarmupWorker::finished_warmup, this, [this] {
            events << "finished";
            finished = true;
        });
    }
};

class FailingWorker : public WarmupWorker {
protected:
    void initialise_rendering_components() override { throw std::runtime_error("no converter"); }
};

class ThrowingAnythingWorker : public WarmupWorker {
protected:
    void initialise_rendering_components() override { throw 42; }
};

} // namespace

class TestSplash : public QObject {
    Q_OBJECT
private slots:
    void warmup_emits_its_signals_in_order()
    {
        WarmupWorker worker;
        SignalLog log(&worker);
        DiagCapture capture;
        worker.start();
        QTRY_VERIFY(log.finished);
        QVERIFY(worker.wait(5000));
        QCOMPARE(log.events, (QStringList{
                                 "status Cargando librerías gráficas...",
                                 "progress 10",
                                 "progress 30",
                                 "status Iniciando motor de renderizado...",
                                 "progress 50",
                                 "status Optimizando editor...",
                                 "progress 80",
                                 "status Listo.",
                                 "progress 100",
                                 "finished",
                             }));
        QVERIFY(!capture.contains("Warmup Error"));
    }

    void warmup_failure_stops_the_steps_but_still_finishes_data()
    {
        QTest::addColumn<bool>("standard_exception");
        QTest::addColumn<QString>("line");
        QTest::newRow("runtime error") << true << "Warmup Error: no converter";
        QTest::newRow("anything thrown") << false << "Warmup Error: unknown failure";
    }

    void warmup_failure_stops_the_steps_but_still_finishes()
    {
        QFETCH(bool, standard_exception);
        QFETCH(QString, line);
        SplashWindow splash;
        WarmupWorker *worker = standard_exception ? static_cast<WarmupWorker *>(new FailingWorker)
                                                  : new ThrowingAnythingWorker;
        splash.use_worker(worker);
        QCOMPARE(splash.worker, worker);
        QCOMPARE(worker->parent(), &splash);
        SignalLog log(worker);
        DiagCapture capture;
        splash.start_warmup();
        QTRY_VERIFY(log.finished);
        QCOMPARE(log.events, (QStringList{"status Cargando librerías gráficas...", "progress 10", "finished"}));
        QCOMPARE(capture.lines(), QStringList{line});
        // The bar and the label follow the worker, and stay where the failure left them.
        QCOMPARE(splash.progress->value(), 10);
        QCOMPARE(splash.status_label->text(), QString("Cargando librerías gráficas..."));
    }

    void bar_and_label_follow_the_worker()
    {
        SplashWindow splash;
        QSignalSpy finished(splash.worker, &WarmupWorker::finished_warmup);
        QCOMPARE(splash.status_label->text(), QString("Iniciando..."));
        QCOMPARE(splash.progress->value(), 0);
        splash.start_warmup();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(splash.progress->value(), 100);
        QCOMPARE(splash.status_label->text(), QString("Listo."));
    }

    void looks_as_designed()
    {
        SplashWindow splash;
        const Qt::WindowFlags flags = splash.windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(splash.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(splash.size(), QSize(380, 260));
        QCOMPARE(splash.centralWidget(), splash.container);
        QCOMPARE(splash.container->objectName(), QString("SplashContainer"));

        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(splash.container->graphicsEffect());
        QVERIFY(shadow);
        QCOMPARE(shadow->blurRadius(), 30.0);
        QCOMPARE(shadow->offset(), QPointF(0, 10));
        QCOMPARE(shadow->color(), QColor(0, 0, 0, 80));

        QVERIFY(splash.styleSheet().contains("background-color: #1e1e2e"));
        QVERIFY(splash.styleSheet().contains("background-color: #cba6f7"));
        QVERIFY(!splash.progress->isTextVisible());
        QCOMPARE(splash.progress->width(), 240);
        QCOMPARE(splash.progress->maximum(), 100);

        QVERIFY(!splash.logo_label->pixmap().isNull());
        QVERIFY(splash.logo_label->pixmap().width() <= 80 && splash.logo_label->pixmap().height() <= 80);
        const QList<QLabel *> labels = splash.container->findChildren<QLabel *>();
        const bool has_title = std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
            return l->text() == "Tandu" && l->font().bold() && l->font().pointSize() == 20;
        });
        QVERIFY(has_title);
    }

    void missing_logo_draws_the_letter()
    {
        QTemporaryDir dir;
        SplashWindow splash(dir.filePath("nothing.png"));
        QVERIFY(splash.logo_label->pixmap().isNull());
        QCOMPARE(splash.logo_label->text(), QString("T"));
        QCOMPARE(splash.logo_label->font().pointSize(), 48);
        QVERIFY(splash.logo_label->font().bold());
        QCOMPARE(splash.logo_label->styleSheet(), QString("color: #cba6f7;"));
    }

    void names_the_note_being_loaded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain name") << "plan.md";
        // A file name that looks like markup is shown as it is, never drawn (or fetched) as HTML.
        QTest::newRow("name like markup") << "<b>plan</b><img src=\"/etc/x.png\">.md";
    }

    void names_the_note_being_loaded()
    {
        QFETCH(QString, name);
        SplashWindow splash;
        splash.show_loading_note(name);
        QCOMPARE(splash.status_label->text(), "Cargando nota: " + name + "...");
        QCOMPARE(splash.status_label->textFormat(), Qt::PlainText);
        splash.set_status("Cargando entorno...");
        QCOMPARE(splash.status_label->text(), QString("Cargando entorno..."));
    }
};

TANDU_TEST_MAIN(TestSplash)
#include "test_splash.moc"
