#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

// A backup failure carrying the text shown to the user.
class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString &message);
    QString message() const;
};

// The user stopped the backup; nothing is left behind.
class BackupCancelled : public BackupError {
public:
    BackupCancelled();
};

// One thing to put into an archive, found by walking the vault before anything is written, so the
// progress can say how many files there are in all.
struct BackupItem {
    QByteArray path;   // absolute path on disk (the file system's bytes)
    QByteArray name;   // name inside the archive: vault folder name, "/", relative path
    struct stat st {}; // lstat for tar; for ZIP the link's target, since ZIP stores contents
};

struct BackupWalkOptions {
    // Tar keeps symbolic links, FIFOs and devices as what they are (sockets cannot be stored); ZIP
    // stores contents only, so it follows links and skips everything but regular files and folders.
    bool follow_links = false;
    // Tar order: each folder's entries in name order, every folder entered where it is met.
    // ZIP order: a folder's files first, then its sub-folders, each in name order.
    bool files_before_folders = false;
    bool folder_entries = true;
    bool exclude_top_obsidian = false;
    // Files never packed: the backup's own target and its temporary file (dev, inode pairs).
    std::vector<std::pair<dev_t, ino_t>> excluded;
    const std::atomic<bool> *cancel = nullptr;
};

// Walks root top-down. Never enters a folder twice (a link loop or a bind mount cannot make it run
// forever). Prints "WARNING: skipped {path}" for what it leaves out. Throws BackupError when a folder
// cannot be listed, since a backup that silently misses a folder is worse than an error.
std::vector<BackupItem> walk_vault(const QByteArray &root, const QByteArray &top_name,
                                   const BackupWalkOptions &options);

QString backup_path_text(const QByteArray &path);
// "{reason}: {path}" from errno, the form every file error of a backup takes.
QString backup_errno_text(int err, const QByteArray &path);
