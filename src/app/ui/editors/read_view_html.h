#pragma once

#include "app/themes/block_colors.h"

#include <QString>
#include <functional>
#include <optional>

// What read mode shows, as text: the note rendered by the exports' renderer (front matter left out,
// callouts as boxes), cleaned by the exports' sanitizer, with a named anchor at the start of every
// block that says which line of the note the block comes from. The anchors let read mode open at
// the line the editor showed, and take the editor back to the line the reader got to.
namespace read_view_html {

// How far each block-quote level indents its text, in pixels; the bar of a level (a callout's box)
// starts where the level's indent does.
constexpr int kQuoteIndent = 20;

// The anchor name of a note's line (1-based), and back; none for names of other anchors.
QString anchor_for_line(int line);
std::optional<int> line_of_anchor(const QString &name);

// The body HTML for a QTextDocument. image_available decides which images are shown (the others
// become their alternative text, as in the exports).
QString body(const QString &markdown, const std::function<bool(const QString &src)> &image_available);

// The document's stylesheet: the theme's editor rules for the HTML elements (headings, code,
// tables, links), quotes indented by kQuoteIndent and upright callout text in `text` colour. The boxes themselves are painted by the
// view (NoteReadView), which Qt's CSS subset cannot draw.
QString stylesheet(const QString &editor_style, const QString &text);

} // namespace read_view_html
