/*
 * Holds the vault's file names in three maps kept in step: folder id to file names, and file name,
 * exact and lower-cased, to ids. The first walk and later re-reads run one after another on a
 * single worker thread, while the entry_ methods edit the maps directly on the caller's thread
 * once that walk is in. Folder reports gather in a pending set that one drain task empties. The
 * disk is read without holding _lock, which is then taken for writing to put the results in;
 * _state_mutex guards the flags and the pending set. After the first walk, changes end in a queued
 * changed() signal.
 */
#include "app/storage/vault_file_index.h"

#include "app/storage/vault_fs.h"
#include "app/storage/vault_walk.h"

#include <QDir>
#include <QMutexLocker>
#include <QReadLocker>
#include <QThreadPool>
#include <QTimer>
#include <QWriteLocker>
#include <functional>

namespace {

QString child_id(const QString &folder_id, const QString &name)
{
    // The root's id is empty, so its files have their bare name as id: "a.md", not "/a.md".
    return folder_id.isEmpty() ? name : folder_id + u'/' + name;
}

QString parent_id(const QString &id)
{
    const qsizetype slash = id.lastIndexOf(u'/');
    // "a/b/c.md" gives "a/b"; "c.md" gives "", the root's id.
    return slash < 0 ? QString() : id.left(slash);
}

QString name_of(const QString &id)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole id.
    return id.mid(id.lastIndexOf(u'/') + 1);
}

bool at_or_below(const QString &id, const QString &folder_id)
{
    if (folder_id.isEmpty())
        return true;
    // The character after the prefix must be a slash, or "notes2/a" would count as below "notes".
    return id == folder_id || (id.size() > folder_id.size() && id.startsWith(folder_id) && id.at(folder_id.size()) == u'/');
}

bool has_hidden_part(const QString &id)
{
    // An empty id splits into one empty part, so the root is not hidden.
    for (const QStringView part : QStringView(id).split(u'/'))
        if (part.startsWith(u'.'))
            return true;
    return false;
}

// The files of every folder below (and including) the folder at `abs`, with ids below `id_prefix`.
// `stop` ends the walk early (the index is going away).
QHash<QString, QStringList> walk_files(const QString &abs, const QString &id_prefix,
                                       const std::function<bool()> &stop = {})
{
    QHash<QString, QStringList> found;
    walk_vault(abs, WalkOptions{}, [&](const WalkFolder &folder) {
        if (stop && stop())
            return false;
        QStringList names;
        for (const vault_fs::DirEntry &e : folder.entries)
            if (!e.is_dir)
                names << e.name;
        // Ids from the walk are relative to `abs`. With the prefix "a", the starting folder
        // becomes "a" and its sub-folder "b" becomes "a/b".
        const QString id = folder.id.isEmpty() ? id_prefix : child_id(id_prefix, folder.id);
        // Folders without files are entered too: _refresh takes the folders it knows from these
        // keys and would otherwise walk an empty one again each time.
        found.insert(id, names);
        return true;
    });
    return found;
}

} // namespace

VaultFileIndex::VaultFileIndex(const QString &root, QObject *parent)
    : QObject(parent), root_path(QDir::cleanPath(root)), _worker(new QThreadPool(this))
{
    // One worker: the updates are applied in the order the folders changed.
    _worker->setMaxThreadCount(1);
    // Started last, because _build uses the root path, the locks and the maps from the other
    // thread straight away.
    _worker->start([this] { _build(); });
}

VaultFileIndex::~VaultFileIndex()
{
    {
        // The mutex is released before the wait below: the worker needs it to see _stopping, and
        // holding it here would block both threads for good.
        QMutexLocker state(&_state_mutex);
        _stopping = true;
        _pending.clear();
    }
    // The queued tasks capture `this`, so they must have ended before the members are destroyed.
    _worker->waitForDone();
}

void VaultFileIndex::wait_until_built() const
{
    QMutexLocker state(&_state_mutex);
    // The wait gives up the mutex so that _build can set the flag. The loop checks again because a
    // wait may also end without a wake-up call.
    while (!_built)
        _built_condition.wait(&_state_mutex);
}

bool VaultFileIndex::is_built() const
{
    QMutexLocker state(&_state_mutex);
    return _built;
}

QStringList VaultFileIndex::ids_named(const QString &name) const
{
    wait_until_built();
    QReadLocker read(&_lock);
    return _by_name.value(name);
}

QStringList VaultFileIndex::ids_named_ignoring_case(const QString &name) const
{
    wait_until_built();
    QReadLocker read(&_lock);
    // The name is folded by the same toLower() as the map's keys; both sides must change together.
    return _by_folded_name.value(name.toLower());
}

QStringList VaultFileIndex::note_ids() const
{
    wait_until_built();
    QReadLocker read(&_lock);
    QStringList ids;
    // The suffix test is case-sensitive: "A.MD" appears in file_ids but not here.
    for (auto it = _folders.constBegin(); it != _folders.constEnd(); ++it)
        for (const QString &name : it->files)
            if (name.endsWith(QLatin1String(".md")))
                ids << child_id(it.key(), name);
    return ids;
}

QStringList VaultFileIndex::file_ids() const
{
    wait_until_built();
    QReadLocker read(&_lock);
    QStringList ids;
    for (auto it = _folders.constBegin(); it != _folders.constEnd(); ++it)
        for (const QString &name : it->files)
            ids << child_id(it.key(), name);
    return ids;
}

// Does not wait for the first walk: until its result is in, the count is 0.
quint64 VaultFileIndex::revision() const
{
    QReadLocker read(&_lock);
    return _revision;
}

void VaultFileIndex::_build()
{
    const QHash<QString, QStringList> found = walk_files(root_path, QString(), [this] {
        QMutexLocker state(&_state_mutex);
        return _stopping;
    });
    {
        QWriteLocker write(&_lock);
        for (auto it = found.constBegin(); it != found.constEnd(); ++it)
            _set_files(it.key(), it.value());
        ++_revision;
    }
    QMutexLocker state(&_state_mutex);
    // Set after the maps are filled, so a released lookup finds the full result. It is also set
    // when the walk was stopped early, or threads in wait_until_built would hang.
    _built = true;
    _built_condition.wakeAll();
}

QString VaultFileIndex::_folder_id_of(const QString &abs_path) const
{
    const QString clean = QDir::cleanPath(abs_path);
    if (clean == root_path)
        return QString();
    // The ".." result marks a path outside the vault, since the empty string already means the
    // root itself.
    if (!vault_fs::is_inside(clean, root_path, false))
        return QStringLiteral("..");
    // Root "/v" and path "/v/a/b" give "a/b". A root of "/" already ends in the slash, so no
    // further character is skipped.
    return clean.mid(root_path.size() + (root_path.endsWith(u'/') ? 0 : 1));
}

void VaultFileIndex::refresh_folder(const QString &abs_path)
{
    const QString id = _folder_id_of(abs_path);
    if (id == QLatin1String("..") || has_hidden_part(id))
        return;
    QMutexLocker state(&_state_mutex);
    if (_stopping)
        return;
    // A set, so several reports of one folder before its turn cost a single read.
    _pending.insert(id);
    if (_drain_scheduled)
        return;
    // Keeps at most one drain task queued or running. One queued during the first walk starts
    // after it, as the pool has one thread.
    _drain_scheduled = true;
    _worker->start([this] { _drain_pending(); });
}

void VaultFileIndex::_drain_pending()
{
    bool any = false;
    while (true) {
        QString id;
        {
            // Finding the set empty and clearing the flag happen under one lock, the same one
            // refresh_folder inserts under. A new id is therefore either seen by this loop or
            // starts a new task.
            QMutexLocker state(&_state_mutex);
            if (_pending.isEmpty() || _stopping) {
                _drain_scheduled = false;
                break;
            }
            id = *_pending.cbegin();
            // Taken out before the folder is read, so a change reported during the read queues it
            // again.
            _pending.erase(_pending.cbegin());
        }
        _refresh(id);
        any = true;
    }
    // One signal for the whole batch, however many folders it held.
    if (any)
        _announce();
}

void VaultFileIndex::_refresh(const QString &folder_id)
{
    const QString abs = folder_id.isEmpty() ? root_path : vault_fs::join(root_path, folder_id);
    const auto entries = vault_fs::read_dir(abs);
    if (!entries) {
        // A folder that cannot be listed counts as gone, with everything below it. For the root
        // this empties the index.
        QWriteLocker write(&_lock);
        _drop_folder_tree(folder_id);
        ++_revision;
        return;
    }
    QStringList files;
    QSet<QString> sub_folders;
    for (const vault_fs::DirEntry &e : *entries) {
        // Files whose names start with a dot are kept; only folders are left out for it.
        if (!e.is_dir)
            files << e.name;
        else if (!e.name.startsWith(u'.'))
            sub_folders.insert(e.name);
    }
    QStringList known_children;
    QStringList new_children;
    {
        QReadLocker read(&_lock);
        for (auto it = _folders.constBegin(); it != _folders.constEnd(); ++it) {
            const QString &key = it.key();
            // The root's key must be excluded by hand: parent_id("") is "" again, which would make
            // the root its own child.
            if (!key.isEmpty() && key != folder_id && parent_id(key) == folder_id)
                known_children << name_of(key);
        }
    }
    // Sub-folders already known are not walked again, since their own changes are reported under
    // their own paths.
    for (const QString &name : std::as_const(sub_folders))
        if (!known_children.contains(name))
            new_children << name;
    // New folders (made, or moved in from elsewhere) bring their whole tree.
    QHash<QString, QStringList> walked;
    for (const QString &name : std::as_const(new_children)) {
        // Walked before the write lock is taken, so lookups go on while the disk is read.
        const QHash<QString, QStringList> below = walk_files(vault_fs::join(abs, name), child_id(folder_id, name));
        walked.insert(below);
    }
    if (!new_children.isEmpty())
        _recheck_later(folder_id, new_children);
    // One lock covers the files, the dropped folders and the new trees, so a lookup sees the state
    // before or after the refresh, never half of it.
    QWriteLocker write(&_lock);
    _set_files(folder_id, files);
    for (const QString &name : std::as_const(known_children))
        if (!sub_folders.contains(name))
            _drop_folder_tree(child_id(folder_id, name));
    for (auto it = walked.constBegin(); it != walked.constEnd(); ++it)
        _set_files(it.key(), it.value());
    ++_revision;
}

namespace {

void remove_id(QHash<QString, QStringList> &map, const QString &key, const QString &id)
{
    const auto it = map.find(key);
    if (it == map.end())
        return;
    // A key whose last id goes is erased, so the map does not fill up with names no file has.
    it->removeOne(id);
    if (it->isEmpty())
        map.erase(it);
}

} // namespace

// A folder found by a refresh may have been read before the watcher watched it (the refresh may
// have been asked for by an earlier change): files written into it in between would never be
// reported. It is read once more a moment later, when the watcher has certainly taken it in.
void VaultFileIndex::_recheck_later(const QString &folder_id, const QStringList &children)
{
    QStringList paths;
    for (const QString &name : children)
        paths << vault_fs::join(root_path, child_id(folder_id, name));
    // Sent to this object's thread because a timer needs an event loop, which the pool's thread
    // does not run.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            QTimer::singleShot(recheck_delay_ms, this, [this, paths] {
                for (const QString &path : paths)
                    refresh_folder(path);
            });
        },
        Qt::QueuedConnection);
}

void VaultFileIndex::_set_files(const QString &folder_id, const QStringList &names)
{
    // Creates the folder's entry if it is new. Old ids leave both name maps before the new ones
    // enter: going from a.md, b.md to b.md, c.md removes both and then adds two, so b.md is not
    // listed twice.
    Folder &folder = _folders[folder_id];
    for (const QString &name : std::as_const(folder.files)) {
        const QString id = child_id(folder_id, name);
        remove_id(_by_name, name, id);
        remove_id(_by_folded_name, name.toLower(), id);
    }
    folder.files = names;
    for (const QString &name : names) {
        const QString id = child_id(folder_id, name);
        _by_name[name].append(id);
        _by_folded_name[name.toLower()].append(id);
    }
}

void VaultFileIndex::_drop_folder_tree(const QString &folder_id)
{
    // Keys are gathered first because removing entries would invalidate the iterator of a running
    // loop.
    QStringList gone;
    for (auto it = _folders.constBegin(); it != _folders.constEnd(); ++it)
        if (at_or_below(it.key(), folder_id))
            gone << it.key();
    for (const QString &key : std::as_const(gone)) {
        // Storing an empty list first takes the files' ids out of the name maps; removing the
        // folder alone would leave them there.
        _set_files(key, {});
        _folders.remove(key);
    }
}

void VaultFileIndex::_add_file(const QString &id)
{
    const QString folder = parent_id(id);
    const QString name = name_of(id);
    Folder &f = _folders[folder];
    // A refresh may have taken the file in already; adding it again would list its id twice.
    if (f.files.contains(name))
        return;
    f.files << name;
    _by_name[name].append(id);
    _by_folded_name[name.toLower()].append(id);
}

void VaultFileIndex::_remove_file(const QString &id)
{
    const auto it = _folders.find(parent_id(id));
    const QString name = name_of(id);
    // An unknown file leaves the name maps untouched.
    if (it == _folders.end() || !it->files.removeOne(name))
        return;
    remove_id(_by_name, name, id);
    remove_id(_by_folded_name, name.toLower(), id);
}

void VaultFileIndex::entry_added(const QString &id)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(id));
    // Only the parent is tested for hidden parts, so ".x" in a visible folder is taken in, as
    // _refresh does.
    if (clean.isEmpty() || clean.startsWith(QLatin1String("..")) || has_hidden_part(parent_id(clean)))
        return;
    // A folder (or anything before the first walk is in) is read from disk on the worker.
    if (!is_built() || vault_fs::is_real_dir(vault_fs::join(root_path, clean))) {
        // The parent is refreshed, not the folder itself: it finds the new child and walks its
        // whole tree.
        refresh_folder(vault_fs::join(root_path, parent_id(clean)));
        return;
    }
    {
        QWriteLocker write(&_lock);
        _add_file(clean);
        ++_revision;
    }
    _announce();
}

void VaultFileIndex::entry_removed(const QString &id)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(id));
    if (clean.isEmpty() || clean.startsWith(QLatin1String("..")))
        return;
    // An edit made now could be undone by the walk's older view of the disk. The refresh runs
    // after the walk on the same thread and reads the newer state.
    if (!is_built()) {
        refresh_folder(vault_fs::join(root_path, parent_id(clean)));
        return;
    }
    {
        QWriteLocker write(&_lock);
        // The index decides whether this was a folder, as the entry may no longer be on disk to
        // ask.
        if (_folders.contains(clean))
            _drop_folder_tree(clean);
        else
            _remove_file(clean);
        ++_revision;
    }
    _announce();
}

void VaultFileIndex::entry_moved(const QString &old_id, const QString &new_id)
{
    const QString from = QDir::cleanPath(QDir::fromNativeSeparators(old_id));
    const QString to = QDir::cleanPath(QDir::fromNativeSeparators(new_id));
    if (from == to || from.isEmpty() || to.isEmpty())
        return;
    if (!is_built()) {
        refresh_folder(vault_fs::join(root_path, parent_id(from)));
        refresh_folder(vault_fs::join(root_path, parent_id(to)));
        return;
    }
    bool was_folder = false;
    {
        QWriteLocker write(&_lock);
        was_folder = _folders.contains(from);
        if (was_folder) {
            QHash<QString, QStringList> moved;
            // Copied out before the drop below deletes the entries. Moving "a" to "b/x" turns the
            // key "a/c" into "b/x" plus "/c".
            for (auto it = _folders.constBegin(); it != _folders.constEnd(); ++it)
                if (at_or_below(it.key(), from))
                    moved.insert(to + it.key().mid(from.size()), it->files);
            _drop_folder_tree(from);
            // A folder's own new name counts here, as nothing below a hidden folder is indexed;
            // for a file, further down, just its parent does.
            if (!has_hidden_part(to))
                for (auto it = moved.constBegin(); it != moved.constEnd(); ++it)
                    _set_files(it.key(), it.value());
        } else {
            _remove_file(from);
            if (!has_hidden_part(parent_id(to)))
                _add_file(to);
        }
        ++_revision;
    }
    // What was known of the folder may predate files written into it just before the move (a
    // folder read before the watcher watched it); the disk has the last word.
    if (was_folder)
        refresh_folder(vault_fs::join(root_path, to));
    _announce();
}

void VaultFileIndex::_announce()
{
    // Queued, so the slots run later on this object's thread and not inside the caller, whichever
    // thread that is.
    QMetaObject::invokeMethod(this, [this] { emit changed(); }, Qt::QueuedConnection);
}
