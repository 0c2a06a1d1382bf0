#include "test_support.h"

#include "app/storage/app_settings.h"
#include "app/ui/dialogs/create_vault_dialog.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/dialogs/setup_dialog.h"
#include "app/ui/splash_window.h"
#include "app/ui/startup.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/stat.h>

using test_support::DiagCapture;
using test_support::write_file;

namespace {

// Watchers still waiting when a test ends; their actions capture that test's locals, so they must never
// fire in a later test.
QList<QPointer<QTimer>> &pending_watchers()
{
    static QList<QPointer<QTimer>> watchers;
    return watchers;
}

// Runs `act` on the first-run dialog once start-up has opened it modally.
void when_setup_shows(std::function<void(SetupDialog *)> act)
{
    auto *timer = new QTimer;
    pending_watchers() << timer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *dialog = qobject_cast<SetupDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start(10);
}

mode_t mode_of(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir temp; // stands in for the system's temporary folder

    // A start-up whose draft vaults land in `temp`, with its exit requests recorded.
    std::unique_ptr<Startup> make_startup(std::unique_ptr<QSignalSpy> &exits)
    {
        auto startup = std::make_unique<Startup>();
        startup->temp_folder = temp.path();
        exits = std::make_unique<QSignalSpy>(startup.get(), &Startup::exit_requested);
        return startup;
    }

private slots:
    void init()
    {
        QSettings().clear();
        QSettings().sync();
        QFile::remove(QSettings().fileName());
        QGuiApplication::setQuitOnLastWindowClosed(false);
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::accept(); });
    }

    void cleanup()
    {
        ModernDialog::set_test_responder({});
        for (const QPointer<QTimer> &timer : pending_watchers())
            delete timer.data();
        pending_watchers().clear();
    }

    void splash_minimum_is_one_and_a_half_seconds_data()
    {
        QTest::addColumn<qint64>("elapsed_ns");
        QTest::addColumn<int>("remaining_ms");
        QTest::newRow("at once") << qint64(0) << 1500;
        QTest::newRow("0.4 s") << qint64(400'000'000) << 1100;
        QTest::newRow("truncated") << qint64(400'300'000) << 1099;
        QTest::newRow("just under") << qint64(1'499'999'999) << 0;
        QTest::newRow("exactly") << qint64(1'500'000'000) << 0;
        QTest::newRow("ten seconds in a dialog") << qint64(10'000'000'000) << 0;
    }

    void splash_minimum_is_one_and_a_half_seconds()
    {
        QFETCH(qint64, elapsed_ns);
        QFETCH(int, remaining_ms);
        QCOMPARE(splash_remaining_ms(elapsed_ns), remaining_ms);
    }

    void qt_dialogs_speak_spanish()
    {
        QVERIFY(install_qt_translations(*QCoreApplication::instance()));
        const QString look_in = QCoreApplication::translate("QFileDialog", "Look in:");
        QVERIFY2(look_in != "Look in:" && !look_in.isEmpty(), qPrintable(look_in));
    }

    void draft_names_are_random_and_well_formed()
    {
        const QRegularExpression form("^tandu_draft_[0-9a-f]{8}$");
        const QString first = draw_draft_vault_name();
        const QString second = draw_draft_vault_name();
        QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
        QVERIFY2(form.match(second).hasMatch(), qPrintable(second));
        QVERIFY(first != second);
    }

    void draft_vault_is_private_and_new()
    {
        QTemporaryDir tmp;
        const QString path = create_draft_vault(tmp.path());
        QCOMPARE(QFileInfo(path).absolutePath(), tmp.path());
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(mode_of(path), mode_t(0700));
        QVERIFY(QDir(path).isEmpty());
    }

    void taken_draft_name_is_drawn_again_data()
    {
        QTest::addColumn<QString>("taken_by");
        QTest::newRow("folder") << "folder";
        QTest::newRow("file") << "file";
        QTest::newRow("link to a folder") << "link";
    }

    // Another account may have made the name first (a trap in the shared temporary folder): the
    // draft never goes into a folder it did not create itself.
    void taken_draft_name_is_drawn_again()
    {
        QFETCH(QString, taken_by);
        QTemporaryDir tmp, elsewhere;
        const QString taken = QDir(tmp.path()).filePath("tandu_draft_00000000");
        if (taken_by == "folder")
            write_file(taken, "theirs.md", "not yours");
        else if (taken_by == "file")
            write_file(tmp.path(), "tandu_draft_00000000", "x");
        else
            QVERIFY(QFile::link(elsewhere.path(), taken));

        QStringList names{"tandu_draft_00000000", "tandu_draft_00000001"};
        const QString path = create_draft_vault(tmp.path(), [&names] { return names.takeFirst(); });
        QCOMPARE(path, QDir(tmp.path()).filePath("tandu_draft_00000001"));
        QCOMPARE(mode_of(path), mode_t(0700));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void draft_vault_creates_a_missing_temporary_folder()
    {
        QTemporaryDir tmp;
        const QString path = create_draft_vault(tmp.filePath("a/b"));
        QCOMPARE(QFileInfo(path).absolutePath(), tmp.filePath("a/b"));
        QVERIFY(QFileInfo(path).isDir());
    }

    void draft_vault_failures_are_thrown()
    {
        QTemporaryDir tmp;
        write_file(tmp.path(), "not-a-folder", "x");
        QVERIFY_THROWS_EXCEPTION(StartupError, create_draft_vault(tmp.filePath("not-a-folder")));
        QVERIFY(QFileInfo(tmp.filePath("not-a-folder")).isFile());

        QVERIFY(QDir(tmp.path()).mkdir("tandu_draft_taken"));
        QVERIFY_THROWS_EXCEPTION(StartupError,
                                 create_draft_vault(tmp.path(), [] { return QString("tandu_draft_taken"); }));
    }

    void cancelled_first_run_ends_with_status_zero_and_writes_nothing()
    {
        std::unique_ptr<QSignalSpy> exits;
        auto startup = make_startup(exits);
        bool splash_hidden_meanwhile = false;
        when_setup_shows([&](SetupDialog *dialog) {
            splash_hidden_meanwhile = !startup->splash->isVisible();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        startup->start();
        QVERIFY(startup->splash->isVisible());
        QTRY_COMPARE(exits->count(), 1);
        QCOMPARE(exits->first().first().toInt(), 0);
        QVERIFY(splash_hidden_meanwhile);
        QVERIFY(!startup->main_window);
        QVERIFY(QSettings().allKeys().isEmpty());
        QVERIFY(!QFileInfo::exists(QSettings().fileName()));
        QVERIFY(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void unusable_saved_vault_asks_again_data()
    {
        QTest::addColumn<QString>("saved"); // "file", "missing" or "empty"
        QTest::newRow("names a file") << "file";
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("empty") << "empty";
    }

    void unusable_saved_vault_asks_again()
    {
        QFETCH(QString, saved);
        QTemporaryDir dir;
        QString value;
        if (saved == "file") {
            write_file(dir.path(), "vault.md", "x");
            value = dir.filePath("vault.md");
        } else if (saved == "missing") {
            value = dir.filePath("gone");
        }
        app_settings::last_vault_path.write(value);

        std::unique_ptr<QSignalSpy> exits;
        auto startup = make_startup(exits);
        bool asked = false;
        when_setup_shows([&](SetupDialog *dialog) {
            asked = true;
            dialog->reject();
        });
        DiagCapture capture;
        startup->start();
        QTRY_COMPARE(exits->count(), 1);
        QVERIFY(asked);
        QCOMPARE(exits->first().first().toInt(), 0);
        QCOMPARE(app_settings::last_vault_path.read(), value);
        QVERIFY(!capture.contains("ERROR"));
    }

    void saved_vault_opens_without_asking_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("splash_text");
        QTest::newRow("no configuration") << QByteArray() << "Cargando nota: contenido...";
        QTest::newRow("last note in a folder")
            << QByteArray("{\"last_opened_note\": \"Projects/plan.md\"}") << "Cargando nota: plan.md...";
        QTest::newRow("empty last note") << QByteArray("{\"last_opened_note\": \"\"}") << "Cargando nota: contenido...";
        QTest::newRow("foreign path") << QByteArray("{\"last_opened_note\": \"../../.bashrc\"}")
                                      << "Cargando nota: contenido...";
    }

    void saved_vault_opens_without_asking()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, splash_text);
        QTemporaryDir parent;
        const QString vault = parent.filePath("Mi Bóveda");
        QVERIFY(QDir().mkpath(vault));
        if (!config.isEmpty())
            write_file(vault, "config.json", config);
        app_settings::last_vault_path.write(vault);

        std::unique_ptr<QSignalSpy> exits;
        auto startup = make_startup(exits);
        bool asked = false;
        when_setup_shows([&](SetupDialog *dialog) {
            asked = true;
            dialog->reject();
        });
        QSignalSpy shown(startup.get(), &Startup::main_window_shown);
        QString splash_at_ready;
        bool window_visible_at_ready = true;
        Startup *raw = startup.get();
        startup->window_factory = [&](const QString &path, bool draft) {
            AppMainWindow *window = create_main_window(path, draft);
            connect(window, &AppMainWindow::ready, this, [&, raw, window] {
                splash_at_ready = raw->splash->status_label->text();
                window_visible_at_ready = window->isVisible();
            });
            return window;
        };
        DiagCapture capture;
        startup->start();
        QTRY_VERIFY(startup->main_window);
        QCOMPARE(startup->vault_path, vault);
        QVERIFY(!startup->is_draft);
        QVERIFY(!startup->main_window->isVisible()); // built hidden
        QCOMPARE(startup->main_window->windowTitle(), QString("Tandu - Mi Bóveda"));
        QVERIFY(QFileInfo(QDir(vault).filePath("images")).isDir());

        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);
        QVERIFY(!asked);
        QCOMPARE(exits->count(), 0);
        QCOMPARE(splash_at_ready, splash_text);
        QVERIFY(!window_visible_at_ready); // shown only after the splash's minimum time
        QVERIFY(startup->main_window->isVisible());
        QVERIFY(!startup->splash->isVisible());
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());

        // The splash was up well under 1.5 s when the window was ready, so start-up waited for it.
        const QRegularExpression wait_line("^DEBUG: Splash load fast\\. Waiting extra (\\d+)ms for smoothness\\.$");
        int waited = -1;
        for (const QString &line : capture.lines())
            if (const auto match = wait_line.match(line); match.hasMatch())
                waited = match.captured(1).toInt();
        QVERIFY(waited > 0 && waited <= 1500);
        QVERIFY(!capture.contains("ERROR"));
        QCOMPARE(app_settings::last_vault_path.read(), vault);
    }

    void draft_choice_opens_a_private_draft_and_is_not_remembered()
    {
        QTemporaryDir old_vault_parent;
        const QString missing = old_vault_parent.filePath("gone");
        app_settings::last_vault_path.write(missing);

        std::unique_ptr<QSignalSpy> exits;
        auto startup = make_startup(exits);
        QString splash_after_choice;
        bool splash_back = false;
        when_setup_shows([&](SetupDialog *dialog) {
            QTimer::singleShot(0, [&] {
                splash_back = startup->splash->isVisible();
                splash_after_choice = startup->splash->status_label->text();
            });
            QTest::mouseClick(dialog->btn_draft, Qt::LeftButton);
        });
        QSignalSpy shown(startup.get(), &Startup::main_window_shown);
        startup->start();
        QTRY_VERIFY(startup->main_window);
        QVERIFY(startup->is_draft);
        QCOMPARE(QFileInfo(startup->vault_path).absolutePath(), temp.path());
        QVERIFY(QFileInfo(startup->vault_path).fileName().startsWith("tandu_draft_"));
        QCOMPARE(mode_of(startup->vault_path), mode_t(0700));
        QCOMPARE(startup->main_window->windowTitle(), QString("Tandu - Borrador"));
        QCOMPARE(app_settings::last_vault_path.read(), missing);
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);
        QVERIFY(splash_back);
        QVERIFY(splash_after_choice.startsWith("Cargando"));
        QCOMPARE(exits->count(), 0);
    }

    void created_vault_is_remembered()
    {
        QTemporaryDir parent;
        std::unique_ptr<QSignalSpy> exits;
        auto startup = make_startup(exits);
        when_setup_shows([&](SetupDialog *dialog) {
            QTimer::singleShot(0, [&] {
                auto *create = qobject_cast<CreateVaultDialog *>(QApplication::activeModalWidget());
                QVERIFY(create);
                create->name_input->setText(" Notas ");
                create->location_input->setText(parent.path());
                QTest::mouseClick(create->btn_create, Qt::LeftButton);
            });
            QTest::mouseClick(dialog->btn_create, Qt::LeftButton);
        });
        startup->start();
        QTRY_VERIFY(startup->main_window);
        const QString vault = parent.filePath("Notas");
        QCOMPARE(startup->vault_path, vault);
        QCOMPARE(app_settings::last_vault_path.read(), vault);
        QCOMPARE(startup->main_window->windowTitle(), QString("Tandu - Notas"));
        QVERIFY(QFileInfo(QDir(vault).filePath("images")).isDir());
        QCOMPARE(exits->count(), 0);
    }

    void failing_draft_folder_ends_with_status_one()
    {
        std::unique_ptr<QSignalSpy> exits;
        auto startup = make_startup(exits);
        write_file(temp.path(), "blocker", "x");
        startup->temp_folder = temp.filePath("blocker");
        when_setup_shows([](SetupDialog *dialog) { QTest::mouseClick(dialog->btn_draft, Qt::LeftButton); });
        DiagCapture capture;
        startup->start();
        QTRY_COMPARE(exits->count(), 1);
        QCOMPARE(exits->first().first().toInt(), 1);
        QVERIFY(!startup->main_window);
        QVERIFY(!startup->splash->isVisible());
        QCOMPARE(capture.lines().filter("ERROR: ").size(), 1);
        QVERIFY(capture.lines().filter("ERROR: ").first().startsWith("ERROR: No se pudo crear"));
        QVERIFY(QSettings().allKeys().isEmpty());
    }

    void failing_main_window_ends_with_status_one()
    {
        QTemporaryDir vault;
        app_settings::last_vault_path.write(vault.path());
        std::unique_ptr<QSignalSpy> exits;
        auto startup = make_startup(exits);
        startup->window_factory = [](const QString &, bool) -> AppMainWindow * {
            throw std::runtime_error("no screen");
        };
        DiagCapture capture;
        startup->start();
        QTRY_COMPARE(exits->count(), 1);
        QCOMPARE(exits->first().first().toInt(), 1);
        QVERIFY(!startup->splash->isVisible());
        QCOMPARE(capture.lines().filter("ERROR: "), QStringList{"ERROR: No se pudo construir la ventana principal: no screen"});
        const QList<DialogRequest> shown = ModernDialog::test_shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, DialogKind::Alert);
        QCOMPARE(shown.first().title, QString("Error"));
        QCOMPARE(shown.first().message, QString("Tandu no pudo iniciarse.\nNo se pudo construir la ventana principal: no screen"));
    }

    void escape_hook_cancels_the_first_run()
    {
        qputenv("TANDU_TEST_SETUP_ESCAPE", "1");
        std::unique_ptr<QSignalSpy> exits;
        auto startup = make_startup(exits);
        startup->start();
        QTRY_COMPARE(exits->count(), 1);
        qunsetenv("TANDU_TEST_SETUP_ESCAPE");
        QCOMPARE(exits->first().first().toInt(), 0);
        QVERIFY(!startup->main_window);
    }
};

TANDU_TEST_MAIN(TestStartup)
#include "test_startup.moc"
