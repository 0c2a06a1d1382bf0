#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

// How a password-protected ZIP is encrypted. AES-256 (WinZip's AE-2 format) unless the user asks for
// the traditional ZIP encryption, which some old unpackers (Windows' own before Windows 11) need and
// which a known-plaintext attack breaks in minutes.
enum class ZipEncryption { aes256, zipcrypto };

// Packs the whole vault folder into one archive: ZIP (optionally encrypted with a password) or
// gzip-compressed tar. Everything is written in-process, so a password never reaches a command
// line, an environment or an output. The archive is written to a temporary file beside the target
// and renamed over it only when complete: a failed backup leaves no file that looks like a backup
// and never destroys an earlier one at the same path. Nothing in the vault is changed.
//
// create_backup blocks; run it on a worker thread (BackupRunner) for anything but tiny vaults.
class BackupManager {
public:
    // Files done out of the total, called on the thread that runs create_backup.
    using ProgressCallback = std::function<void(int done, int total)>;

    explicit BackupManager(const QString &vault_path);

    // format "zip" or "tar"; an empty password means none. Returns (success, message to show).
    std::pair<bool, QString> create_backup(const QString &output_path, const QString &format,
                                           const std::optional<QString> &password = std::nullopt,
                                           ZipEncryption encryption = ZipEncryption::aes256);

    void set_progress_callback(ProgressCallback callback);
    // Safe from any thread; a cancelled backup returns (false, "Copia de seguridad cancelada.")
    // and leaves nothing behind. The request stays: a manager is meant for one backup.
    void request_cancel();
    bool was_cancelled() const;

    const QString vault_path; // absolute

private:
    void _write_archive(const QString &output_path, bool zip, const QString &password, ZipEncryption encryption);

    ProgressCallback _progress;
    std::atomic<bool> _cancel{false};
    bool _cancelled = false;
};
