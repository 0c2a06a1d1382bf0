/*
 * Updates the links in a vault's notes after files or folders have moved. It keeps two pictures of
 * the vault, the ids before the moves and the ids after them, and resolves each link in the old
 * picture to learn what it meant. If that target moved, it looks for a path that reaches the new
 * id in the new picture, staying close to the way the link was written. One pass lists the notes
 * that would change; another reads them again and writes them. Both rely on the same rewriting
 * function, which touches no files.
 */
#include "app/markdown/link_rewriter.h"

#include "app/storage/atomic_write.h"
#include "app/storage/vault_fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace {

// The slash test keeps whole folder names apart: "a/b" is below "a", but "ab" is not.
bool at_or_below(const QString &id, const QString &base)
{
    return id == base || (id.size() > base.size() && id.startsWith(base) && id.at(base.size()) == u'/');
}

QString name_of(const QString &id)
{
    return id.mid(id.lastIndexOf(u'/') + 1);
}

// Several ids may share a name, so each entry is a list. The folded index has lower-case keys and
// must be queried with a lower-case name.
void index_names(const QSet<QString> &ids, QHash<QString, QStringList> &by_name, QHash<QString, QStringList> &folded)
{
    for (const QString &id : ids) {
        const QString name = name_of(id);
        by_name[name] << id;
        folded[name.toLower()] << id;
    }
}

// The path from a folder to an id, with ".." where it has to climb ("" is the root).
QString relative_path(const QString &from_folder, const QString &to_id)
{
    // A fixed fake root: QDir works on absolute paths.
    const QString root = QStringLiteral("/v");
    // From folder "a/b" to "c/x.md" this gives "../../c/x.md"; from the vault root it gives
    // "c/x.md".
    return QDir(from_folder.isEmpty() ? root : root + u'/' + from_folder).relativeFilePath(root + u'/' + to_id);
}

QString without_md(const QString &path)
{
    return path.endsWith(QLatin1String(".md")) ? path.chopped(3) : path;
}

// A Markdown destination as the note wrote its others: blanks and parentheses percent-encoded
// (unless in angle brackets), so the link stays one link.
QString encoded_destination(const QString &path, bool angle_brackets, bool was_encoded)
{
    // Inside angle brackets Markdown allows blanks and parentheses, so the path goes in unchanged.
    if (angle_brackets)
        return path;
    // "Mi nota (1).md" becomes "Mi%20nota%20%281%29.md". Percent signs and non-ASCII characters
    // are encoded only when the old path held a "%".
    QString out;
    for (const QChar c : path) {
        if (c == u' ')
            out += QStringLiteral("%20");
        else if (c == u'(')
            out += QStringLiteral("%28");
        else if (c == u')')
            out += QStringLiteral("%29");
        else if (was_encoded && c == u'%')
            out += QStringLiteral("%25");
        else if (was_encoded && c.unicode() > 0x7f)
            out += QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
        else
            out += c;
    }
    return out;
}

} // namespace

LinkRewriter::LinkRewriter(const QStringList &files, const QList<VaultMove> &moves, const QStringList &fallback_folders)
    : _moves(moves), _fallback_folders(fallback_folders)
{
    // Ids are compared as plain strings with "/" between folders, so native separators are
    // converted before any lookup.
    for (VaultMove &m : _moves) {
        m.old_id = QDir::fromNativeSeparators(m.old_id);
        m.new_id = QDir::fromNativeSeparators(m.new_id);
    }
    // The list describes the vault after the moves; the earlier state is worked out by undoing
    // them on each id.
    for (const QString &file : files) {
        const QString id = QDir::fromNativeSeparators(file);
        _after.insert(id);
        _before.insert(old_id_of(id));
    }
    index_names(_before, _before_by_name, _before_by_folded);
    index_names(_after, _after_by_name, _after_by_folded);
}

// Undoes the first move that covers the id. With "Notas" moved to "Archivo/Notas",
// "Archivo/Notas/x.md" becomes "Notas/x.md". An id that no move covers is returned unchanged.
QString LinkRewriter::old_id_of(const QString &id) const
{
    for (const VaultMove &m : _moves)
        if (at_or_below(id, m.new_id))
            return m.old_id + id.mid(m.new_id.size());
    return id;
}

// The mirror of old_id_of: the first move whose old place covers the id supplies the new prefix,
// and the rest of the path is kept.
QString LinkRewriter::new_id_of(const QString &id) const
{
    for (const VaultMove &m : _moves)
        if (at_or_below(id, m.old_id))
            return m.new_id + id.mid(m.old_id.size());
    return id;
}

EmbedResolver::World LinkRewriter::_world(const QSet<QString> &ids, const QHash<QString, QStringList> &by_name,
                                          const QHash<QString, QStringList> &by_folded_name) const
{
    EmbedResolver::World world;
    // The lambdas hold references to the sets and indexes passed in, so a World must not outlive
    // this LinkRewriter.
    world.is_file = [&ids](const QString &id) { return ids.contains(id); };
    world.named = [&by_name, &by_folded_name](const QString &name, bool ignore_case) {
        return ignore_case ? by_folded_name.value(name.toLower()) : by_name.value(name);
    };
    world.fallback_folders = _fallback_folders;
    return world;
}

// Returns the path to write, before any percent-encoding. That is the link's own path when it
// still works, and no value when no candidate reaches the moved file.
std::optional<QString> LinkRewriter::_new_path(const NoteLink &link, const QString &note_new_id,
                                               const EmbedResolution &before, const QString &moved_to) const
{
    const EmbedResolver::World after = _world(_after, _after_by_name, _after_by_folded);
    // A link that still leads there is left as written ("[[Nota]]" when only its folder moved); a
    // path must still lead there as a path, not only through the search by its file name.
    const bool bare = !link.path.contains(u'/');
    auto leads_there = [&](const QString &target, bool as_path) {
        // Resolved from the note's new place, since the note itself may have moved too.
        const EmbedResolution r = EmbedResolver::resolve(target, note_new_id, !link.embed, after);
        return r.found() && r.id == moved_to
               && (!as_path || r.via == EmbedResolution::Via::note_folder || r.via == EmbedResolution::Via::root);
    };
    if (leads_there(link.target, !bare))
        return link.path;
    const bool is_note = moved_to.endsWith(QLatin1String(".md"));
    // The decoded form is checked as well, so a path ending in "%2Emd" counts as written with its
    // extension.
    const bool written_with_md = link.path.endsWith(QLatin1String(".md"))
                                 || QUrl::fromPercentEncoding(link.path.toUtf8()).endsWith(QLatin1String(".md"));
    // Notes keep the extension only if the link had it; other files always keep theirs.
    auto shown = [&](const QString &id) { return is_note && !written_with_md ? without_md(id) : id; };
    const QString folder = EmbedResolver::folder_of(note_new_id);
    const QString from_root = shown(moved_to);

    // In order of preference: the same style as written, then a path from the vault root, which
    // leads there whatever else the vault holds.
    QStringList candidates;
    if (link.kind == NoteLink::Kind::wiki) {
        if (before.via == EmbedResolution::Via::note_folder && !bare) {
            const QString rel = relative_path(folder, moved_to);
            // A wiki path that would have to climb with ".." is dropped, leaving the path from the
            // root.
            if (!rel.startsWith(QLatin1String("..")))
                candidates << shown(rel);
        } else if (bare) {
            candidates << shown(name_of(moved_to));
        }
        candidates << from_root;
    } else {
        // A bare name found in the note's own folder was a relative path, so it skips this step
        // and goes on to the relative form below.
        if (bare && before.via != EmbedResolution::Via::note_folder)
            candidates << shown(name_of(moved_to));
        if (before.via != EmbedResolution::Via::root)
            candidates << shown(relative_path(folder, moved_to));
        candidates << from_root;
    }

    // Each candidate is resolved before it is accepted, because another file may have the same
    // name. One with a slash has to work as a path, not through the name search.
    for (const QString &candidate : std::as_const(candidates))
        if (leads_there(candidate, candidate.contains(u'/')))
            return candidate;
    return std::nullopt;
}

// Returns the whole new text, or no value when nothing needs changing, which callers use as their
// test for an affected note.
std::optional<QString> LinkRewriter::rewrite(const QString &note_id, const QString &text) const
{
    const QString note_new_id = QDir::fromNativeSeparators(note_id);
    // The links were written for the note's old place, so they are resolved from there in the old
    // vault.
    const QString note_old_id = old_id_of(note_new_id);
    const EmbedResolver::World before = _world(_before, _before_by_name, _before_by_folded);

    struct Edit {
        qsizetype start, end;
        QString text;
    };
    std::vector<Edit> edits;
    for (const NoteLink &link : note_links::in_text(text)) {
        if (link.kind == NoteLink::Kind::web || link.path.isEmpty())
            continue;
        const EmbedResolution r = EmbedResolver::resolve(link.target, note_old_id, !link.embed, before);
        if (!r.found())
            continue;
        const QString moved_to = new_id_of(r.id);
        if (moved_to == r.id)
            continue;
        std::optional<QString> path = _new_path(link, note_new_id, r, moved_to);
        // Without a usable path the link stays as it is; an equal path means it still leads to the
        // target.
        if (!path || *path == link.path)
            continue;
        if (link.kind == NoteLink::Kind::markdown) {
            // The character just before the path shows whether the destination is in angle
            // brackets; the position check avoids reading before the text.
            const bool angle = link.path_start > 0 && text.at(link.path_start - 1) == u'<';
            *path = encoded_destination(*path, angle, link.path.contains(u'%'));
        }
        if (*path != link.path)
            edits.push_back({link.path_start, link.path_end, *path});
    }
    if (edits.empty())
        return std::nullopt;
    QString out = text;
    // Applied from last to first, because a replacement shifts everything after it. With edits at
    // 5 and 30, doing 30 first leaves the offsets at 5 valid. This needs the edits in text order
    // and not overlapping.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        out.replace(it->start, it->end - it->start, it->text);
    return out;
}

std::optional<QString> LinkRewriter::read_note(const QString &path)
{
    if (!EmbedResolver::is_usable_file(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than the limit is requested, so a file that grew after the check above is
    // noticed and refused, not cut short.
    const QByteArray bytes = file.read(EmbedResolver::max_file_size + 1);
    if (bytes.size() > EmbedResolver::max_file_size || file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Invalid bytes decode to U+FFFD, which encodes as EF BF BD, so the comparison below sees the
    // difference.
    QString text = QString::fromUtf8(bytes);
    // Text that does not come back as the same bytes (not UTF-8) is never rewritten.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

// A trial run that writes nothing: a note is listed when rewrite returns a text. Stopping early
// returns the ids found so far, and the final progress call is still made.
QStringList LinkRewriter::notes_to_update(const QString &root, const QStringList &candidates,
                                          const std::function<void(int, int)> &progress,
                                          const std::function<bool()> &stop) const
{
    QStringList changed;
    const int total = int(candidates.size());
    for (int i = 0; i < total; ++i) {
        if (stop && stop())
            break;
        if (progress && (i % 50 == 0))
            progress(i, total);
        const QString &id = candidates.at(i);
        if (!id.endsWith(QLatin1String(".md")))
            continue;
        // A note that cannot be read is left out of the list without being reported.
        const std::optional<QString> text = read_note(vault_fs::join(root, id));
        if (text && rewrite(id, *text))
            changed << id;
    }
    if (progress)
        progress(total, total);
    return changed;
}

// Works through the notes one by one and carries on after a failure. Ids whose text needs no
// change appear in neither result list.
LinkRewriter::Applied LinkRewriter::apply(const QString &root, const QStringList &ids,
                                          const std::function<void(int, int)> &progress) const
{
    Applied result;
    const QString canonical_root = QFileInfo(root).canonicalFilePath();
    const int total = int(ids.size());
    for (int i = 0; i < total; ++i) {
        if (progress && (i % 20 == 0))
            progress(i, total);
        const QString &id = ids.at(i);
        const QString path = QDir::cleanPath(vault_fs::join(root, id));
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // Checked twice: the cleaned path catches an id that climbs with "..", and the canonical
        // one catches a symbolic link leading out of the vault.
        if (!vault_fs::is_inside(path, QDir::cleanPath(root), false)
            || !vault_fs::is_inside(canonical, canonical_root, false)) {
            result.failed << id;
            continue;
        }
        // Read again: the note may have changed since it was looked at.
        const std::optional<QString> text = read_note(path);
        if (!text) {
            result.failed << id;
            continue;
        }
        const std::optional<QString> rewritten = rewrite(id, *text);
        if (!rewritten)
            continue;
        // The same replacement as a save from the editor: a note nobody may write stays as it is,
        // and a rewritten one keeps its mode, owner and group.
        if (!atomic_write::write_file(path, rewritten->toUtf8()).ok()) {
            result.failed << id;
            continue;
        }
        result.rewritten << id;
    }
    if (progress)
        progress(total, total);
    return result;
}
