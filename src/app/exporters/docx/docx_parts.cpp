/*
 * Builds the fixed XML parts of a .docx package, and the numbering part, from string templates
 * whose placeholders are filled with QString::arg. Apart from word_colour(), which formats a
 * colour, the functions return one finished part, ready to be stored in the archive, and keep no
 * state between calls. DocxWriter first walks the document, then passes in what it collected: the
 * media files decide the declared content types and the lists decide the numbering. The names in
 * here are a contract with that class: part paths, style ids and numIds have to match what it
 * writes into word/document.xml.
 */
#include "app/exporters/docx/docx_parts.h"

#include "app/themes/fixed_colors.h"
#include "app/themes/style.h"

#include <algorithm>

#include <QSet>
#include <QXmlStreamWriter>

namespace docx_parts {
namespace {

// The main WordprocessingML namespace, put into the root element of the font table, footer, styles
// and numbering parts. It is the same one document_xml() declares for its "w" prefix.
const char *const W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Adds the XML declaration and encodes the body as UTF-8, which is what the declaration promises;
// "Página" in the footer depends on that. The body goes in as it is, so text that comes from the
// user has to be escaped before it gets here, as core_properties() does with the title.
QByteArray xml(const QString &body)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") + body.toUtf8();
}

} // namespace

// Tells the reader the type of each file in the package, by extension for the media and by full
// path for the XML parts. The paths in the Override entries have to be those DocxWriter::write()
// stores the parts under, so a part added there needs an entry here too.
QByteArray content_types(const QList<MediaPart> &media)
{
    // A set, so ten PNG images still give one Default entry; an extension may be declared just
    // once. What follows the last dot counts, in lower case: "image1.png" gives "png".
    QSet<QString> extensions;
    for (const MediaPart &m : media)
        extensions.insert(m.file_name.section('.', -1).toLower());
    QString defaults;
    // Walking this table instead of the set keeps the output order fixed, since a QSet has no
    // stable order. An extension that is not in the table gets no entry, so media names have to
    // end in "png", "jpeg" or "gif"; "jpg" would not match.
    const std::pair<const char *, const char *> known[] = {{"png", "image/png"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}};
    for (const auto &[ext, mime] : known)
        if (extensions.contains(QLatin1String(ext)))
            defaults += QStringLiteral("<Default Extension=\"%1\" ContentType=\"%2\"/>").arg(ext, mime);
    return xml(QStringLiteral(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>%1"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/numbering.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>"
        "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
        "<Override PartName=\"/word/fontTable.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "</Types>").arg(defaults));
}

// The entry point of the package: a reader starts from this part to find the main document and the
// two property parts. Targets are relative to the package root. These ids belong to this part
// alone and do not clash with the "rId1" and following that DocxWriter gives out for the
// document's own relationships.
QByteArray package_relationships()
{
    return xml(QStringLiteral(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
        "</Relationships>"));
}

// The title is free text, so its markup characters are escaped: "A & B <1>" becomes "A &amp; B
// &lt;1&gt;". Left as it is, one "&" would make the part malformed XML.
QByteArray core_properties(const QString &title)
{
    return xml(QStringLiteral(
                   "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                   "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                   "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                   "<dc:title>%1</dc:title></cp:coreProperties>")
                   .arg(title.toHtmlEscaped()));
}

QByteArray app_properties()
{
    return xml(QStringLiteral(
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>Tandu</Application></Properties>"));
}

// Describes the two fonts styles() names, Calibri for text and Consolas for code. The family and
// pitch let a reader without them choose a similar substitute, so a font changed in styles() needs
// its entry changed here.
QByteArray font_table()
{
    return xml(QStringLiteral(
        "<w:fonts xmlns:w=\"%1\">"
        "<w:font w:name=\"Calibri\"><w:panose1 w:val=\"020F0502020204030204\"/><w:charset w:val=\"00\"/>"
        "<w:family w:val=\"swiss\"/><w:pitch w:val=\"variable\"/></w:font>"
        "<w:font w:name=\"Consolas\"><w:panose1 w:val=\"020B0609020204030204\"/><w:charset w:val=\"00\"/>"
        "<w:family w:val=\"modern\"/><w:pitch w:val=\"fixed\"/></w:font>"
        "</w:fonts>").arg(QLatin1String(W)));
}

// QColor::name() gives "#1a73e8", of which the "#" is cut and the rest raised to "1A73E8". The
// alpha channel is lost, so a fully transparent colour would come out solid; callers that may hold
// one test alpha() first, as DocxWriter::_paragraph() does.
QString word_colour(const QColor &colour)
{
    return colour.name(QColor::HexRgb).mid(1).toUpper();
}

QByteArray page_number_footer()
{
    // A complex field takes several runs: begin, the instruction, separate, the last known result,
    // end. The "1" is that stored result, shown until the reader works out the real number. Begin
    // and end have to stay paired, or the text after the field would be taken as part of it.
    auto field = [](const char *instruction) {
        return QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                              "<w:r><w:instrText xml:space=\"preserve\"> %1 </w:instrText></w:r>"
                              "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
                              "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")
            .arg(QLatin1String(instruction));
    };
    // The three values go in with one arg() call, so %2 and %3 are filled in the same pass as the
    // namespace. The "Footer" style comes from styles(), and the spaces around "de" survive
    // because of xml:space="preserve".
    return xml(QStringLiteral("<w:ftr xmlns:w=\"%1\"><w:p><w:pPr><w:pStyle w:val=\"Footer\"/><w:jc w:val=\"center\"/></w:pPr>"
                              "<w:r><w:t xml:space=\"preserve\">Página </w:t></w:r>%2"
                              "<w:r><w:t xml:space=\"preserve\"> de </w:t></w:r>%3</w:p></w:ftr>")
                   .arg(QLatin1String(W), field("PAGE"), field("NUMPAGES")));
}

// The ids defined here ("Heading1" to "Heading6", "Quote", "SourceCode", "VerbatimChar",
// "Hyperlink", "ListParagraph", "TableGrid", "Footer") are the ones the document and footer refer
// to. An id renamed on one side alone leaves its text in the default style.
QByteArray styles(const DocumentLanguage &language)
{
    QString lang;
    // Word keeps separate languages for East Asian, complex-script and other text, so the tag has
    // to go into the attribute of its own kind: a tag "ja" of kind Asian gives w:eastAsia="ja".
    // With an empty tag the element is left out and the reader's own default language applies.
    if (!language.tag.isEmpty()) {
        const char *attribute = language.kind == DocumentLanguage::Asian     ? "w:eastAsia"
                                : language.kind == DocumentLanguage::Complex ? "w:bidi"
                                                                             : "w:val";
        lang = QStringLiteral("<w:lang %1=\"%2\"/>").arg(QLatin1String(attribute), language.tag);
    }
    QString headings;
    const int sizes[6] = {36, 32, 28, 26, 24, 22}; // half-points
    // One style per level, chained on "Normal". Level 1 gets 360 twentieths of a point (18 pt)
    // above it and size 36, that is 18 pt; level 5 gets 240 (12 pt), size 24 (12 pt) and italics.
    // The outline level counts from 0, so "Heading1" has 0, which is what puts headings into the
    // navigation pane. The arg() calls may be chained because none of the inserted values holds a
    // placeholder.
    for (int level = 1; level <= 6; ++level) {
        headings += QStringLiteral(
                        "<w:style w:type=\"paragraph\" w:styleId=\"Heading%1\"><w:name w:val=\"heading %1\"/>"
                        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:qFormat/>"
                        "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"%2\" w:after=\"120\"/><w:outlineLvl w:val=\"%3\"/></w:pPr>"
                        "<w:rPr><w:b/><w:bCs/>%4<w:sz w:val=\"%5\"/><w:szCs w:val=\"%5\"/></w:rPr></w:style>")
                        .arg(level)
                        .arg(level <= 2 ? 360 : 240)
                        .arg(level - 1)
                        .arg(level >= 5 ? QStringLiteral("<w:i/><w:iCs/>") : QString())
                        .arg(sizes[level - 1]);
    }
    const DocumentColors &doc = fixed_colors().document;
    // The theme keeps these colours as strings, which QColor parses; a string it cannot parse
    // makes an invalid colour, whose name is black.
    const auto of = [](const QString &colour) { return word_colour(QColor(colour)); };
    // Two fillings follow each other: arg() puts in the namespace, the headings and the language,
    // then fill_slots() gets the slots named in braces with their colours. A slot added to the
    // template needs its pair in the list at the end.
    return xml(fill_slots(QStringLiteral(
        "<w:styles xmlns:w=\"%1\">"
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"Calibri\" w:cs=\"Calibri\"/>"
        "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/>%3</w:rPr></w:rPrDefault>"
        "<w:pPrDefault><w:pPr><w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
        "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\"><w:name w:val=\"Default Paragraph Font\"/>"
        "<w:uiPriority w:val=\"1\"/><w:semiHidden/><w:unhideWhenUsed/></w:style>"
        "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/><w:uiPriority w:val=\"99\"/>"
        "<w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar>"
        "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
        "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
        "<w:style w:type=\"numbering\" w:default=\"1\" w:styleId=\"NoList\"><w:name w:val=\"No List\"/><w:uiPriority w:val=\"99\"/>"
        "<w:semiHidden/><w:unhideWhenUsed/></w:style>"
        "%2"
        "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:next w:val=\"Normal\"/><w:uiPriority w:val=\"29\"/><w:qFormat/><w:pPr>"
        "<w:pBdr><w:left w:val=\"single\" w:sz=\"18\" w:space=\"8\" w:color=\"{quote_border}\"/></w:pBdr>"
        "<w:ind w:left=\"720\" w:right=\"720\"/></w:pPr><w:rPr><w:i/><w:iCs/><w:color w:val=\"{quote_text}\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"SourceCode\"><w:name w:val=\"Source Code\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:uiPriority w:val=\"30\"/><w:qFormat/><w:pPr><w:pBdr>"
        "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"{code_border}\"/><w:left w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"{code_border}\"/>"
        "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"{code_border}\"/><w:right w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"{code_border}\"/>"
        "</w:pBdr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"{code_background}\"/><w:spacing w:before=\"120\" w:after=\"120\" w:line=\"240\" w:lineRule=\"auto\"/>"
        "<w:ind w:left=\"113\" w:right=\"113\"/></w:pPr>"
        "<w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\" w:eastAsia=\"Consolas\" w:cs=\"Consolas\"/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"VerbatimChar\"><w:name w:val=\"Verbatim Char\"/><w:basedOn w:val=\"DefaultParagraphFont\"/>"
        "<w:uiPriority w:val=\"30\"/><w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\" w:eastAsia=\"Consolas\" w:cs=\"Consolas\"/>"
        "<w:color w:val=\"{inline_code}\"/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"{code_background}\"/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/><w:basedOn w:val=\"DefaultParagraphFont\"/>"
        "<w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/><w:rPr><w:color w:val=\"{link}\"/><w:u w:val=\"single\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Footer\"><w:name w:val=\"footer\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/><w:rPr><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List Paragraph\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:uiPriority w:val=\"34\"/><w:qFormat/><w:pPr><w:spacing w:after=\"60\"/><w:ind w:left=\"720\"/><w:contextualSpacing/></w:pPr></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:basedOn w:val=\"TableNormal\"/><w:uiPriority w:val=\"39\"/>"
        "<w:pPr><w:spacing w:before=\"40\" w:after=\"40\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
        "<w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"{table_border}\"/>"
        "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"{table_border}\"/><w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"{table_border}\"/>"
        "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"{table_border}\"/><w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"{table_border}\"/>"
        "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"{table_border}\"/></w:tblBorders>"
        "<w:tblCellMar><w:top w:w=\"57\" w:type=\"dxa\"/><w:left w:w=\"113\" w:type=\"dxa\"/><w:bottom w:w=\"57\" w:type=\"dxa\"/>"
        "<w:right w:w=\"113\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
        "</w:styles>").arg(QLatin1String(W), headings, lang),
        {{"quote_border", of(doc.quote_border)}, {"quote_text", of(doc.quote_text)},
         {"code_border", of(doc.code_border)}, {"code_background", of(doc.code_background)},
         {"inline_code", of(doc.inline_code)}, {"link", of(doc.link)}, {"table_border", of(doc.table_border)}}));
}

// A list's place in `lists` is its identity: entry i becomes abstract numbering i and instance i +
// 1. DocxWriter::_num_id() hands out its ids by the same rule, so the order must not change
// between the two. With no lists the part is an empty w:numbering element, still valid for the
// relationship that points to it.
QByteArray numbering(const QList<NumberedList> &lists)
{
    // Gathered in two strings because the format wants the abstract numberings before the first
    // instance.
    QString abstracts, instances;
    for (int i = 0; i < lists.size(); ++i) {
        const QTextListFormat::Style style = lists.at(i).style;
        const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                            style == QTextListFormat::ListSquare;
        // Decimal is also the fallback for a style that is neither a bullet nor one of the four
        // letter and roman kinds. For bullets this value is computed but "bullet" is written in
        // its place.
        QString format = QStringLiteral("decimal");
        if (style == QTextListFormat::ListLowerAlpha)
            format = QStringLiteral("lowerLetter");
        else if (style == QTextListFormat::ListUpperAlpha)
            format = QStringLiteral("upperLetter");
        else if (style == QTextListFormat::ListLowerRoman)
            format = QStringLiteral("lowerRoman");
        else if (style == QTextListFormat::ListUpperRoman)
            format = QStringLiteral("upperRoman");
        // The disc is the default; it is read for bullet lists alone, so it does no harm to
        // numbered ones.
        QString glyph = QStringLiteral("\u2022");
        if (style == QTextListFormat::ListCircle)
            glyph = QStringLiteral("\u25E6");
        else if (style == QTextListFormat::ListSquare)
            glyph = QStringLiteral("\u25AA");
        QString levels;
        // The nine levels a numbering can have, matching the 0 to 8 that _paragraph() clamps to.
        // Level 0 is indented by 720 twentieths of a point with the text "%1."; level 2 by 2160
        // with "%3.", where Word puts the number of that level. A negative first number is raised
        // to 0.
        for (int level = 0; level < 9; ++level) {
            // A list uses one level only (nested lists are lists of their own), so every level
            // may carry the list's first number.
            levels += QStringLiteral("<w:lvl w:ilvl=\"%1\"><w:start w:val=\"%5\"/><w:numFmt w:val=\"%2\"/>"
                                     "<w:lvlText w:val=\"%3\"/><w:lvlJc w:val=\"left\"/>"
                                     "<w:pPr><w:ind w:left=\"%4\" w:hanging=\"360\"/></w:pPr></w:lvl>")
                          // One pass: the level text itself holds a placeholder ("%1.").
                          .arg(QString::number(level), bullet ? QStringLiteral("bullet") : format,
                               bullet ? glyph : QStringLiteral("%") + QString::number(level + 1) + QLatin1Char('.'),
                               QString::number(720 * (level + 1)), QString::number(bullet ? 1 : std::max(0, lists.at(i).start)));
        }
        // `levels` holds the literal texts "%1." to "%9." for numbered lists, so both values go in
        // with one arg() call, which does not look for placeholders in what it has just inserted.
        abstracts += QStringLiteral("<w:abstractNum w:abstractNumId=\"%1\"><w:multiLevelType w:val=\"hybridMultilevel\"/>%2</w:abstractNum>")
                         .arg(QString::number(i), levels);
        // Instances count from 1 because numId 0 means "no numbering" in a paragraph. The first
        // list is thus instance 1 of abstract numbering 0.
        instances += QStringLiteral("<w:num w:numId=\"%1\"><w:abstractNumId w:val=\"%2\"/></w:num>").arg(i + 1).arg(i);
    }
    // One call again, and here it matters most: with chained calls the instances would land in the
    // first "%1." left in `abstracts` instead of in %3.
    return xml(QStringLiteral("<w:numbering xmlns:w=\"%1\">%2%3</w:numbering>").arg(QLatin1String(W), abstracts, instances));
}

} // namespace docx_parts
