#include "app/utils/system_utils.h"

#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

void show_in_explorer(const QString &path_or_url)
{
    QString path = path_or_url;
    if (path.startsWith(QLatin1String("file://")))
        path = QUrl(path).toLocalFile();
    // Always absolute: a path that begins with "/" (or a drive) can never be read as an option by
    // the tools below, even for a file named "-x".
    path = QFileInfo(path).absoluteFilePath();

    if (!QFileInfo::exists(path)) {
        diag(QStringLiteral("WARNING: Path not found: %1. Trying parent directory.").arg(path));
        const QString parent = QFileInfo(path).absolutePath();
        if (!QFileInfo::exists(parent)) {
            diag(QStringLiteral("ERROR: Parent path also not found: %1").arg(parent));
            return;
        }
        path = parent;
    }

    // External programs always get an argument list, never a shell command line.
#if defined(Q_OS_WIN)
    QProcess::execute(QStringLiteral("explorer"),
                      {QStringLiteral("/select,"), QDir::toNativeSeparators(path)});
#elif defined(Q_OS_MACOS)
    QProcess::execute(QStringLiteral("open"), {QStringLiteral("-R"), path});
#else
    const QFileInfo info(path);
    const QString target = info.isDir() ? path : info.absolutePath();
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    QString program;
    QStringList arguments;
    if (!gio.isEmpty()) {
        program = gio;
        arguments = {QStringLiteral("open"), target};
    } else {
        program = QStringLiteral("xdg-open");
        arguments = {target};
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!process.startDetached())
        diag(QStringLiteral("Error opening explorer: %1").arg(process.errorString()));
#endif
}
