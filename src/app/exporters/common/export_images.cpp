#include "app/exporters/common/export_images.h"

#include "app/exporters/common/resource_fetcher.h"
#include "app/utils/diagnostics.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

QSizeF fit_within(QSizeF size, const QSizeF &max_size)
{
    if (size.width() > max_size.width() && max_size.width() > 0)
        size = QSizeF(max_size.width(), size.height() * max_size.width() / size.width());
    if (size.height() > max_size.height() && max_size.height() > 0)
        size = QSizeF(size.width() * max_size.height() / size.height(), max_size.height());
    return size;
}

// Decodes the image so that it has at most `oversample` pixels per pixel of the largest size it
// can be shown at; the natural size comes from the header, so a huge image is scaled while it is
// decoded where the format allows it (JPEG, SVG) and never fully expanded beyond Qt's limit.
std::optional<ExportImage> decode(const QByteArray &bytes, const QSizeF &asked, const QSizeF &max_size,
                                  qreal oversample)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    QSize natural = reader.size();
    const bool rotated = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (!natural.isValid()) {
        // Some formats report no size before decoding.
        QImage probe = reader.read();
        if (probe.isNull())
            return std::nullopt;
        natural = rotated ? probe.size().transposed() : probe.size();
        ExportImage out;
        out.image = std::move(probe);
        out.display_size = fit_within(asked.isEmpty() ? QSizeF(out.image.size()) : asked, max_size);
        return out;
    }
    const QSizeF upright = rotated ? QSizeF(natural.height(), natural.width()) : QSizeF(natural);
    QSizeF shown = upright;
    if (asked.width() > 0 && asked.height() > 0)
        shown = asked;
    else if (asked.width() > 0)
        shown = QSizeF(asked.width(), upright.height() * asked.width() / upright.width());
    else if (asked.height() > 0)
        shown = QSizeF(upright.width() * asked.height() / upright.height(), asked.height());
    shown = fit_within(shown, max_size);
    if (shown.width() < 1 || shown.height() < 1)
        return std::nullopt;

    // Decode size in the file's own orientation.
    const qreal scale = std::min(1.0, shown.width() * oversample / upright.width());
    const bool is_vector = format == "svg" || format == "svgz";
    QSize target = natural;
    if (is_vector)
        target = (QSizeF(natural) * (shown.width() * std::min(oversample, 2.0) / upright.width())).toSize();
    else if (scale < 1.0)
        target = (QSizeF(natural) * scale).toSize().expandedTo(QSize(1, 1));
    if (target != natural)
        reader.setScaledSize(target);

    ExportImage out;
    out.image = reader.read();
    if (out.image.isNull()) {
        diag(QStringLiteral("Fetcher Error: %1").arg(reader.errorString()));
        return std::nullopt;
    }
    out.display_size = shown;
    const bool embeddable = format == "png" || format == "jpeg" || format == "gif";
    if (embeddable && target == natural && !rotated && reader.transformation() == QImageIOHandler::TransformationNone) {
        out.file_bytes = bytes;
        out.file_format = format;
    }
    return out;
}

} // namespace

void ExportImages::collect(QTextDocument &doc, const ResourceFetcher &fetcher, const QSizeF &max_size,
                           qreal oversample)
{
    struct Edit {
        int position;
        int length;
        QString name;
        QSizeF asked;
    };
    std::vector<Edit> edits;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            const QSizeF asked(image.hasProperty(QTextFormat::ImageWidth) ? image.width() : 0,
                               image.hasProperty(QTextFormat::ImageHeight) ? image.height() : 0);
            edits.push_back({fragment.position(), fragment.length(), image.name(), asked});
        }
    }

    // One decoded image per distinct (reference, asked size); the formats are renamed to
    // "tandu-image:N" so that the document's resources never point at the disk again.
    QHash<QString, QString> stored; // reference and size -> resource name, empty when it failed
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    // Back to front, so that removing an image keeps the positions of the earlier ones.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        const QString key = edit->name + QStringLiteral("\n%1x%2").arg(edit->asked.width()).arg(edit->asked.height());
        auto known = stored.constFind(key);
        if (known == stored.constEnd()) {
            std::optional<ExportImage> image;
            if (const auto bytes = fetcher.fetch(edit->name))
                image = decode(*bytes, edit->asked, max_size, oversample);
            QString name;
            if (image) {
                name = QStringLiteral("tandu-image:%1").arg(_images.size() + 1);
                doc.addResource(QTextDocument::ImageResource, QUrl(name), image->image);
                _images.insert(name, std::move(*image));
            }
            known = stored.insert(key, name);
        }
        cursor.setPosition(edit->position);
        cursor.setPosition(edit->position + edit->length, QTextCursor::KeepAnchor);
        if (known.value().isEmpty()) {
            cursor.removeSelectedText();
            continue;
        }
        const ExportImage &loaded = _images[known.value()];
        QTextImageFormat format = cursor.charFormat().toImageFormat();
        format.setName(known.value());
        format.setWidth(loaded.display_size.width());
        format.setHeight(loaded.display_size.height());
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
}

const ExportImage *ExportImages::find(const QString &name) const
{
    auto it = _images.constFind(name);
    return it == _images.constEnd() ? nullptr : &it.value();
}
