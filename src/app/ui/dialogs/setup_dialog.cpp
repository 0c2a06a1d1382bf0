#include "app/ui/dialogs/setup_dialog.h"

#include "app/utils/app_paths.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

namespace {

// The button rules are for the dialog's own buttons only: the create dialog it opens is its child and
// would otherwise inherit their large, left-aligned look.
const char *const kSetupStyle = R"(
QDialog { background-color: #2b2b2b; color: #ffffff; }
SetupDialog > QPushButton {
    background-color: #3d3d3d;
    border: 1px solid #555;
    border-radius: 8px;
    color: white;
    padding: 15px;
    font-size: 16px;
    text-align: left;
}
SetupDialog > QPushButton:hover { background-color: #4d4d4d; border-color: #777; }
SetupDialog > QPushButton:pressed { background-color: #222; }
QLabel { color: #ddd; }
QLabel#Title { font-size: 24px; font-weight: bold; color: #fff; }
QLabel#Subtitle { font-size: 14px; color: #aaa; margin-bottom: 20px; }
)";

const char *const kCreateStyle = R"(
QDialog { background-color: #2b2b2b; color: #ffffff; }
QLineEdit {
    padding: 8px;
    border-radius: 4px;
    border: 1px solid #555;
    background-color: #3d3d3d;
    color: white;
}
QLabel { color: #ddd; }
QPushButton {
    padding: 8px 16px;
    border-radius: 4px;
    background-color: #007acc;
    color: white;
    border: none;
}
QPushButton:hover { background-color: #0098ff; }
QPushButton#Browse, QPushButton#Cancel { background-color: #444; }
)";

QPushButton *choice_button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

// A vault name is one folder name: it may not climb out of the chosen parent folder.
bool is_plain_folder_name(const QString &name)
{
    return name != QLatin1String(".") && name != QLatin1String("..") && !name.contains('/')
           && !name.contains(QDir::separator()) && !name.contains(QChar(0));
}

// "~" stands for the home folder; any other relative location is taken below it, never below the
// working folder the program happened to be started in.
QString absolute_location(const QString &location)
{
    QString path = location;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (QDir::isRelativePath(path))
        path = QDir::home().filePath(path);
    return QDir::cleanPath(path);
}

} // namespace

QString default_documents_folder()
{
    return QDir::home().filePath(QStringLiteral("Documentos"));
}

SetupDialog::SetupDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Bienvenido a Tandu"));
    setFixedSize(600, 400);
    setStyleSheet(QString::fromLatin1(kSetupStyle));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(40, 40, 40, 40);

    auto *header = new QHBoxLayout;
    auto *logo = new QLabel(this);
    const QString logo_file = asset_path(QStringLiteral("assets/logo.png"));
    if (QFileInfo(logo_file).isFile())
        logo->setPixmap(QPixmap(logo_file).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    header->addWidget(logo);
    auto *titles = new QVBoxLayout;
    // The title sits right on top of its subtitle; the dialog's own 20 px spacing would push the
    // subtitle out of the fixed height.
    titles->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Bienvenido a Tandu"), this);
    title->setObjectName(QStringLiteral("Title"));
    auto *subtitle = new QLabel(QStringLiteral("Tu base de conocimiento inteligente."), this);
    subtitle->setObjectName(QStringLiteral("Subtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch();
    layout->addLayout(header);
    // The gap below the header comes from the subtitle's bottom margin and the layout spacing: a
    // further fixed 20 px would not fit in the dialog's fixed height and clip the logo and subtitle.

    btn_create = choice_button(QStringLiteral("\u2728  Crear Nueva Bóveda"), this);
    btn_open = choice_button(QStringLiteral("\U0001F4C2  Abrir Bóveda Existente"), this);
    btn_draft = choice_button(QStringLiteral("\U0001F4DD  Empezar sin Guardar (Borrador)"), this);
    connect(btn_create, &QPushButton::clicked, this, &SetupDialog::create_new_vault);
    connect(btn_open, &QPushButton::clicked, this, &SetupDialog::open_existing_vault);
    connect(btn_draft, &QPushButton::clicked, this, &SetupDialog::start_draft_mode);
    layout->addWidget(btn_create);
    layout->addWidget(btn_open);
    layout->addWidget(btn_draft);

    layout->addStretch();

    auto *version = new QLabel(QStringLiteral("v" TANDU_VERSION), this);
    version->setAlignment(Qt::AlignRight);
    version->setStyleSheet(QStringLiteral("color: #666; font-size: 12px;"));
    layout->addWidget(version);
}

void SetupDialog::create_new_vault()
{
    CreateVaultDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted && dialog.vault_path) {
        selected_vault_path = dialog.vault_path;
        accept();
    }
}

void SetupDialog::open_existing_vault()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Abrir Bóveda (Seleccionar Carpeta)"), default_documents_folder(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    selected_vault_path = folder;
    accept();
}

void SetupDialog::start_draft_mode()
{
    selected_vault_path = QString::fromLatin1(kDraftVaultMarker);
    accept();
}

CreateVaultDialog::CreateVaultDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Crear Nueva Bóveda"));
    setFixedSize(500, 250);
    setStyleSheet(QString::fromLatin1(kCreateStyle));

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
    if (!folder.isEmpty())
        location_input->setText(folder);
}

void CreateVaultDialog::create_vault()
{
    const QString name = name_input->text().trimmed();
    const QString location = location_input->text().trimmed();
    if (name.isEmpty() || location.isEmpty())
        return;
    if (!is_plain_folder_name(name)) {
        diag(QStringLiteral("Error creating directory: \"%1\" is not a folder name").arg(name));
        return;
    }

    const QString target = QDir(absolute_location(location)).filePath(name);
    const QFileInfo info(target);
    if (info.exists() && !info.isDir())
        return;
    if (!info.exists()) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(target).toStdString()), error);
        if (error) {
            diag(QStringLiteral("Error creating directory: %1: %2")
                     .arg(target, QString::fromLocal8Bit(error.message())));
            return;
        }
    }
    vault_path = target;
    accept();
}
