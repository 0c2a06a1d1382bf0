#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Small file-system helpers for the vault that report the operating system's own error text,
// which Qt's directory classes do not expose, and that never follow a symbolic link where
// following it could change or remove files outside the vault.
class QFileDevice;

namespace vault_fs {

struct DirEntry {
    QString name;
    bool is_dir = false;  // a link counts as what it points to
    bool is_link = false; // the entry itself is a symbolic link
};

// The system's message for an errno value ("Permission denied").
QString error_text(int errnum);

// A path in the file system's encoding, for the system calls below.
QByteArray encoded(const QString &path);

// Stores the message of errnum in *error (when given) and returns false, for `return fail(...)`.
bool fail(QString *error, int errnum);

// The entries of one folder in the order the system lists them ("." and ".." left out), or no
// value with the system's message in *error (and the errno value in *errnum).
std::optional<QList<DirEntry>> read_dir(const QString &path, QString *error = nullptr,
                                        int *errnum = nullptr);

// Anything at the path, a dangling symbolic link included.
bool entry_exists(const QString &path);
// A folder itself, not a link to one.
bool is_real_dir(const QString &path);

QString join(const QString &folder, const QString &name);
// Splits before the last extension, leading dots not counting: "shot.png" -> ("shot", ".png"),
// "a.tar.gz" -> ("a.tar", ".gz"), ".hidden" -> (".hidden", "").
std::pair<QString, QString> split_ext(const QString &name);

// True when the normalised path lies below root (or is root itself when allow_root).
bool is_inside(const QString &normalised_path, const QString &root, bool allow_root);

// The absolute path with every symbolic link resolved, as the system would walk it, also when its
// last components do not exist yet (they are taken as written, so a file about to be created
// resolves to where it would land). With follow_last false a link in the last component is kept
// as itself: what removing or renaming that entry acts on. A component the process may not look
// at is taken as written too (the system refuses to act there all the same). No value for a link
// loop or a relative path.
std::optional<QString> resolve_links(const QString &absolute_path, bool follow_last = true);

// The vault's boundary: whether what an operation on path reaches (links resolved as above) lies
// below root, itself resolved, or is root itself when allow_root.
bool reaches_inside(const QString &absolute_path, const QString &root, bool follow_last, bool allow_root);

// A single name of an entry: not empty, not "." or "..", no separator.
bool is_plain_name(const QString &name);

// Longer than the 255 bytes a name may take in the file system's encoding (UTF-8 here): "ñ" counts
// two, "中" three.
bool name_too_long(const QString &name);

// Writes all of data to a file opened Unbuffered. A short write (a full disk) is retried, so the
// failure surfaces with the system's message instead of a silently shortened file.
bool write_all(QFileDevice &file, const QByteArray &data, QString *error);

// mkdir -p: creates the folder and its missing parents.
bool make_path(const QString &path, QString *error);
// Creates one folder; fails when anything of that name exists.
bool make_dir(const QString &path, QString *error);

// Removes a file or a link as itself, a folder with everything in it. The removal never descends
// through a symbolic link, so a link to a folder outside the vault loses only the link.
bool remove_entry(const QString &path, QString *error);

// Renames without ever replacing an existing entry. On failure *errnum holds the errno value
// (EXDEV when the two paths lie on different file systems).
bool rename_no_replace(const QString &from, const QString &to, int *errnum);

// Moves an entry to another file system: copies it (links as links, file data synced to disk),
// and only then removes the source. On a failed copy the partial copy is removed and the source
// is untouched; if removing the source fails afterwards, both stay and false is returned.
bool move_across_devices(const QString &from, const QString &to, QString *error);

} // namespace vault_fs
