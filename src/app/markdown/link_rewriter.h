#pragma once

#include "app/markdown/note_links.h"
#include "app/storage/embed_resolver.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// An entry of the vault that got a new id: a file, or a folder with everything below it.
struct VaultMove {
    QString old_id;
    QString new_id;
};

// Keeps the links between notes working when notes or folders are renamed or moved: a link that led
// to a moved file (by name, by a path from the note or from the vault root) is written so that it
// leads there again, in the same style (a bare name stays a bare name when that is still unique
// enough, a path from the note stays a path from the note, the ".md" kept or left out as written,
// percent-encoding and angle brackets as written). Only the path inside each link changes: headings,
// aliases, titles, every other byte of the note stay as they were. Links inside code are no links.
//
// Which file a link led to is worked out with the vault's resolution rules (EmbedResolver) over the
// vault as it was before the moves, and the new text is checked against the vault as it is after.
// The object holds no state besides the two file lists, so one may be used from any thread.
class LinkRewriter {
public:
    // files: every file id of the vault after the moves (the file index's). fallback_folders: the
    // resolver's (EmbedResolver::fallback_folder_ids).
    LinkRewriter(const QStringList &files, const QList<VaultMove> &moves, const QStringList &fallback_folders);

    // The text of the note note_id (its id after the moves) with its links to moved files written
    // anew; none when no link changes.
    std::optional<QString> rewrite(const QString &note_id, const QString &text) const;

    QString old_id_of(const QString &id) const; // before the moves
    QString new_id_of(const QString &id) const; // after them

    // The notes of `candidates` (ids after the moves) whose text changes, read from the vault at
    // root. Notes that are not regular files of at most EmbedResolver::max_file_size bytes, or not
    // valid UTF-8, are left alone. progress(done, total) is called from time to time; stop() ends the
    // scan early. Any thread.
    QStringList notes_to_update(const QString &root, const QStringList &candidates,
                                const std::function<void(int, int)> &progress = {},
                                const std::function<bool()> &stop = {}) const;

    struct Applied {
        QStringList rewritten; // ids whose file was written
        QStringList failed;    // ids whose file could not be written (left as it was)
    };
    // Reads each note again, rewrites its links and writes it atomically (a temporary file renamed
    // over it, keeping the file's mode, owner and group), byte for byte the same outside the changed
    // links. A note whose file lies outside the vault (through a link), and one without any write
    // permission bit, are never written.
    Applied apply(const QString &root, const QStringList &ids, const std::function<void(int, int)> &progress = {}) const;

    // The note's text as stored, when it can be rewritten: a regular file within the size limit
    // whose bytes are valid UTF-8 (so that writing the text back gives the same bytes).
    static std::optional<QString> read_note(const QString &path);

private:
    EmbedResolver::World _world(const QSet<QString> &ids, const QHash<QString, QStringList> &by_name,
                                const QHash<QString, QStringList> &by_folded_name) const;
    std::optional<QString> _new_path(const NoteLink &link, const QString &note_new_id,
                                     const EmbedResolution &before, const QString &moved_to) const;

    QList<VaultMove> _moves;
    QStringList _fallback_folders;
    QSet<QString> _before, _after;
    QHash<QString, QStringList> _before_by_name, _before_by_folded, _after_by_name, _after_by_folded;
};
