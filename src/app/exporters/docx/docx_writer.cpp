/*
 * Turns a laid-out QTextDocument into a .docx package. write() drives it: document_xml() walks the
 * frames, with _frame_contents() and _table() calling each other for nested content and
 * _paragraph() writing the blocks, their runs and, through _image_run(), their pictures. On the
 * way the walk fills shared lists of relationships, media files and numbered lists, handing out
 * the ids the XML refers to. The other parts are made from those lists, so they are right only
 * after the walk has ended. Paragraph flags such as code, quote depth and callout kind come from
 * the block's user state, read with export_html.
 */
#include "app/exporters/docx/docx_writer.h"

#include "app/exporters/common/export_html.h"
#include "app/exporters/common/export_images.h"
#include "app/exporters/common/list_starts.h"
#include "app/exporters/common/text_direction.h"
#include "app/exporters/common/zip_writer.h"
#include "app/exporters/docx/docx_parts.h"
#include "app/themes/fixed_colors.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QXmlStreamWriter>
#include <cmath>

using namespace docx_parts;

namespace {

// The common start of the relationship types; _relationship() appends the short name, such as
// "image" or "hyperlink".
const char *const kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Decides whether a run counts as inline code. The format's fixed-pitch flag is enough; otherwise
// one of its font families has to be in the list.
bool is_monospace(const QTextCharFormat &format)
{
    if (format.fontFixedPitch())
        return true;
    // Built once, on first use, and compared as whole names in lower case: " Courier New" matches
    // after trimming, "Courier Prime" does not.
    static const QStringList mono{"monospace", "courier new", "courier", "consolas", "jetbrains mono",
                                  "dejavu sans mono", "liberation mono", "menlo", "monaco"};
    for (const QString &family : format.fontFamilies().toStringList())
        if (mono.contains(family.trimmed().toLower()))
            return true;
    return false;
}

// Word accepts bookmark names of letters, digits and "_", at most 40 characters.
QString bookmark_name(const QString &anchor)
{
    // The leading "_" gives a valid first character even when the anchor starts with a digit: "2.1
    // uso" becomes "__2_1_uso" without its first extra underscore, that is "_2_1_uso". It counts
    // towards the 40, so 39 characters of the anchor remain. Links and bookmarks both pass through
    // here, which is what keeps them matching.
    QString name = QStringLiteral("_");
    for (QChar c : anchor)
        name += c.isLetterOrNumber() ? c : QLatin1Char('_');
    return name.left(40);
}

// Writes <name/> or <name w:val="..."/>. The test is for a null string, not an empty one, so
// leaving the argument out gives the bare form, which switches an on/off property such as w:b on;
// passing "0" switches it off. The attribute can follow writeEmptyElement() because Qt keeps that
// tag open until the next node.
void empty(QXmlStreamWriter &w, const char *name, const QString &val = QString())
{
    w.writeEmptyElement(QLatin1String(name));
    if (!val.isNull())
        w.writeAttribute(QStringLiteral("w:val"), val);
}

} // namespace

// A QTextDocument cannot be copied, so the writer works on the caller's, which has to outlive it.
DocxWriter::DocxWriter(const QTextDocument &doc, const ExportImages &images, QString title)
    : _doc(doc), _images(images), _title(std::move(title))
{
}

// Registers a target and returns its id for use in the document's XML. Ids come from the list's
// length, so they stay unique as long as entries are only added: the first is "rId1", the fourth
// "rId4". Nothing is looked up here; callers that may meet a target twice, for links and images,
// keep their own map.
QString DocxWriter::_relationship(const QString &type, const QString &target, bool external)
{
    const QString id = QStringLiteral("rId%1").arg(_relationships.size() + 1);
    _relationships.push_back({id, QLatin1String(kRelBase) + type, target, external});
    return id;
}

// Written with a stream writer rather than a template because link targets may hold "&", which it
// escapes in attributes. Call it after document_xml(), which fills the list.
QByteArray DocxWriter::_document_relationships() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("Relationships"));
    w.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
    for (const Relationship &r : _relationships) {
        w.writeEmptyElement(QStringLiteral("Relationship"));
        w.writeAttribute(QStringLiteral("Id"), r.id);
        w.writeAttribute(QStringLiteral("Type"), r.type);
        w.writeAttribute(QStringLiteral("Target"), r.target);
        // Without this mark a web address would be looked up as a part inside the package.
        if (r.external)
            w.writeAttribute(QStringLiteral("TargetMode"), QStringLiteral("External"));
    }
    w.writeEndDocument();
    return out;
}

// Gives the paragraphs of one list the same id, so that their numbers run on, and a new list an id
// of its own, so that it starts afresh.
int DocxWriter::_num_id(const QTextList *list)
{
    auto it = _lists.constFind(list);
    if (it != _lists.constEnd())
        return it.value();
    // Appending before taking the size makes ids start at 1: the third list found gets 3, and
    // numbering() writes entry 2 as numId 3. The first number comes from list_starts, which
    // export_docx() has run over the document beforehand.
    _numbered.push_back({list->format().style(), list_starts::start_of(*list)});
    const int id = int(_numbered.size());
    _lists.insert(list, id);
    return id;
}

// Produces word/document.xml and, as a side effect, the relationships, media and lists the other
// parts need.
QByteArray DocxWriter::document_xml()
{
    // Starts from nothing, so a second call gives the same ids again instead of adding to those of
    // the first. The maps have to be cleared together with the lists they point into; an old id in
    // _image_ids would name a relationship that is gone.
    _relationships.clear();
    _hyperlink_ids.clear();
    _image_ids.clear();
    _media.clear();
    _lists.clear();
    _numbered.clear();
    _drawing_id = 0;
    _bookmark_id = 0;
    // The styles, numbering and font table are reached through these relationships alone; nothing
    // in the body names their ids. They take rId1 to rId3, so links and images start at rId4.
    _relationship(QStringLiteral("styles"), QStringLiteral("styles.xml"), false);
    _relationship(QStringLiteral("numbering"), QStringLiteral("numbering.xml"), false);
    _relationship(QStringLiteral("fontTable"), QStringLiteral("fontTable.xml"), false);

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("w:document"));
    // The prefixes are declared as plain attributes and written as part of the element names from
    // here on, so a new prefix has to be declared here by hand.
    w.writeAttribute(QStringLiteral("xmlns:w"), QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main"));
    w.writeAttribute(QStringLiteral("xmlns:r"), QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"));
    w.writeAttribute(QStringLiteral("xmlns:wp"), QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"));
    w.writeAttribute(QStringLiteral("xmlns:a"), QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main"));
    w.writeAttribute(QStringLiteral("xmlns:pic"), QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture"));
    w.writeStartElement(QStringLiteral("w:body"));
    _frame_contents(w, _doc.rootFrame());
    // The section's properties close the body: the format wants this last w:sectPr after the
    // content, and it sets page and footer for the whole document.
    w.writeStartElement(QStringLiteral("w:sectPr"));
    w.writeEmptyElement(QStringLiteral("w:footerReference"));
    w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("default"));
    // The footer is registered here, while the XML is being written, so its id follows those of
    // the body's links and images.
    w.writeAttribute(QStringLiteral("r:id"), _relationship(QStringLiteral("footer"), QStringLiteral("footer1.xml"), false));
    w.writeEmptyElement(QStringLiteral("w:pgSz"));
    w.writeAttribute(QStringLiteral("w:w"), QString::number(kPageWidthTwips));
    w.writeAttribute(QStringLiteral("w:h"), QString::number(kPageHeightTwips));
    w.writeEmptyElement(QStringLiteral("w:pgMar"));
    for (const char *side : {"w:top", "w:right", "w:bottom", "w:left"})
        w.writeAttribute(QLatin1String(side), QString::number(kMarginTwips));
    // Distances of header and footer from the page edge, in twentieths of a point: 709 is about
    // 1.25 cm, half the margin, so the page number sits inside the bottom margin.
    w.writeAttribute(QStringLiteral("w:header"), QStringLiteral("709"));
    w.writeAttribute(QStringLiteral("w:footer"), QStringLiteral("709"));
    w.writeAttribute(QStringLiteral("w:gutter"), QStringLiteral("0"));
    w.writeEndElement(); // sectPr
    w.writeEndElement(); // body
    w.writeEndElement(); // document
    w.writeEndDocument();
    return out;
}

// Goes through a frame in document order; the iterator stands on either a child frame or a block.
// Tables get their own markup, while other frames are flattened: their paragraphs are written in
// place, as WordprocessingML gets no element for them here.
void DocxWriter::_frame_contents(QXmlStreamWriter &w, const QTextFrame *frame)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame()) {
            if (const auto *table = qobject_cast<const QTextTable *>(child))
                _table(w, table);
            else
                _frame_contents(w, child);
        } else if (it.currentBlock().isValid()) {
            _paragraph(w, it.currentBlock(), false);
        }
    }
}

// Writes a table as a grid of equal columns. Cells may hold tables, so this calls itself, directly
// and through _frame_contents().
void DocxWriter::_table(QXmlStreamWriter &w, const QTextTable *table)
{
    const int columns = std::max(1, table->columns());
    // The text width is 11906 - 2 * 1417 = 9072, so four columns get 2268 each. Integer division
    // may drop a few units (five columns: 1814 each, 9070 together), which does not show because
    // the table's width is set apart, in per cent. At least one column is assumed, to avoid
    // dividing by zero.
    const int column_width = kTextWidthTwips / columns;
    const int header_rows = table->format().headerRowCount();

    w.writeStartElement(QStringLiteral("w:tbl"));
    w.writeStartElement(QStringLiteral("w:tblPr"));
    empty(w, "w:tblStyle", QStringLiteral("TableGrid"));
    w.writeEmptyElement(QStringLiteral("w:tblW"));
    // With the type "pct" the unit is a fiftieth of a per cent, so 5000 is the full width.
    w.writeAttribute(QStringLiteral("w:w"), QStringLiteral("5000"));
    w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("pct"));
    empty(w, "w:tblLook", QStringLiteral("04A0"));
    w.writeEndElement(); // tblPr
    w.writeStartElement(QStringLiteral("w:tblGrid"));
    for (int c = 0; c < columns; ++c) {
        w.writeEmptyElement(QStringLiteral("w:gridCol"));
        w.writeAttribute(QStringLiteral("w:w"), QString::number(column_width));
    }
    w.writeEndElement(); // tblGrid

    for (int r = 0; r < table->rows(); ++r) {
        const bool header = r < header_rows;
        w.writeStartElement(QStringLiteral("w:tr"));
        if (header) {
            w.writeStartElement(QStringLiteral("w:trPr"));
            // Makes Word repeat the row at the top of each page the table runs over.
            w.writeEmptyElement(QStringLiteral("w:tblHeader"));
            w.writeEndElement();
        }
        for (int c = 0; c < columns;) {
            // For a position inside a merged area Qt returns the merged cell itself, whichever of
            // its positions is asked for. The loop therefore steps by the cell's span, and would
            // write a two-column cell twice if it stepped by one.
            const QTextTableCell cell = table->cellAt(r, c);
            const int span = std::max(1, cell.columnSpan());
            const bool continued = cell.row() != r; // covered by a cell of an earlier row
            w.writeStartElement(QStringLiteral("w:tc"));
            w.writeStartElement(QStringLiteral("w:tcPr"));
            w.writeEmptyElement(QStringLiteral("w:tcW"));
            w.writeAttribute(QStringLiteral("w:w"), QString::number(column_width * span));
            w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
            if (span > 1)
                empty(w, "w:gridSpan", QString::number(span));
            // A vertical merge needs a cell in each row it covers. For a cell over rows 0 and 1,
            // row 0 writes "restart" and the content; in row 1 cellAt() returns the same cell,
            // whose row() is 0, so an empty w:vMerge continues it. The width and w:gridSpan are
            // repeated to keep the columns aligned.
            if (continued)
                w.writeEmptyElement(QStringLiteral("w:vMerge"));
            else if (cell.rowSpan() > 1)
                empty(w, "w:vMerge", QStringLiteral("restart"));
            w.writeEndElement(); // tcPr
            bool ends_with_paragraph = false;
            if (!continued) {
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (const QTextFrame *child = it.currentFrame()) {
                        if (const auto *inner = qobject_cast<const QTextTable *>(child))
                            _table(w, inner);
                        else
                            _frame_contents(w, child);
                        // A nested table or frame resets the flag, so unless a block follows it,
                        // an empty paragraph is added below. Word refuses a cell that ends with a
                        // table.
                        ends_with_paragraph = false;
                    } else if (it.currentBlock().isValid()) {
                        _paragraph(w, it.currentBlock(), header);
                        ends_with_paragraph = true;
                    }
                }
            }
            if (!ends_with_paragraph) // a cell always ends with a paragraph
                w.writeEmptyElement(QStringLiteral("w:p"));
            w.writeEndElement(); // tc
            c += span;
        }
        w.writeEndElement(); // tr
    }
    w.writeEndElement(); // tbl
}

// Writes one block: first the paragraph's properties, then its text as runs, one per fragment of
// equal format. header_row makes the text bold, as the cells of a table's header rows need.
void DocxWriter::_paragraph(QXmlStreamWriter &w, const QTextBlock &block, bool header_row)
{
    const int state = block.userState();
    const QTextBlockFormat format = block.blockFormat();
    const bool code = export_html::is_code(state);
    const int depth = export_html::quote_depth(state);
    // Clamped to the six heading styles that exist, with 0 for ordinary text.
    const int heading = std::clamp(format.headingLevel(), 0, 6);
    const QTextList *list = block.textList();
    // Qt stores a horizontal rule as a block with this property; it becomes a paragraph with a
    // bottom border.
    const bool rule = format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
    // Qt counts list indents from 1 and Word levels from 0, so a list with indent 2 is at level 1.
    // The upper limit is the last of the nine levels numbering() writes.
    const int level = list ? std::clamp(list->format().indent() - 1, 0, 8) : 0;

    w.writeStartElement(QStringLiteral("w:p"));
    w.writeStartElement(QStringLiteral("w:pPr"));
    // A paragraph has one style, so the order decides: a heading inside a quote is a heading, and
    // code inside a list is code. What the losing kinds would have added is written directly
    // below: the numbering for a list, the indent for a quote.
    QString style;
    if (heading)
        style = QStringLiteral("Heading%1").arg(heading);
    else if (code)
        style = QStringLiteral("SourceCode");
    else if (list)
        style = QStringLiteral("ListParagraph");
    else if (depth)
        style = QStringLiteral("Quote");
    if (!style.isEmpty())
        empty(w, "w:pStyle", style);
    if (list) {
        w.writeStartElement(QStringLiteral("w:numPr"));
        empty(w, "w:ilvl", QString::number(level));
        empty(w, "w:numId", QString::number(_num_id(list)));
        w.writeEndElement();
    }
    if (rule) {
        w.writeStartElement(QStringLiteral("w:pBdr"));
        w.writeEmptyElement(QStringLiteral("w:bottom"));
        w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("single"));
        // Border widths are in eighths of a point: 6 is 0.75 pt here, and the 24 of a callout's
        // bar is 3 pt.
        w.writeAttribute(QStringLiteral("w:sz"), QStringLiteral("6"));
        w.writeAttribute(QStringLiteral("w:space"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("w:color"), word_colour(QColor(fixed_colors().document.table_border)));
        w.writeEndElement();
    }
    // A callout: its quote in a box of its kind's tint, with a bar of its colour on the left.
    const int callout = export_html::callout_kind(state);
    const BlockColors &blocks = fixed_colors().document.blocks;
    const QString callout_name = callout >= 0 ? BlockColors::callout_kinds().value(callout) : QString();
    // A rule has written its w:pBdr already and a paragraph may have just one, so a rule inside a
    // callout keeps its line and gets neither bar nor tint.
    if (callout >= 0 && !rule) {
        w.writeStartElement(QStringLiteral("w:pBdr"));
        w.writeEmptyElement(QStringLiteral("w:left"));
        w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("single"));
        w.writeAttribute(QStringLiteral("w:sz"), QStringLiteral("24"));
        w.writeAttribute(QStringLiteral("w:space"), QStringLiteral("8"));
        w.writeAttribute(QStringLiteral("w:color"), word_colour(blocks.callout_accent(callout_name)));
        w.writeEndElement();
        w.writeEmptyElement(QStringLiteral("w:shd"));
        w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("clear"));
        w.writeAttribute(QStringLiteral("w:color"), QStringLiteral("auto"));
        w.writeAttribute(QStringLiteral("w:fill"),
                         word_colour(blocks.callout_fill_over(callout_name, QColor(fixed_colors().document.page_background))));
    }
    // Quoted lists, code and nested quotes keep the quote's indent on top of their own.
    if (depth && (depth > 1 || style != QLatin1String("Quote"))) {
        w.writeEmptyElement(QStringLiteral("w:ind"));
        // A direct left indent replaces that of the style and of the list level, so the list's
        // share has to be added in. A first-level list in a simple quote gets 720 * 1 + 720 * 1 =
        // 1440, a plain quote inside a quote 720 * 2 = 1440. A simple quote writes nothing, as
        // "Quote" has its 720 already.
        w.writeAttribute(QStringLiteral("w:left"), QString::number(720 * depth + (list ? 720 * (level + 1) : 0)));
        if (list)
            w.writeAttribute(QStringLiteral("w:hanging"), QStringLiteral("360"));
    }
    // A right-to-left paragraph is laid out from the right, its start on the right.
    const bool rtl = format.layoutDirection() == Qt::RightToLeft;
    if (rtl)
        empty(w, "w:bidi");
    // Tested bit by bit, since the mask can also let Qt::AlignAbsolute through. Left alignment is
    // the default and writes nothing.
    const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignHCenter)
        empty(w, "w:jc", QStringLiteral("center"));
    else if (align & Qt::AlignRight)
        empty(w, "w:jc", QStringLiteral("right"));
    else if (align & Qt::AlignJustify)
        empty(w, "w:jc", QStringLiteral("both"));
    w.writeEndElement(); // pPr

    // The target of the w:hyperlink element now open, or null when none is. It spans fragments, so
    // a link with one bold word in it stays a single link instead of three.
    QString open_link;
    auto close_link = [&] {
        if (!open_link.isNull())
            w.writeEndElement();
        open_link = QString();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat cf = fragment.charFormat();
        const QString href = cf.isAnchor() ? cf.anchorHref() : QString();
        // A change of target closes the open link and, if the new fragment is a link, opens the
        // next. Plain text after a link has an empty href, so it closes the link and opens
        // nothing.
        if (href != open_link || (href.isEmpty() && !open_link.isNull())) {
            close_link();
            if (!href.isEmpty()) {
                w.writeStartElement(QStringLiteral("w:hyperlink"));
                if (href.startsWith('#')) {
                    // A link within the document goes to a bookmark by name and needs no
                    // relationship: "#fn-1" points to "_fn_1".
                    w.writeAttribute(QStringLiteral("w:anchor"), bookmark_name(href.mid(1)));
                } else {
                    const QString target = QString::fromUtf8(QUrl(href).toEncoded());
                    // operator[] adds an empty entry for a target not seen before, and the
                    // reference fills it in, so repeated links share one relationship. The
                    // reference stays valid because _relationship() does not touch this map.
                    QString &id = _hyperlink_ids[target];
                    if (id.isEmpty())
                        id = _relationship(QStringLiteral("hyperlink"), target, true);
                    w.writeAttribute(QStringLiteral("r:id"), id);
                }
                w.writeAttribute(QStringLiteral("w:history"), QStringLiteral("1"));
                open_link = href;
            }
        }
        // Anchors become bookmarks of no length just before the run, enough for a link to jump to.
        // The id ties start to end and has to be unique in the document, hence the counter. This
        // comes before the image test so that an anchor on a picture is kept as well.
        for (const QString &anchor : cf.anchorNames()) {
            const QString id = QString::number(_bookmark_id++);
            w.writeEmptyElement(QStringLiteral("w:bookmarkStart"));
            w.writeAttribute(QStringLiteral("w:id"), id);
            w.writeAttribute(QStringLiteral("w:name"), bookmark_name(anchor));
            w.writeEmptyElement(QStringLiteral("w:bookmarkEnd"));
            w.writeAttribute(QStringLiteral("w:id"), id);
        }
        if (cf.isImageFormat()) {
            const QTextImageFormat image = cf.toImageFormat();
            _image_run(w, image.name(), image.width(), image.height());
            // The picture has a run of its own, so the text part is skipped. An open link is left
            // open, which keeps a linked image inside its w:hyperlink.
            continue;
        }

        w.writeStartElement(QStringLiteral("w:r"));
        w.writeStartElement(QStringLiteral("w:rPr"));
        // A run takes one character style, so a link wins over inline code. Inside a code block no
        // style is needed: "SourceCode" sets the font for the paragraph.
        if (!href.isEmpty())
            empty(w, "w:rStyle", QStringLiteral("Hyperlink"));
        else if (!code && is_monospace(cf))
            empty(w, "w:rStyle", QStringLiteral("VerbatimChar"));
        // Headings are bold by their style. Elsewhere weights above Medium count as bold. The
        // second element of the pair, w:bCs, does the same for Arabic and Hebrew text, which
        // ignores w:b.
        if (!heading && (header_row || cf.fontWeight() > QFont::Medium)) {
            empty(w, "w:b");
            empty(w, "w:bCs");
        }
        if (cf.fontItalic() && !heading) {
            empty(w, "w:i");
            empty(w, "w:iCs");
        } else if (callout >= 0) {
            // Upright, unlike the quote style a callout is built on.
            empty(w, "w:i", QStringLiteral("0"));
            empty(w, "w:iCs", QStringLiteral("0"));
        }
        if (cf.fontStrikeOut())
            empty(w, "w:strike");
        // A highlight behind text. Links are left out, and so is code, because its styles bring
        // their own background.
        if (href.isEmpty() && !code && cf.hasProperty(QTextFormat::BackgroundBrush) &&
            cf.background().style() != Qt::NoBrush && !is_monospace(cf)) {
            const QColor fill = cf.background().color();
            // word_colour() drops alpha, so a transparent brush would turn into a solid block of
            // colour.
            if (fill.isValid() && fill.alpha() > 0) {
                w.writeEmptyElement(QStringLiteral("w:shd"));
                w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("clear"));
                w.writeAttribute(QStringLiteral("w:color"), QStringLiteral("auto"));
                w.writeAttribute(QStringLiteral("w:fill"), word_colour(fill));
            }
        }
        // A colour set on the text itself comes first. Links take theirs from the "Hyperlink"
        // style.
        if (href.isEmpty() && cf.hasProperty(QTextFormat::ForegroundBrush)) {
            const QColor color = cf.foreground().color();
            if (color.isValid() && color.alpha() > 0)
                empty(w, "w:color", word_colour(color));
        } else if (href.isEmpty() && callout >= 0) {
            // Written on the run to replace the colour of the "Quote" style: the callout's title
            // in its accent, the rest in the page's text colour.
            const QColor color = export_html::is_callout_title(state) ? blocks.callout_accent(callout_name)
                                                                     : QColor(fixed_colors().document.page_text);
            empty(w, "w:color", word_colour(color));
        }
        if (href.isEmpty() && (cf.fontUnderline() || cf.underlineStyle() != QTextCharFormat::NoUnderline))
            empty(w, "w:u", QStringLiteral("single"));
        if (cf.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            empty(w, "w:vertAlign", QStringLiteral("superscript"));
        else if (cf.verticalAlignment() == QTextCharFormat::AlignSubScript)
            empty(w, "w:vertAlign", QStringLiteral("subscript"));
        // Arabic and Hebrew runs are right-to-left runs, set with the complex-script properties.
        if (text_direction::of(fragment.text()) == Qt::RightToLeft)
            empty(w, "w:rtl");
        w.writeEndElement(); // rPr

        const QString text = fragment.text();
        // Collects plain characters until something needs an element of its own; flush() then
        // writes them first, so "a\tb" comes out as text "a", w:tab, text "b".
        QString chunk;
        auto flush = [&] {
            if (chunk.isEmpty())
                return;
            w.writeStartElement(QStringLiteral("w:t"));
            // Without this, spaces at either end of the text would be dropped and words of
            // neighbouring runs would join.
            w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            w.writeCharacters(chunk);
            w.writeEndElement();
            chunk.clear();
        };
        for (QChar c : text) {
            // Qt keeps a line break inside a paragraph as U+2028, which Word expects as w:br.
            if (c == QChar::LineSeparator || c == '\n' || c == QChar::ParagraphSeparator) {
                flush();
                w.writeEmptyElement(QStringLiteral("w:br"));
            } else if (c == '\t') {
                flush();
                w.writeEmptyElement(QStringLiteral("w:tab"));
            } else if (c == QChar::ObjectReplacementCharacter || c == QChar::Nbsp) {
                // The object placeholder stands for something that is not text and is dropped; the
                // non-breaking space is kept as a character.
                if (c == QChar::Nbsp)
                    chunk += c;
            } else if (c.unicode() >= 0x20 || c == '\t') {
                // Works on UTF-16 units: both halves of a surrogate pair pass this test one after
                // the other, so an emoji reaches the chunk whole.
                chunk += c; // XML 1.0 allows no other control characters
            }
        }
        flush();
        w.writeEndElement(); // r
    }
    // A link that runs to the end of the block is still open here; unclosed, it would take the end
    // tag meant for w:p.
    close_link();
    w.writeEndElement(); // p
}

// Writes a picture as a run in the text line, width and height being CSS pixels. An image that was
// not collected, or has no size, leaves nothing behind.
void DocxWriter::_image_run(QXmlStreamWriter &w, const QString &name, qreal width, qreal height)
{
    const ExportImage *image = _images.find(name);
    if (!image || width <= 0 || height <= 0)
        return;
    // The first use of a name stores the file and its relationship; later uses find the id here
    // and add just another drawing, so a logo placed ten times is in the package once.
    QString &rid = _image_ids[name];
    QString file_name;
    if (rid.isEmpty()) {
        MediaPart part;
        // The original bytes are kept when there are any, which avoids encoding the picture again.
        // Their format becomes the extension, for which content_types() has to know a type.
        // Otherwise the decoded image is saved as PNG.
        if (!image->file_bytes.isEmpty()) {
            part.bytes = image->file_bytes;
            part.file_name = QStringLiteral("image%1.%2").arg(_media.size() + 1).arg(QString::fromLatin1(image->file_format));
        } else {
            QBuffer buffer(&part.bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.write(image->image);
            part.file_name = QStringLiteral("image%1.png").arg(_media.size() + 1);
        }
        // The target is relative to word/, where the document part lies, and write() stores the
        // file as "word/media/" plus the same name. The number in it is taken before the part is
        // appended, so the first is "image1".
        rid = _relationship(QStringLiteral("image"), QStringLiteral("media/") + part.file_name, false);
        _media.push_back(part);
    }
    // Counts placements, not files, because drawing ids should not repeat even where one picture
    // is shown twice.
    const int id = ++_drawing_id;
    // 9525 EMU per CSS pixel (914400 per inch, 96 pixels per inch).
    const QString cx = QString::number(qint64(std::llround(width * 9525)));
    const QString cy = QString::number(qint64(std::llround(height * 9525)));

    w.writeStartElement(QStringLiteral("w:r"));
    w.writeStartElement(QStringLiteral("w:drawing"));
    w.writeStartElement(QStringLiteral("wp:inline"));
    for (const char *d : {"distT", "distB", "distL", "distR"})
        w.writeAttribute(QLatin1String(d), QStringLiteral("0"));
    w.writeEmptyElement(QStringLiteral("wp:extent"));
    // The room the picture takes in the line; a:ext below gives the size it is drawn at. Both use
    // the same cx and cy, so 160 pixels are 1524000 in either place.
    w.writeAttribute(QStringLiteral("cx"), cx);
    w.writeAttribute(QStringLiteral("cy"), cy);
    w.writeEmptyElement(QStringLiteral("wp:docPr"));
    w.writeAttribute(QStringLiteral("id"), QString::number(id));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("Imagen %1").arg(id));
    w.writeStartElement(QStringLiteral("wp:cNvGraphicFramePr"));
    w.writeEmptyElement(QStringLiteral("a:graphicFrameLocks"));
    w.writeAttribute(QStringLiteral("noChangeAspect"), QStringLiteral("1"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:graphic"));
    w.writeStartElement(QStringLiteral("a:graphicData"));
    w.writeAttribute(QStringLiteral("uri"), QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture"));
    w.writeStartElement(QStringLiteral("pic:pic"));
    w.writeStartElement(QStringLiteral("pic:nvPicPr"));
    w.writeEmptyElement(QStringLiteral("pic:cNvPr"));
    w.writeAttribute(QStringLiteral("id"), QString::number(id));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("imagen%1").arg(id));
    w.writeEmptyElement(QStringLiteral("pic:cNvPicPr"));
    w.writeEndElement(); // nvPicPr
    w.writeStartElement(QStringLiteral("pic:blipFill"));
    w.writeEmptyElement(QStringLiteral("a:blip"));
    w.writeAttribute(QStringLiteral("r:embed"), rid);
    // Stretches the picture over the whole rectangle of the shape, whatever its own pixel size.
    w.writeStartElement(QStringLiteral("a:stretch"));
    w.writeEmptyElement(QStringLiteral("a:fillRect"));
    w.writeEndElement();
    w.writeEndElement(); // blipFill
    w.writeStartElement(QStringLiteral("pic:spPr"));
    w.writeStartElement(QStringLiteral("a:xfrm"));
    w.writeEmptyElement(QStringLiteral("a:off"));
    w.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
    w.writeEmptyElement(QStringLiteral("a:ext"));
    w.writeAttribute(QStringLiteral("cx"), cx);
    w.writeAttribute(QStringLiteral("cy"), cy);
    w.writeEndElement(); // xfrm
    w.writeStartElement(QStringLiteral("a:prstGeom"));
    w.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    w.writeEmptyElement(QStringLiteral("a:avLst"));
    w.writeEndElement();
    w.writeEndElement(); // spPr
    w.writeEndElement(); // pic
    w.writeEndElement(); // graphicData
    w.writeEndElement(); // graphic
    w.writeEndElement(); // inline
    w.writeEndElement(); // drawing
    w.writeEndElement(); // r
}

// Puts the package together and saves it at `path`. If a step throws, `zip` is destroyed
// uncommitted and the exception goes on to the caller.
void DocxWriter::write(const QString &path)
{
    // Has to come first although it is stored third: content_types(), the relationships and
    // numbering() read what this walk collects.
    const QByteArray document = document_xml();
    ZipWriter zip(path);
    zip.add(QStringLiteral("[Content_Types].xml"), content_types(_media));
    zip.add(QStringLiteral("_rels/.rels"), package_relationships());
    zip.add(QStringLiteral("word/document.xml"), document);
    zip.add(QStringLiteral("word/_rels/document.xml.rels"), _document_relationships());
    // The language is judged from the text of the whole document and declared once, in the default
    // style.
    zip.add(QStringLiteral("word/styles.xml"), styles(DocumentLanguage::of(_doc.toPlainText())));
    zip.add(QStringLiteral("word/numbering.xml"), numbering(_numbered));
    zip.add(QStringLiteral("word/fontTable.xml"), font_table());
    zip.add(QStringLiteral("word/footer1.xml"), page_number_footer());
    // The names are those registered by _image_run(), so each relationship finds its file.
    for (const MediaPart &m : _media)
        zip.add(QStringLiteral("word/media/") + m.file_name, m.bytes);
    zip.add(QStringLiteral("docProps/core.xml"), core_properties(_title));
    zip.add(QStringLiteral("docProps/app.xml"), app_properties());
    // Nothing appears at `path` before this call, so it has to stay after the last part.
    zip.commit();
}
