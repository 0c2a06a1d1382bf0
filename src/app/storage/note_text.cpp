#include "app/storage/note_text.h"

#include "app/storage/vault_fs.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace note_text {

namespace {

constexpr qint64 sniff_size = 64 * 1024;

QString binary_error()
{
    return QStringLiteral("Binary data, not text");
}

} // namespace

ReadResult read(const QString &path)
{
    ReadResult result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.status = ReadStatus::missing;
        return result;
    }
    if (info.isDir()) {
        result.error = vault_fs::error_text(EISDIR);
        return result;
    }
    if (!info.isFile()) {
        result.error = QStringLiteral("No es un archivo normal");
        return result;
    }
    if (info.size() > max_note_size) {
        result.error = QStringLiteral("File too large to open as a note");
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // Read block by block, so that binary data shows in its first block before the rest is read,
    // and the size is checked on what is read: the file may have grown since the check above.
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(info.size(), max_note_size)));
    for (;;) {
        const qsizetype start = bytes.size();
        const qint64 block = start == 0 ? sniff_size : qint64(1) << 20;
        bytes.resize(start + qsizetype(block));
        const qint64 n = file.read(bytes.data() + start, block);
        if (n < 0) {
            result.error = file.errorString();
            return result;
        }
        bytes.resize(start + qsizetype(n));
        if (n == 0)
            break;
        if (std::memchr(bytes.constData() + start, 0, size_t(n))) {
            result.error = binary_error();
            return result;
        }
        if (bytes.size() > max_note_size) {
            result.error = QStringLiteral("File too large to open as a note");
            return result;
        }
    }
    // Stateless: a sequence cut off at the end of the file counts as invalid too. A leading
    // byte-order mark is dropped, so it never shows up as an invisible first character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        result.error = QStringLiteral("Invalid UTF-8 data");
        return result;
    }
    result.text = normalise_line_ends(std::move(text));
    result.status = ReadStatus::ok;
    return result;
}

bool looks_binary(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(sniff_size).contains('\0');
}

QString normalise_line_ends(QString text)
{
    qsizetype i = text.indexOf(u'\r');
    if (i < 0)
        return text;
    // One pass from the first CR: CR LF becomes LF, a lone CR becomes LF.
    QChar *data = text.data();
    const qsizetype size = text.size();
    qsizetype out = i;
    for (; i < size; ++i) {
        if (data[i] == u'\r') {
            data[out++] = u'\n';
            if (i + 1 < size && data[i + 1] == u'\n')
                ++i;
        } else {
            data[out++] = data[i];
        }
    }
    text.truncate(out);
    return text;
}

QByteArray encode(const QString &text)
{
#ifdef Q_OS_WIN
    QString native = text;
    native.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return native.toUtf8();
#else
    return text.toUtf8();
#endif
}

} // namespace note_text
