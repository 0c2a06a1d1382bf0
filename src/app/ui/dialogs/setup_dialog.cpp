/*
 * Builds the welcome window as a fixed-size column holding a logo with two titles, three choice
 * buttons and a version label, then turns a click into a value in selected_vault_path. The three
 * slots end the same way: they store a folder or the draft marker first and call accept() second,
 * so whoever sees the dialog accepted finds the value already there. When a nested dialog is
 * cancelled, neither step runs and the welcome window stays open for another choice.
 */
#include "app/ui/dialogs/setup_dialog.h"

#include "app/themes/fixed_colors.h"
#include "app/themes/style.h"
#include "app/ui/dialogs/create_vault_dialog.h"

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
QString setup_style()
{
    // The colours come from the fixed set, not from a theme. The named slots in braces are filled
    // below, so a slot added to the text needs its own pair in that list.
    const SetupColors &c = fixed_colors().setup;
    const QString css = QStringLiteral(R"(
QDialog { background-color: {background}; color: {text}; }
SetupDialog > QPushButton {
    background-color: {choice};
    border: 1px solid {choice_border};
    border-radius: 8px;
    color: {choice_text};
    padding: 15px;
    font-size: 16px;
    text-align: left;
}
SetupDialog > QPushButton:hover { background-color: {choice_hover}; border-color: {choice_hover_border}; }
SetupDialog > QPushButton:pressed { background-color: {choice_pressed}; }
QLabel { color: {label}; }
QLabel#Title { font-size: 24px; font-weight: bold; color: {title}; }
QLabel#Subtitle { font-size: 14px; color: {subtitle}; margin-bottom: 20px; }
)");
    return fill_slots(css, {{"background", c.background}, {"text", c.text}, {"choice", c.choice},
                            {"choice_border", c.choice_border}, {"choice_text", c.choice_text},
                            {"choice_hover", c.choice_hover}, {"choice_hover_border", c.choice_hover_border},
                            {"choice_pressed", c.choice_pressed}, {"label", c.label}, {"title", c.title},
                            {"subtitle", c.subtitle}});
}

// The parent has to be the dialog itself: the style rule uses the child selector "SetupDialog >
// QPushButton", so a button placed inside an intermediate widget would lose this look.
QPushButton *choice_button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
    // trigger one of the choices.
    button->setAutoDefault(false);
    return button;
}

} // namespace


SetupDialog::SetupDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Bienvenido a Tandu"));
    // With the 40 px margins below, the content has 520 by 320 pixels to share; anything added to
    // the column has to fit in that height.
    setFixedSize(600, 400);
    setStyleSheet(setup_style());

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(40, 40, 40, 40);

    auto *header = new QHBoxLayout;
    auto *logo = new QLabel(this);
    const QString logo_file = asset_path(QStringLiteral("assets/logo.png"));
    // Without the file the label stays empty and scaling a null pixmap is avoided. The ratio is
    // kept, so a 128x64 logo would become 64x32.
    if (QFileInfo(logo_file).isFile())
        logo->setPixmap(QPixmap(logo_file).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    header->addWidget(logo);
    auto *titles = new QVBoxLayout;
    // The title sits right on top of its subtitle; the dialog's own 20 px spacing would push the
    // subtitle out of the fixed height.
    titles->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Bienvenido a Tandu"), this);
    // The object name is what the QLabel#Title rule in setup_style() matches; the subtitle depends
    // on its name in the same way.
    title->setObjectName(QStringLiteral("Title"));
    auto *subtitle = new QLabel(QStringLiteral("Tu base de conocimiento inteligente."), this);
    subtitle->setObjectName(QStringLiteral("Subtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    // Takes the spare width, which keeps the logo and the titles together at the left.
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

    // Absorbs the height that is left, so the version label sits at the bottom edge.
    layout->addStretch();

    // The "v" is joined to TANDU_VERSION at compile time, so the macro has to expand to a string
    // literal.
    auto *version = new QLabel(QStringLiteral("v" TANDU_VERSION), this);
    version->setAlignment(Qt::AlignRight);
    // A stylesheet on the label itself wins over the dialog's general QLabel colour.
    version->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(fixed_colors().setup.version));
    layout->addWidget(version);
}

void SetupDialog::create_new_vault()
{
    // exec() blocks until the create dialog closes, and the object outlives it on the stack, so
    // its vault_path can still be read. Both the accepted result and a path are required before
    // this dialog closes too.
    CreateVaultDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted && dialog.vault_path) {
        selected_vault_path = dialog.vault_path;
        accept();
    }
}

void SetupDialog::open_existing_vault()
{
    // An empty result means the picker was cancelled. DontResolveSymlinks keeps a linked folder
    // under the path the user chose instead of its target.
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
    // The marker travels in the same field as a real folder, so the receiver has to compare with
    // kDraftVaultMarker before using the value as a path.
    selected_vault_path = QString::fromLatin1(kDraftVaultMarker);
    accept();
}
