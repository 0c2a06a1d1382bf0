#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

// The per-vault settings kept in "config.json" in the vault root; its keys and their defaults are
// declared in app_settings.h. The file is read once, at
// construction; every save writes the whole cache back, so several instances on one vault do not see
// each other's changes (the last one to save wins).
//
// The file is written as 4-space indented JSON, pure ASCII (\u escapes of UTF-16 units), members in the
// order they first entered the cache, no final line break. Writes are atomic (a failed one keeps the old
// file) and never go through a link out of the vault. A config.json that cannot be parsed, and one
// over 1 MiB or nested deeper than 32 levels, counts as unreadable: defaults are used and it is kept as
// "config.json.bak" before the first write replaces it.
class ConfigManager {
public:
    explicit ConfigManager(const QString &vault_root);

    QString vault_root;
    QString config_file; // vault_root joined with "config.json"

    // Reloads the cache from the file: empty when the file is missing, unreadable or not a JSON object.
    const nlohmann::ordered_json &load_config();

    // The cached value, or default_value when the key is absent. Never touches the disk.
    // A JSON null comes back as a null QVariant.
    QVariant get(const QString &key, const QVariant &default_value = QVariant()) const;

    // Rewrites the file from the cache.
    void save_config();
    // Sets one key (a null QVariant writes JSON null), then rewrites the file.
    void save_config(const QString &key, const QVariant &value = QVariant());
    // Merges the items in order, then rewrites the file once.
    void save_config(const QList<std::pair<QString, QVariant>> &items);

    // Window geometry and state, kept as lower-case hexadecimal text.
    void set_window_state(const QByteArray &geometry, const QByteArray &state);
    QByteArray get_window_geometry() const;
    QByteArray get_window_state() const;

    // "last_opened_note" as a note id that is safe to open and to write to, or no value. A config.json
    // that came with a vault from elsewhere may name any file; only ids relative to the root, staying
    // below it and ending in ".md" are used or stored.
    std::optional<QString> last_opened_note() const;
    static bool is_safe_note_id(const QString &id);

private:
    // Which file config.json was when it was read.
    struct FileStamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtime_s = 0;
        qint64 mtime_ns = 0;
        bool operator==(const FileStamp &) const = default;
    };

    void _set(const QString &key, const QVariant &value);
    std::optional<FileStamp> _stamp() const;
    struct KeptFile {
        QString path;               // where the unreadable file is kept; empty when nothing was kept
        bool as_second_name = false; // a hard link: config.json itself is still in place
    };
    KeptFile _keep_unparsable_file();
    void _write();

    nlohmann::ordered_json _config_cache = nlohmann::ordered_json::object();
    // The file on disk exists but could not be parsed: it is moved aside before our first write,
    // if it is still the file that was read.
    bool _file_unparsable = false;
    std::optional<FileStamp> _unparsable_stamp;
};
