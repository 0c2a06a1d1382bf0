/*
 * Builds the two strings the PDF is rendered from: a stylesheet and an HTML page. The theme's page
 * colours go into the print rules and the callout rules, and write_pdf() appends the latter to
 * what pdf_stylesheet() returns before Qt and the paged layer read the result. The functions keep
 * no state, so they can be called in any order.
 */
#include "app/exporters/pdf/print_document.h"

#include "app/themes/theme_manager.h"

namespace print_document {

namespace {
const char *const kBodyFamilies =
    R"(-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif)";
const char *const kFooterFamilies = R"(-apple-system, "Segoe UI", Roboto, Helvetica, Arial, sans-serif)";

QStringList split_families(const QString &list)
{
    // Quotes are CSS syntax and not part of a family name: "Segoe UI" comes out without them. The
    // split ignores quoting, so a name in these lists must not contain a comma.
    QStringList out;
    for (QString family : list.split(',')) {
        family = family.trimmed();
        family.remove('"');
        out << family;
    }
    return out;
}
} // namespace

PdfColours pdf_colours(const QString &theme_name)
{
    return ThemeManager::get_colors(theme_name).pdf_page;
}

QString print_rules(const PdfColours &c)
{
    QString css = QStringLiteral(R"(@page {
    size: A4;
    margin: 2.5cm;
    @bottom-center {
        content: "Página " counter(page) " de " counter(pages);
        font-family: %1;
        font-size: 9pt;
        color: {text};
    }
}
body {
    font-family: %2;
    font-size: 11pt;
    line-height: 1.6;
    color: {text};
    background-color: {bg};
    margin: 0;
    padding: 0;
}
h1.doc-title {
    font-size: 24pt;
    font-weight: bold;
    text-align: center;
    margin-bottom: 2em;
    padding-bottom: 0.5em;
    border-bottom: 2px solid {border};
}
h1, h2, h3, h4, h5, h6 {
    break-after: avoid;
    margin-top: 1.5em;
}
pre, blockquote, table, img, figure {
    break-inside: avoid;
}
table {
    width: 100%;
    border-collapse: collapse;
    margin-bottom: 1em;
}
th, td {
    border: 1px solid {border};
    padding: 8px;
}
pre {
    padding: 10px;
    border-radius: 5px;
    white-space: pre-wrap;
    font-size: 10pt;
    border: 1px solid {border};
    color: {text};
}
pre code {
    background-color: transparent;
    color: {text};
}
img {
    max-width: 100%;
    height: auto;
    border-radius: 8px;
}
)")
                      .arg(QLatin1String(kFooterFamilies), QLatin1String(kBodyFamilies));
    // replace() changes every occurrence, so one colour reaches all the rules that use its mark.
    css.replace(QLatin1String("{text}"), c.text);
    css.replace(QLatin1String("{bg}"), c.background);
    css.replace(QLatin1String("{border}"), c.border);
    return css;
}

QString pdf_stylesheet(const QString &editor_style, const PdfColours &colours)
{
    // The order matters: between selectors of equal specificity the later rule wins, so the print
    // rules override the editor's.
    return editor_style + QLatin1Char('\n') + print_rules(colours);
}

QString callout_rules(const BlockColors &blocks, const PdfColours &colours)
{
    // On the blocks inside: Qt's CSS gives a block the quote's italics through the blockquote rule
    // and takes a class rule on the quote itself for less.
    QString css = QStringLiteral("blockquote.callout p, blockquote.callout li, blockquote.callout dt, blockquote.callout dd {\n"
                                 "    font-style: normal;\n    color: %1;\n}\n"
                                 "blockquote.callout p.callout-title {\n    margin-bottom: 4px;\n}\n")
                      .arg(colours.text);
    const QColor page(colours.background);
    // name() gives "#rrggbb" without alpha, so the fill must already be opaque; that is why the
    // page colour is passed for the tint to be laid over.
    for (const QString &kind : BlockColors::callout_kinds()) {
        css += QStringLiteral("blockquote.callout-%1 {\n    border-left: 4px solid %2;\n    background-color: %3;\n}\n")
                   .arg(kind, blocks.callout_accent(kind).name(), blocks.callout_fill_over(kind, page).name());
    }
    return css;
}

QString pdf_html(const QString &title, const QString &body_html)
{
    const QString safe_title = title.toHtmlEscaped();
    // Both values go in through one arg() call, which does not scan inserted text again. With
    // chained calls, a title containing "%2" would receive the body.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<title>%1</title>\n<meta charset=\"utf-8\">\n</head>\n"
                          "<body class=\"NoteEditor\">\n<h1 class=\"doc-title\">%1</h1>\n%2\n</body>\n</html>\n")
        .arg(safe_title, body_html);
}

QStringList body_families() { return split_families(QLatin1String(kBodyFamilies)); }
QStringList footer_families() { return split_families(QLatin1String(kFooterFamilies)); }

} // namespace print_document
