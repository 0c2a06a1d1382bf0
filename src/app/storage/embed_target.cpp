#include "app/storage/embed_target.h"

#include "app/storage/vault_fs.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

// Sizes beyond this are typing errors, not sizes; they would only make the editor allocate huge images.
constexpr int max_dimension = 10000;

bool is_web_address(const QString &path)
{
    const qsizetype colon = path.indexOf(u':');
    if (colon < 2)
        return false; // none, or a drive letter
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = path.at(i);
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return false;
    }
    const QString scheme = path.left(colon).toLower();
    return scheme != QLatin1String("file") && scheme != QLatin1String("data");
}

} // namespace

EmbedKind embed_kind_of(const QString &name)
{
    if (is_web_address(name))
        return EmbedKind::web;
    static const QSet<QString> images{"png", "jpg", "jpeg", "gif", "bmp", "webp", "svg"};
    static const QSet<QString> audio{"mp3", "wav", "m4a", "ogg", "oga", "opus", "flac", "aac", "3gp"};
    static const QSet<QString> video{"mp4", "webm", "ogv", "mov", "mkv", "avi", "m4v"};
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString last = slash >= 0 ? name.mid(slash + 1) : name;
    const QString ext = vault_fs::split_ext(last).second.mid(1).toLower();
    if (ext.isEmpty() || ext == QLatin1String("md"))
        return EmbedKind::note;
    if (images.contains(ext))
        return EmbedKind::image;
    if (audio.contains(ext))
        return EmbedKind::audio;
    if (video.contains(ext))
        return EmbedKind::video;
    if (ext == QLatin1String("pdf"))
        return EmbedKind::pdf;
    return EmbedKind::other;
}

EmbedTarget EmbedTarget::parse(const QString &raw)
{
    EmbedTarget t;
    QString rest = raw;
    const qsizetype bar = rest.indexOf(u'|');
    if (bar >= 0) {
        t.suffix = rest.mid(bar + 1).trimmed();
        rest.truncate(bar);
        // In a table the bar is written escaped ("![[x.png\\|100]]"): the backslash is no part of the name.
        if (rest.endsWith(u'\\'))
            rest.chop(1);
        static const QRegularExpression size(QStringLiteral("^(\\d{1,6})(?:\\s*[xX]\\s*(\\d{1,6}))?$"));
        const QRegularExpressionMatch m = size.match(t.suffix);
        if (m.hasMatch()) {
            t.width = std::min(m.captured(1).toInt(), max_dimension);
            t.height = m.hasCaptured(2) ? std::min(m.captured(2).toInt(), max_dimension) : 0;
            if (t.width == 0)
                t.height = 0;
        }
    }
    // A web address keeps its "#": there it is part of the address, not a heading.
    const qsizetype hash = is_web_address(rest.trimmed()) ? -1 : rest.indexOf(u'#');
    if (hash >= 0) {
        t.fragment = rest.mid(hash + 1).trimmed();
        rest.truncate(hash);
    }
    t.path = rest.trimmed();
    return t;
}

QString EmbedTarget::file_name() const
{
    QString p = path;
    while (p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash >= 0 ? p.mid(slash + 1) : p;
}
