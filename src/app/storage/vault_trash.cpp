#include "app/storage/vault_trash.h"

#include "app/storage/vault_error.h"
#include "app/storage/vault_fs.h"
#include "app/utils/diagnostics.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString parent_of(const QString &path)
{
    return QFileInfo(path).path();
}

QByteArray trash_info(const QString &original)
{
    return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(original, "/") + "\nDeletionDate="
           + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
}

} // namespace

VaultTrash::VaultTrash(const QString &vault_root) : _root(QDir::cleanPath(vault_root)) {}

TrashedItem VaultTrash::move_to_trash(const QString &abs_path) const
{
    const QString path = QDir::cleanPath(abs_path);
    if (!vault_fs::entry_exists(path))
        throw VaultError(vault_fs::error_text(ENOENT));
    // An entry its folder does not let go of can go to no trash at all: say so as it is.
    if (::access(vault_fs::encoded(parent_of(path)).constData(), W_OK | X_OK) != 0)
        throw VaultError(vault_fs::error_text(errno));

    TrashedItem item;
    item.original_path = path;
    if (_to_desktop_trash(path, item))
        return item;
    _to_vault_trash(path, item, QStringLiteral("la papelera del escritorio no lo admite"));
    return item;
}

bool VaultTrash::_to_desktop_trash(const QString &path, TrashedItem &item) const
{
    // Qt's trash takes a link's target for its existence test: a dangling link goes to the vault's.
    struct stat st;
    if (::stat(vault_fs::encoded(path).constData(), &st) != 0)
        return false;
    // Where Qt finds no trash folder at all it "trashes" into files/ below the current working
    // directory, wherever that is. With the home trash made first, it always has one to fall back
    // on; a home trash that cannot be made means no desktop trash.
    const QString data_home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data_home.isEmpty())
        return false;
    const QString home_trash = QDir::cleanPath(vault_fs::join(data_home, QStringLiteral("Trash")));
    if (!vault_fs::is_real_dir(home_trash)) {
        if (!vault_fs::make_path(data_home, nullptr) || ::mkdir(vault_fs::encoded(home_trash).constData(), 0700) != 0)
            return false;
    }
    QString in_trash;
    if (!QFile::moveToTrash(path, &in_trash) || in_trash.isEmpty())
        return false;
    // $trash/files/<name>, described by $trash/info/<name>.trashinfo; $trash is the home trash or
    // the trash of the disk the vault is on ($topdir/.Trash/$uid, $topdir/.Trash-$uid).
    const QFileInfo trashed(QDir::cleanPath(QFileInfo(in_trash).absoluteFilePath()));
    const QFileInfo files_dir(trashed.path());
    const QString trash_dir = files_dir.path();
    const QString trash_name = QFileInfo(trash_dir).fileName();
    const bool is_trash = files_dir.fileName() == QLatin1String("files")
                          && (trash_dir == home_trash || trash_name.startsWith(QLatin1String(".Trash-"))
                              || QFileInfo(QFileInfo(trash_dir).path()).fileName() == QLatin1String(".Trash"));
    if (!is_trash) {
        int errnum = 0;
        vault_fs::rename_no_replace(trashed.filePath(), path, &errnum);
        diag(QStringLiteral("WARNING: the desktop trash put %1 at %2; moved back").arg(path, trashed.filePath()));
        return false;
    }
    item.trashed_path = trashed.filePath();
    item.info_path = trash_dir + QStringLiteral("/info/") + trashed.fileName() + QStringLiteral(".trashinfo");
    item.in_vault_trash = false;
    diag(QStringLiteral("DEBUG VaultTrash: Moved %1 to %2").arg(path, item.trashed_path));
    return true;
}

void VaultTrash::_to_vault_trash(const QString &path, TrashedItem &item, const QString &desktop_failure) const
{
    const QString trash = vault_fs::join(_root, folder_name);
    const QString files = vault_fs::join(trash, QStringLiteral("files"));
    const QString info = vault_fs::join(trash, QStringLiteral("info"));
    const auto fail = [&](const QString &reason) {
        diag(QStringLiteral("Error moving %1 to the trash: %2").arg(path, reason));
        throw VaultError(QStringLiteral("%1, y la carpeta «%2» de la bóveda tampoco: %3")
                             .arg(desktop_failure, folder_name, reason));
    };
    if (vault_fs::is_inside(path, trash, true))
        fail(QStringLiteral("ya está en ella"));
    QString error;
    if (!vault_fs::make_path(files, &error) || !vault_fs::make_path(info, &error))
        fail(error);

    // The description is made first and exclusively, so two deletions of the same name never
    // share a place in the trash.
    const auto [base, ext] = vault_fs::split_ext(QFileInfo(path).fileName());
    QString name = QFileInfo(path).fileName();
    QFile description;
    for (int n = 2;; ++n) {
        description.setFileName(vault_fs::join(info, name + QStringLiteral(".trashinfo")));
        if (description.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!vault_fs::entry_exists(description.fileName()))
            fail(description.errorString());
        name = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
    }
    const QString target = vault_fs::join(files, name);
    int errnum = 0;
    if (!vault_fs::rename_no_replace(path, target, &errnum)) {
        description.close();
        description.remove();
        fail(vault_fs::error_text(errnum));
    }
    description.write(trash_info(path));
    description.close();
    item.trashed_path = target;
    item.info_path = description.fileName();
    item.in_vault_trash = true;
    diag(QStringLiteral("DEBUG VaultTrash: Moved %1 to %2").arg(path, target));
}

void VaultTrash::restore(const TrashedItem &item) const
{
    if (!vault_fs::entry_exists(item.trashed_path))
        throw VaultError(QStringLiteral("ya no está en la papelera"));
    const QString name = QFileInfo(item.original_path).fileName();
    if (vault_fs::entry_exists(item.original_path))
        throw VaultError(QStringLiteral("ya hay otro elemento llamado «%1» en su lugar").arg(name));
    QString error;
    if (!vault_fs::make_path(parent_of(item.original_path), &error))
        throw VaultError(error);
    int errnum = 0;
    if (!vault_fs::rename_no_replace(item.trashed_path, item.original_path, &errnum)) {
        if (errnum != EXDEV || !vault_fs::move_across_devices(item.trashed_path, item.original_path, &error))
            throw VaultError(errnum == EXDEV ? error : vault_fs::error_text(errnum));
    }
    QFile::remove(item.info_path);
    diag(QStringLiteral("DEBUG VaultTrash: Restored %1").arg(item.original_path));
}

TrashContents VaultTrash::contents_of(const QString &abs_path)
{
    TrashContents contents;
    if (!vault_fs::is_real_dir(abs_path))
        return contents;
    QStringList pending{abs_path};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        const std::optional<QList<vault_fs::DirEntry>> entries = vault_fs::read_dir(folder);
        if (!entries)
            continue;
        for (const vault_fs::DirEntry &entry : *entries) {
            if (entry.name.startsWith(u'.'))
                continue;
            if (entry.is_dir) {
                ++contents.folders;
                if (!entry.is_link) // a linked folder goes as the link: what it holds stays
                    pending << vault_fs::join(folder, entry.name);
            } else if (entry.name.endsWith(QLatin1String(".md"))) {
                ++contents.notes;
            }
        }
    }
    return contents;
}
