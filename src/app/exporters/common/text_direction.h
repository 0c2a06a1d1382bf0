#pragma once

#include <QStringView>
#include <Qt>
#include <optional>

class QTextDocument;

// Paragraph direction the way readers of Arabic and Hebrew expect it: every paragraph, heading,
// list item and table cell takes its direction from its first strong character (a letter of a
// right-to-left script makes it right to left, any other letter left to right), as the Unicode
// bidirectional algorithm does for a paragraph without an explicit direction.
namespace text_direction {

// The direction of the first strong character of `text`; nothing when it has none (digits,
// punctuation, an image alone).
std::optional<Qt::LayoutDirection> of(QStringView text);

// Sets the layout direction of every block of `doc` (code blocks stay left to right): Qt then
// lays a right-to-left block out from the right and aligns it to the right, and the document
// writers read the direction from the block's format.
void apply(QTextDocument &doc);

} // namespace text_direction
