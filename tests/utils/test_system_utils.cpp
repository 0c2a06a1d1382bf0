/*
 * Exercises show_in_explorer by looking at the command it launches, the diagnostics it prints and
 * the failures it passes to a callback. One temporary vault is built up front and shared by the
 * cases. Before each case or data row, init sets up an empty tool folder as the whole PATH and a
 * new record path, so a case must install its fake tools after that and before the call. Launched
 * tools run as separate processes, so results are polled for, not read once.
 */
#include "test_support.h"

#include "app/utils/system_utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

// The file-manager commands are replaced by small scripts on PATH that write their arguments, one
// per line, to a file, so the test sees exactly what would be run.
class TestSystemUtils : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString vault;
    QString bin;
    QString record;
    QByteArray saved_path;

    // Relies on init having set bin and record, since the record path is written into the script
    // text.
    void fake_tool(const QString &name)
    {
        const QString path = bin + "/" + name;
        // The script writes a temporary file and renames it, so polling never reads a half-written
        // record. It calls /bin/mv by full path because PATH holds only the fake tools.
        test_support::write_file(bin, name,
                                 QStringLiteral("#!/bin/sh\n{ echo %1; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"%2.tmp\" && /bin/mv \"%2.tmp\" \"%2\"\n")
                                     .arg(name, record)
                                     .toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Skipping empty parts drops the piece after the final newline; it would also hide an empty
    // argument.
    QStringList recorded() const
    {
        return QString::fromUtf8(test_support::read_file(record)).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        vault = tmp.path() + "/vault";
        test_support::write_file(vault, "Docs/plan.md", "x");
        test_support::write_file(vault, "images/pic.png", "png");
        test_support::write_file(vault, "-x/inside.md", "x");
        test_support::write_file(vault, "-x.md", "x");
        // Saved before the first init replaces PATH, so cleanup can put the real value back after
        // each case.
        saved_path = qgetenv("PATH");
    }

    void init()
    {
        // The counter is raised here, so the first case uses bin0 with record1. Fresh names keep a
        // slow script from an earlier case from writing into the current record.
        bin = tmp.path() + "/bin" + QString::number(case_number++);
        QDir().mkpath(bin);
        record = tmp.path() + "/record" + QString::number(case_number);
        qputenv("PATH", bin.toUtf8());
    }

    void cleanup() { qputenv("PATH", saved_path); }

    void opens_the_folder_with_gio_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("target");
        QTest::newRow("note opens its folder") << "Docs/plan.md" << "Docs";
        QTest::newRow("folder opens itself") << "Docs" << "Docs";
        QTest::newRow("file url of an image") << "url:images/pic.png" << "images";
        // The expected argument is the full path, vault + "/-x", so the tool never receives a word
        // starting with a dash that it could take for an option.
        QTest::newRow("folder named like an option") << "-x" << "-x";
        // An empty target stands for the vault itself, the parent of this note.
        QTest::newRow("note named like an option") << "-x.md" << "";
        QTest::newRow("deleted note opens its parent") << "Docs/gone.md" << "Docs";
    }
    void opens_the_folder_with_gio()
    {
        QFETCH(QString, argument);
        QFETCH(QString, target);
        // With both tools installed, the record must name gio, which shows that it is preferred
        // over xdg-open.
        fake_tool("gio");
        fake_tool("xdg-open");
        const QString saved_cwd = QDir::currentPath();
        QDir::setCurrent(vault); // relative arguments are taken against the working folder
        // For "url:images/pic.png", mid(4) leaves "images/pic.png", which is turned into a file
        // URL below the vault.
        if (argument.startsWith("url:"))
            show_in_explorer(QUrl::fromLocalFile(vault + "/" + argument.mid(4)).toString());
        else
            show_in_explorer(argument);
        QDir::setCurrent(saved_cwd);
        const QString expected = target.isEmpty() ? vault : vault + "/" + target;
        QTRY_COMPARE(recorded(), (QStringList{"gio", "open", expected}));
    }

    void missing_path_warns_and_falls_back()
    {
        fake_tool("gio");
        test_support::DiagCapture diag;
        show_in_explorer(vault + "/Docs/gone.md");
        QVERIFY(diag.contains("WARNING: Path not found: " + vault + "/Docs/gone.md. Trying parent directory."));
        QTRY_COMPARE(recorded(), (QStringList{"gio", "open", vault + "/Docs"}));
    }

    void missing_parent_runs_nothing()
    {
        // gio is installed so that a missing record shows the launch was held back, not that no
        // tool was found.
        fake_tool("gio");
        test_support::DiagCapture diag;
        show_in_explorer(vault + "/Nope/gone.md");
        QVERIFY(diag.contains("ERROR: Parent path also not found: " + vault + "/Nope"));
        // Nothing was started, so nothing can write the record later either.
        QVERIFY(!QFile::exists(record));
    }

    void without_gio_uses_xdg_open()
    {
        fake_tool("xdg-open");
        show_in_explorer(vault + "/Docs/plan.md");
        QTRY_COMPARE(recorded(), (QStringList{"xdg-open", vault + "/Docs"}));
    }

    void without_any_tool_prints_the_error()
    {
        test_support::DiagCapture diag;
        // No fake tool was installed, so the PATH folder is empty and neither opener can be found.
        show_in_explorer(vault + "/Docs");
        QTRY_VERIFY(diag.contains("Error opening explorer: "));
    }

    // Whoever asks hears of a failure: the entry gone, no opener at all, or an opener that gives
    // up (no program for folders on this desktop).
    void failures_are_reported_data()
    {
        QTest::addColumn<QString>("tools"); // gio, xdg-open, or a failing one ("gio!")
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("reported");
        QTest::newRow("no opener") << "" << "Docs/plan.md" << int(RevealFailure::no_file_manager) << "Docs";
        QTest::newRow("gio finds no program") << "gio!" << "Docs" << int(RevealFailure::no_file_manager) << "Docs";
        QTest::newRow("xdg-open gives up") << "xdg-open!" << "Docs/plan.md" << int(RevealFailure::no_file_manager)
                                            << "Docs";
        // Here the callback gets the path that was asked for, while the rows above report the
        // folder that could not be opened.
        QTest::newRow("entry and folder gone") << "gio" << "Nope/gone.md" << int(RevealFailure::missing)
                                                << "Nope/gone.md";
    }
    void failures_are_reported()
    {
        QFETCH(QString, tools);
        QFETCH(QString, path);
        QFETCH(int, failure);
        QFETCH(QString, reported);
        // "gio!" becomes a script named gio that starts normally but exits with 4, unlike the row
        // without tools, where there is nothing to start.
        if (tools.endsWith('!')) {
            const QString name = tools.chopped(1);
            test_support::write_file(bin, name, "#!/bin/sh\necho 'no application is registered' >&2\nexit 4\n");
            QFile::setPermissions(bin + "/" + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else if (!tools.isEmpty()) {
            fake_tool(tools);
        }
        QList<QPair<int, QString>> failures;
        show_in_explorer(vault + "/" + path, [&](RevealFailure why, const QString &where) {
            failures.append({int(why), where});
        });
        // Polling keeps events running while the opener's exit is awaited. The size check also
        // returns early on failure, so failures[0] is not read from an empty list.
        QTRY_COMPARE(failures.size(), 1);
        QCOMPARE(failures[0].first, failure);
        QCOMPARE(failures[0].second, vault + "/" + reported);
    }

private:
    int case_number = 0;
};

TANDU_TEST_MAIN(TestSystemUtils)
#include "test_system_utils.moc"
