#include "app/utils/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
bool holds_assets(const QString &dir)
{
    return QFileInfo(QDir(dir).filePath("assets/logo.png")).isFile();
}
} // namespace

QString app_base_dir()
{
    static QString cached;
    if (!cached.isEmpty())
        return cached;
    const QString found = [] {
        QStringList candidates;
        if (QCoreApplication::instance()) {
            const QString exe_dir = QCoreApplication::applicationDirPath();
            candidates << exe_dir << QDir(exe_dir).filePath("..")
                       << QDir(exe_dir).filePath(QStringLiteral(TANDU_DATA_FROM_BIN));
        }
        for (const QString &dir : candidates)
            if (holds_assets(dir))
                return QDir::cleanPath(QDir(dir).absolutePath());
        // Nothing found: callers fall back to their drawn replacements (the splash's letter logo).
        return QString();
    }();
    // Cache only once the application exists: before that its own folder is not known yet.
    if (QCoreApplication::instance())
        cached = found;
    return found.isEmpty() ? QDir::currentPath() : found;
}

QString asset_path(const QString &relative)
{
    return QDir(app_base_dir()).filePath(relative);
}
