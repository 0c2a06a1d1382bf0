#pragma once

#include "app/storage/embed_target.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class VaultFileIndex;

// Where a reference written in a note leads, and how it was found.
struct EmbedResolution {
    enum class Status {
        found,   // id and path name a regular file of the vault of at most max_file_size bytes
        missing, // nothing of that name is in the vault (or the note would embed itself)
        refused, // the reference leaves the vault, is absolute or names a folder: never looked up
        web,     // a web address: never fetched here
    };
    // Which step found the file. The link updater writes a moved note's new path the same way.
    enum class Via { none, note_folder, root, fallback_folder, name };

    Status status = Status::missing;
    Via via = Via::none;
    EmbedTarget target;
    EmbedKind kind = EmbedKind::other;
    QString id;   // found: relative to the vault root, "/"-separated
    QString path; // found: absolute and normalised

    bool found() const { return status == Status::found; }
};

// The one resolution of the files that notes embed and link to, shared by the editor, the image
// loader, the exports and the link updater. In order, first match wins:
//  1. The reference taken apart (EmbedTarget): "#fragment" and "|suffix" are not part of the name.
//     Web addresses are reported as such; absolute paths, "file:" addresses, names ending in "/"
//     and paths that climb out of the vault ("../../x.png" from a note one folder deep) are refused.
//  2. The path as written and, when it differs, percent-decoded ("mi%20foto.png"); each spelling
//     also with ".md" appended (first when it has no extension, as "[[Nota]]" means "Nota.md"):
//     relative to the note's folder, then, when it holds a "/", relative to the vault root.
//  3. The file name alone in the fallback folders: "images", "adjuntos", "Adjuntos", "assets", the
//     root, then the configured attachment folder.
//  4. The file name anywhere in the vault (the file index): nearest to the note first, that is the
//     note's own folder, then the fewest folders deep, ties in path order. Links, typed by hand,
//     also accept a name that differs only in case when no exact one exists.
// Only regular files (links followed) of at most max_file_size bytes count; a folder, a FIFO or a
// device of the right name is passed over. An embed that would find the note itself is missing.
//
// The rules are pure over a World: the file store gives it the disk and its index, the link
// updater a set of note ids as they were before a rename.
class EmbedResolver {
public:
    EmbedResolver() = delete;

    static constexpr qint64 max_file_size = qint64(100) * 1024 * 1024;

    struct World {
        // Whether a usable regular file has this id.
        std::function<bool(const QString &id)> is_file;
        // The ids of the files with this name, in any order.
        std::function<QStringList(const QString &name, bool ignore_case)> named;
        // Ids of the fallback folders, in the order they are searched ("" is the root).
        QStringList fallback_folders;
    };

    // An embed ("![[x]]", "![](x)") or a link ("[[x]]", "[t](x)") written in the note from_note_id
    // (empty: a reference resolved from the vault root, as the exports' file lookup does).
    static EmbedResolution resolve(const QString &raw, const QString &from_note_id, bool is_link, const World &world);

    // The disk of the vault at root, with its file index (waited for when first asked; null: no
    // search by name) and the configured attachment folder.
    static World vault_world(const QString &root, const VaultFileIndex *index);
    // The image file (absolute) a reference in an exported note names, resolved from the note's
    // folder (absolute; a folder outside the vault counts as the root): only found images, so an
    // export never reads anything else for an image.
    static std::optional<QString> resolve_image(const QString &reference, const QString &note_folder,
                                                const QString &root, const World &world);

    // The fallback folders as ids: the fixed ones, then the attachment folder when it is another one.
    static QStringList fallback_folder_ids(const QString &attachment_id);
    // The configured attachment folder (application setting "attachment_folder") as an id: "" for
    // the root ("", "/" and "\" mean it), leading separators dropped.
    static QString attachment_folder_id();
    // A regular file (links followed) of at most max_file_size bytes.
    static bool is_usable_file(const QString &path);
    // Orders candidate ids nearest to a folder first: the folder itself, then fewer folders deep,
    // then by path.
    static void sort_by_nearness(QStringList &ids, const QString &folder_id);
    // The folder id of a note id ("" for a note in the root).
    static QString folder_of(const QString &note_id);
    // "a/./b/../c" -> "a/c"; no value when the path climbs above its start.
    static std::optional<QString> clean_relative(const QString &path);
};
