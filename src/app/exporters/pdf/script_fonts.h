#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

class QTextDocument;

// Every face draws every script that some font of the system covers. Qt's own fallback looks for
// another family only in the style asked for: italic Arabic in a family whose oblique face has no
// Arabic (DejaVu Sans) came out as empty boxes although the upright face draws it. Before the PDF
// is laid out, each run of text in a script other than Latin is shaped with its font; where a glyph
// is missing, the run gets the first family that draws all of it in the same style, preferring
// families with a face of that style and then the upright face with the style synthesised by Qt
// (slanted, emboldened). A run Qt would draw with a face of another style (a regular CJK face
// emboldened) goes to a family with the real face when one draws it. Semi-bold is raised to bold, so that a family without a semi-bold face
// (most CJK fonts) is emboldened rather than drawn regular: headings are bold in every script.
namespace script_fonts {

// The families that claim a script, best first; by default the font database's, for the script's
// writing system. Tests give their own.
using Candidates = std::function<QStringList(QChar::Script script)>;

QStringList system_candidates(QChar::Script script);

void cover(QTextDocument &doc, const Candidates &candidates = system_candidates);

// The number of glyphs of `text` that `font` draws as the missing-glyph box (glyph 0), after
// Qt's own fallback.
int missing_glyphs(const QString &text, const QFont &font);

} // namespace script_fonts
