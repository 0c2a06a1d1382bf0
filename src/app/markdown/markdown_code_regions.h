#pragma once

#include <QString>
#include <functional>
#include <initializer_list>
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

// Whether `text` holds `mark`, as QStringView::contains answers, found through the mark's first
// character (a vectorised scan): Qt's own search of a mark compares at every position, and the
// renderer asks a megabyte note about a dozen marks.
bool holds(QStringView text, QStringView mark);
bool holds(QStringView text, QLatin1String mark);
// Where `mark` stands first at or after `from`, or -1: QStringView::indexOf, found the same way.
qsizetype find_mark(QStringView text, QLatin1String mark, qsizetype from = 0);

// `step` applied to every stretch of text outside code, the code kept as it is. A text without
// any backtick or tilde goes to `step` whole. With `marks`, a stretch holding none of them is
// copied as it is without a call: `step` must then leave such a stretch unchanged.
QString map_outside(const QString &text, const std::function<QString(const QString &)> &step,
                    std::initializer_list<QLatin1String> marks = {});

} // namespace md_code_regions
