/*
 * Turns a reference written in a note into the id of a vault file, or into a reason why there is
 * none. resolve() parses the text, sorts out headings, web addresses and refused paths, then tries
 * the possible spellings as paths and finally as bare file names. It reaches files only through
 * the callbacks of a World, which vault_world() builds over the disk and the file index.
 * resolve_image() wraps resolve() for images and returns an absolute path. Ids are "/"-separated
 * and relative to the root, whose own id is the empty string. The attachment folder setting is the
 * only state shared between calls, cached under a mutex.
 */
#include "app/storage/embed_resolver.h"

#include "app/storage/app_settings.h"
#include "app/storage/vault_file_index.h"
#include "app/storage/vault_fs.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>
#include <algorithm>
#include <optional>

namespace {

using Resolution = EmbedResolution;

// Judged from the text alone, so both separators and drive letters count on every platform.
// "a:x.png" is absolute too, since a letter and a colon are enough.
bool is_absolute(const QString &path)
{
    if (path.startsWith(u'/') || path.startsWith(u'\\'))
        return true;
    // "C:/x.png", "C:\x.png": a drive letter.
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter();
}

// The root's id is empty, so joining with it must not put a "/" in front of the name.
QString join_id(const QString &folder_id, const QString &name)
{
    return folder_id.isEmpty() ? name : folder_id + u'/' + name;
}

int depth_of(const QString &id)
{
    return int(id.count(u'/'));
}

// The names a written path may stand for: a path without extension means a note first.
QStringList spellings_of(const QString &path)
{
    QStringList spellings{path};
    const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
    // The decoded form is checked for a null character here because resolve() tests only the path
    // as written: "a%00.png" passes there.
    if (decoded != path && !decoded.isEmpty() && !decoded.contains(QChar(0)))
        spellings << decoded;
    QStringList names;
    for (const QString &s : std::as_const(spellings)) {
        const qsizetype slash = s.lastIndexOf(u'/');
        const bool has_extension = !vault_fs::split_ext(s.mid(slash + 1)).second.isEmpty();
        if (s.endsWith(QLatin1String(".md")))
            names << s;
        else if (!has_extension)
            names << s + QLatin1String(".md") << s;
        else if (embed_kind_of(s) == EmbedKind::other)
            names << s << s + QLatin1String(".md"); // "Reunión 2024.01" may be a note
        else
            names << s;
    }
    names.removeDuplicates();
    return names;
}

} // namespace

// Works on the text without asking the disk. An empty result means the start folder itself and
// differs from no value: "a/.." gives "", while "a/../.." finds no part left to remove and gives
// no value. Empty parts are skipped, so a leading or doubled "/" vanishes.
std::optional<QString> EmbedResolver::clean_relative(const QString &path)
{
    QStringList parts;
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return std::nullopt;
            parts.removeLast();
            continue;
        }
        parts << part;
    }
    return parts.join(u'/');
}

QString EmbedResolver::folder_of(const QString &note_id)
{
    const qsizetype slash = note_id.lastIndexOf(u'/');
    return slash < 0 ? QString() : note_id.left(slash);
}

// For the folder "Roma", "Italia/x.png", "x.png" and "Roma/x.png" become "Roma/x.png", "x.png",
// "Italia/x.png": the first is in the folder, the others have depths 0 and 1.
void EmbedResolver::sort_by_nearness(QStringList &ids, const QString &folder_id)
{
    std::stable_sort(ids.begin(), ids.end(), [&](const QString &a, const QString &b) {
        const bool a_here = folder_of(a) == folder_id;
        const bool b_here = folder_of(b) == folder_id;
        if (a_here != b_here)
            return a_here;
        const int da = depth_of(a);
        const int db = depth_of(b);
        if (da != db)
            return da < db;
        return a < b;
    });
}

QStringList EmbedResolver::fallback_folder_ids(const QString &attachment_id)
{
    QStringList folders{QStringLiteral("images"), QStringLiteral("adjuntos"), QStringLiteral("Adjuntos"),
                        QStringLiteral("assets"), QString()};
    // The comparison is case-sensitive, and an empty id is already present as the root, so neither
    // it nor "images" is searched twice.
    if (!folders.contains(attachment_id))
        folders << attachment_id;
    return folders;
}

QString EmbedResolver::attachment_folder_id()
{
    // Read once per change of the settings: opening the settings for each reference of a long
    // note costs more than resolving it, and serialises the export threads on the settings' lock.
    static QMutex mutex;
    // No revision has been read yet; the largest value stands for that, so the first call reads
    // the setting.
    static quint64 read_at = ~quint64(0);
    static QString cached;
    const quint64 revision = settings_detail::app_revision();
    QMutexLocker lock(&mutex);
    if (read_at == revision)
        return cached;
    QString value = app_settings::attachment_folder.read().trimmed();
    value.replace(u'\\', u'/');
    while (value.startsWith(u'/'))
        value.remove(0, 1);
    // A setting that climbs out of the vault, such as "../fotos", falls back to the root.
    cached = clean_relative(value).value_or(QString());
    read_at = revision;
    return cached;
}

bool EmbedResolver::is_usable_file(const QString &path)
{
    if (path.isEmpty())
        return false;
    // isFile() follows links and is false for folders, FIFOs, sockets and devices.
    const QFileInfo info(path);
    return info.isFile() && info.size() <= max_file_size;
}

EmbedResolution EmbedResolver::resolve(const QString &raw, const QString &from_note_id, bool is_link,
                                       const World &world)
{
    Resolution r;
    r.target = EmbedTarget::parse(raw);
    const QString &path = r.target.path;
    r.kind = embed_kind_of(path);
    if (path.isEmpty()) {
        // "[[#Encabezado]]": a heading of the note itself.
        if (is_link && !from_note_id.isEmpty()) {
            r.status = Resolution::Status::found;
            r.via = Resolution::Via::note_folder;
            r.id = from_note_id;
            r.kind = EmbedKind::note;
        }
        return r;
    }
    if (r.kind == EmbedKind::web) {
        r.status = Resolution::Status::web;
        return r;
    }
    if (is_absolute(path) || path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) || path.endsWith(u'/')
        || path.contains(QChar(0))) {
        r.status = Resolution::Status::refused;
        return r;
    }

    const QString folder = folder_of(from_note_id);
    auto found = [&](const QString &id, Resolution::Via via) {
        // Returning false lets the search go on, so another file of the same name can still match.
        if (!is_link && id == from_note_id)
            return false; // a note embedding itself
        r.status = Resolution::Status::found;
        r.via = via;
        r.id = id;
        // The kind is taken again from the id, because the spelling that matched may have gained
        // ".md": "Reunión 2024.01" starts as other and ends as a note.
        r.kind = embed_kind_of(id);
        return true;
    };

    const QStringList names = spellings_of(path);
    for (const QString &name : names) {
        // Cleaned after decoding, so "%2E%2E/x.png" is held to the same limit as "../x.png". From
        // "Roma/dia.md" the latter becomes "Roma/../x.png", then "x.png"; from a note in the root
        // it has no value and is refused.
        const std::optional<QString> in_folder = clean_relative(join_id(folder, name));
        if (!in_folder) {
            r.status = Resolution::Status::refused; // climbs out of the vault
            return r;
        }
        if (!in_folder->isEmpty() && world.is_file(*in_folder) && found(*in_folder, Resolution::Via::note_folder))
            return r;
        if (name.contains(u'/')) {
            // No value here only skips this attempt: a path starting with ".." may be valid from
            // the note's folder.
            const std::optional<QString> at_root = clean_relative(name);
            if (at_root && !at_root->isEmpty() && world.is_file(*at_root) && found(*at_root, Resolution::Via::root))
                return r;
        }
    }

    // Each spelling goes through the fallback folders and the name search before the next one
    // starts, so for "Nota" a "Nota.md" anywhere wins over a file called "Nota" in a fallback
    // folder.
    for (const QString &name : names) {
        const QString file_name = name.mid(name.lastIndexOf(u'/') + 1);
        if (file_name.isEmpty() || file_name == QLatin1String("..") || file_name == QLatin1String("."))
            continue;
        for (const QString &fallback : world.fallback_folders) {
            const QString id = join_id(fallback, file_name);
            if (world.is_file(id) && found(id, Resolution::Via::fallback_folder))
                return r;
        }
        // Calling an empty std::function would throw, and a World without an index leaves this one
        // empty.
        if (!world.named)
            continue;
        for (const bool ignore_case : {false, true}) {
            if (ignore_case && !is_link)
                break;
            QStringList candidates = world.named(file_name, ignore_case);
            sort_by_nearness(candidates, folder);
            for (const QString &id : std::as_const(candidates))
                if (world.is_file(id) && found(id, Resolution::Via::name))
                    return r;
        }
    }
    r.status = Resolution::Status::missing;
    return r;
}

EmbedResolver::World EmbedResolver::vault_world(const QString &root, const VaultFileIndex *index)
{
    World world;
    // The root is copied into the callback, but the index below is captured as a pointer and must
    // outlive the World.
    world.is_file = [root](const QString &id) { return is_usable_file(vault_fs::join(root, id)); };
    if (index) {
        world.named = [index](const QString &name, bool ignore_case) {
            return ignore_case ? index->ids_named_ignoring_case(name) : index->ids_named(name);
        };
    }
    world.fallback_folders = fallback_folder_ids(attachment_folder_id());
    return world;
}

std::optional<QString> EmbedResolver::resolve_image(const QString &reference, const QString &note_folder,
                                                    const QString &root, const World &world)
{
    // A context of the folder alone ("Roma/"): the resolution only depends on the folder.
    QString context;
    const QString folder = QDir::cleanPath(note_folder);
    if (!note_folder.isEmpty() && vault_fs::is_inside(folder, root, false))
        context = QDir(root).relativeFilePath(folder) + u'/';
    const EmbedResolution r = resolve(reference, context, false, world);
    // Checks the kind of the file found, so a reference that leads to a note or a PDF yields no
    // value.
    if (!r.found() || r.kind != EmbedKind::image)
        return std::nullopt;
    return QDir::cleanPath(vault_fs::join(root, r.id));
}
