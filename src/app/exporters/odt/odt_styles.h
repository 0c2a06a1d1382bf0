#pragma once

#include "app/exporters/common/document_language.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QXmlStreamWriter;

// The fixed parts of the ODT package: namespaces, fonts, the common styles (styles.xml) that the
// content's paragraphs and spans refer to by name, the metadata and the manifest.
namespace odt_styles {

// Prefix and URI of every namespace the package's XML uses.
struct Namespace {
    const char *prefix;
    const char *uri;
};
extern const Namespace kNamespaces[];
extern const int kNamespaceCount;

// The canonical prefix of a namespace URI, or an empty string for one the package does not use.
QString prefix_of(QStringView uri);

// Writes xmlns:prefix="uri" for every namespace on the element just started.
void declare_namespaces(QXmlStreamWriter &w);

// The fonts the styles name.
inline constexpr char kBodyFont[] = "Liberation Sans";
inline constexpr char kMonoFont[] = "Liberation Mono";
void write_font_faces(QXmlStreamWriter &w);

// A4 with 2.5 cm margins leaves this much for text, in centimetres.
inline constexpr double kTextWidthCm = 21.0 - 2 * 2.5;

// Borders in the document colours the DOCX export shares (fixed_colors().document), so that both
// word-processor files look alike.
QString table_border(); // 0.75 pt, 1 px
QString code_border();

// Common style names the content uses.
QString heading_style(int level); // "Heading_20_1" .. "Heading_20_6"
inline constexpr char kBodyStyle[] = "Text_20_body";
inline constexpr char kListStyle[] = "List";
inline constexpr char kQuoteStyle[] = "Quotations";
inline constexpr char kCodeStyle[] = "Preformatted_20_Text";
inline constexpr char kTableHeadingStyle[] = "Table_20_Heading";
inline constexpr char kTableContentsStyle[] = "Table_20_Contents";
inline constexpr char kRuleStyle[] = "Horizontal_20_Line";
inline constexpr char kLinkStyle[] = "Internet_20_link";
inline constexpr char kInlineCodeStyle[] = "Source_Text"; // the name pandoc reads as inline code
inline constexpr char kVisitedLinkStyle[] = "Visited_20_Internet_20_Link";
inline constexpr char kGraphicsStyle[] = "Graphics";
inline constexpr char kFooterStyle[] = "Footer";
inline constexpr double kQuoteIndentCm = 1.0; // per nesting level
// A callout's paragraphs, by kind (callout::Kind as a number): the box, and its bold title line.
QString callout_style(int kind, bool title);

// styles.xml: default and common styles (the document's language, when it has one), heading
// outline, A4 page layout and master page with the page-number footer.
QByteArray styles_xml(const DocumentLanguage &language = {});

// meta.xml with the title and the generator.
QByteArray meta_xml(const QString &title);

struct ManifestEntry {
    QString path;
    QString media_type;
};
// META-INF/manifest.xml: the package itself, then every entry given.
QByteArray manifest_xml(const QList<ManifestEntry> &entries);

} // namespace odt_styles
