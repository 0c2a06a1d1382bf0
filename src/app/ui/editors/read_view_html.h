#pragma once

#include "app/themes/base_theme.h"
#include "app/themes/block_colors.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <functional>

// What read mode shows, as text: the note rendered by the exports' renderer (front matter left out,
// callouts as boxes), cleaned by the exports' sanitizer, every block carrying the note's line it
// comes from in its state (export_html::source_line). The lines let read mode open at the line
// the editor showed, and take the editor back to the line the reader got to.
namespace read_view_html {

// How far each block-quote level indents its text, in pixels; the bar of a level (a callout's box)
// starts where the level's indent does.
constexpr int kQuoteIndent = 20;

// The theme's colours the page is written with: a callout's title in its kind's accent,
// "==highlighted==" text as the editor shows it (unset: as the exports do), and highlighted code
// in the colours the editor gives it (empty: the exports' paper colours).
struct Look {
    BlockColors blocks;
    QColor mark_bg, mark_text;
    SyntaxColors code;
};

struct Page {
    QString html;                 // for a QTextDocument
    QHash<QString, int> headings; // a heading's id ("#id" links) -> its line in the note
};

// The page of a note. image_available decides which images are shown (the others become their
// alternative text, as in the exports); links keep their targets when the exports would, and when
// they name a file relative to the note.
Page page(const QString &markdown, const std::function<bool(const QString &src)> &image_available,
          const Look &look);
// The same page from the renderer's output (MarkdownRenderer::render_with_source_lines), for a
// caller that renders elsewhere (read mode renders a long note off the GUI thread).
Page page_of_html(const QString &rendered, const std::function<bool(const QString &src)> &image_available,
                  const Look &look);
// The image addresses of the renderer's output, as page_of_html asks image_available about them.
QStringList image_sources(const QString &rendered);

// A part of the note to show before the whole is rendered: the lines from a blank line some way
// above `line` (1-based) to a blank line about `after` characters below it, outside fenced code;
// every other line is left empty, so each block keeps the note's line number. What a part cannot
// know (a reference link defined elsewhere, a footnote's text) shows as written until the whole
// note is in.
QString excerpt(const QString &markdown, int line, qsizetype after);

// A page cut into pieces of about `size` characters, each a run of whole top-level elements that
// begins with a heading, a paragraph, a code block or a quote (never a list or a table, whose
// first block a QTextDocumentFragment cannot hand over); joined, they are the page but for the
// white space between two pieces.
QStringList pieces(const QString &html, qsizetype size);

// The document's stylesheet: the theme's editor rules for the HTML elements (headings, code,
// tables, links), quotes indented by kQuoteIndent and upright callout text in `text` colour. The
// boxes themselves are painted by the view (NoteReadView), which Qt's CSS subset cannot draw.
QString stylesheet(const QString &editor_style, const QString &text);

} // namespace read_view_html
