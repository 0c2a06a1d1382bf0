#pragma once

// Small image files for the image tests, made at run time.

#include "test_support.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace image_files {

inline QByteArray encoded(int width, int height, const char *format = "PNG", QColor color = QColor(40, 120, 200))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline void write(const QString &root, const QString &relative, int width, int height, const char *format = "PNG")
{
    test_support::write_file(root, relative, encoded(width, height, format));
}

inline QByteArray svg(int width, int height)
{
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                          "<rect width='%1' height='%2' fill='#3b82f6'/></svg>")
        .arg(width)
        .arg(height)
        .toUtf8();
}

// A PNG header that claims 20000 x 20000 pixels, with no image data after it.
inline QByteArray huge_truncated_png()
{
    QByteArray bytes = encoded(4, 4);
    // IHDR's width and height follow the 8-byte signature, the chunk length and its type.
    const uchar size[] = {0x00, 0x00, 0x4E, 0x20};
    bytes.replace(16, 4, reinterpret_cast<const char *>(size), 4);
    bytes.replace(20, 4, reinterpret_cast<const char *>(size), 4);
    return bytes.left(40);
}

} // namespace image_files
