#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

// Maps a reference as written in a note (its image source: a bare file name, a relative path, with
// any "#fragment" or percent-encoding) to the absolute path of an existing file, or nothing. The
// export commands pass the vault's resolver (FileManager::resolve_export_image from the note's
// folder), which never leaves the vault.
using ImageResolver = std::function<std::optional<QString>(const QString &)>;

namespace export_resources {

// No note can make an export read a device, a FIFO or a huge file: only regular files up to this
// size are ever read.
constexpr qint64 kMaxResourceBytes = qint64(100) * 1024 * 1024;

// True for a regular file (links followed) of at most kMaxResourceBytes.
bool is_loadable_file(const QString &path);

// The bytes of a loadable file; nothing when it is not one or cannot be read ("Fetcher Error: ..."
// is printed for a read failure).
std::optional<QByteArray> read_loadable_file(const QString &path);

// "file://" dropped, then percent-decoded (UTF-8).
QString decode_address(const QString &address);

// True for an address that would need the network (http:, https:, ftp:, ...). Never fetched.
bool is_remote(const QString &address);

} // namespace export_resources

// The exports' resource fetcher. With a resolver (an export from a vault), the resolver alone
// decides where a local reference leads, so an export finds what the editor shows and reads
// nothing outside the vault. Without one, a reference is taken relative to base_dir (decoded, then
// as written). Either way a file outside the allowed roots counts as missing. data: URLs are
// decoded; remote addresses are never fetched: they count as missing.
class ResourceFetcher {
public:
    // allowed_roots: the folders files may come from (the vault and the attachment folder); a file
    // whose real path, links resolved, lies outside all of them counts as missing. Empty allows
    // any file.
    ResourceFetcher(QString base_dir, ImageResolver resolver, const QStringList &allowed_roots = {});

    // The loadable local file a reference names, or nothing.
    std::optional<QString> locate(const QString &address) const;

    // True for a data: URL or a reference locate() finds: what an export may show.
    bool available(const QString &address) const;

    // The resource's bytes, or nothing when it is missing or cannot be loaded.
    std::optional<QByteArray> fetch(const QString &address) const;

    const QString &base_dir() const { return _base_dir; }

private:
    bool _allowed(const QString &path) const;

    QString _base_dir;
    ImageResolver _resolver;
    QStringList _roots; // canonical
};
