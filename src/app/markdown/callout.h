#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Callouts: a block quote whose first line opens with "[!type]", as vault apps write boxed notes:
//
//   > [!warning]- Antes de borrar
//   > Haz una copia.
//
// The type names the box's kind (its colour); "-" or "+" after the bracket (folding, in the apps
// that fold callouts) is accepted and has no effect here; the rest of the line is the title.
namespace callout {

// The kinds drawn with colours of their own, in BlockColors' order. Any other type is a note.
enum class Kind { note, info, tip, warning, danger, example, quote };
constexpr int kind_count = 7;

QString kind_name(Kind kind); // "note", "info", ...
Kind kind_of(QStringView type);  // case ignored; an unknown type is a note

struct Header {
    QString type;          // as written ("Warning")
    Kind kind = Kind::note;
    qsizetype end = 0;     // past "[!type]" and its folding marker, in the text given to parse
    qsizetype title_start = 0; // where the title begins (== the text's length when there is none)
    QString title;         // trimmed; may be empty
};

// The header at the start of `text` (what follows a quote line's ">" and its blank), or none.
std::optional<Header> parse(QStringView text);

// The title to show: the one written, or else the type with its first letter in capitals (the
// note's own word, so the box says what its author wrote).
QString shown_title(const Header &header);

} // namespace callout
