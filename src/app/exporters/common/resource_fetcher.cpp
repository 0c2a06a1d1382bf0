/*
 * Turns a reference written in a note into bytes, taken from a data: URL or from a local file.
 * fetch() decodes data: URLs itself; for other references locate() chooses a path and
 * read_loadable_file() reads it. A path from the resolver or from the base folder has to pass both
 * is_loadable_file() and _allowed() before locate() returns it. The constructor settles the base
 * folder and the canonical roots, which the const methods then only read.
 */
#include "app/exporters/common/resource_fetcher.h"

#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace export_resources {

bool is_loadable_file(const QString &path)
{
    if (path.isEmpty())
        return false;
    // isFile() follows links and is false for FIFOs, sockets and devices.
    const QFileInfo info(path);
    return info.isFile() && info.size() <= kMaxResourceBytes;
}

std::optional<QByteArray> read_loadable_file(const QString &path)
{
    // Checked before open(), because opening a FIFO for reading can block until something writes
    // to it.
    if (!is_loadable_file(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        diag(QStringLiteral("Fetcher Error: %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    // The file may have grown since it was looked at; never read past the limit.
    QByteArray bytes = file.read(kMaxResourceBytes + 1);
    // One byte more than the limit was requested, so a longer result means the file is too large;
    // it is dropped, not truncated.
    if (bytes.size() > kMaxResourceBytes)
        return std::nullopt;
    // A failed read can return an empty or partial array, so only error() tells it from a short
    // file.
    if (file.error() != QFileDevice::NoError) {
        diag(QStringLiteral("Fetcher Error: %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return bytes;
}

QString decode_address(const QString &address)
{
    QString text = address;
    if (text.startsWith(QLatin1String("file://")))
        text = text.mid(7);
    return QUrl::fromPercentEncoding(text.toUtf8());
}

bool is_remote(const QString &address)
{
    const qsizetype colon = address.indexOf(':');
    // One letter before the colon is a drive letter, not a scheme.
    if (colon < 2)
        return false;
    const QString scheme = address.left(colon).toLower();
    for (QChar c : scheme)
        if (!(c.isLetterOrNumber() || c == '+' || c == '-' || c == '.'))
            return false;
    return scheme != QLatin1String("file") && scheme != QLatin1String("data");
}

namespace {

// data:[<media type>][;base64],<data>
std::optional<QByteArray> decode_data_url(const QString &address)
{
    const qsizetype comma = address.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    // Skips the five characters of "data:", so the caller must have checked the prefix.
    // "data:image/png;base64,AA==" leaves "image/png;base64".
    const QString header = address.mid(5, comma - 5);
    // Percent-decoding comes before base64, whose '+', '/' and '=' may be written as escapes.
    const QByteArray payload = QByteArray::fromPercentEncoding(address.mid(comma + 1).toUtf8());
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        auto decoded = QByteArray::fromBase64Encoding(payload);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    return payload;
}

} // namespace

} // namespace export_resources

using namespace export_resources;

ResourceFetcher::ResourceFetcher(QString base_dir, ImageResolver resolver, const QStringList &allowed_roots)
    : _base_dir(base_dir.isEmpty() || base_dir == QLatin1String(".") ? QDir::currentPath() : std::move(base_dir)),
      _resolver(std::move(resolver))
{
    for (const QString &root : allowed_roots) {
        // canonicalFilePath() is empty for a folder that does not exist, so such roots are
        // dropped.
        const QString canonical = QFileInfo(root).canonicalFilePath();
        if (!canonical.isEmpty() && !_roots.contains(canonical))
            _roots << canonical;
    }
    // Roots were asked for but none exists: nothing may be read rather than everything.
    if (!allowed_roots.isEmpty() && _roots.isEmpty())
        _roots << QString();
}

bool ResourceFetcher::_allowed(const QString &path) const
{
    // No roots means no restriction, unlike a list holding one empty root, which matches nothing.
    if (_roots.isEmpty())
        return true;
    // Links and ".." are resolved first, so a link inside a root is judged by where it leads.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    for (const QString &root : _roots) {
        // Without this skip the empty root would become the prefix "/", which matches every
        // absolute Unix path.
        if (root.isEmpty())
            continue;
        // The separator keeps root "/vault" from accepting "/vault2/a.png"; a root such as "/"
        // already ends with one.
        if (canonical == root || canonical.startsWith(root.endsWith('/') ? root : root + QLatin1Char('/')))
            return true;
    }
    return false;
}

std::optional<QString> ResourceFetcher::locate(const QString &address) const
{
    if (address.isEmpty() || is_remote(address) || address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    // The resolver's answer is final: when it finds nothing or its file is refused, base_dir is
    // not tried.
    if (_resolver) {
        const std::optional<QString> found = _resolver(address);
        if (found && is_loadable_file(*found) && _allowed(*found))
            return *found;
        return std::nullopt;
    }
    const QString path = decode_address(address);
    if (path.isEmpty())
        return std::nullopt;
    // The decoded form first; the text as written covers a file whose name holds a literal "%20".
    for (const QString &candidate : {path, address}) {
        // Absolute references bypass base_dir but still go through _allowed().
        const QString direct = QDir::isAbsolutePath(candidate) ? candidate : QDir(_base_dir).filePath(candidate);
        if (is_loadable_file(direct) && _allowed(direct))
            return QDir::cleanPath(direct);
    }
    return std::nullopt;
}

// A data: URL is accepted by its prefix without being decoded, so fetch() can still return nothing
// for it.
bool ResourceFetcher::available(const QString &address) const
{
    return address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || locate(address).has_value();
}

std::optional<QByteArray> ResourceFetcher::fetch(const QString &address) const
{
    // A standard exception, for instance from the resolver, becomes a missing resource here;
    // locate() and available() let it through.
    try {
        if (address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
            return decode_data_url(address);
        const std::optional<QString> path = locate(address);
        if (!path)
            return std::nullopt;
        return read_loadable_file(*path);
    } catch (const std::exception &e) {
        diag(QStringLiteral("Fetcher Error: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}
