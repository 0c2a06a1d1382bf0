#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

class QTextDocument;
class ResourceFetcher;

// One image of an exported document, decoded once.
struct ExportImage {
    QImage image;          // decoded, never much larger than it is shown
    QByteArray file_bytes; // the file as it is, when it can be embedded unchanged (PNG, JPEG, GIF)
    QByteArray file_format; // "png", "jpeg" or "gif" for file_bytes
    QSizeF display_size;   // in CSS pixels (1/96 inch)
};

// The images of a document. collect() loads every image the document names through the exports'
// fetcher, gives each image format the size it is shown at (the size asked for in the HTML, else
// its own, scaled down to fit max_size), stores the decoded image as the document's resource, and
// removes the images that cannot be loaded, so that nothing later (layout, painting, the ODF
// writer) goes to the disk by itself.
class ExportImages {
public:
    // oversample: how many image pixels to keep per CSS pixel shown (print sharpness).
    void collect(QTextDocument &doc, const ResourceFetcher &fetcher, const QSizeF &max_size, qreal oversample = 3.0);

    const ExportImage *find(const QString &name) const;
    int size() const { return int(_images.size()); }

private:
    QHash<QString, ExportImage> _images;
};
