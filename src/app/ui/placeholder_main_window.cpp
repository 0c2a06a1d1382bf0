/*
 * Builds a window that shows only the vault's root path. The FileManager has to come first,
 * because the ConfigManager and the label both read its root_path.
 */
#include "app/ui/placeholder_main_window.h"

#include "app/storage/file_manager.h"
#include "app/utils/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QTimer>

QString vault_display_name(const QString &vault_path, bool is_draft)
{
    if (is_draft)
        return QStringLiteral("Borrador");
    // cleanPath drops a trailing slash first: "/a/Notas/" gives "Notas", where fileName() alone
    // would return an empty string.
    return QFileInfo(QDir::cleanPath(vault_path)).fileName();
}

PlaceholderMainWindow::PlaceholderMainWindow(const QString &vault_path, bool is_draft)
    : vault_path(vault_path), is_draft(is_draft)
{
    setWindowIcon(QIcon(asset_path(QStringLiteral("assets/logo.png"))));
    // An empty path falls back to Documentos in the home folder; the member vault_path stays
    // empty.
    const QString path = vault_path.isEmpty() ? QDir::home().filePath(QStringLiteral("Documentos")) : vault_path;
    fm = new FileManager(path, this);
    config_manager = std::make_unique<ConfigManager>(fm->root_path);

    auto *label = new QLabel(QStringLiteral("Bóveda: %1").arg(QDir::toNativeSeparators(fm->root_path)), this);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setCentralWidget(label);

    setWindowTitle(QStringLiteral("Tandu - %1").arg(vault_display_name(this->vault_path, is_draft)));
    resize(1200, 800);
}

PlaceholderMainWindow::~PlaceholderMainWindow() = default;

void PlaceholderMainWindow::preload_initial_state()
{
    // The zero timer fires from the event loop, so a slot connected right after this call still
    // hears ready.
    QTimer::singleShot(0, this, [this] { emit ready(); });
}
