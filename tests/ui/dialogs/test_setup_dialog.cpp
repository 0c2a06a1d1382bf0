/*
 * Drives the dialogs that choose a vault at start-up, SetupDialog and the CreateVaultDialog it
 * opens, and checks their look, their result and what they leave on disk. A choice travels
 * upwards: the inner dialog or the folder picker yields a path, the setup dialog puts it in
 * selected_vault_path and accepts, while a cancel leaves that optional empty and the dialog open.
 * Calls that open a modal dialog block, so the answer is planted beforehand with when_modal().
 * Alerts are answered by a responder set on ModernDialog and read back afterwards through
 * test_shown().
 */
#include "test_support.h"

#include "app/ui/dialogs/create_vault_dialog.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/dialogs/setup_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

using test_support::DiagCapture;
using test_support::read_file;
using test_support::write_file;

namespace {

// Runs `act` on the next modal dialog of type T once it is up (the static file dialogs and exec()
// block the test until it is closed).
template <class T> void when_modal(std::function<void(T *)> act)
{
    // On the heap because when_modal() returns before the blocking call starts; the timer then
    // fires inside the event loop of the modal dialog and deletes itself when done.
    auto *timer = new QTimer;
    // The lambda is not mutable, so a plain captured counter could not be incremented; the shared
    // pointer lets it count across ticks.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        // The cast fails both when nothing is modal yet and when the modal dialog is of another
        // type; either way the tick counts as a miss.
        if (T *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before act() runs, since act() may process events itself and another tick
            // would then call it a second time.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (++*tries > 500) {
            // Gives up on the 501st miss, about five seconds at 10 ms a tick.
            timer->stop();
            timer->deleteLater();
            qWarning("no modal dialog appeared");
        }
    });
    timer->start(10);
}

// Searches the whole object tree, nested containers included, and keeps its order, so comparing
// the list also checks the order of the buttons.
QStringList texts_of_buttons(const QWidget &widget)
{
    QStringList texts;
    for (const QPushButton *button : widget.findChildren<QPushButton *>())
        texts << button->text();
    return texts;
}

} // namespace

class TestDialogsSetup : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. "Documentos" in the home folder is where the folder picker
    // starts and what the create dialog proposes as location, so it has to exist.
    void initTestCase()
    {
        QVERIFY(QDir::home().mkpath("Documentos"));
    }

    void setup_dialog_looks_as_designed()
    {
        SetupDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Bienvenido a Tandu"));
        // Equal minimum and maximum sizes are what makes the dialog impossible to resize.
        QCOMPARE(dialog.minimumSize(), QSize(600, 400));
        QCOMPARE(dialog.maximumSize(), QSize(600, 400));
        QCOMPARE(texts_of_buttons(dialog), (QStringList{QString::fromUtf8("\u2728  Crear Nueva Bóveda"),
                                                        QString::fromUtf8("\U0001F4C2  Abrir Bóveda Existente"),
                                                        QString::fromUtf8("\U0001F4DD  Empezar sin Guardar (Borrador)")}));
        for (const QPushButton *button : dialog.findChildren<QPushButton *>())
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        auto *title = dialog.findChild<QLabel *>("Title");
        auto *subtitle = dialog.findChild<QLabel *>("Subtitle");
        QVERIFY(title && subtitle);
        QCOMPARE(title->text(), QString("Bienvenido a Tandu"));
        QCOMPARE(subtitle->text(), QString("Tu base de conocimiento inteligente."));
        // The version label is looked up by its text, so a new version number has to be changed
        // here too. When nothing matches, the pointer stays null and the QVERIFY below ends the
        // test before it is used.
        QLabel *version = nullptr;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (label->text() == "v1.0.8")
                version = label;
        QVERIFY(version);
        QVERIFY(version->alignment().testFlag(Qt::AlignRight));
        QVERIFY(dialog.styleSheet().contains("background-color: #2b2b2b"));
        QVERIFY(!dialog.selected_vault_path);
    }

    // A draft has no folder, so selected_vault_path holds the literal "__TEMP__" instead of a
    // path. Whoever reads it must tell this marker from a real folder, and also from the empty
    // optional that means no choice.
    void draft_choice_accepts_with_the_marker()
    {
        SetupDialog dialog;
        dialog.show();
        QTest::mouseClick(dialog.btn_draft, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selected_vault_path, std::optional<QString>("__TEMP__"));
    }

    // Unlike the draft choice, leaving with Escape gives Rejected and an optional without a value.
    void escape_rejects_without_a_choice()
    {
        SetupDialog dialog;
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.selected_vault_path);
    }

    void created_vault_becomes_the_choice()
    {
        QTemporaryDir parent;
        SetupDialog dialog;
        dialog.show();
        // Must be installed before create_new_vault(), which does not return until the inner
        // dialog is closed by the click on its create button. The captured locals are still alive,
        // because the callback runs during that call.
        when_modal<CreateVaultDialog>([&](CreateVaultDialog *create) {
            create->name_input->setText("Mis Notas");
            create->location_input->setText(parent.path());
            QTest::mouseClick(create->btn_create, Qt::LeftButton);
        });
        dialog.create_new_vault();
        const QString expected = QDir(parent.path()).filePath("Mis Notas");
        QCOMPARE(dialog.selected_vault_path, std::optional<QString>(expected));
        // Creating the vault also finishes the setup dialog; no second confirmation is asked for.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo(expected).isDir());
    }

    void cancelled_create_dialog_keeps_the_setup_open()
    {
        SetupDialog dialog;
        dialog.show();
        when_modal<CreateVaultDialog>([](CreateVaultDialog *create) {
            create->name_input->setText("Nunca");
            QTest::mouseClick(create->btn_cancel, Qt::LeftButton);
        });
        dialog.create_new_vault();
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.selected_vault_path);
        // The location was left at its default, so "Nunca" would have appeared in "Documentos" had
        // the cancel created anything.
        QVERIFY(!QFileInfo::exists(QDir::home().filePath("Documentos/Nunca")));
    }

    void open_existing_folder_becomes_the_choice()
    {
        QTemporaryDir vault;
        SetupDialog dialog;
        dialog.show();
        QString caption, start;
        bool dirs_only = false, keeps_links = false;
        when_modal<QFileDialog>([&](QFileDialog *picker) {
            // The picker's properties are copied out while it is open, because it belongs to the
            // call and is gone once open_existing_vault() returns.
            caption = picker->windowTitle();
            start = picker->directory().absolutePath();
            dirs_only = picker->testOption(QFileDialog::ShowDirsOnly);
            // With links left unresolved, a folder chosen through a symbolic link keeps the path
            // of the link instead of that of its target.
            keeps_links = picker->testOption(QFileDialog::DontResolveSymlinks);
            picker->setDirectory(vault.path());
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual, so QFileDialog's own version still runs and takes the directory set
            // above as the selection.
            static_cast<QDialog *>(picker)->accept(); // QFileDialog hides it
        });
        dialog.open_existing_vault();
        QCOMPARE(caption, QString("Abrir Bóveda (Seleccionar Carpeta)"));
        QCOMPARE(start, QDir::home().filePath("Documentos"));
        QVERIFY(dirs_only);
        QVERIFY(keeps_links);
        QCOMPARE(dialog.selected_vault_path, std::optional<QString>(vault.path()));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void cancelled_folder_picker_keeps_the_setup_open()
    {
        SetupDialog dialog;
        dialog.show();
        // A rejected picker hands back an empty string, which must not be taken for a path: the
        // optional has to stay without a value.
        when_modal<QFileDialog>([](QFileDialog *picker) { picker->reject(); });
        dialog.open_existing_vault();
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.selected_vault_path);
    }

    void create_dialog_looks_as_designed()
    {
        CreateVaultDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Crear Nueva Bóveda"));
        QCOMPARE(dialog.minimumSize(), QSize(500, 250));
        QCOMPARE(dialog.maximumSize(), QSize(500, 250));
        QCOMPARE(dialog.name_input->placeholderText(), QString("Ej: Mis Notas"));
        // The proposed location is the same folder in which the setup dialog starts its picker for
        // existing vaults.
        QCOMPARE(dialog.location_input->text(), QDir::home().filePath("Documentos"));
        QVERIFY(QDir::isAbsolutePath(dialog.location_input->text()));
        QCOMPARE(dialog.btn_browse->text(), QString("Explorar..."));
        QCOMPARE(dialog.btn_browse->objectName(), QString("Browse"));
        QCOMPARE(dialog.btn_cancel->text(), QString("Cancelar"));
        QCOMPARE(dialog.btn_cancel->objectName(), QString("Cancel"));
        QCOMPARE(dialog.btn_create->text(), QString("Crear Bóveda"));
        QVERIFY(dialog.btn_create->isDefault());
        QStringList labels;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            labels << label->text();
        QCOMPARE(labels, (QStringList{"Nombre de la Bóveda:", "Guardar en (Carpeta Padre):"}));
        QVERIFY(dialog.styleSheet().contains("background-color: #007acc"));
    }

    // Refusals come in two kinds. A blank name or a file in the way raises just the alert, while
    // ".", "..", and names with a separator also print the error line. An existing folder is no
    // refusal: it is accepted as the vault.
    void create_vault_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("existing");  // what already sits at the target: "", "folder" or "file"
        QTest::addColumn<QString>("created");   // the folder name accepted, or empty when the dialog stays open
        QTest::addColumn<bool>("prints_error"); // "Error creating directory: ..."
        QTest::addColumn<QString>("says");      // what the alert says when the dialog stays open
        QTest::newRow("plain") << "Mis Notas" << "" << "Mis Notas" << false << "";
        QTest::newRow("surrounding spaces") << "  Mis Notas \t" << "" << "Mis Notas" << false << "";
        QTest::newRow("non-ascii") << QString::fromUtf8("Notas de Núria") << "" << QString::fromUtf8("Notas de Núria")
                                   << false << "";
        QTest::newRow("only spaces") << "   " << "" << "" << false << "Escribe un nombre para la bóveda.";
        QTest::newRow("existing folder reused") << "Vault" << "folder" << "Vault" << false << "";
        QTest::newRow("existing file") << "Vault" << "file" << "" << false << "Ya existe un archivo llamado «Vault» en";
        QTest::newRow("dot") << "." << "" << "" << true << "«.» no sirve como nombre de carpeta";
        QTest::newRow("dot dot") << ".." << "" << "" << true << "«..» no sirve como nombre de carpeta";
        QTest::newRow("separator") << "a/b" << "" << "" << true << "«a/b» no sirve como nombre de carpeta";
        QTest::newRow("climbing") << "../escape" << "" << "" << true << "«../escape» no sirve como nombre de carpeta";
    }

    void create_vault()
    {
        QFETCH(QString, name);
        QFETCH(QString, existing);
        QFETCH(QString, created);
        QFETCH(bool, prints_error);
        QFETCH(QString, says);
        QTemporaryDir root;
        const QString parent = QDir(root.path()).filePath("parent");
        QVERIFY(QDir().mkpath(parent));
        // The dialog trims the name, so the target is worked out from the trimmed one: "  Mis
        // Notas \t" leads to "Mis Notas".
        const QString target = QDir(parent).filePath(name.trimmed());
        if (existing == "folder")
            write_file(target, "note.md", "keep me");
        else if (existing == "file")
            write_file(parent, name, "a file");

        CreateVaultDialog dialog;
        dialog.show();
        dialog.name_input->setText(name);
        // The blanks around the location must be trimmed as well, since the expected vault path
        // below is built from the bare parent.
        dialog.location_input->setText("  " + parent + "  ");
        DiagCapture capture;
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::reject(); });
        dialog.create_vault();
        const QList<DialogRequest> alerts = ModernDialog::test_shown();
        // Taken away before the checks, because a failing check returns at once and this class has
        // no cleanup() to do it for the next test.
        ModernDialog::set_test_responder({});

        // Checked in both directions: rows that expect no error line fail if one is printed.
        QCOMPARE(capture.contains("Error creating directory: "), prints_error);
        if (created.isEmpty()) {
            QVERIFY(dialog.isVisible());
            QVERIFY(!dialog.vault_path);
            QCOMPARE(alerts.size(), 1);
            QCOMPARE(alerts[0].kind, DialogKind::Alert);
            QCOMPARE(alerts[0].title, QString("No se pudo crear la bóveda"));
            // Only the beginning is compared, since the table holds just the fixed start of the
            // longer messages; the row for the existing file, for instance, stops at "en".
            QVERIFY2(alerts[0].message.startsWith(says), qPrintable(alerts[0].message));
        } else {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.vault_path, std::optional<QString>(QDir(parent).filePath(created)));
            QVERIFY(QFileInfo(*dialog.vault_path).isDir());
            QVERIFY(alerts.isEmpty());
        }
        // Nothing else appeared or changed around the chosen folder.
        const QStringList entries = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // An accepted name leaves exactly its own folder, so a reused "Vault" still counts once. A
        // refused one leaves what was there before: nothing, or the file "Vault".
        QCOMPARE(entries, created.isEmpty() ? (existing.isEmpty() ? QStringList() : QStringList{name})
                                            : QStringList{created});
        // Looks one level higher for names that climb out: "../escape" would have ended up beside
        // "parent".
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"parent"});
        // Reusing a folder must not empty or replace it, so the note written beforehand has to
        // keep its content.
        if (existing == "folder")
            QCOMPARE(read_file(QDir(target).filePath("note.md")), QByteArray("keep me"));
        if (existing == "file")
            QCOMPARE(read_file(QDir(parent).filePath(name)), QByteArray("a file"));
    }

    // The name is valid here, so the location alone causes the refusal. It consists of blanks,
    // which shows that the location is trimmed before it is tested for being empty.
    void an_empty_location_is_refused_with_a_reason()
    {
        CreateVaultDialog dialog;
        dialog.name_input->setText("Notas");
        dialog.location_input->setText("  ");
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::reject(); });
        dialog.create_vault();
        const QList<DialogRequest> alerts = ModernDialog::test_shown();
        ModernDialog::set_test_responder({});
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts[0].message, QString("Elige la carpeta donde guardarla."));
        QVERIFY(!dialog.vault_path);
    }

    // Neither "a" nor "b" exists beforehand, so one call has to create three levels: a, a/b and
    // a/b/Notas.
    void create_vault_creates_missing_parents()
    {
        QTemporaryDir root;
        CreateVaultDialog dialog;
        dialog.name_input->setText("Notas");
        dialog.location_input->setText(root.filePath("a/b"));
        dialog.create_vault();
        QCOMPARE(dialog.vault_path, std::optional<QString>(root.filePath("a/b/Notas")));
        QVERIFY(QFileInfo(root.filePath("a/b/Notas")).isDir());
    }

    void failed_creation_is_printed_and_the_dialog_stays_open()
    {
        QTemporaryDir root;
        // A regular file stands where the parent folder should be, so nothing can be created below
        // it.
        write_file(root.path(), "blocker", "not a folder");
        CreateVaultDialog dialog;
        dialog.show();
        dialog.name_input->setText("Notas");
        dialog.location_input->setText(root.filePath("blocker"));
        // Started just before the call, so that the count of lines below covers what
        // create_vault() prints.
        DiagCapture capture;
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::reject(); });
        dialog.create_vault();
        const QList<DialogRequest> alerts = ModernDialog::test_shown();
        ModernDialog::set_test_responder({});
        // The failure is reported twice, once on the diagnostic output and once in the alert, and
        // each report appears a single time.
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().startsWith("Error creating directory: "));
        // The user is told why, in words of this program.
        QCOMPARE(alerts.size(), 1);
        // The message names the full target, not just the parent, and in native separators, so the
        // expected text has to be converted the same way.
        QCOMPARE(alerts[0].message, QString("No se pudo crear la carpeta «%1»: No es una carpeta.")
                                        .arg(QDir::toNativeSeparators(root.filePath("blocker/Notas"))));
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.vault_path);
        QCOMPARE(read_file(root.filePath("blocker")), QByteArray("not a folder"));
    }

    void browse_replaces_the_location()
    {
        QTemporaryDir start, chosen;
        CreateVaultDialog dialog;
        dialog.show();
        dialog.location_input->setText(start.path());
        QString caption, start_dir;
        // The picker has to start in the folder typed into the field, so its directory is read
        // before it is moved to the other one.
        when_modal<QFileDialog>([&](QFileDialog *picker) {
            caption = picker->windowTitle();
            start_dir = picker->directory().absolutePath();
            picker->setDirectory(chosen.path());
            static_cast<QDialog *>(picker)->accept(); // QFileDialog hides it
        });
        dialog.browse_location();
        QCOMPARE(caption, QString("Seleccionar Carpeta Padre"));
        QCOMPARE(start_dir, start.path());
        QCOMPARE(dialog.location_input->text(), chosen.path());

        // Each when_modal() serves one dialog, so the second picker needs its own. Rejecting it
        // must keep the folder chosen in the first round instead of clearing the field.
        when_modal<QFileDialog>([](QFileDialog *picker) { picker->reject(); });
        dialog.browse_location();
        QCOMPARE(dialog.location_input->text(), chosen.path());
    }
};

TANDU_TEST_MAIN(TestDialogsSetup)
#include "test_setup_dialog.moc"
