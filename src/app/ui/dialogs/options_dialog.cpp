/*
 * Edits one setting, the folder for pasted images, held in a text field as a path relative to the
 * vault with "/" for its root. Loading fills the field from the setting, browsing changes only the
 * field, and saving alone writes the setting back, so cancelling leaves it untouched.
 */
#include "app/ui/dialogs/options_dialog.h"

#include "app/storage/app_settings.h"
#include "app/storage/vault_fs.h"
#include "app/themes/theme_manager.h"
#include "app/ui/dialogs/modern_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Browsing calls the picker through this variable, so a replacement takes effect on the next call.
// It must return an empty string when the user cancels, as the Qt picker does.
OptionsDialog::FolderChooser OptionsDialog::folder_chooser = [](QWidget *parent, const QString &caption,
                                                                const QString &dir) {
    return QFileDialog::getExistingDirectory(parent, caption, dir);
};

OptionsDialog::OptionsDialog(QWidget *parent, const QString &vault_root) : QDialog(parent), _vault_root(vault_root)
{
    setWindowTitle(QStringLiteral("Opciones de Tandu"));
    resize(500, 200);

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Configuración de carpeta para imágenes pegadas:"), this);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; margin-bottom: 5px;"));
    layout->addWidget(heading);

    auto *path_row = new QHBoxLayout;
    path_input = new QLineEdit(this);
    path_input->setPlaceholderText(QStringLiteral("Ej: / (Raíz) o images/"));
    browse_button = new QPushButton(QStringLiteral("Examinar..."), this);
    path_row->addWidget(path_input);
    path_row->addWidget(browse_button);
    layout->addLayout(path_row);

    auto *hint = new QLabel(
        QStringLiteral("Si dejas esto vacío o pones '/', las imágenes se guardarán en la raíz de la bóveda."), this);
    // The theme is read once, while the dialog is built.
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;")
                            .arg(ThemeManager::get_colors(app_settings::theme.read()).controls.hint));
    layout->addWidget(hint);
    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_button = new QPushButton(QStringLiteral("Cancelar"), this);
    save_button = new QPushButton(QStringLiteral("Guardar"), this);
    buttons->addWidget(cancel_button);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);

    // Return saves, from anywhere in the dialog; the other buttons react to clicks only (the
    // folder picker used to open on Return, being the first button).
    browse_button->setAutoDefault(false);
    cancel_button->setAutoDefault(false);
    save_button->setDefault(true);

    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button, &QPushButton::clicked, this, &OptionsDialog::save);
    connect(browse_button, &QPushButton::clicked, this, &OptionsDialog::_browse);
    // Without a vault there is nothing to pick a folder in.
    browse_button->setEnabled(!_vault_root.isEmpty());
    // Comes last because it writes into the field created above.
    load();
}

void OptionsDialog::load()
{
    // An unset folder is displayed as "/", the same form that saving gives to an empty field.
    const QString stored = app_settings::attachment_folder.read();
    path_input->setText(stored.isEmpty() ? QStringLiteral("/") : stored);
}

void OptionsDialog::save()
{
    QString value = path_input->text().trimmed();
    if (value.isEmpty())
        value = QStringLiteral("/");
    app_settings::attachment_folder.write(value);
    accept();
}

// The field holds a folder of the vault, relative to its root ("/" for the root itself): images are
// only ever saved inside the vault.
void OptionsDialog::_browse()
{
    const QString root = QDir::cleanPath(_vault_root);
    QString start = path_input->text().trimmed();
    // QDir::filePath returns an absolute path unchanged, so a leading slash would lead away from
    // the vault. With the root /home/v, "/images/" becomes "images/" and then /home/v/images,
    // while "/" becomes empty and gives the root itself.
    while (start.startsWith(QLatin1Char('/')) || start.startsWith(QLatin1Char('\\')))
        start.remove(0, 1);
    start = QDir::cleanPath(QDir(root).filePath(start));
    // A folder that does not exist yet cannot be opened in the picker, so browsing starts at the
    // root.
    if (!QDir(start).exists())
        start = root;
    const QString chosen = folder_chooser(this, QStringLiteral("Seleccionar carpeta para imágenes"), start);
    if (chosen.isEmpty())
        return;
    QString folder = QDir::cleanPath(chosen);
    QString base = root;
    // Folder and root are resolved together, since comparing a resolved path with an unresolved
    // one would fail even for a folder within the vault.
    if (!vault_fs::is_inside(folder, base, true)) {
        // The picker may answer with links resolved while the vault's path keeps them.
        folder = QFileInfo(folder).canonicalFilePath();
        base = QFileInfo(root).canonicalFilePath();
    }
    // canonicalFilePath returns an empty string for a path that does not exist, which is refused
    // here too. The field keeps its former text.
    if (folder.isEmpty() || base.isEmpty() || !vault_fs::is_inside(folder, base, true)) {
        ModernAlert::show(this, QStringLiteral("Carpeta no válida"),
                          QStringLiteral("Elige una carpeta dentro de la bóveda."));
        return;
    }
    // Measured from the base that passed the check, resolved or not. /home/v/images under /home/v
    // gives "images/", and the root itself gives ".", which is written as "/".
    const QString relative = QDir(base).relativeFilePath(folder);
    path_input->setText(relative == QLatin1String(".") || relative.isEmpty() ? QStringLiteral("/")
                                                                             : relative + QLatin1Char('/'));
}
