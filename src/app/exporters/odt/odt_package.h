#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class ExportImages;
class QTextDocument;

// Qt's OpenDocument writer produces the text of an ODT, but not a document word processors and
// converters read well: no styles.xml (pandoc refuses the file), headings as plain paragraphs,
// tables without borders, code and quotes indistinguishable from body text, no first number for
// ordered lists, images as re-encoded PNGs. The export keeps that writer and finishes its package:
//
//   mark_structure(doc, html, images);   // before QTextDocumentWriter("ODF") writes doc
//   ... writer.write(&doc) into qt_package ...
//   write(qt_package, doc, images, title, path);
namespace odt_package {

// Gives code blocks, quotes, lists and table cells formats of their own that say what they are
// (odt_content's properties), takes the first numbers of ordered lists from the HTML the document
// was built from, and swaps every image resource the image set holds for a one-pixel stand-in, so
// that the writer does not spend time encoding pictures the rebuilt package replaces.
void mark_structure(QTextDocument &doc, const QString &html, const ExportImages &images);

// The entries of a ZIP archive by name, read with libarchive. Throws ExportError.
QHash<QString, QByteArray> read_zip(const QByteArray &zip);

// Writes the finished package at path, atomically: "mimetype" first, stored and with a bare local
// header, content.xml rebuilt from Qt's, styles.xml, meta.xml (title), the pictures and a manifest
// of every part. Throws ExportError.
void write(const QByteArray &qt_package, const QTextDocument &doc, const ExportImages &images, const QString &title,
           const QString &path);

} // namespace odt_package
