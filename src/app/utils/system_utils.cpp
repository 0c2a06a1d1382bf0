#include "app/utils/system_utils.h"

#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

void show_in_explorer(const QString &path_or_url, const RevealFailed &failed)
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
            if (failed)
                failed(RevealFailure::missing, path);
            return;
        }
        path = parent;
    }

    // External programs always get an argument list, never a shell command line.
#if defined(Q_OS_WIN)
    if (QProcess::execute(QStringLiteral("explorer"), {QStringLiteral("/select,"), QDir::toNativeSeparators(path)}) < 0
        && failed)
        failed(RevealFailure::no_file_manager, path);
#elif defined(Q_OS_MACOS)
    if (QProcess::execute(QStringLiteral("open"), {QStringLiteral("-R"), path}) < 0 && failed)
        failed(RevealFailure::no_file_manager, path);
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
    // Watched until it ends, so a refusal (no program for folders: gio and xdg-open then end
    // with a failure status) reaches the user. Never parented: a file manager that the opener runs
    // in the foreground must survive the application quitting.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed, target](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        diag(QStringLiteral("Error opening explorer: %1").arg(process->errorString()));
        if (failed)
            failed(RevealFailure::no_file_manager, target);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, target](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) {
                             diag(QStringLiteral("Error opening explorer: %1 ended with status %2")
                                      .arg(process->program())
                                      .arg(code));
                             if (failed)
                                 failed(RevealFailure::no_file_manager, target);
                         }
                         process->deleteLater();
                     });
    process->start();
#endif
}
