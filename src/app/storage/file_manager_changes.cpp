// FileManager: deleting (to the trash and back), renaming, moving entries and saving pasted images.
#include "app/storage/file_manager.h"

#include "app/storage/vault_file_index.h"
#include "app/storage/vault_fs.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

// The "/" keeps siblings apart: "a/bc" is not below "a/b", while "a/b" itself and "a/b/c" count.
// Both paths must be normalised and without a trailing slash.
bool is_folder_or_below(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

void FileManager::delete_item(const QString &id_or_abs_path)
{
    // Reach::entry resolves only the folders above, so a link inside the vault can be deleted even
    // when it points elsewhere.
    const auto path = vault_target(id_or_abs_path, Reach::entry);
    if (!path)
        throw VaultError(outside_vault_message());
    QString error;
    if (!vault_fs::remove_entry(*path, &error))
        throw VaultError(error);
    // The index entry goes only after the removal on disk succeeded, so a failed deletion leaves
    // the index as it was.
    file_index->entry_removed(_get_rel_path(*path));
}

TrashedItem FileManager::trash_item(const QString &id_or_abs_path)
{
    const auto path = vault_target(id_or_abs_path, Reach::entry);
    if (!path)
        throw VaultError(outside_vault_message());
    return VaultTrash(root_path).move_to_trash(*path);
}

QString FileManager::restore_item(const TrashedItem &item)
{
    // original_path is checked again, since item comes from the caller and folders on the way may
    // have become links since the deletion.
    const auto path = vault_target(item.original_path, Reach::entry);
    if (!path)
        throw VaultError(outside_vault_message());
    VaultTrash(root_path).restore(item);
    return _get_rel_path(*path);
}

QString FileManager::rename_item(const QString &old_id, const QString &new_name)
{
    const auto old_path = vault_target(old_id, Reach::entry);
    if (!old_path)
        throw VaultError(outside_vault_message());
    // A rename stays in the same folder: new_path is built from the old folder and this one name;
    // changing folders is left to move_item.
    if (!vault_fs::is_plain_name(new_name))
        throw VaultError(invalid_name_message(new_name));
    if (!vault_fs::entry_exists(*old_path))
        throw VaultError(vault_fs::error_text(ENOENT));

    QString name = new_name;
    const QFileInfo old_info(*old_path);
    // A note keeps its extension: "plan.md" renamed to "ideas" becomes "ideas.md". Folders and
    // files of other types take the name as typed.
    if (!old_info.isDir() && !name.endsWith(QLatin1String(".md"))
        && vault_fs::split_ext(old_info.fileName()).second == QLatin1String(".md"))
        name += QLatin1String(".md");

    // Measured with ".md" added, since that is the name the disk gets.
    if (vault_fs::name_too_long(name))
        throw VaultError(name_too_long_message());
    const QString new_path = vault_fs::join(old_info.path(), name);
    // An unchanged name succeeds without touching the disk, where rename_no_replace would meet the
    // entry itself.
    if (new_path != *old_path) {
        int errnum = 0;
        if (!vault_fs::rename_no_replace(*old_path, new_path, &errnum))
            throw VaultError(vault_fs::error_text(errnum));
        file_index->entry_moved(_get_rel_path(*old_path), _get_rel_path(new_path));
    }
    return _get_rel_path(new_path);
}

std::optional<QString> FileManager::move_item(const QString &id,
                                              const std::optional<QString> &new_parent_id)
{
    const QString old_path = QDir::cleanPath(get_abs_path(id));
    const bool to_root = !new_parent_id || new_parent_id->isEmpty();
    const QString target = to_root ? root_path : QDir::cleanPath(get_abs_path(*new_parent_id));
    const QString new_path = vault_fs::join(target, QFileInfo(old_path).fileName());
    auto fail = [&](const QString &error) -> std::optional<QString> {
        diag(QStringLiteral("Error moving %1 to %2: %3").arg(old_path, new_path, error));
        return std::nullopt;
    };

    // old_path is absolute, which get_abs_path passes through. The entry itself moves, but the
    // target folder is followed to its end because the entry lands there; true allows the root as
    // target.
    if (!vault_target(old_path, Reach::entry) || !vault_target(target, Reach::contents, true))
        return fail(outside_vault_message());
    if (!vault_fs::entry_exists(old_path))
        return fail(vault_fs::error_text(ENOENT));

    // A link is moved as the link itself, so it counts as a folder here only when it is one.
    const bool is_folder = vault_fs::is_real_dir(old_path);
    // Moving a file to the folder it is already in succeeds; without this, the existence check
    // below would report EEXIST.
    if (!is_folder && new_path == old_path)
        return _get_rel_path(old_path);
    if (is_folder) {
        // Also through links: a target that resolves to a place inside the moved folder.
        const QString canonical_old = QFileInfo(old_path).canonicalFilePath();
        // Empty when the target does not exist; then the comparison of the plain paths alone
        // decides.
        const QString canonical_target = QFileInfo(target).canonicalFilePath();
        if (is_folder_or_below(target, old_path)
            || (!canonical_target.isEmpty() && is_folder_or_below(canonical_target, canonical_old)))
            return fail(vault_fs::error_text(EINVAL));
    }
    if (vault_fs::entry_exists(new_path))
        return fail(vault_fs::error_text(EEXIST));

    int errnum = 0;
    if (!vault_fs::rename_no_replace(old_path, new_path, &errnum)) {
        // EXDEV means the two places are on different file systems, where a rename cannot work, so
        // move_across_devices takes over; other errors end the move.
        if (errnum != EXDEV)
            return fail(vault_fs::error_text(errnum));
        QString error;
        if (!vault_fs::move_across_devices(old_path, new_path, &error))
            return fail(error);
    }
    file_index->entry_moved(_get_rel_path(old_path), _get_rel_path(new_path));
    return _get_rel_path(new_path);
}

QString FileManager::save_image(const QByteArray &data, const QString &file_name, const QString &folder)
{
    // The attachment folder is relative to the vault: a leading "/" names the vault root, never
    // the system's root.
    QString relative = folder;
    // Drops all leading slashes: "//img" becomes "img" and "/" becomes empty, which means the
    // root.
    while (relative.startsWith(u'/') || relative.startsWith(QDir::separator()))
        relative.remove(0, 1);
    const auto target = vault_target(relative, Reach::contents, true);
    if (!target)
        throw VaultError(outside_vault_message());
    if (!vault_fs::is_plain_name(file_name))
        throw VaultError(invalid_name_message(file_name));
    // Numbered copies add "_N": room is left for that.
    if (vault_fs::name_too_long(file_name + QStringLiteral("_999")))
        throw VaultError(name_too_long_message());

    QString error;
    if (!vault_fs::make_path(*target, &error))
        throw VaultError(error);

    const auto [base, ext] = vault_fs::split_ext(file_name);
    // Tries "a.png", then "a_1.png", "a_2.png" and so on until a name is free.
    QString candidate = vault_fs::join(*target, file_name);
    for (int counter = 1;; ++counter) {
        if (!vault_fs::entry_exists(candidate)) {
            QFile file(candidate);
            // NewOnly: a file that appeared since the check is never overwritten.
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                QString write_error;
                if (!vault_fs::write_all(file, data, &write_error)) {
                    file.close();
                    file.remove(); // no half image left behind
                    throw VaultError(write_error);
                }
                file.close();
                file_index->entry_added(_get_rel_path(candidate));
                return _get_rel_path(candidate);
            }
            // If the name exists now, another writer took it after the check, so the next number
            // is tried. Otherwise the open itself failed, for example for lack of permission, and
            // further numbers would not help.
            const int open_errno = errno; // the open's own failure, before anything else runs
            if (!vault_fs::entry_exists(candidate))
                throw VaultError(open_errno ? vault_fs::error_text(open_errno) : file.errorString());
        }
        candidate = vault_fs::join(*target, base + u'_' + QString::number(counter) + ext);
    }
}
