#include "app/storage/note_text.h"

#include "app/storage/vault_fs.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>

namespace note_text {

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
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
