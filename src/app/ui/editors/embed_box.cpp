#include "app/ui/editors/embed_box.h"

#include "app/markdown/front_matter.h"
#include "app/storage/embed_resolver.h"
#include "app/themes/theme_manager.h"

#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>

namespace {

QColor with_alpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

QString kind_name(EmbedKind kind)
{
    switch (kind) {
    case EmbedKind::note:
        return QStringLiteral("Nota");
    case EmbedKind::audio:
        return QStringLiteral("Audio");
    case EmbedKind::video:
        return QStringLiteral("Vídeo");
    case EmbedKind::pdf:
        return QStringLiteral("PDF");
    case EmbedKind::image:
        return QStringLiteral("Imagen");
    case EmbedKind::web:
        return QStringLiteral("Imagen web");
    case EmbedKind::other:
        break;
    }
    return QStringLiteral("Archivo");
}

} // namespace

QString EmbedBox::label(Reason reason, EmbedKind kind, const QString &name)
{
    switch (reason) {
    case Reason::missing:
        return QStringLiteral("No encontrado: %1").arg(name);
    case Reason::unreadable:
        return QStringLiteral("Imagen no válida: %1").arg(name);
    case Reason::web:
        return QStringLiteral("Imagen web: %1").arg(name);
    case Reason::shown:
        break;
    }
    return QStringLiteral("%1: %2").arg(kind_name(kind), name);
}

QImage EmbedBox::draw(const QString &label, const QStringList &lines, const QString &theme_name,
                      const QString &cache_key)
{
    static QHash<QString, QImage> cache;
    const QString key = theme_name + u'\n' + cache_key + u'\n' + label + u'\n' + lines.join(u'\n');
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;

    const ThemeColors &colors = ThemeManager::get_colors(theme_name);
    const QColor background = colors.editor.image_placeholder;
    const QColor muted = colors.editor.image_placeholder_text;
    // The title in the palette's text or base colour, whichever stands out from the box: a dark
    // theme may keep the light placeholder, where its light text would vanish.
    const QPalette palette = ThemeManager::get_palette(theme_name);
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const auto distance = [&](const QColor &c) { return std::abs(c.lightness() - background.lightness()); };
    const QColor title = distance(text) >= distance(base) ? text : base;
    const QColor accent = colors.highlighter.header_link;
    QFont title_font;
    title_font.setPixelSize(13);
    title_font.setBold(true);
    QFont line_font;
    line_font.setPixelSize(12);
    const QFontMetrics title_metrics(title_font);
    const QFontMetrics line_metrics(line_font);

    constexpr int pad = 10;
    constexpr int bar = 4;
    constexpr int max_width = 560;
    // A few pixels to spare: the advance is rounded, and text exactly as wide as its room is elided.
    constexpr int slack = 6;
    int width = title_metrics.horizontalAdvance(label) + 2 * pad + bar + slack;
    for (const QString &line : lines)
        width = std::max(width, line_metrics.horizontalAdvance(line) + 2 * pad + bar + slack);
    width = std::clamp(width, 120, max_width);
    const int line_height = line_metrics.height() + 2;
    const int height = pad + title_metrics.height() + int(lines.size()) * line_height + pad - 2;

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 6, 6);
    painter.fillPath(outline, background);
    painter.setPen(QPen(with_alpha(muted, 0.5), 1));
    painter.drawPath(outline);
    painter.setClipPath(outline);
    painter.fillRect(QRect(0, 0, bar, height), accent);
    painter.setClipping(false);

    const int text_left = bar + pad;
    const int text_width = width - text_left - pad;
    painter.setFont(title_font);
    painter.setPen(title);
    painter.drawText(QRect(text_left, pad - 2, text_width, title_metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title_metrics.elidedText(label, Qt::ElideMiddle, text_width));
    painter.setFont(line_font);
    painter.setPen(muted);
    int y = pad - 2 + title_metrics.height() + 2;
    for (const QString &line : lines) {
        painter.drawText(QRect(text_left, y, text_width, line_height), Qt::AlignLeft | Qt::AlignVCenter,
                         line_metrics.elidedText(line, Qt::ElideRight, text_width));
        y += line_height;
    }
    painter.end();
    image.setText(QStringLiteral("label"), label);
    if (cache.size() > 500)
        cache.clear(); // boxes are cheap to draw again; the cache only spares repeats
    cache.insert(key, image);
    return image;
}

QStringList EmbedBox::first_lines(const QString &path, int count)
{
    // Checked again here: the note may have become a FIFO since it was found, and opening one blocks.
    QFile file(path);
    if (!EmbedResolver::is_usable_file(path) || !file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.read(4096));
    // A read that cut a character in two, or into a front matter block, leaves nothing odd: the
    // last (possibly partial) line is dropped unless the whole file was read.
    const bool whole = file.atEnd();
    if (const auto block = front_matter::find(text))
        text = text.mid(block->end);
    QStringList lines = text.split(u'\n');
    if (!whole && !lines.isEmpty())
        lines.removeLast();
    QStringList kept;
    for (const QString &line : std::as_const(lines)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        kept << (trimmed.size() > 120 ? trimmed.left(120) + QStringLiteral("…") : trimmed);
        if (kept.size() >= count)
            break;
    }
    return kept;
}
