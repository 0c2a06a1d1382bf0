/*
 * Drives BackupDialog through its child widgets and runs run_backup_with_progress on real
 * temporary folders. The dialog tests set the theme or the fields first, then compare texts, style
 * sheets and the pair from get_data(), while a responder installed on ModernDialog answers modal
 * calls and records them. The progress tests build a vault that is slow to pack and start a timer
 * before the blocking call, because that timer is their view of the progress dialog while it
 * exists. The theme setting and the responder outlive a single test, so cleanup() resets both.
 */
#include "archive_readers.h"
#include "test_support.h"

#include "app/ui/dialogs/backup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

// Test data columns and QFETCH carry their values in QVariant, so the enum has to be registered as
// a metatype before the first addColumn<ZipEncryption>.
Q_DECLARE_METATYPE(ZipEncryption)

namespace {

// A null string removes the key and any other string is stored, so passing QString() gives the
// state of a user who has never chosen a theme.
void set_theme(const QString &theme)
{
    QSettings s;
    if (theme.isNull())
        s.remove("theme");
    else
        s.setValue("theme", theme);
}

// Takes the first button whose text matches exactly, or null. The tests click the result directly,
// so the text passed in must be the full label.
QPushButton *button(QDialog &dialog, const QString &text)
{
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Walks the layout rather than the child list, so the texts come out in layout order. Items that
// hold no QPushButton, such as a stretch, fail the cast and are skipped.
QStringList button_row(const BackupDialog &d)
{
    QStringList texts;
    for (int i = 0; i < d.button_layout->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(d.button_layout->itemAt(i)->widget()))
            texts << b->text();
    return texts;
}

// The seed is fixed, so each run gets the same bytes, and random content barely compresses, which
// keeps the packer busy. The buffer is filled in 32-bit words: size must be a multiple of 4, or
// the last bytes stay uninitialized. For 24 MiB that is 25165824 / 4 = 6291456 words.
QByteArray random_bytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator rng(1);
    rng.fillRange(reinterpret_cast<quint32 *>(b.data()), size / 4);
    return b;
}

// A vault whose last file takes a moment to pack, so the progress dialog is seen while it works.
QString make_slow_vault(const QString &base)
{
    const QString v = base + "/Notes";
    // Names run from n000.md to n199.md. With the big file below, the vault holds 201 files, the
    // total that the progress test expects.
    for (int i = 0; i < 200; ++i)
        test_support::write_file(v, QString("n%1.md").arg(i, 3, 10, QChar('0')), "# nota\n");
    test_support::write_file(v, "z_big.bin", random_bytes(24 * 1024 * 1024));
    return v;
}

// Looks at the progress dialog from the GUI thread's event loop while the backup runs; stops with
// the test function that owns it.
struct ProgressWatch {
    // The timer is both sender and context of the connection and is also a member, so the
    // callback, which uses `this`, cannot fire once the watch is destroyed.
    explicit ProgressWatch(std::function<void(QProgressDialog *)> act = {})
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, act] {
            // run_backup_with_progress returns only a result and gives out no pointer to its
            // dialog, so the dialog is looked up among the top-level widgets at each tick.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<QProgressDialog *>(w)) {
                    ++polls_while_running;
                    maximum = std::max(maximum, p->maximum());
                    // A text is stored only when it differs from the last one stored, so the list
                    // shows the sequence of labels and not one entry per millisecond.
                    if (labels.isEmpty() || labels.last() != p->labelText())
                        labels << p->labelText();
                    // A default-constructed std::function tests false, so a watch without an
                    // action only observes.
                    if (act)
                        act(p);
                }
        });
        timer.start();
    }

    QTimer timer;
    int polls_while_running = 0;
    int maximum = -1;
    QStringList labels;
};

} // namespace

class TestBackupDialog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, so a theme or responder set
    // by one case does not reach the next.
    void cleanup()
    {
        ModernDialog::set_test_responder({});
        set_theme(QString());
    }

    // Title, the format row and the password frame, then the buttons at the bottom.
    void card_order_and_texts()
    {
        BackupDialog d;
        QCOMPARE(d.title_label->text(), "Crear Copia de Seguridad");
        QVERIFY(d.msg_label == nullptr);
        // There is no message label, so the format row follows the title directly: title 0, format
        // row 1, password frame 2, buttons 3.
        QCOMPARE(d.content_layout->count(), 4);
        QCOMPARE(d.content_layout->itemAt(0)->widget(), d.title_label);
        auto *format_row = qobject_cast<QHBoxLayout *>(d.content_layout->itemAt(1)->layout());
        QVERIFY(format_row);
        QCOMPARE(qobject_cast<QLabel *>(format_row->itemAt(0)->widget())->text(), "Formato:");
        QCOMPARE(format_row->itemAt(1)->widget(), d.format_combo);
        QCOMPARE(d.content_layout->itemAt(2)->widget(), d.password_frame);
        QCOMPARE(d.content_layout->itemAt(3)->layout(), d.button_layout);
        QCOMPARE(d.password_frame->layout()->contentsMargins().top(), 10);
        QCOMPARE(button_row(d), (QStringList{"Cancelar", "Crear Copia de Seguridad"}));

        QCOMPARE(d.format_combo->count(), 2);
        QCOMPARE(d.format_combo->itemText(0), ".zip (Recomendado)");
        QCOMPARE(d.format_combo->itemText(1), ".tar.gz");
        QCOMPARE(d.format_combo->currentIndex(), 0);
        QStringList labels;
        for (QLabel *l : d.password_frame->findChildren<QLabel *>())
            labels << l->text();
        // findChildren follows the order of the child objects, so this comparison fixes the order
        // of the labels as well as their texts.
        QCOMPARE(labels, (QStringList{"Contraseña (Opcional):", "Repetir contraseña:",
                                      "Sin contraseña: la copia de seguridad no se cifra."}));
        QCOMPARE(d.zipcrypto_check->text(), "Compatible con Windows antiguo (ZipCrypto, débil)");
        QVERIFY(!d.zipcrypto_check->isChecked());
        QCOMPARE(d.zip_encryption(), ZipEncryption::aes256);
        for (QLineEdit *f : {d.password_input, d.password_repeat_input}) {
            QCOMPARE(f->echoMode(), QLineEdit::Password);
            QCOMPARE(f->placeholderText(), "Dejar vacío para sin protección");
            QVERIFY(f->isEnabled());
        }
        QCOMPARE(d.get_data(), std::make_pair(QString("zip"), QString()));
    }

    // A missing setting counts as dark, but a stored name that is not recognised counts as light.
    void looks_follow_the_card_group_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("dark");
        QTest::newRow("unset") << QString() << true;
        QTest::newRow("Dark") << "Dark" << true;
        QTest::newRow("Midnight Gold") << "Midnight Gold" << true;
        QTest::newRow("Light") << "Light" << false;
        QTest::newRow("unknown") << "Solarized" << false;
    }

    void looks_follow_the_card_group()
    {
        QFETCH(QString, theme);
        QFETCH(bool, dark);
        set_theme(theme);
        // The theme has to be stored before the dialog is built, since the style sheets are read
        // straight after construction.
        BackupDialog d;
        const QString bg = dark ? "#27272a" : "#ffffff", fg = dark ? "#e4e4e7" : "#18181b",
                      border = dark ? "#3f3f46" : "#e4e4e7";
        QCOMPARE(d.format_combo->styleSheet(),
                 QString("QComboBox { background-color: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                         "padding: 6px; }\nQComboBox::drop-down { border: none; }").arg(bg, fg, border));
        const QString field = QString("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; "
                                      "border-radius: 6px; padding: 8px; }").arg(bg, fg, border);
        QCOMPARE(d.password_input->styleSheet(), field);
        QCOMPARE(d.password_repeat_input->styleSheet(), field);
        // Covers the labels of the format row and of the password frame alike; the title is left
        // out of this comparison.
        for (QLabel *l : d.findChildren<QLabel *>())
            if (l != d.title_label)
                QCOMPARE(l->styleSheet(), QString("color: %1;").arg(fg));
    }

    void tar_disables_and_empties_both_fields()
    {
        BackupDialog d;
        d.password_input->setText("secreto");
        d.password_repeat_input->setText("secreto");
        d.format_combo->setCurrentText(".tar.gz");
        for (QLineEdit *f : {d.password_input, d.password_repeat_input}) {
            QVERIFY(!f->isEnabled());
            QCOMPARE(f->text(), QString());
            QCOMPARE(f->placeholderText(), "No soportado para .tar");
        }
        QCOMPARE(d.get_data(), std::make_pair(QString("tar"), QString()));

        // Disabling a field blocks the user but not setText(), so this leaves text in a disabled
        // field. Going back to zip must clear it, or a password nobody could have typed would end
        // up in get_data().
        d.password_input->setText("typed while disabled");
        d.format_combo->setCurrentText(".zip (Recomendado)");
        for (QLineEdit *f : {d.password_input, d.password_repeat_input}) {
            QVERIFY(f->isEnabled());
            QCOMPARE(f->text(), QString());
            QCOMPARE(f->placeholderText(), "Dejar vacío para sin protección");
        }
        QCOMPARE(d.get_data(), std::make_pair(QString("zip"), QString()));
    }

    void the_dialog_says_which_encryption_is_used_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("zipcrypto");
        QTest::addColumn<QString>("line");
        QTest::addColumn<ZipEncryption>("encryption");
        QTest::newRow("zip without password") << ".zip (Recomendado)" << "" << false
                                              << "Sin contraseña: la copia de seguridad no se cifra." << ZipEncryption::aes256;
        QTest::newRow("zip with password: AES-256 by default") << ".zip (Recomendado)" << "clave" << false
                                                               << "Cifrado: AES-256" << ZipEncryption::aes256;
        QTest::newRow("zip with password, old Windows") << ".zip (Recomendado)" << "clave" << true
                                                        << "Cifrado: ZipCrypto (débil)"
                                                        << ZipEncryption::zipcrypto;
        // The password is set although the format is tar, so this row shows that the format
        // decides the line before the password does. The encryption value stays at aes256 because
        // the box is not ticked.
        QTest::newRow("tar") << ".tar.gz" << "clave" << false << "Los .tar.gz no se cifran." << ZipEncryption::aes256;
    }

    void the_dialog_says_which_encryption_is_used()
    {
        QFETCH(QString, format);
        QFETCH(QString, password);
        QFETCH(bool, zipcrypto);
        QFETCH(QString, line);
        QFETCH(ZipEncryption, encryption);
        BackupDialog d;
        // The format goes first because changing it empties the password fields; a password set
        // earlier would be lost.
        d.format_combo->setCurrentText(format);
        d.password_input->setText(password);
        d.zipcrypto_check->setChecked(zipcrypto);
        QCOMPARE(d.encryption_label->text(), line);
        QCOMPARE(d.zip_encryption(), encryption);
        QCOMPARE(d.zipcrypto_check->isEnabled(), !format.contains("tar"));
        // Typing or ticking in any order ends with the same line.
        d.zipcrypto_check->setChecked(!zipcrypto);
        d.zipcrypto_check->setChecked(zipcrypto);
        d.password_input->setText(password);
        QCOMPARE(d.encryption_label->text(), line);
    }

    void passwords_must_match_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("ascii") << "clave";
        QTest::newRow("non-ascii") << QString::fromUtf8("contraseña ñ");
        // Blanks count as a real password: they are neither trimmed nor treated as empty.
        QTest::newRow("only blanks") << "   ";
    }

    // A mismatch shows the alert and keeps the dialog open; matching fields accept with the text as typed.
    void passwords_must_match()
    {
        QFETCH(QString, password);
        // With a responder installed the alert is answered at once; otherwise click() would block
        // in the alert's own event loop.
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::accept(); });
        BackupDialog d;
        d.show();
        d.password_input->setText(password);
        d.password_repeat_input->setText(password + "x");
        button(d, "Crear Copia de Seguridad")->click();
        QCOMPARE(ModernDialog::test_shown().size(), 1);
        const DialogRequest alert = ModernDialog::test_shown().first();
        QCOMPARE(alert.kind, DialogKind::Alert);
        QCOMPARE(alert.title, "Error");
        QCOMPARE(alert.message, "Las contraseñas no coinciden.");
        QVERIFY(d.isVisible());
        // Rejected is also the value of a dialog that has not finished, so it is the visibility
        // check above that shows the dialog is still open.
        QCOMPARE(d.result(), int(QDialog::Rejected));

        d.password_repeat_input->setText(password);
        button(d, "Crear Copia de Seguridad")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
        // Still one entry, the alert from the first click, so the matching passwords raised no
        // second one.
        QCOMPARE(ModernDialog::test_shown().size(), 1);
        QCOMPARE(d.get_data(), std::make_pair(QString("zip"), password));
    }

    void no_password_and_cancel()
    {
        BackupDialog d;
        d.show();
        button(d, "Crear Copia de Seguridad")->click(); // both empty: they match
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.get_data(), std::make_pair(QString("zip"), QString()));

        BackupDialog other;
        other.show();
        other.password_input->setText("a");
        button(other, "Cancelar")->click();
        QCOMPARE(other.result(), int(QDialog::Rejected));
    }

    // The command runs the dialog through run_modal; the test hook can drive it like a user.
    void runs_through_the_test_hook()
    {
        ModernDialog::set_test_responder([](const DialogRequest &r) {
            // The request carries the live dialog while the responder runs, so its widgets can be
            // changed before the answer is applied. Index 1 is .tar.gz, which is why get_data()
            // gives "tar" afterwards.
            auto *d = qobject_cast<BackupDialog *>(r.dialog);
            d->format_combo->setCurrentIndex(1);
            return DialogAnswer::accept();
        });
        BackupDialog d;
        QCOMPARE(d.run_modal(), int(QDialog::Accepted));
        QCOMPARE(d.get_data(), std::make_pair(QString("tar"), QString()));
        const DialogRequest r = ModernDialog::test_shown().first();
        QCOMPARE(r.title, "Crear Copia de Seguridad");
        QCOMPARE(r.buttons, (QStringList{"Cancelar", "Crear Copia de Seguridad"}));
    }

    // The GUI thread keeps running its event loop during the backup and the dialog counts files.
    void progress_dialog_counts_files()
    {
        QTemporaryDir tmp;
        const QString vault = make_slow_vault(tmp.path());
        // Must exist before the call below, which returns only when the backup is over. The ticks
        // arrive through the event loop that runs inside that call.
        ProgressWatch seen;
        // The archive is written beside the Notes folder and not inside it, so it does not become
        // one of the files to pack.
        const QString out = tmp.path() + "/b.zip";
        const auto result = run_backup_with_progress(nullptr, vault, out, "zip", QString("pw"));
        QCOMPARE(result, std::make_pair(true, "Copia de seguridad (protegida) creada en: " + out));
        QVERIFY(seen.polls_while_running > 1);
        QCOMPARE(seen.maximum, 201);
        // With 200 small notes done and only the 24 MiB file left, this label stays up long enough
        // for a 1 ms poll to catch it.
        QVERIFY2(seen.labels.contains(QString::fromUtf8("Creando copia de seguridad…\n200 de 201 archivos")),
                 qPrintable(seen.labels.join(" | ")));
        // The 7-Zip command `t` tests the archive and `-ppw` supplies the password "pw"; exit code
        // 0 means that the entries could be decrypted and read.
        QCOMPARE(archive_readers::run(archive_readers::seven_zip(), {"t", "-ppw", out}).code, 0);
    }

    void cancel_in_the_progress_dialog_leaves_nothing()
    {
        QTemporaryDir tmp;
        const QString vault = make_slow_vault(tmp.path());
        ProgressWatch seen([](QProgressDialog *p) {
            QPushButton *cancel = p->findChild<QPushButton *>();
            // Waiting for a value of at least 1 puts the cancel in the middle of the work and not
            // before it. The wasCanceled() test keeps later ticks from clicking again.
            if (p->value() >= 1 && cancel && cancel->text() == "Cancelar" && !p->wasCanceled())
                cancel->click();
        });
        const QString out = tmp.path() + "/b.zip";
        const auto result = run_backup_with_progress(nullptr, vault, out, "zip", std::nullopt);
        QCOMPARE(result, std::make_pair(false, QString("Copia de seguridad cancelada.")));
        // Hidden entries are listed too, so a leftover partial archive would show up even under a
        // dot name. Just the source folder may remain.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Notes"});
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc output must be included after the
// class definition.
TANDU_TEST_MAIN(TestBackupDialog)
#include "test_backup_dialog.moc"
