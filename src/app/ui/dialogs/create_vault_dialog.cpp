/*
 * Asks for a vault's name and parent folder and makes sure that the folder exists. Browsing only
 * fills in the location field; the work is done by create_vault(), which checks both texts, turns
 * the location into an absolute path, and creates the folder or takes the existing one. It sets
 * vault_path just before accepting, so the path has a value only after success. A refusal shows an
 * alert and leaves the dialog open.
 */
#include "app/ui/dialogs/create_vault_dialog.h"

#include "app/storage/vault_fs.h"
#include "app/themes/fixed_colors.h"
#include "app/themes/style.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

namespace {

// Fills the sheet with the fixed setup colours, so this dialog does not follow the theme setting.
// #Browse and #Cancel refer to the object names given in the constructor; renaming either button
// there would give it the main action's colour.
QString create_style()
{
    const SetupColors &c = fixed_colors().setup;
    const QString css = QStringLiteral(R"(
QDialog { background-color: {background}; color: {text}; }
QLineEdit {
    padding: 8px;
    border-radius: 4px;
    border: 1px solid {field_border};
    background-color: {field};
    color: {field_text};
}
QLabel { color: {label}; }
QPushButton {
    padding: 8px 16px;
    border-radius: 4px;
    background-color: {action};
    color: {action_text};
    border: none;
}
QPushButton:hover { background-color: {action_hover}; }
QPushButton#Browse, QPushButton#Cancel { background-color: {secondary_action}; }
)");
    // Each name in this list matches a {name} in the sheet above, so a new slot needs an entry in
    // both places.
    return fill_slots(css, {{"background", c.background}, {"text", c.text}, {"field_border", c.field_border},
                            {"field", c.field}, {"field_text", c.field_text}, {"label", c.label},
                            {"action", c.action}, {"action_text", c.action_text}, {"action_hover", c.action_hover},
                            {"secondary_action", c.secondary_action}});
}

// A vault name is one folder name: it may not climb out of the chosen parent folder.
bool is_plain_folder_name(const QString &name)
{
    // "Notas/2024" is refused, while "Notas..2024" passes because only the whole names "." and
    // ".." are special. A null character is refused because it would end the path early in system
    // calls. An empty name passes here; create_vault() has already turned it away.
    return name != QLatin1String(".") && name != QLatin1String("..") && !name.contains('/')
           && !name.contains(QDir::separator()) && !name.contains(QChar(0));
}

// "~" stands for the home folder; any other relative location is taken below it, never below the
// working folder the program happened to be started in.
QString absolute_location(const QString &location)
{
    QString path = location;
    // mid(1) drops the tilde and keeps the slash: "~/Notas" becomes the home folder followed by
    // "/Notas". The form "~ana/Notas" is not expanded and falls through to the relative case, as a
    // folder literally called "~ana" below home.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (QDir::isRelativePath(path))
        path = QDir::home().filePath(path);
    // Removes doubled slashes and resolves "." and ".." in the text of the path, without asking
    // the file system.
    return QDir::cleanPath(path);
}

} // namespace

QString default_documents_folder()
{
    // Only builds the path; the folder need not exist. create_vault() makes it along with the
    // vault when it is missing.
    return QDir::home().filePath(QStringLiteral("Documentos"));
}

CreateVaultDialog::CreateVaultDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Crear Nueva Bóveda"));
    setFixedSize(500, 250);
    setStyleSheet(create_style());

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Nombre de la Bóveda:"), this));
    name_input = new QLineEdit(this);
    name_input->setPlaceholderText(QStringLiteral("Ej: Mis Notas"));
    layout->addWidget(name_input);

    layout->addWidget(new QLabel(QStringLiteral("Guardar en (Carpeta Padre):"), this));
    auto *location_row = new QHBoxLayout;
    location_input = new QLineEdit(default_documents_folder(), this);
    btn_browse = new QPushButton(QStringLiteral("Explorar..."), this);
    btn_browse->setObjectName(QStringLiteral("Browse"));
    location_row->addWidget(location_input);
    location_row->addWidget(btn_browse);
    layout->addLayout(location_row);

    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btn_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    btn_cancel->setObjectName(QStringLiteral("Cancel"));
    btn_create = new QPushButton(QStringLiteral("Crear Bóveda"), this);
    buttons->addWidget(btn_cancel);
    buttons->addWidget(btn_create);
    layout->addLayout(buttons);

    // Enter in either field creates the vault; the other buttons only react to clicks.
    btn_browse->setAutoDefault(false);
    btn_cancel->setAutoDefault(false);
    btn_create->setDefault(true);

    connect(btn_browse, &QPushButton::clicked, this, &CreateVaultDialog::browse_location);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_create, &QPushButton::clicked, this, &CreateVaultDialog::create_vault);
}

void CreateVaultDialog::browse_location()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Seleccionar Carpeta Padre"),
                                                             location_input->text());
    // A cancelled picker returns an empty string, and the typed location is then kept.
    if (!folder.isEmpty())
        location_input->setText(folder);
}

void CreateVaultDialog::create_vault()
{
    // Every refusal says why: the dialog stays open with the fields as typed, to be corrected.
    const auto refuse = [this](const QString &message) {
        ModernAlert::show(this, QStringLiteral("No se pudo crear la bóveda"), message);
    };
    // Spaces around the texts are dropped before the checks, so a name made only of spaces counts
    // as empty.
    const QString name = name_input->text().trimmed();
    const QString location = location_input->text().trimmed();
    // Empty texts are caught before any path is built: an empty name would make the parent folder
    // itself the target, and an empty location would resolve to the home folder.
    if (name.isEmpty())
        return refuse(QStringLiteral("Escribe un nombre para la bóveda."));
    if (location.isEmpty())
        return refuse(QStringLiteral("Elige la carpeta donde guardarla."));
    if (!is_plain_folder_name(name)) {
        diag(QStringLiteral("Error creating directory: \"%1\" is not a folder name").arg(name));
        return refuse(QStringLiteral("«%1» no sirve como nombre de carpeta: no puede ser «.» ni «..» ni contener «/».")
                          .arg(name));
    }

    const QString target = QDir(absolute_location(location)).filePath(name);
    const QFileInfo info(target);
    // Both values go into one arg() call, so a name that happens to contain "%2" is shown as typed
    // instead of being replaced by the folder.
    if (info.exists() && !info.isDir())
        return refuse(QStringLiteral("Ya existe un archivo llamado «%1» en «%2».")
                          .arg(name, QDir::toNativeSeparators(info.absolutePath())));
    // An existing folder is taken as it is, whatever it contains.
    if (!info.exists()) {
        std::error_code error;
        // Creates missing parent folders as well. encodeName() gives the bytes Qt itself uses for
        // file names, so accented names reach the disk in the same form as through QFile. With the
        // error_code argument a failure of the file system is reported there instead of thrown.
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(target).toStdString()), error);
        if (error) {
            diag(QStringLiteral("Error creating directory: %1: %2")
                     .arg(target, QString::fromLocal8Bit(error.message())));
            return refuse(QStringLiteral("No se pudo crear la carpeta «%1»: %2.")
                              .arg(QDir::toNativeSeparators(target), vault_fs::error_text(error.value())));
        }
    }
    // Set before accept(), so that whoever reacts to the acceptance already finds the path.
    vault_path = target;
    accept();
}
