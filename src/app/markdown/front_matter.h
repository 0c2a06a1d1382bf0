#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// A YAML block at the very start of a note, between a "---" line and a closing "---" (or "...")
// line, as vault apps write it for a note's properties. The block is the note's own text: the
// editor keeps it byte for byte; exports leave it out and take the title from it.
namespace front_matter {

struct Block {
    // The block covers text[0, end): both fence lines and the line break after the closing one.
    qsizetype end = 0;
    // The YAML between the fences, line breaks as written.
    QString yaml;
    // The number of lines the block spans, fences included.
    int line_count = 0;
};

// The closing fence must come within this many lines, fences included. A note that opens with a
// "---" rule and has another one far below holds no front matter, and the editor, which finds the
// block line by line as it is typed, never has to look further than this for its end.
inline constexpr int max_lines = 500;

// The block at the start of text, or none: the first line must be "---" (trailing blanks allowed,
// a leading BOM skipped) and a closing fence must follow within max_lines; an unclosed block is
// ordinary text.
std::optional<Block> find(const QString &text);

// One line (without its line break) as the finder reads it: the opening fence "---" (a leading BOM
// skipped), and the closing fence "---" or "...", each with trailing blanks allowed.
bool is_opening_fence(QStringView line);
bool is_closing_fence(QStringView line);

// A top-level scalar of the block ("title: Mi nota" gives "Mi nota"), quotes removed; none when the
// key is absent, empty, or holds a list or mapping.
std::optional<QString> value(const Block &block, const QString &key);

// The text without the block (the whole text when it has none).
QString strip(const QString &text);

// The title a document made from the note carries: its front matter's "title:" when it has one,
// else `fallback` (the note's name).
QString title_or(const QString &text, const QString &fallback);

} // namespace front_matter
