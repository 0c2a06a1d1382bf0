#pragma once

#include "app/exporters/docx/docx_parts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class ExportImages;
class QTextBlock;
class QTextDocument;
class QTextFrame;
class QTextList;
class QTextTable;
class QXmlStreamWriter;

// Writes a QTextDocument built from an exported fragment (export_html::prepare_for_qt) as a DOCX
// file: a ZIP of WordprocessingML parts ([Content_Types].xml, the package and document
// relationships, document, styles, numbering, font table, properties, media). Headings become the
// Heading 1-6 styles, code blocks the Source Code style, inline code Verbatim Char, block quotes the
// Quote style, lists numbering instances with their nesting levels, tables bordered grids with a
// bold repeated header row, images embedded at their display size, links hyperlinks. A4, 2.5 cm.
class DocxWriter {
public:
    DocxWriter(const QTextDocument &doc, const ExportImages &images, QString title = QString());

    // word/document.xml, also used by the tests to compare with a reference.
    QByteArray document_xml();

    // Writes the package to path (atomically); throws ExportError.
    void write(const QString &path);

private:
    void _frame_contents(QXmlStreamWriter &w, const QTextFrame *frame);
    void _table(QXmlStreamWriter &w, const QTextTable *table);
    void _paragraph(QXmlStreamWriter &w, const QTextBlock &block, bool header_row);
    void _image_run(QXmlStreamWriter &w, const QString &name, qreal width, qreal height);
    int _num_id(const QTextList *list);
    QString _relationship(const QString &type, const QString &target, bool external);
    QByteArray _document_relationships() const;

    const QTextDocument &_doc;
    const ExportImages &_images;
    QString _title;

    struct Relationship {
        QString id, type, target;
        bool external;
    };
    QList<Relationship> _relationships;
    QHash<QString, QString> _hyperlink_ids; // target -> rId
    QHash<QString, QString> _image_ids;     // image name -> rId
    QList<docx_parts::MediaPart> _media;
    QHash<const QTextList *, int> _lists;
    QList<docx_parts::NumberedList> _numbered; // per numId - 1
    int _drawing_id = 0;
    int _bookmark_id = 0;
};
