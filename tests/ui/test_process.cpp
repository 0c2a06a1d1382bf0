#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

// The real executable, started as a user would start it, with a home of its own.
class TestProcess : public QObject {
    Q_OBJECT

    struct Run {
        int exit_code = -1;
        bool crashed = false;
        QString output;
    };

    // The environment of a user whose home (settings included) is `home`, on the offscreen screen.
    static QProcessEnvironment environment(const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_RUNTIME_DIR", home);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // Starts the executable on `vault`, the vault its settings in `home` name, holding a note.
    static void start_on_vault(QProcess &process, const QTemporaryDir &home, const QTemporaryDir &vault)
    {
        test_support::write_file(vault.path(), "nota.md", "# Nota\n");
        test_support::write_file(home.path(), ".config/TanduApp/Tandu.conf",
                                 "[General]\nlast_vault_path=" + vault.path().toUtf8() + "\n");
        process.setProcessEnvironment(environment(home.path()));
        process.start(TANDU_BINARY, {});
    }

    static Run run_cancelled_first_start(const QString &program, const QString &home)
    {
        QProcessEnvironment env = environment(home);
        env.insert("TANDU_TEST_SETUP_ESCAPE", "1"); // Escape reaches the first-run dialog once it shows
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home);
        process.start(program, {});
        Run run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            run.output = "timed out";
            return run;
        }
        run.crashed = process.exitStatus() != QProcess::NormalExit;
        run.exit_code = process.exitCode();
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        return run;
    }

    static QString base_folder_line(const QString &dir)
    {
        return "DEBUG: Application base folder: " + QDir::cleanPath(dir);
    }

private slots:
    void cancelled_first_start_exits_with_zero_and_writes_no_settings()
    {
        QTemporaryDir home;
        const Run run = run_cancelled_first_start(TANDU_BINARY, home.path());
        QVERIFY2(!run.crashed, qPrintable(run.output));
        QCOMPARE(run.exit_code, 0);
        // The build tree links the checkout's assets beside the executable.
        QVERIFY2(run.output.contains(base_folder_line(TANDU_BUILD_TREE)), qPrintable(run.output));
        QVERIFY(!run.output.contains("ERROR"));
        QVERIFY(!QFileInfo::exists(home.filePath(".config/TanduApp")));
    }

    // SIGTERM (a shutdown, `kill`) quits the ordinary way: the window's last save runs and the
    // process ends with status 0.
    void termination_signal_quits_through_the_last_save()
    {
        QTemporaryDir home, vault;
        QProcess process;
        start_on_vault(process, home, vault);
        QString output;
        QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(process.readAllStandardOutput())).contains("load_note called for nota.md"),
                                 30000);
        QVERIFY(!QFileInfo::exists(vault.filePath("config.json")) ||
                !test_support::read_file(vault.filePath("config.json")).contains("window_geometry"));
        process.terminate(); // SIGTERM
        QVERIFY(process.waitForFinished(30000));
        output += QString::fromUtf8(process.readAllStandardOutput());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(output.contains("Termination requested (signal 15)"), qPrintable(output));
        QVERIFY(test_support::read_file(vault.filePath("config.json")).contains("window_geometry"));
    }

    // A vault whose config.json came from elsewhere, built to crash or stall a reader: the window
    // opens with the defaults, the file is kept aside, and a small valid one replaces it.
    void hostile_config_opens_with_defaults()
    {
        QTemporaryDir home, vault;
        const QByteArray hostile = "{\"theme\": \"Dracula\", \"x\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
        test_support::write_file(vault.path(), "config.json", hostile);
        QProcess process;
        start_on_vault(process, home, vault);
        QString output;
        QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(process.readAllStandardOutput())).contains("Loading finished"),
                                 30000);
        QCOMPARE(process.state(), QProcess::Running);
        QVERIFY2(output.contains("Error loading config: nested deeper than 32 levels"), qPrintable(output));
        QCOMPARE(output.count("WARNING: config.json could not be read"), 1);
        process.terminate();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(test_support::read_file(vault.filePath("config.json.bak")), hostile);
        const QByteArray written = test_support::read_file(vault.filePath("config.json"));
        QVERIFY2(written.size() < 4096, written.left(200).constData());
        QVERIFY(written.contains("\"last_opened_note\": \"nota.md\""));
        QVERIFY(!written.contains("Dracula"));
    }

    // Start-up logs its steps, in the order they happen, so that its time can be followed from
    // outside (bench_main_window times them).
    void start_up_logs_its_steps_in_order()
    {
        QTemporaryDir home, vault;
        QProcess process;
        start_on_vault(process, home, vault);
        QString output;
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += QString::fromUtf8(process.readAllStandardOutput())).contains("Start-up: main window shown"), 30000);
        process.terminate();
        QVERIFY(process.waitForFinished(30000));
        const qsizetype splash = output.indexOf("DEBUG: Start-up: splash shown\n");
        const qsizetype ready = output.indexOf("DEBUG: Start-up: main window ready\n");
        const qsizetype shown = output.indexOf("DEBUG: Start-up: main window shown\n");
        QVERIFY2(splash >= 0 && splash < ready && ready < shown, qPrintable(output));
        // The note is in the editor by the time the window counts as ready.
        const qsizetype loaded = output.indexOf("Async read finished for nota.md");
        QVERIFY2(loaded >= 0 && loaded < ready, qPrintable(output));
    }

    // Nothing in the executable names the folders it was built in, as 8-bit text or as the UTF-16
    // of a QStringLiteral: the assets are found from the executable's own folder, and the
    // compiler's file names are relative.
    void executable_names_no_build_folder()
    {
        const QByteArray binary = test_support::read_file(TANDU_BINARY);
        QVERIFY(binary.size() > 100000);
        for (const QString &folder : {QStringLiteral(TANDU_SOURCE_TREE), QStringLiteral(TANDU_BUILD_TREE)}) {
            QVERIFY2(!binary.contains(folder.toUtf8()), qPrintable(folder));
            const QByteArray utf16(reinterpret_cast<const char *>(folder.utf16()), folder.size() * 2);
            QVERIFY2(!binary.contains(utf16), qPrintable(folder));
        }
    }

    // An installed copy finds its logo and icons below its own prefix, not in the source checkout.
    void installed_copy_finds_its_assets()
    {
        QTemporaryDir prefix, home;
        QProcess install;
        install.start(CMAKE_COMMAND, {"--install", TANDU_BUILD_TREE, "--prefix", prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        const QString data = prefix.filePath("share/tandu");
        for (const QString &asset : QStringList{"assets/logo.png", "assets/icons/menu.svg", "assets/icons/sidebar.svg",
                                     "assets/icons/search.svg", "assets/icons/read.svg", "assets/icons/edit.svg"})
            QVERIFY2(QFileInfo(QDir(data).filePath(asset)).isFile(), qPrintable(asset));

        const QString program = prefix.filePath("bin/tandu");
        QVERIFY(QFileInfo(program).isExecutable());
        const Run run = run_cancelled_first_start(program, home.path());
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.output.contains(base_folder_line(data)), qPrintable(run.output));
    }
};

TANDU_TEST_MAIN(TestProcess)
#include "test_process.moc"
