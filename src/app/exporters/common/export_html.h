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
constexpr int kCalloutShift = 8;    // callout kind + 1 (callout::Kind), 0 outside callouts, bits 8-10
constexpr int kCalloutMask = 0x700;
constexpr int kCalloutTitle = 0x800; // the callout's title line
constexpr int kLineShift = 12;       // read mode only: the note's line a block comes from, bits 12-30
constexpr int kMaxLine = (1 << 19) - 1;


inline bool is_code(int state) { return state > 0 && (state & kCodeBlock); }
inline bool is_title(int state) { return state > 0 && (state & kDocTitle); }
inline int quote_depth(int state) { return state > 0 ? (state & kQuoteMask) >> kQuoteShift : 0; }
// The callout kind (callout::Kind as a number) of a block inside a callout, else -1.
inline int callout_kind(int state) { return state > 0 ? ((state & kCalloutMask) >> kCalloutShift) - 1 : -1; }
inline bool is_callout_title(int state) { return state > 0 && (state & kCalloutTitle); }
// The note's line (1-based) of a block prepared with source lines; 0 when unknown. Lines past
// kMaxLine count as kMaxLine.
inline int source_line(int state) { return state > 0 ? state >> kLineShift : 0; }

// What a note's raw HTML may put into an exported file. Elements the document builders cannot
// place would swallow what follows them (a <link> or <meta> line took every later line with it),
// so they go before layout: <script>, <style>, <iframe>, <object>, <textarea>, <select>,
// <template>, <title>, <noscript> and <svg> with their content; <link>, <meta>, <base>, <embed>,
// form elements and stray document tags (<html>, <head>, <body>) alone, their content kept. A link
// keeps its target only when that is http, https, mailto or a place in the document ("#..."); any
// other becomes its plain text. An image that image_available refuses (remote, missing, outside
// the vault) is shown as its alternative text, in brackets and italics. link_allowed, when given,
// decides instead of is_allowed_link which targets stay (read mode keeps links to other notes).
QString sanitize(const QString &fragment, const std::function<bool(const QString &src)> &image_available,
                 const std::function<bool(const QString &href)> &link_allowed = {});

// HTML character references decoded: numeric ones and the named ones a converter or an author
// writes in attributes (&amp; &lt; &gt; &quot; &apos; &nbsp; &colon; &tab; &newline;).
QString decode_entities(const QString &text);

// True for the link targets sanitize keeps.
bool is_allowed_link(const QString &href);

// Returns the HTML with code blocks joined into single blocks (line breaks as <br />, the closing
// line feed dropped), <del>/<ins> as <s>/<u>, <mark> as a highlighted span, task-list check boxes
// as ☐/☑, and the markers above added to the style of every block-level element (a callout is a
// <blockquote data-callout="...">, its title a <p class="callout-title">: see markdown_callouts.h).
// With source_lines, a block element's data-sourcepos line (MarkdownRenderer::render_with_source_lines)
// goes into its state too (source_line): per block, where Qt keeps it at no cost, unlike thousands
// of anchors of different names, which make its format table quadratic.
QString prepare_for_qt(const QString &html, bool source_lines = false);

} // namespace export_html
