#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

// Where a note's raw text holds code: fenced code blocks (opening fence line through closing fence
// line, or to the end of the text when the fence is never closed) and inline code spans (a run of
// backticks up to the next run of the same length in the same paragraph). The renderer's own steps
// before the converter (escape repairs, the embed rewrite, shielding) work only outside them, so
// that a code sample is printed exactly as written.
namespace md_code_regions {

using Region = std::pair<qsizetype, qsizetype>; // [start, end) in the text

// Ascending, not overlapping.
std::vector<Region> find(const QString &text);

// `step` applied to every stretch of text outside code, the code kept as it is. A text without
// any backtick or tilde goes to `step` whole.
QString map_outside(const QString &text, const std::function<QString(const QString &)> &step);

} // namespace md_code_regions
