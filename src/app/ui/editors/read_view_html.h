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

// The document's stylesheet: the theme's editor rules for the HTML elements (headings, code,
// tables, links), quotes indented by kQuoteIndent and upright callout text in `text` colour. The
// boxes themselves are painted by the view (NoteReadView), which Qt's CSS subset cannot draw.
QString stylesheet(const QString &editor_style, const QString &text);

} // namespace read_view_html
