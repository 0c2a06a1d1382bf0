/*
 * Writes the XML parts that surround content.xml in an ODT package: styles.xml with the named
 * styles, page layout and footer, meta.xml, and the manifest. styles_xml streams its part from top
 * to bottom, mostly through style(), which writes one named style and leaves its property elements
 * to properties(). Names link the pieces, so a parent, next style, font or page layout must be
 * spelled exactly as where it is defined. The namespace table, style names, borders and font faces
 * are open to other code too, so that content can refer to the same definitions. Colours come from
 * fixed_colors().document.
 */
#include "app/exporters/odt/odt_styles.h"

#include "app/themes/block_colors.h"
#include "app/themes/fixed_colors.h"

#include <QDateTime>
#include <QXmlStreamWriter>
#include <initializer_list>
#include <utility>

namespace odt_styles {

// The writers spell element names with these prefixes as plain strings, so a prefix used in
// styles.xml or meta.xml needs a row here to be declared. The manifest prefix is absent because
// manifest_xml declares its own.
const Namespace kNamespaces[] = {
    {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
    {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xlink", "http://www.w3.org/1999/xlink"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
};
// Taken from the table, so a new row needs no second change.
const int kNamespaceCount = int(std::size(kNamespaces));

// Compares the whole URI; one that is not in the table, such as the manifest namespace, gives an
// empty string.
QString prefix_of(QStringView uri)
{
    for (const Namespace &ns : kNamespaces)
        if (uri == QLatin1String(ns.uri))
            return QLatin1String(ns.prefix);
    return QString();
}

// The declarations are written as ordinary attributes, so this has to be called right after the
// root's writeStartElement, before any child or text.
void declare_namespaces(QXmlStreamWriter &w)
{
    for (const Namespace &ns : kNamespaces)
        w.writeAttribute(QStringLiteral("xmlns:") + QLatin1String(ns.prefix), QLatin1String(ns.uri));
}

// "_20_" is how ODF encodes a space in a style name: level 2 gives "Heading_20_2", shown as
// "Heading 2". The level is not checked here; styles_xml defines 1 to 6.
QString heading_style(int level)
{
    return QStringLiteral("Heading_20_%1").arg(level);
}

// An index outside the list, negative ones included, falls back to the first kind. front() is
// evaluated on each call, so the list must not be empty.
QString callout_style(int kind, bool title)
{
    const QString name = BlockColors::callout_kinds().value(kind, BlockColors::callout_kinds().front());
    return (title ? QStringLiteral("Callout_20_Title_20_") : QStringLiteral("Callout_20_")) + name;
}

namespace {

using Props = std::initializer_list<std::pair<const char *, QString>>;

// An empty list writes no element at all, which lets style() take {} for a side it does not need.
// The list only refers to the caller's temporary values and must not be kept beyond the call.
void properties(QXmlStreamWriter &w, const char *element, Props props)
{
    if (props.size() == 0)
        return;
    w.writeEmptyElement(QLatin1String(element));
    for (const auto &[name, value] : props)
        w.writeAttribute(QLatin1String(name), value);
}

// One common style: <style:style> with its display name, parent, next style and properties.
void style(QXmlStreamWriter &w, const char *name, const char *display, const char *family, const char *parent,
           Props paragraph, Props text, const char *next = nullptr, int outline_level = 0)
{
    // All attributes have to be written before the first properties() call, since a child element
    // closes the start tag. name is the encoded form that other styles refer to; display is what
    // the user sees.
    w.writeStartElement(QStringLiteral("style:style"));
    w.writeAttribute(QStringLiteral("style:name"), QLatin1String(name));
    w.writeAttribute(QStringLiteral("style:display-name"), QLatin1String(display));
    w.writeAttribute(QStringLiteral("style:family"), QLatin1String(family));
    if (parent)
        w.writeAttribute(QStringLiteral("style:parent-style-name"), QLatin1String(parent));
    // The next style is the one a word processor gives to the paragraph started after this one;
    // without it the same style goes on.
    if (next)
        w.writeAttribute(QStringLiteral("style:next-style-name"), QLatin1String(next));
    // 0 stands for a style outside the outline.
    if (outline_level)
        w.writeAttribute(QStringLiteral("style:default-outline-level"), QString::number(outline_level));
    if (QLatin1String(family) == QLatin1String("paragraph"))
        w.writeAttribute(QStringLiteral("style:class"), QStringLiteral("text"));
    // The schema wants paragraph properties before text properties. Text styles pass {} for the
    // first and so get only the second.
    properties(w, "style:paragraph-properties", paragraph);
    properties(w, "style:text-properties", text);
    w.writeEndElement();
}

// Shortens the property tables, whose values are QStrings. It reads Latin-1, so non-ASCII text in
// a UTF-8 source must not go through it.
QString s(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

// A complete border value: width, line and colour. The horizontal rule uses it as well, so rules
// and tables keep the same line.
QString table_border()
{
    return QStringLiteral("0.75pt solid ") + fixed_colors().document.table_border;
}

QString code_border()
{
    return QStringLiteral("0.75pt solid ") + fixed_colors().document.code_border;
}

// A style's font-name refers to a face declared in the same XML part, so each part that uses these
// fonts needs the declarations. The generic family and pitch help a reader to pick a substitute
// when the font is not installed.
void write_font_faces(QXmlStreamWriter &w)
{
    w.writeStartElement(QStringLiteral("office:font-face-decls"));
    const struct {
        const char *name, *generic, *pitch;
    } fonts[] = {{kBodyFont, "swiss", "variable"}, {kMonoFont, "modern", "fixed"}};
    for (const auto &f : fonts) {
        w.writeEmptyElement(QStringLiteral("style:font-face"));
        w.writeAttribute(QStringLiteral("style:name"), QLatin1String(f.name));
        // The quotes keep a family name with spaces together as one name.
        w.writeAttribute(QStringLiteral("svg:font-family"), QStringLiteral("'%1'").arg(QLatin1String(f.name)));
        w.writeAttribute(QStringLiteral("style:font-family-generic"), QLatin1String(f.generic));
        w.writeAttribute(QStringLiteral("style:font-pitch"), QLatin1String(f.pitch));
    }
    w.writeEndElement();
}

// The order is fixed by the format: font faces, common styles, automatic styles, master styles. An
// empty language tag leaves the language out.
QByteArray styles_xml(const DocumentLanguage &language)
{
    const DocumentColors &doc = fixed_colors().document;
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("office:document-styles"));
    declare_namespaces(w);
    w.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.2"));
    write_font_faces(w);

    w.writeStartElement(QStringLiteral("office:styles"));
    w.writeStartElement(QStringLiteral("style:default-style"));
    w.writeAttribute(QStringLiteral("style:family"), QStringLiteral("paragraph"));
    properties(w, "style:paragraph-properties", {{"style:writing-mode", s("lr-tb")}});
    // The language only where the note's script says it; a reader's own default otherwise.
    w.writeEmptyElement(QStringLiteral("style:text-properties"));
    // An element begun with writeEmptyElement takes attributes until the next one is written, so
    // everything up to fo:hyphenate, the optional language included, belongs to these text
    // properties.
    w.writeAttribute(QStringLiteral("style:font-name"), QLatin1String(kBodyFont));
    w.writeAttribute(QStringLiteral("fo:font-size"), QStringLiteral("11pt"));
    w.writeAttribute(QStringLiteral("style:font-size-asian"), QStringLiteral("11pt"));
    w.writeAttribute(QStringLiteral("style:font-size-complex"), QStringLiteral("11pt"));
    if (!language.tag.isEmpty()) {
        const char *side = language.kind == DocumentLanguage::Asian     ? "-asian"
                           : language.kind == DocumentLanguage::Complex ? "-complex"
                                                                        : "";
        // Only the Western attribute is in the fo namespace. An Asian tag "ja" becomes
        // style:language-asian="ja", a Western "el" becomes fo:language="el".
        const QString ns = *side ? QStringLiteral("style:") : QStringLiteral("fo:");
        w.writeAttribute(ns + QStringLiteral("language") + QLatin1String(side), language.tag);
    }
    w.writeAttribute(QStringLiteral("fo:hyphenate"), QStringLiteral("false"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("style:default-style"));
    w.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table"));
    // With collapsing borders neighbouring cells share one line instead of drawing two side by
    // side.
    properties(w, "style:table-properties", {{"table:border-model", s("collapsing")}});
    w.writeEndElement();

    // The root of the paragraph styles, left empty on purpose: its values are those of the default
    // style above, and a change made to it reaches the styles derived from it.
    style(w, "Standard", "Standard", "paragraph", nullptr, {}, {});
    style(w, kBodyStyle, "Text body", "paragraph", "Standard",
          {{"fo:margin-top", s("0cm")}, {"fo:margin-bottom", s("0.25cm")}, {"fo:line-height", s("115%")}}, {});
    // Headings are bold and large in every script: word processors size and weigh Western, Asian
    // and complex-script (Arabic, Hebrew) text by separate properties.
    style(w, "Heading", "Heading", "paragraph", "Standard",
          {{"fo:margin-top", s("0.42cm")}, {"fo:margin-bottom", s("0.21cm")}, {"fo:keep-with-next", s("always")}},
          {{"fo:font-weight", s("bold")},
           {"style:font-weight-asian", s("bold")},
           {"style:font-weight-complex", s("bold")}},
          kBodyStyle);
    // Indexed by level - 1, so level 3 takes 14pt.
    const char *const heading_sizes[6] = {"18pt", "16pt", "14pt", "13pt", "12pt", "11pt"};
    for (int level = 1; level <= 6; ++level) {
        // style() takes plain char pointers, so the byte arrays must stay alive in named variables
        // until the call returns.
        const QByteArray name = heading_style(level).toLatin1();
        const QByteArray display = QByteArray("Heading ") + QByteArray::number(level);
        const QString size = s(heading_sizes[level - 1]);
        // Levels 5 and 6 are 12pt and 11pt, close to the 11pt body, so italics set them apart.
        // They pass no paragraph properties and keep the 0.42cm top margin of "Heading"; levels 1
        // and 2 get 0.64cm.
        if (level >= 5)
            style(w, name.constData(), display.constData(), "paragraph", "Heading", {},
                  {{"fo:font-size", size},
                   {"style:font-size-asian", size},
                   {"style:font-size-complex", size},
                   {"fo:font-style", s("italic")},
                   {"style:font-style-asian", s("italic")},
                   {"style:font-style-complex", s("italic")}},
                  kBodyStyle, level);
        else
            style(w, name.constData(), display.constData(), "paragraph", "Heading",
                  {{"fo:margin-top", s(level <= 2 ? "0.64cm" : "0.42cm")}},
                  {{"fo:font-size", size}, {"style:font-size-asian", size}, {"style:font-size-complex", size}},
                  kBodyStyle, level);
    }
    // Differs from the body only in its bottom margin, 0.1cm against 0.25cm, which holds the items
    // of a list together.
    style(w, kListStyle, "List", "paragraph", kBodyStyle, {{"fo:margin-bottom", s("0.1cm")}}, {});
    // The bar is the left border alone, so the other three sides are switched off by name. The
    // left padding keeps the text 0.3cm away from it. The callout styles below inherit the indents
    // from here.
    style(w, kQuoteStyle, "Quotations", "paragraph", "Standard",
          {{"fo:margin-left", QStringLiteral("%1cm").arg(kQuoteIndentCm)},
           {"fo:margin-right", s("1cm")},
           {"fo:margin-top", s("0cm")},
           {"fo:margin-bottom", s("0.25cm")},
           {"fo:padding-left", s("0.3cm")},
           {"fo:border-left", QStringLiteral("2.25pt solid ") + doc.quote_border},
           {"fo:border-right", s("none")},
           {"fo:border-top", s("none")},
           {"fo:border-bottom", s("none")}},
          {{"fo:font-style", s("italic")},
           {"style:font-style-asian", s("italic")},
           {"style:font-style-complex", s("italic")},
           {"fo:color", doc.quote_text}});
    // Callouts: a quote in a box tinted with its kind's colour, with a bar of that colour; the text
    // upright, the title bold in the kind's colour. Paragraphs of one box touch, so the box is whole.
    const QColor paper(doc.page_background);
    // k is the same index callout_style() takes, so the names defined here are the ones it returns
    // to other callers. Each kind gets two styles, one for the text and one for the title.
    for (qsizetype k = 0; k < BlockColors::callout_kinds().size(); ++k) {
        const QString kind = BlockColors::callout_kinds().at(k);
        const QByteArray name = callout_style(int(k), false).toLatin1();
        const QByteArray display = "Callout " + kind.toLatin1();
        const QString accent = doc.blocks.callout_accent(kind).name();
        // The parent is italic, so upright text has to be asked for in all three scripts. name()
        // carries no alpha, which is why the tint is mixed with the page colour first.
        style(w, name.constData(), display.constData(), "paragraph", kQuoteStyle,
              {{"fo:margin-top", s("0cm")},
               {"fo:margin-bottom", s("0cm")},
               {"fo:padding-left", s("0.3cm")},
               {"fo:padding-right", s("0.2cm")},
               {"fo:padding-top", s("0.08cm")},
               {"fo:padding-bottom", s("0.08cm")},
               {"fo:border-left", QStringLiteral("3pt solid ") + accent},
               {"fo:background-color", doc.blocks.callout_fill_over(kind, paper).name()}},
              {{"fo:font-style", s("normal")},
               {"style:font-style-asian", s("normal")},
               {"style:font-style-complex", s("normal")},
               {"fo:color", doc.page_text}});
        const QByteArray title_name = callout_style(int(k), true).toLatin1();
        const QByteArray title_display = "Callout Title " + kind.toLatin1();
        // Takes box, bar and indents from the text style of its kind and overrides the rest. Its
        // top margin of 0.25cm is the gap above a callout, as the text paragraphs have none.
        style(w, title_name.constData(), title_display.constData(), "paragraph", name.constData(),
              {{"fo:margin-top", s("0.25cm")}},
              {{"fo:color", accent},
               {"fo:font-weight", s("bold")},
               {"style:font-weight-asian", s("bold")},
               {"style:font-weight-complex", s("bold")}});
    }
    // One paragraph of this style carries border and background itself; keep-together asks the
    // reader not to split it between two pages.
    style(w, kCodeStyle, "Preformatted Text", "paragraph", "Standard",
          {{"fo:margin-top", s("0.2cm")},
           {"fo:margin-bottom", s("0.2cm")},
           {"fo:padding", s("0.15cm")},
           {"fo:border", code_border()},
           {"fo:background-color", doc.code_background},
           {"fo:keep-together", s("always")}},
          {{"style:font-name", s(kMonoFont)}, {"fo:font-size", s("9.5pt")}});
    // Without margins of its own, a paragraph adds no extra height to its cell.
    style(w, kTableContentsStyle, "Table Contents", "paragraph", "Standard",
          {{"fo:margin-top", s("0cm")}, {"fo:margin-bottom", s("0cm")}}, {});
    // Based on the cell style, so it keeps the zero margins and adds only centring and bold.
    style(w, kTableHeadingStyle, "Table Heading", "paragraph", kTableContentsStyle, {{"fo:text-align", s("center")}},
          {{"fo:font-weight", s("bold")},
           {"style:font-weight-asian", s("bold")},
           {"style:font-weight-complex", s("bold")}});
    style(w, kFooterStyle, "Footer", "paragraph", "Standard", {{"fo:text-align", s("center")}},
          {{"fo:font-size", s("9pt")}, {"style:font-size-asian", s("9pt")}, {"style:font-size-complex", s("9pt")}});
    // The line is the bottom border of the paragraph. The small font size keeps the paragraph low
    // above it, and the body style follows so that text typed afterwards is normal again.
    style(w, kRuleStyle, "Horizontal Line", "paragraph", "Standard",
          {{"fo:margin-top", s("0cm")},
           {"fo:margin-bottom", s("0.5cm")},
           {"fo:padding", s("0cm")},
           {"fo:border-bottom", table_border()}},
          {{"fo:font-size", s("6pt")}}, kBodyStyle);
    // The size is relative to the text around it: 9.9pt in the 11pt body, 16.2pt in an 18pt
    // heading. Rebuilder::_text_style returns this style for plain inline code and bases its
    // variants on it.
    style(w, kInlineCodeStyle, "Source Text", "text", nullptr, {},
          {{"style:font-name", s(kMonoFont)},
           {"fo:font-size", s("90%")},
           {"fo:color", doc.inline_code},
           {"fo:background-color", doc.code_background}});
    // Supplies the colour and underline that Rebuilder::_text_style leaves out of runs inside a
    // link; without this style they would look like plain text.
    style(w, kLinkStyle, "Internet link", "text", nullptr, {},
          {{"fo:color", doc.link},
           {"style:text-underline-style", s("solid")},
           {"style:text-underline-width", s("auto")},
           {"style:text-underline-color", s("font-color")}});
    // The same colour as an unvisited link, so following one does not change how the document
    // looks.
    style(w, kVisitedLinkStyle, "Visited Internet Link", "text", nullptr, {},
          {{"fo:color", doc.link},
           {"style:text-underline-style", s("solid")},
           {"style:text-underline-width", s("auto")},
           {"style:text-underline-color", s("font-color")}});

    // Written by hand because style() knows only paragraph and text properties.
    w.writeStartElement(QStringLiteral("style:style"));
    w.writeAttribute(QStringLiteral("style:name"), QLatin1String(kGraphicsStyle));
    w.writeAttribute(QStringLiteral("style:family"), QStringLiteral("graphic"));
    properties(w, "style:graphic-properties",
               {{"text:anchor-type", s("as-char")},
                {"svg:y", s("0cm")},
                {"style:vertical-pos", s("top")},
                {"style:vertical-rel", s("baseline")},
                {"fo:border", s("none")},
                {"style:wrap", s("none")}});
    w.writeEndElement();

    // Headings carry their level in the outline; no numbers in front of them.
    w.writeStartElement(QStringLiteral("text:outline-style"));
    w.writeAttribute(QStringLiteral("style:name"), QStringLiteral("Outline"));
    // The outline has ten levels in ODF, so all are given although only six heading styles exist.
    for (int level = 1; level <= 10; ++level) {
        w.writeStartElement(QStringLiteral("text:outline-level-style"));
        w.writeAttribute(QStringLiteral("text:level"), QString::number(level));
        // An empty format means that no number is shown.
        w.writeAttribute(QStringLiteral("style:num-format"), QString());
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement(); // office:styles

    w.writeStartElement(QStringLiteral("office:automatic-styles"));
    w.writeStartElement(QStringLiteral("style:page-layout"));
    // The master page below finds the layout by this name.
    w.writeAttribute(QStringLiteral("style:name"), QStringLiteral("pm1"));
    // A4 upright: 21cm less two margins of 2.5cm leaves 16cm for the text. The number format "1"
    // means Arabic page numbers.
    properties(w, "style:page-layout-properties",
               {{"fo:page-width", s("21cm")},
                {"fo:page-height", s("29.7cm")},
                {"style:num-format", s("1")},
                {"style:print-orientation", s("portrait")},
                {"fo:margin-top", s("2.5cm")},
                {"fo:margin-bottom", s("2.5cm")},
                {"fo:margin-left", s("2.5cm")},
                {"fo:margin-right", s("2.5cm")},
                {"style:writing-mode", s("lr-tb")}});
    w.writeStartElement(QStringLiteral("style:footer-style"));
    // The height is a minimum, so a taller footer can grow; the margin separates it from the text
    // above.
    properties(w, "style:header-footer-properties", {{"fo:min-height", s("0.6cm")}, {"fo:margin-top", s("0.4cm")}});
    w.writeEndElement();
    w.writeEndElement(); // page-layout
    w.writeEndElement(); // office:automatic-styles

    // "Página n de m" at the foot of every page, as in the PDF.
    w.writeStartElement(QStringLiteral("office:master-styles"));
    w.writeStartElement(QStringLiteral("style:master-page"));
    // Pages take this master page when no paragraph asks for another.
    w.writeAttribute(QStringLiteral("style:name"), QStringLiteral("Standard"));
    w.writeAttribute(QStringLiteral("style:page-layout-name"), QStringLiteral("pm1"));
    w.writeStartElement(QStringLiteral("style:footer"));
    w.writeStartElement(QStringLiteral("text:p"));
    w.writeAttribute(QStringLiteral("text:style-name"), QLatin1String(kFooterStyle));
    w.writeCharacters(QStringLiteral("Página "));
    // A field: the "1" inside is only the stored text, which a word processor replaces with the
    // real number when it lays out the page. The page count works the same way.
    w.writeStartElement(QStringLiteral("text:page-number"));
    w.writeAttribute(QStringLiteral("text:select-page"), QStringLiteral("current"));
    w.writeCharacters(QStringLiteral("1"));
    w.writeEndElement();
    w.writeCharacters(QStringLiteral(" de "));
    w.writeTextElement(QStringLiteral("text:page-count"), QStringLiteral("1"));
    w.writeEndElement(); // p
    w.writeEndElement(); // footer
    w.writeEndElement(); // master-page
    w.writeEndElement();

    w.writeEndElement(); // office:document-styles
    w.writeEndDocument();
    return out;
}

// Both dates come from one reading of the clock, so they are equal in a new file. The time is UTC
// and ends in "Z".
QByteArray meta_xml(const QString &title)
{
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("office:document-meta"));
    declare_namespaces(w);
    w.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.2"));
    w.writeStartElement(QStringLiteral("office:meta"));
    // The two literals are joined by the preprocessor, so TANDU_VERSION has to be a string
    // literal.
    w.writeTextElement(QStringLiteral("meta:generator"), QStringLiteral("Tandu/" TANDU_VERSION));
    // Without a title the element is left out instead of written empty. The stream writer escapes
    // characters such as "&" in it.
    if (!title.isEmpty())
        w.writeTextElement(QStringLiteral("dc:title"), title);
    w.writeTextElement(QStringLiteral("meta:creation-date"), now);
    w.writeTextElement(QStringLiteral("dc:date"), now);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Lists the entries in the order given, after one for the package itself, which callers must not
// add. The paths have to match the names in the archive exactly, or a reader cannot connect the
// two.
QByteArray manifest_xml(const QList<ManifestEntry> &entries)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("manifest:manifest"));
    w.writeAttribute(QStringLiteral("xmlns:manifest"),
                     QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"));
    w.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.2"));
    w.writeEmptyElement(QStringLiteral("manifest:file-entry"));
    w.writeAttribute(QStringLiteral("manifest:full-path"), QStringLiteral("/"));
    w.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.2"));
    // Has to be the same type as the content of the "mimetype" entry that odt_package::write puts
    // first in the archive.
    w.writeAttribute(QStringLiteral("manifest:media-type"), QStringLiteral("application/vnd.oasis.opendocument.text"));
    for (const ManifestEntry &e : entries) {
        w.writeEmptyElement(QStringLiteral("manifest:file-entry"));
        w.writeAttribute(QStringLiteral("manifest:full-path"), e.path);
        w.writeAttribute(QStringLiteral("manifest:media-type"), e.media_type);
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace odt_styles
