#include "app/exporters/common/export_text_document.h"

#include <QImage>

QVariant ExportTextDocument::loadResource(int type, const QUrl &name)
{
    const std::optional<QByteArray> bytes = _fetcher.fetch(name.toString());
    if (!bytes)
        return {};
    if (type == QTextDocument::ImageResource) {
        // Decoded here, never as a QPixmap: exports run off the GUI thread.
        QImage image;
        if (!image.loadFromData(*bytes))
            return {};
        return image;
    }
    return *bytes;
}
