#pragma once

#include <QString>
#include <functional>

// Qt's rich-text importer keeps only part of the HTML structure: a code block becomes one block per
// line with nothing marking it as code, a block quote marks only its first paragraph, and <del> is
// not understood. Before an exported fragment reaches QTextDocument::setHtml it is reshaped so that
// every block carries what the PDF layer and the DOCX writer need to know, in its user state.
namespace export_html {

// Bits of QTextBlock::userState() set on the blocks of a prepared document (-1 means none of them).
constexpr int kCodeBlock = 0x1;     // the whole <pre>, one block, lines joined by line separators
constexpr int kDocTitle = 0x2;      // the PDF's title heading (h1.doc-title)
constexpr int kQuoteShift = 4;      // block-quote nesting depth, 0..15, in bits 4-7
constexpr int kQuoteMask = 0xF0;


inline bool is_code(int state) { return state > 0 && (state & kCodeBlock); }
inline bool is_title(int state) { return state > 0 && (state & kDocTitle); }
inline int quote_depth(int state) { return state > 0 ? (state & kQuoteMask) >> kQuoteShift : 0; }

// What a note's raw HTML may put into an exported file. Elements the document builders cannot
// place would swallow what follows them (a <link> or <meta> line took every later line with it),
// so they go before layout: <script>, <style>, <iframe>, <object>, <textarea>, <select>,
// <template>, <title>, <noscript> and <svg> with their content; <link>, <meta>, <base>, <embed>,
// form elements and stray document tags (<html>, <head>, <body>) alone, their content kept. A link
// keeps its target only when that is http, https, mailto or a place in the document ("#..."); any
// other becomes its plain text. An image that image_available refuses (remote, missing, outside
// the vault) is shown as its alternative text, in brackets and italics.
QString sanitize(const QString &fragment, const std::function<bool(const QString &src)> &image_available);

// HTML character references decoded: numeric ones and the named ones a converter or an author
// writes in attributes (&amp; &lt; &gt; &quot; &apos; &nbsp; &colon; &tab; &newline;).
QString decode_entities(const QString &text);

// True for the link targets sanitize keeps.
bool is_allowed_link(const QString &href);

// Returns the HTML with code blocks joined into single blocks (line breaks as <br />, the closing
// line feed dropped), <del>/<ins> as <s>/<u>, <mark> as a highlighted span, task-list check boxes
// as ☐/☑, and the markers above added to the style of every block-level element.
QString prepare_for_qt(const QString &html);

} // namespace export_html
