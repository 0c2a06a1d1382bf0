/*
 * Finds a note's leading YAML block by walking its lines from the top, and reads single values
 * from it without a YAML parser. All the scanning goes through one line reader, which hands back
 * the position where the next line starts. Stripping and title lookup both build on the finder, so
 * they agree on where the block ends.
 */
#include "app/markdown/front_matter.h"

#include <QStringView>

namespace front_matter {

namespace {

// The line starting at `from`, without its line break, and the position after that break.
QStringView line_at(const QString &text, qsizetype from, qsizetype &next)
{
    // A last line without a break sets next to the text's size, which is what ends the callers'
    // loops.
    qsizetype end = text.indexOf(QLatin1Char('\n'), from);
    next = end < 0 ? text.size() : end + 1;
    if (end < 0)
        end = text.size();
    QStringView line = QStringView(text).mid(from, end - from);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

bool is_fence(QStringView line, bool closing)
{
    while (line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\t')))
        line.chop(1);
    return line == QLatin1String("---") || (closing && line == QLatin1String("..."));
}

QString unquote(QString value)
{
    // Two characters at least, or a lone quote would count as both its opening and its closing
    // one.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

bool is_opening_fence(QStringView line)
{
    if (line.startsWith(QChar(0xFEFF)))
        line = line.mid(1);
    return is_fence(line, false);
}

bool is_closing_fence(QStringView line)
{
    return is_fence(line, true);
}

std::optional<Block> find(const QString &text)
{
    qsizetype start = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    qsizetype next = 0;
    // A fence with nothing after it cannot be closed, so it is refused here.
    if (!is_fence(line_at(text, start, next), false) || next >= text.size())
        return std::nullopt;
    const qsizetype yaml_start = next;
    int lines = 1;
    while (next < text.size() && lines < max_lines) {
        const qsizetype line_start = next;
        const QStringView line = line_at(text, line_start, next);
        ++lines;
        if (is_fence(line, true)) {
            // For "---\ntitle: A\n---\nbody" yaml_start is 4 and the closing line starts at 13,
            // giving the yaml "title: A\n", end 17 and 3 lines. Offsets count a leading BOM.
            Block block;
            block.end = next;
            block.yaml = text.mid(yaml_start, line_start - yaml_start);
            block.line_count = lines;
            return block;
        }
    }
    return std::nullopt;
}

std::optional<QString> value(const Block &block, const QString &key)
{
    qsizetype next = 0;
    while (next < block.yaml.size()) {
        // The start is passed by value and next by reference, so one variable can serve as both.
        const QStringView line = line_at(block.yaml, next, next);
        // Top-level keys only: nested mappings and list items are indented or start with "-".
        if (!line.startsWith(key) || line.size() <= key.size() || line[key.size()] != QLatin1Char(':'))
            continue;
        const QString found = unquote(line.mid(key.size() + 1).trimmed().toString());
        if (found.isEmpty() || found.startsWith(QLatin1Char('[')) || found.startsWith(QLatin1Char('{'))
            || found == QLatin1String("|") || found == QLatin1String(">"))
            return std::nullopt;
        return found;
    }
    return std::nullopt;
}

QString strip(const QString &text)
{
    const std::optional<Block> block = find(text);
    return block ? text.mid(block->end) : text;
}

QString title_or(const QString &text, const QString &fallback)
{
    const std::optional<Block> block = find(text);
    if (!block)
        return fallback;
    return value(*block, QStringLiteral("title")).value_or(fallback);
}

} // namespace front_matter
