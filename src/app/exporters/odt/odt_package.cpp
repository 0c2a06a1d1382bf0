#include "app/exporters/odt/odt_package.h"

#include "app/exporters/common/export_error.h"
#include "app/exporters/common/export_images.h"
#include "app/exporters/common/list_starts.h"
#include "app/exporters/common/zip_writer.h"
#include "app/exporters/odt/odt_content.h"
#include "app/exporters/odt/odt_styles.h"

#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace odt_content;

namespace odt_package {
namespace {

const char kMimeType[] = "application/vnd.oasis.opendocument.text";

void mark_tables(QTextFrame *frame)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns(); ++c) {
                    QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c)
                        continue; // covered by a spanning cell
                    QTextTableCellFormat format = cell.format().toTableCellFormat();
                    format.setProperty(kCellRow, r);
                    format.setProperty(kCellColumn, c);
                    cell.setFormat(format);
                }
            }
        }
        mark_tables(child);
    }
}

// Qt's writer closes the lists it has open only when it meets a block outside them; a frame
// boundary reached with a list still open produces elements closed in the wrong order (a table
// inside a list item, a section ending a list). An empty block outside any list, where a list item
// would otherwise be the last block before a frame or in a section, makes it close them in time;
// the rebuild drops these blocks (kSeparator). Collects the positions at whose block ends one is
// needed.
void find_list_ends(QTextFrame *frame, QList<int> &at)
{
    auto end_of = [](const QTextBlock &block) { return block.position() + block.length() - 1; };
    QTextBlock previous;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *child = it.currentFrame()) {
            if (previous.isValid() && previous.textList())
                at.push_back(end_of(previous));
            find_list_ends(child, at);
            previous = QTextBlock();
        } else {
            previous = it.currentBlock();
        }
    }
    const bool section = frame != frame->document()->rootFrame() && !qobject_cast<QTextTable *>(frame);
    if (section && previous.isValid() && previous.textList())
        at.push_back(end_of(previous));
}

// In a table the writer makes a cell of every block and cannot close a list before the cell ends,
// whatever follows; list items in cells (possible only through raw HTML) become paragraphs that
// begin with their bullet or number.
void flatten_lists_in_tables(QTextDocument &doc, QTextCursor &cursor)
{
    struct Item {
        int position;
        QString label;
    };
    QList<Item> items;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextList *list = block.textList();
        if (!list)
            continue;
        cursor.setPosition(block.position());
        if (!cursor.currentTable())
            continue;
        const QString number = list_starts::is_numbered(list->format())
                                   ? list_starts::item_text(list->format(), list_starts::start_of(*list), list->itemNumber(block))
                                   : QString();
        items.push_back({block.position(), number.isEmpty() ? QStringLiteral("\u2022") : number});
    }
    for (auto it = items.rbegin(); it != items.rend(); ++it) { // back to front: positions stay valid
        const QTextBlock block = doc.findBlock(it->position);
        if (QTextList *list = block.textList())
            list->remove(block);
        QTextBlockFormat plain = block.blockFormat();
        plain.setIndent(0);
        cursor.setPosition(it->position);
        cursor.setBlockFormat(plain);
        cursor.insertText(it->label + QLatin1Char(' '), block.charFormat());
    }
}

quint16 u16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// libarchive gives every entry its timestamp and Unix extra fields, but ODF wants none in the
// local header of the first entry: content sniffers (file, shared-mime-info, upload checks) find
// an OpenDocument text by "mimetype" at offset 30 and its value at offset 38. The field is cut out
// of that header (the central directory keeps its copy) and every later offset moves back by its
// length. An archive in any other shape (Zip64) is left as it is.
void strip_first_extra_field(QByteArray &zip)
{
    constexpr quint32 kLocalHeader = 0x04034b50, kCentralHeader = 0x02014b50;
    if (zip.size() < 30 || u32(zip, 0) != kLocalHeader)
        return;
    const quint16 name_length = u16(zip, 26);
    const quint16 extra_length = u16(zip, 28);
    const qsizetype eocd = zip.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (extra_length == 0 || eocd < 0 || eocd + 22 > zip.size())
        return;
    if (eocd >= 20 && u32(zip, eocd - 20) == 0x07064b50) // Zip64 locator
        return;
    const quint16 entries = u16(zip, eocd + 10);
    const quint32 directory = u32(zip, eocd + 16);
    QList<qsizetype> offsets; // of the central headers' local-header offsets
    qsizetype at = directory;
    for (int i = 0; i < entries; ++i) {
        if (at + 46 > zip.size() || u32(zip, at) != kCentralHeader || u32(zip, at + 42) == 0xFFFFFFFF)
            return;
        offsets.push_back(at + 42);
        at += 46 + u16(zip, at + 28) + u16(zip, at + 30) + u16(zip, at + 32);
    }
    for (qsizetype offset : offsets)
        if (const quint32 local = u32(zip, offset); local > 0)
            qToLittleEndian<quint32>(local - extra_length, zip.data() + offset);
    qToLittleEndian<quint32>(directory - extra_length, zip.data() + eocd + 16);
    qToLittleEndian<quint16>(0, zip.data() + 28);
    zip.remove(30 + name_length, extra_length);
}

} // namespace

void mark_structure(QTextDocument &doc, const QString &html, const ExportImages &images)
{
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();

    list_starts::mark(doc, html);
    QList<QTextList *> lists = list_starts::lists_in_order(doc);
    for (qsizetype i = 0; i < lists.size(); ++i) {
        QTextListFormat format = lists[i]->format();
        format.setProperty(kListId, int(i + 1));
        lists[i]->setFormat(format);
    }
    lists.clear(); // flattening may delete the lists of table cells
    flatten_lists_in_tables(doc, cursor);

    QSet<QString> stand_ins;
    QImage stand_in(1, 1, QImage::Format_ARGB32);
    stand_in.fill(Qt::transparent);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (const int state = block.userState(); state > 0) {
            QTextBlockFormat format;
            format.setProperty(kBlockState, state);
            cursor.setPosition(block.position());
            cursor.mergeBlockFormat(format);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            if (images.find(name) && !stand_ins.contains(name)) {
                stand_ins.insert(name);
                doc.addResource(QTextDocument::ImageResource, QUrl(name), stand_in);
            }
        }
    }
    mark_tables(doc.rootFrame());

    QList<int> list_ends;
    find_list_ends(doc.rootFrame(), list_ends);
    std::sort(list_ends.begin(), list_ends.end(), std::greater<int>()); // back to front: positions stay valid
    list_ends.erase(std::unique(list_ends.begin(), list_ends.end()), list_ends.end());
    QTextBlockFormat separator;
    separator.setProperty(kSeparator, true);
    for (int position : list_ends) {
        cursor.setPosition(position);
        cursor.insertBlock(separator, QTextCharFormat());
    }
    cursor.endEditBlock();
}

QHash<QString, QByteArray> read_zip(const QByteArray &zip)
{
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_memory(a.get(), zip.constData(), size_t(zip.size())) != ARCHIVE_OK)
        throw ExportError(QStringLiteral("No se pudo leer el documento generado: %1")
                              .arg(QString::fromUtf8(archive_error_string(a.get()))));
    QHash<QString, QByteArray> entries;
    archive_entry *entry = nullptr;
    int status;
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        QByteArray bytes;
        char chunk[65536];
        la_ssize_t n;
        while ((n = archive_read_data(a.get(), chunk, sizeof chunk)) > 0)
            bytes.append(chunk, qsizetype(n));
        if (n < 0)
            break;
        entries.insert(QString::fromUtf8(archive_entry_pathname_utf8(entry)), bytes);
    }
    if (status != ARCHIVE_EOF)
        throw ExportError(QStringLiteral("No se pudo leer el documento generado: %1")
                              .arg(QString::fromUtf8(archive_error_string(a.get()))));
    return entries;
}

void write(const QByteArray &qt_package, const QTextDocument &doc, const ExportImages &images, const QString &title,
           const QString &path)
{
    const QHash<QString, QByteArray> parts = read_zip(qt_package);
    const auto content = parts.constFind(QStringLiteral("content.xml"));
    if (content == parts.constEnd())
        throw ExportError(QStringLiteral("El documento generado no tiene contenido"));
    const Content rebuilt = rebuild(content.value(), parts, doc, images);

    QList<odt_styles::ManifestEntry> manifest{{QStringLiteral("content.xml"), QStringLiteral("text/xml")},
                                              {QStringLiteral("styles.xml"), QStringLiteral("text/xml")},
                                              {QStringLiteral("meta.xml"), QStringLiteral("text/xml")}};
    for (const Picture &p : rebuilt.pictures)
        manifest.push_back({p.path, p.media_type});

    QByteArray package;
    ZipWriter zip(&package);
    // Readers recognise the package by this first, uncompressed entry.
    zip.add_stored(QStringLiteral("mimetype"), QByteArray(kMimeType));
    zip.add(QStringLiteral("content.xml"), rebuilt.xml);
    zip.add(QStringLiteral("styles.xml"), odt_styles::styles_xml(DocumentLanguage::of(doc.toPlainText())));
    zip.add(QStringLiteral("meta.xml"), odt_styles::meta_xml(title));
    for (const Picture &p : rebuilt.pictures)
        zip.add_stored(p.path, p.bytes); // compressed already
    zip.add(QStringLiteral("META-INF/manifest.xml"), odt_styles::manifest_xml(manifest));
    zip.commit();
    strip_first_extra_field(package);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size() || !file.commit())
        throw ExportError(QStringLiteral("No se pudo guardar el archivo %1: %2").arg(path, file.errorString()));
}

} // namespace odt_package
