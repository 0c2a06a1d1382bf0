// The options dialog: the attachment folder it shows and stores, and the folder picker that writes
// a folder of the vault relative to its root.
#include "app/storage/app_settings.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/dialogs/options_dialog.h"
#include "test_support.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

// The tests share process-wide state: the stored attachment folder, the static folder picker hook
// and the responder that answers alerts. The tests set these directly and leave putting them back
// to cleanup().
class TestOptionsDialog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and after each data row, even when a check has
    // failed and returned early, so one test cannot leak its folder or hooks into the next.
    void cleanup()
    {
        // Removing the key leaves the setting absent instead of holding some value, which is the
        // state fresh_installation_shows_root() needs to see the default.
        QSettings().remove("attachment_folder");
        ModernDialog::set_test_responder({});
        // The lambdas installed by the tests capture locals by reference, so they must not outlive
        // their test. The replacement returns an empty string, which the dialog takes as a
        // cancelled picker.
        OptionsDialog::folder_chooser = [](QWidget *, const QString &, const QString &) { return QString(); };
    }

    void shows_the_controls()
    {
        OptionsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Opciones de Tandu"));
        QCOMPARE(dialog.size(), QSize(500, 200));
        QCOMPARE(dialog.path_input->placeholderText(), QString("Ej: / (Raíz) o images/"));
        QStringList labels;
        for (QLabel *l : dialog.findChildren<QLabel *>())
            labels << l->text() + " {" + l->styleSheet() + "}";
        // The labels come in object tree order and carry their style sheets, so a reordered, added
        // or restyled label changes this list.
        QCOMPARE(labels, QStringList({"Configuración de carpeta para imágenes pegadas: {font-weight: bold; margin-bottom: 5px;}",
                                      "Si dejas esto vacío o pones '/', las imágenes se guardarán en la raíz de la "
                                      "bóveda. {color: gray; font-size: 11px;}"}));
        QCOMPARE(dialog.browse_button->text(), QString("Examinar..."));
        QCOMPARE(dialog.cancel_button->text(), QString("Cancelar"));
        QCOMPARE(dialog.save_button->text(), QString("Guardar"));
        // Without a vault there is nothing to browse.
        QVERIFY(!dialog.browse_button->isEnabled());
    }

    void fresh_installation_shows_root()
    {
        OptionsDialog dialog;
        QCOMPARE(dialog.path_input->text(), QString("/"));
    }

    // Blank input falls back to "/", the value a fresh installation shows; other input loses only
    // its outer blanks, so "  images/  " is stored as "images/".
    void saving_stores_the_trimmed_folder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "" << "/";
        QTest::newRow("blanks") << "   " << "/";
        QTest::newRow("folder with blanks") << "  images/  " << "images/";
    }
    void saving_stores_the_trimmed_folder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        OptionsDialog dialog;
        dialog.path_input->setText(typed);
        dialog.save_button->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(app_settings::attachment_folder.read(), stored);
        // A second dialog reads the setting anew, which proves that the value survives the first
        // one and is shown in its stored form.
        OptionsDialog again;
        QCOMPARE(again.path_input->text(), stored);
    }

    // Return saves, wherever the focus is but on Cancelar; it never opens the folder picker.
    void return_saves()
    {
        QTemporaryDir vault;
        bool picker_opened = false;
        OptionsDialog::folder_chooser = [&](QWidget *, const QString &, const QString &) {
            picker_opened = true;
            return QString();
        };
        // With a vault the browse button is enabled. Without one it could not open the picker at
        // all, and the check on picker_opened would prove nothing.
        OptionsDialog dialog(nullptr, vault.path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.save_button->isDefault());
        dialog.path_input->setFocus();
        dialog.path_input->setText("capturas/");
        QTest::keyClick(dialog.path_input, Qt::Key_Return);
        QVERIFY(!picker_opened);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(app_settings::attachment_folder.read(), QString("capturas/"));
    }

    void cancel_stores_nothing()
    {
        // A value other than the default "/" makes both mistakes visible: storing "otra/" on
        // cancel and resetting the setting.
        app_settings::attachment_folder.write("capturas/");
        OptionsDialog dialog;
        QCOMPARE(dialog.path_input->text(), QString("capturas/"));
        dialog.path_input->setText("otra/");
        dialog.cancel_button->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(app_settings::attachment_folder.read(), QString("capturas/"));
    }

    // A folder inside the vault becomes a relative path with a closing slash, and the vault itself
    // becomes "/". An outside folder or a cancelled picker leaves "previo/" in the field, but only
    // the outside folder raises an alert.
    void browse_writes_the_folder_relative_to_the_vault_data()
    {
        QTest::addColumn<QString>("chosen"); // relative to the vault; "OUT" for a folder outside it
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("alert");
        QTest::newRow("sub-folder") << "imagenes/2024" << "imagenes/2024/" << false;
        QTest::newRow("the root") << "." << "/" << false;
        QTest::newRow("outside the vault") << "OUT" << "previo/" << true;
        QTest::newRow("cancelled") << "" << "previo/" << false;
    }
    void browse_writes_the_folder_relative_to_the_vault()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, field);
        QFETCH(bool, alert);
        QTemporaryDir vault, outside;
        QDir(vault.path()).mkpath("imagenes/2024");
        QDir(vault.path()).mkpath("previo");
        app_settings::attachment_folder.write("previo/");
        QString started_in;
        OptionsDialog::folder_chooser = [&](QWidget *, const QString &, const QString &start) {
            started_in = start;
            // This has to come first: filePath() with an empty name gives the vault folder itself,
            // so a cancel would turn into choosing the root.
            if (chosen.isEmpty())
                return QString();
            // cleanPath() drops the trailing "/." that the "." row would otherwise leave on the
            // vault path.
            return chosen == "OUT" ? outside.path() : QDir::cleanPath(QDir(vault.path()).filePath(chosen));
        };
        bool alerted = false;
        ModernDialog::set_test_responder([&](const DialogRequest &r) {
            // Stays false when no dialog is requested, which is what the rows without an alert
            // expect.
            alerted = r.kind == DialogKind::Alert;
            return DialogAnswer::accept();
        });
        OptionsDialog dialog(nullptr, vault.path());
        QVERIFY(dialog.browse_button->isEnabled());
        dialog.browse_button->click();
        // The picker opens at the folder named in the field, resolved against the vault: "previo/"
        // gives the vault path plus "/previo", without the closing slash.
        QCOMPARE(started_in, QDir(vault.path()).filePath("previo"));
        QCOMPARE(dialog.path_input->text(), field);
        QCOMPARE(alerted, alert);
        QCOMPARE(app_settings::attachment_folder.read(), QString("previo/")); // stored only on "Guardar"
    }
};

TANDU_TEST_MAIN(TestOptionsDialog)
#include "test_options_dialog.moc"
