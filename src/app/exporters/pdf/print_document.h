#pragma once

#include "app/themes/theme_colors.h"

#include <QColor>
#include <QString>
#include <QStringList>

// The PDF's HTML page and the print half of its stylesheet. The same values drive the paged layer
// (paged_layout.h), which does what Qt's CSS subset ignores (@page, breaks, borders on blocks).
namespace print_document {

using PdfColours = PdfPageColors;

// The theme's PDF page colours (ThemeColors::pdf_page): only "Dark" has a dark page.
PdfColours pdf_colours(const QString &theme_name);

// The print rules, with the colours filled in. Besides the page, font and break rules they give
// code blocks the text colour (the themes' pre colour is meant for the dark editor and is
// unreadable on the light code background); highlighted tokens keep their inline colours.
QString print_rules(const PdfColours &colours);

// The editor stylesheet of the theme, a line feed, then the print rules.
QString pdf_stylesheet(const QString &editor_style, const PdfColours &colours);

// The rules of callouts: upright text in the page's colour, and for each kind a rule
// "blockquote.callout-{kind}" whose left border is the bar and whose background is the box, the
// tint laid over the page colour. Qt never meets those selectors (the quote's class is "callout");
// the paged layer reads them to draw the box.
QString callout_rules(const BlockColors &blocks, const PdfColours &colours);

// The whole HTML page: the title (escaped, so that "<", ">" and "&" show as written) in the head
// and as the h1.doc-title heading, then the rendered body.
QString pdf_html(const QString &title, const QString &body_html);

// Page geometry in CSS pixels (1/96 inch), the unit the paged layer lays out in.
constexpr qreal kCssDpi = 96.0;
constexpr qreal kPageWidthPx = 210.0 / 25.4 * kCssDpi;  // A4
constexpr qreal kPageHeightPx = 297.0 / 25.4 * kCssDpi;
constexpr qreal kMarginPx = 2.5 / 2.54 * kCssDpi;       // 2.5 cm
constexpr qreal kFooterPointSize = 9.0;

// Font families of the body and of the footer, in the order the print rules give them.
QStringList body_families();
QStringList footer_families();

} // namespace print_document
