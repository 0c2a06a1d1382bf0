/*
 * Maps note ids to paths below one vault root and lists, reads, creates and saves notes there. The
 * constructor fixes the root, starts the reader thread, then builds the file index and the watcher
 * that refreshes it; the resolving methods look names up with the help of that index. save_note
 * and create_note first ask vault_target whether the path stays in the vault, then change the
 * disk, and create_note tells the index only after the disk change succeeded. Failed disk
 * operations are logged with diag and come back as false, an empty list or no value.
 */
#include "app/storage/file_manager.h"

#include "app/storage/atomic_write.h"
#include "app/storage/note_text.h"
#include "app/storage/vault_file_index.h"
#include "app/storage/vault_fs.h"
#include "app/storage/vault_walk.h"
#include "app/storage/vault_watcher.h"
#include "app/utils/diagnostics.h"
#include "app/utils/natural_order.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

// Extensions get_children accepts, in lower case with the dot; it lowers the case of a name's
// extension first, so "A.PNG" matches. Unlike flat_image_exts, this set has no ".svg".
const QSet<QString> &lazy_image_exts()
{
    static const QSet<QString> exts{".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"};
    return exts;
}

const QSet<QString> &flat_image_exts()
{
    static const QSet<QString> exts{".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp", ".svg"};
    return exts;
}

bool is_note_name(const QString &name)
{
    return name.endsWith(QLatin1String(".md")); // exact case: "x.MD" is not a note
}

} // namespace

FileManager::FileManager(const QString &vault_path, QObject *parent) : QObject(parent)
{
    // An absolute vault_path is kept and a relative one is taken from the current folder: "../v"
    // in "/home/u" gives "/home/v". cleanPath works on the text alone, so links stay unresolved.
    root_path = QDir::cleanPath(QDir::current().absoluteFilePath(vault_path));
    images_path = vault_fs::join(root_path, QStringLiteral("images"));

    _start_reader();

    // Every vault gets its images folder on opening, and a vault path that does not exist yet is
    // created with it.
    QString error;
    if (!vault_fs::make_path(images_path, &error))
        diag(QStringLiteral("Error creating %1: %2").arg(images_path, error));

    // Both objects are children of this one and are deleted with it. The index comes first because
    // it receives the watcher's signal, connected below.
    file_index = new VaultFileIndex(root_path, this);
    watcher = new VaultWatcher(root_path, this);
    connect(watcher, &VaultWatcher::directory_changed, file_index, &VaultFileIndex::refresh_folder);
}

FileManager::~FileManager()
{
    // The thread must end before the worker is deleted and before QObject's destructor deletes
    // loader_thread, since destroying a running QThread aborts the program.
    cleanup();
    delete loader_worker; // its thread has stopped, so deleting it from here is safe
}

QString FileManager::get_abs_path(const QString &id) const
{
    return vault_fs::join(root_path, id);
}

QString FileManager::_get_abs_path(const QString &id) const
{
    return get_abs_path(id);
}

QString FileManager::_get_rel_path(const QString &abs) const
{
    return QDir(root_path).relativeFilePath(abs);
}

bool FileManager::file_exists(const QString &id) const
{
    return QFileInfo(get_abs_path(id)).isFile();
}

std::optional<QString> FileManager::resolve_file_path(const QString &name) const
{
    const EmbedResolution r = resolve_embed(name, QString());
    if (!r.found())
        return std::nullopt;
    return r.path;
}

EmbedResolver::World FileManager::vault_world() const
{
    return EmbedResolver::vault_world(root_path, file_index);
}

namespace {

EmbedResolution with_path(EmbedResolution r, const QString &root)
{
    if (r.found())
        r.path = QDir::cleanPath(vault_fs::join(root, r.id));
    return r;
}

} // namespace

EmbedResolution FileManager::resolve_embed(const QString &target, const QString &note_id) const
{
    // Ids may carry native separators, as those from list_note_ids do on Windows, so they are
    // turned into "/" first. The false asks for an embed; resolve_link passes true.
    return with_path(EmbedResolver::resolve(target, QDir::fromNativeSeparators(note_id), false, vault_world()),
                     root_path);
}

std::optional<QString> FileManager::resolve_export_image(const QString &reference, const QString &note_folder) const
{
    return EmbedResolver::resolve_image(reference, note_folder, root_path, vault_world());
}

EmbedResolution FileManager::resolve_link(const QString &target, const QString &note_id) const
{
    return with_path(EmbedResolver::resolve(target, QDir::fromNativeSeparators(note_id), true, vault_world()),
                     root_path);
}

QList<NodeRecord> FileManager::list_files() const
{
    QList<NodeRecord> records;
    walk_vault(root_path, WalkOptions{}, [&](const WalkFolder &folder) {
        // For the root, whose id is empty, entries get no parent and their bare name as id; in
        // folder "a" the file "b.md" gets the id "a/b.md".
        const std::optional<QString> parent =
            folder.id.isEmpty() ? std::nullopt : std::optional<QString>(folder.id);
        const QString prefix = folder.id.isEmpty() ? QString() : folder.id + u'/';
        for (const vault_fs::DirEntry &e : folder.entries) {
            if (e.is_dir && !e.name.startsWith(u'.'))
                records.append(NodeRecord{prefix + e.name, e.name, true, parent});
        }
        for (const vault_fs::DirEntry &e : folder.entries) {
            if (e.is_dir)
                continue;
            // The title drops the extension for images too, unlike in get_children: "p.png" is
            // listed here as "p".
            const auto [base, ext] = vault_fs::split_ext(e.name);
            if (is_note_name(e.name) || flat_image_exts().contains(ext.toLower()))
                records.append(NodeRecord{prefix + e.name, base, false, parent});
        }
        return true;
    });
    return records;
}

QStringList FileManager::list_note_ids(const QString &root)
{
    QStringList ids;
    walk_vault(root, WalkOptions{}, [&](const WalkFolder &folder) {
        const QString prefix = folder.id.isEmpty() ? QString() : folder.id + QDir::separator();
        for (const vault_fs::DirEntry &e : folder.entries)
            if (!e.is_dir && is_note_name(e.name))
                ids << prefix + e.name;
        return true;
    });
    // Paths that differ only in case compare equal when folded, so the exact comparison decides:
    // "A.md" comes before "a.md", whatever order the walk found them in.
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return ids;
}

// Filters and sorts a single folder without descending: folders first, then notes and images
// together in natural order. A folder that is absent or cannot be listed gives an empty list, and
// parent_id stays without a value.
QList<NodeRecord> FileManager::get_children(const std::optional<QString> &folder_id) const
{
    const bool at_root = !folder_id || folder_id->isEmpty();
    const QString abs_path = at_root ? root_path : get_abs_path(*folder_id);
    if (!QFileInfo(abs_path).isDir())
        return {};

    QString error;
    const auto entries = vault_fs::read_dir(abs_path, &error);
    if (!entries) {
        diag(QStringLiteral("Error listing children of %1: %2").arg(abs_path, error));
        return {};
    }

    // Rebuilt from the path rather than taken from folder_id, so that "a/" still yields child ids
    // such as "a/x.md"; "." means the root and yields bare names.
    QString prefix = at_root ? QString() : _get_rel_path(abs_path);
    if (prefix == u'.')
        prefix.clear();
    if (!prefix.isEmpty())
        prefix += u'/';

    QList<NodeRecord> listed;
    QList<QString> keys;
    listed.reserve(entries->size());
    keys.reserve(entries->size());
    for (const vault_fs::DirEntry &e : *entries) {
        if (e.name.startsWith(u'.'))
            continue;
        if (e.is_dir) {
            listed.append(NodeRecord{prefix + e.name, e.name, true, std::nullopt});
        } else if (is_note_name(e.name)) {
            listed.append(NodeRecord{prefix + e.name, vault_fs::split_ext(e.name).first, false, std::nullopt});
        } else if (lazy_image_exts().contains(vault_fs::split_ext(e.name).second.toLower())) {
            listed.append(NodeRecord{prefix + e.name, e.name, false, std::nullopt});
        } else {
            continue;
        }
        // One key per listed record at the same position, computed once here instead of in each
        // comparison below; a skipped entry must add to neither list.
        keys.append(natural_order::key(listed.last().title));
    }

    // Sorting positions rather than records keeps a folder of thousands of notes cheap.
    std::vector<qsizetype> order(size_t(listed.size()));
    for (qsizetype i = 0; i < listed.size(); ++i)
        order[size_t(i)] = i;
    const QList<NodeRecord> &by_pos = listed; // const access: no detach check per comparison
    const QList<QString> &key_at = keys;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (by_pos[a].is_folder != by_pos[b].is_folder)
            return by_pos[a].is_folder;
        if (const int by_key = natural_order::compare_keys(key_at[a], key_at[b]))
            return by_key < 0;
        // Reached when the keys compare equal; titles that are equal here too keep their listing
        // order through stable_sort.
        return natural_order::compare_code_points(by_pos[a].title, by_pos[b].title) < 0;
    });

    QList<NodeRecord> records;
    records.reserve(listed.size());
    for (qsizetype i : order)
        records.append(std::move(listed[i]));
    return records;
}

std::optional<QString> FileManager::read_note(const QString &id) const
{
    const QString path = get_abs_path(id);
    note_text::ReadResult result = note_text::read(path);
    switch (result.status) {
    case note_text::ReadStatus::ok:
        return std::move(result.text);
    case note_text::ReadStatus::missing:
        // A missing note is an ordinary answer and is not logged, unlike a failed read; the caller
        // gets no value in both cases.
        return std::nullopt;
    case note_text::ReadStatus::failed:
        break;
    }
    diag(QStringLiteral("Error reading file %1: %2").arg(path, result.error));
    return std::nullopt;
}

bool FileManager::save_note(const QString &id, const QString &text, QString *error)
{
    const QString path = QDir::cleanPath(get_abs_path(id));
    auto fail = [&](const QString &why) {
        diag(QStringLiteral("Error saving file %1: %2").arg(path, why));
        if (error)
            *error = why;
        return false;
    };
    // Reach::contents, because writing through a link changes the file it points to, which must
    // itself lie in the vault.
    if (!vault_target(id, Reach::contents))
        return fail(outside_vault_message());
    // Replaced only once the new text is complete on disk, so a crash or a full disk leaves the
    // old text intact instead of a truncated note.
    const atomic_write::Result written = atomic_write::write_file(path, note_text::encode(text));
    if (written.outcome == atomic_write::Outcome::read_only)
        return fail(read_only_note_message());
    if (!written.ok())
        return fail(written.error);
    return true;
}

bool FileManager::create_note(const QString &id, bool is_folder)
{
    QString path = QDir::cleanPath(get_abs_path(id));
    auto fail = [&](const QString &error) {
        diag(QStringLiteral("Error creating %1: %2").arg(path, error));
        return false;
    };
    if (!vault_target(id, Reach::contents))
        return fail(outside_vault_message());

    // Checked before make_path, so that a refused folder name leaves no new parent folders behind.
    // A note's name is checked later, once ".md" has been added.
    if (is_folder && vault_fs::name_too_long(QFileInfo(path).fileName()))
        return fail(name_too_long_message());
    QString error;
    if (!vault_fs::make_path(QFileInfo(path).path(), &error))
        return fail(error);
    if (is_folder) {
        // Fails when anything of that name exists, so the tree never shows one folder twice.
        if (!vault_fs::make_dir(path, &error))
            return fail(error);
        file_index->entry_added(_get_rel_path(path));
        return true;
    }
    // The test is exact: "x" becomes "x.md", and "x.MD" becomes "x.MD.md", which is_note_name
    // accepts.
    if (!path.endsWith(QLatin1String(".md")))
        path += QLatin1String(".md");
    if (vault_fs::name_too_long(QFileInfo(path).fileName()))
        return fail(name_too_long_message());
    QFile file(path);
    // NewOnly makes the open fail when the name already exists, so no existing note is emptied.
    // The new note has zero bytes, and file closes itself on return.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(file.errorString());
    file_index->entry_added(_get_rel_path(path));
    return true;
}

std::optional<QString> FileManager::vault_target(const QString &id_or_abs_path, Reach reach, bool allow_root) const
{
    const QString path = QDir::cleanPath(get_abs_path(id_or_abs_path));
    // Both sides canonical: a vault opened through a link to its folder is still that folder, and
    // an entry reached through a link to elsewhere is elsewhere.
    if (!vault_fs::reaches_inside(path, root_path, reach == Reach::contents, allow_root))
        return std::nullopt;
    // The path as given, not the resolved one, so that a Reach::entry operation acts on a link and
    // not on its target.
    return path;
}

bool FileManager::resolves_inside(const QString &id_or_abs_path) const
{
    return vault_target(id_or_abs_path, Reach::contents).has_value();
}

FileManager::WriteBlock FileManager::write_block(const QString &id) const
{
    if (!resolves_inside(id))
        return WriteBlock::outside_vault;
    if (atomic_write::is_read_only(QDir::cleanPath(get_abs_path(id))))
        return WriteBlock::read_only;
    return WriteBlock::none;
}

bool FileManager::is_image_name(const QString &name)
{
    return flat_image_exts().contains(vault_fs::split_ext(name).second.toLower());
}
