#pragma once

#include "app/exporters/common/document_language.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QTextListFormat>

// The fixed parts of a WordprocessingML package and the numbering part, as ECMA-376 lays them out.
namespace docx_parts {

// Page: A4 with 2.5 cm margins, in twentieths of a point.
constexpr int kPageWidthTwips = 11906;
constexpr int kPageHeightTwips = 16838;
constexpr int kMarginTwips = 1417;
constexpr int kTextWidthTwips = kPageWidthTwips - 2 * kMarginTwips;

struct MediaPart {
    QString file_name; // "image1.png", below word/media/
    QByteArray bytes;
};

// A colour as WordprocessingML attributes take it: six upper-case hexadecimal digits, no "#".
QString word_colour(const QColor &colour);

QByteArray content_types(const QList<MediaPart> &media);
QByteArray package_relationships();
// The title as given (the note's), no author.
QByteArray core_properties(const QString &title);
QByteArray app_properties();
// The language is declared only when the document has one (DocumentLanguage).
QByteArray styles(const DocumentLanguage &language = {});
// word/footer1.xml: "Página {PAGE} de {NUMPAGES}", centred, as in the PDF.
QByteArray page_number_footer();
QByteArray font_table();

// One list of the document: its marker style and, when numbered, its first number.
struct NumberedList {
    QTextListFormat::Style style;
    int start = 1;
};

// One abstract numbering and one instance per list, numIds 1..n in the order given.
QByteArray numbering(const QList<NumberedList> &lists);

} // namespace docx_parts
