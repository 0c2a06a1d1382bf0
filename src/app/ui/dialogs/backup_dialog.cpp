/*
 * Asks for a backup's format and password, and runs a backup behind a progress dialog. In the
 * dialog the format box drives the rest: a change of format empties the password fields, enables
 * or disables them and refreshes the line that names the encryption. The create button accepts
 * only when both passwords match, after which get_data() and zip_encryption() give the choices
 * made. run_backup_with_progress() knows nothing of that dialog: it takes such values as arguments
 * and holds its caller in a local event loop until the runner reports that it has finished.
 */
#include "app/ui/dialogs/backup_dialog.h"

#include "app/storage/app_settings.h"
#include "app/storage/backup_runner.h"
#include "app/themes/style.h"
#include "app/themes/theme_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString zip_placeholder = QStringLiteral("Dejar vacío para sin protección");
const QString tar_placeholder = QStringLiteral("No soportado para .tar");

} // namespace

// The base class gets an empty message, so the card starts with just its title and the button row;
// the rows built here are then put between the two.
BackupDialog::BackupDialog(QWidget *parent)
    : ModernDialog(QStringLiteral("Crear Copia de Seguridad"), QString(), parent)
{
    const ControlColors &c = ThemeManager::get_colors(current_theme).controls;
    // Only the text colour: the card's frame rule gives the labels its background and border.
    const QString label_style = QStringLiteral("color: %1;").arg(c.text);

    auto *format_row = new QHBoxLayout();
    auto *format_label = new QLabel(QStringLiteral("Formato:"), container);
    format_label->setStyleSheet(label_style);
    format_combo = new QComboBox(container);
    // The first entry becomes the current one, so ZIP is the default. _on_format_changed() and
    // get_data() recognise the format by searching these texts for "tar" and "zip", so a new
    // wording has to keep those words.
    format_combo->addItems({QStringLiteral(".zip (Recomendado)"), QStringLiteral(".tar.gz")});
    format_combo->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; color: %2; "
                                               "border: 1px solid %3; border-radius: 6px; padding: 6px; }\n"
                                               "QComboBox::drop-down { border: none; }")
                                    .arg(c.background, c.text, c.border));
    format_row->addWidget(format_label);
    format_row->addWidget(format_combo);

    password_frame = new QFrame(container);
    auto *frame_layout = new QVBoxLayout(password_frame);
    frame_layout->setContentsMargins(0, 10, 0, 0);
    const QString field_style = QStringLiteral("QLineEdit { background-color: %1; color: %2; "
                                               "border: 1px solid %3; border-radius: 6px; padding: 8px; }")
                                    .arg(c.background, c.text, c.border);
    auto add_field = [&](const QString &label_text) {
        auto *label = new QLabel(label_text, password_frame);
        label->setStyleSheet(label_style);
        auto *field = new QLineEdit(password_frame);
        field->setEchoMode(QLineEdit::Password);
        field->setPlaceholderText(zip_placeholder);
        field->setStyleSheet(field_style);
        frame_layout->addWidget(label);
        frame_layout->addWidget(field);
        return field;
    };
    password_input = add_field(QStringLiteral("Contraseña (Opcional):"));
    password_repeat_input = add_field(QStringLiteral("Repetir contraseña:"));
    zipcrypto_check = new QCheckBox(QStringLiteral("Compatible con Windows antiguo (ZipCrypto, débil)"), password_frame);
    // label_style is a bare declaration, so it can be placed inside a rule: the result reads
    // "QCheckBox { color: …; border: none; }".
    zipcrypto_check->setStyleSheet(QStringLiteral("QCheckBox { %1 border: none; }").arg(label_style));
    frame_layout->addWidget(zipcrypto_check);
    encryption_label = new QLabel(password_frame);
    encryption_label->setStyleSheet(label_style);
    encryption_label->setWordWrap(true);
    frame_layout->addWidget(encryption_label);

    add_button(QStringLiteral("Cancelar"), QStringLiteral("normal"));
    // With a callback the button runs _on_create() instead of accepting by itself, which leaves
    // room for the comparison of the passwords.
    create_button = add_button(QStringLiteral("Crear Copia de Seguridad"), QStringLiteral("primary"), [this] { _on_create(); });

    // The card reads title, format, password, then the buttons.
    insert_above_buttons(format_row);
    insert_above_buttons(password_frame);

    // The repeat field has no connection: it only matters when the create button is pressed, and
    // the encryption line depends on the first field alone.
    connect(format_combo, &QComboBox::currentTextChanged, this, &BackupDialog::_on_format_changed);
    connect(password_input, &QLineEdit::textChanged, this, &BackupDialog::_update_encryption_label);
    connect(zipcrypto_check, &QCheckBox::toggled, this, &BackupDialog::_update_encryption_label);
    // The entries were added before the signal was connected, so the first state is set by hand.
    // This has to come after both fields, the check box and the encryption line exist, since the
    // call touches them all.
    _on_format_changed(format_combo->currentText());
}

ZipEncryption BackupDialog::zip_encryption() const
{
    // The check box keeps its tick while .tar.gz disables it, so the answer has a meaning only for
    // the ZIP format.
    return zipcrypto_check->isChecked() ? ZipEncryption::zipcrypto : ZipEncryption::aes256;
}

void BackupDialog::_update_encryption_label()
{
    // The disabled field is tested first because it is empty too: in the other order a .tar.gz
    // would get the message meant for a ZIP without a password.
    if (!password_input->isEnabled())
        encryption_label->setText(QStringLiteral("Los .tar.gz no se cifran."));
    else if (password_input->text().isEmpty())
        encryption_label->setText(QStringLiteral("Sin contraseña: la copia de seguridad no se cifra."));
    else if (zip_encryption() == ZipEncryption::zipcrypto)
        encryption_label->setText(QStringLiteral("Cifrado: ZipCrypto (débil)"));
    else
        encryption_label->setText(QStringLiteral("Cifrado: AES-256"));
    // A longer line must not squeeze the fields above it: the card grows to hold it.
    if (isVisible())
        adjustSize();
}

std::pair<QString, QString> BackupDialog::get_data() const
{
    // ".zip (Recomendado)" gives "zip"; ".tar.gz" does not contain that word and gives "tar".
    const QString format = format_combo->currentText().contains(QLatin1String("zip")) ? QStringLiteral("zip")
                                                                                     : QStringLiteral("tar");
    return {format, password_input->text()};
}

void BackupDialog::_on_format_changed(const QString &text)
{
    const bool tar = text.contains(QLatin1String("tar"));
    for (QLineEdit *field : {password_input, password_repeat_input}) {
        // Clearing a filled password field emits textChanged, which refreshes the encryption line
        // while the field still has its old enabled state. The call at the end of this method sets
        // the line right. Because of the clearing, get_data() returns an empty password for
        // .tar.gz, and going back to ZIP starts with empty fields.
        field->clear();
        field->setEnabled(!tar);
        field->setPlaceholderText(tar ? tar_placeholder : zip_placeholder);
    }
    zipcrypto_check->setEnabled(!tar);
    _update_encryption_label();
}

void BackupDialog::_on_create()
{
    // The texts are compared exactly as typed, spaces included. Two empty fields match, and the
    // dialog then accepts a backup without a password.
    if (password_input->text() != password_repeat_input->text()) {
        ModernAlert::show(this, QStringLiteral("Error"), QStringLiteral("Las contraseñas no coinciden."));
        password_repeat_input->setFocus();
        return;
    }
    accept();
}

void apply_progress_style(QProgressDialog &progress)
{
    const QString theme = app_settings::theme.read();
    const ThemeColors &c = ThemeManager::get_colors(theme);
    // The five colours are filled in by one arg() call, and %2 serves both the labels and the text
    // on the bar. The button rules are appended as a sheet of their own because they come ready
    // made from button_style().
    progress.setStyleSheet(QStringLiteral("QProgressDialog { background-color: %1; }\n"
                                          "QLabel { color: %2; font-size: 14px; }\n"
                                          "QProgressBar { background-color: %3; border: 1px solid %4; "
                                          "border-radius: 6px; height: 12px; text-align: center; color: %2; }\n"
                                          "QProgressBar::chunk { background-color: %5; border-radius: 5px; }\n")
                               .arg(c.card.background, c.card.title, c.controls.groove, c.controls.border,
                                    c.accent) +
                           button_style(theme, QStringLiteral("normal")));
}

std::pair<bool, QString> run_backup_with_progress(QWidget *parent, const QString &vault_path,
                                                  const QString &output_path, const QString &format,
                                                  const std::optional<QString> &password, ZipEncryption encryption)
{
    // A range of 0 to 0 shows a busy bar, since the number of files is unknown until the first
    // progress signal brings the total.
    QProgressDialog progress(QStringLiteral("Preparando la copia de seguridad…"), QStringLiteral("Cancelar"), 0, 0, parent);
    progress.setWindowTitle(QStringLiteral("Crear Copia de Seguridad"));
    progress.setWindowModality(Qt::WindowModal);
    // Left on, these two would reset and hide the dialog as soon as the value reaches the maximum,
    // although the runner may not have reported its end yet.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // A backup that ends within 300 ms does not flash a dialog on the screen.
    progress.setMinimumDuration(300);
    progress.setMinimumWidth(380);
    apply_progress_style(progress);

    BackupRunner runner(vault_path, output_path, format, password, encryption);
    QEventLoop loop;
    QObject::connect(&runner, &BackupRunner::progress, &progress, [&progress](int done, int total) {
        // The maximum goes first, so that the value is set within the real range: with 3 of 12
        // files done, the range becomes 0 to 12 before the bar moves to 3.
        progress.setMaximum(total);
        progress.setValue(done);
        progress.setLabelText(QStringLiteral("Creando copia de seguridad…\n%1 de %2 archivos").arg(done).arg(total));
    });
    QObject::connect(&runner, &BackupRunner::finished, &loop, &QEventLoop::quit);
    // Cancelling only asks the runner to stop. The loop below goes on until finished arrives, so
    // the runner is not destroyed while it is still winding up.
    QObject::connect(&progress, &QProgressDialog::canceled, &runner, [&progress, &runner] {
        progress.setLabelText(QStringLiteral("Cancelando…"));
        runner.cancel();
    });
    // Started only after the signals are connected, so that none of them is missed.
    runner.start();
    loop.exec();
    // A runner that ended without a result counts as a failure with an empty message.
    return runner.result().value_or(std::make_pair(false, QString()));
}
