#pragma once

#include <QByteArray>
#include <QString>

// How every file of ours is replaced (notes, config.json, theme files): the bytes go to a hidden
// temporary file beside the target, are flushed to disk, take the target's mode and, where the
// process may, its owner and group, and only then take the target's place by a rename. A failure at
// any step (a full disk, a size limit, a vanished folder) leaves the old file exactly as it was and
// removes the temporary file, so no write can ever empty or shorten a file.
namespace atomic_write {

enum class Outcome {
    written,
    read_only, // the target has no write permission bit for anyone, or this process may not write it
    failed,
};

struct Result {
    Outcome outcome = Outcome::failed;
    QString error; // the system's message when not written
    bool ok() const { return outcome == Outcome::written; }
};

// Writes data to path, creating the file when it does not exist (mode 0666 less the umask). A
// symbolic link is written through: its final target is replaced and the link stays. A read-only
// target is never replaced, not even by the superuser, whom permission bits do not bind.
Result write_file(const QString &path, const QByteArray &data);

// The file exists and write_file would refuse it as read_only (links followed).
bool is_read_only(const QString &path);

// The name prefix of the temporary files, so that listings can leave them out.
inline constexpr char temporary_prefix[] = ".tandu-save-";

} // namespace atomic_write
