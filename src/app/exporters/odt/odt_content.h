#pragma once

#include "app/exporters/common/list_starts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextFormat>

class ExportImages;
class QTextDocument;

// content.xml of an exported ODT, rebuilt from the one Qt's OpenDocument writer makes.
//
// Qt's writer names the style of every paragraph "p<format index>", of every span "c<index>", of
// every list "L<index>", table "Table<index>" and cell "T<index>": indexes into the document's
// QTextDocument::allFormats(). The rebuild reads each element's format through that name and writes
// what the writer leaves out: headings as text:h with their outline level, code blocks, quotes,
// lists, table cells and rules in the common styles of styles.xml, spans with only the formatting
// they really carry (the writer puts "Sans" on every one), bold header rows, nested list items
// inside their parent item, the first number of ordered lists, covered cells, bookmarks for the
// anchors that internal links point at, and the images under names and types of their own.
namespace odt_content {

// Properties that odt_package::mark_structure() puts on the document's formats, so that the
// format an element's style name points at tells everything the rebuild needs.
constexpr int kBlockState = QTextFormat::UserProperty + 0x0D70; // export_html user state of the block
constexpr int kListId = QTextFormat::UserProperty + 0x0D71;     // 1, 2, ... one per QTextList
constexpr int kListStart = list_starts::kListStart;              // first number of an ordered list
constexpr int kCellRow = QTextFormat::UserProperty + 0x0D73;    // a table cell's first row
constexpr int kCellColumn = QTextFormat::UserProperty + 0x0D74; // and first column
constexpr int kSeparator = QTextFormat::UserProperty + 0x0D75;  // an empty block to drop (see mark_structure)

// One embedded picture.
struct Picture {
    QString path;       // "Pictures/image1.png"
    QString media_type; // "image/png"
    QByteArray bytes;
};

struct Content {
    QByteArray xml;
    QList<Picture> pictures;
};

// qt_content: Qt's content.xml; qt_parts: the other entries of Qt's package by name (its pictures,
// used for an image the export's image set does not know). Throws ExportError when Qt's XML cannot
// be read.
Content rebuild(const QByteArray &qt_content, const QHash<QString, QByteArray> &qt_parts, const QTextDocument &doc,
                const ExportImages &images);

} // namespace odt_content
