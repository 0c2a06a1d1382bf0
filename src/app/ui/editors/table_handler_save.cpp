// TableHandler: the Markdown a drawn table is saved as. A row goes back as the line it was drawn
// from while its cells are as drawn, so a note's tables keep their bytes through any edit elsewhere;
// a changed row keeps that line's indentation, pipes and blanks, with only the changed cells' text
// replaced; rows and columns added in the editor copy the layout of the cells around them.
#include "app/ui/editors/table_handler.h"

#include "app/markdown/pipe_table_row.h"

#include <QTextFrame>
#include <QTextTable>
#include <optional>
#include <vector>

namespace {

QString pipe_row(const QStringList &cells)
{
    return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}

QString without_trailing_blanks(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

class TableWriter {
public:
    explicit TableWriter(const QTextTable *table);
    QString markdown() const;

private:
    QString _row(int r) const;
    QString _new_row(int r) const;
    QString _separator() const;
    // The cell's place in the line its row came from, or -1 (a row or column added in the editor).
    int _source_column(int r, int c) const { return _columns[size_t(r)][size_t(c)]; }
    // A cell of column c in a row near r that has one of its own, to lay a new cell out like it.
    std::optional<QString> _model_segment(int r, int c) const;
    // Whether the pipe after a row's k-th cell lines up with the same pipe of another line of the
    // table: the table is laid out in columns there, and a shorter text keeps that pipe in place.
    bool _keeps_edge(int r, int k) const;
    // The line, made safe to read back: a changed cell must not end (or run into the next) early.
    QString _checked(const PipeTableRow &row, const QStringList &texts, const std::vector<bool> &changed) const;

    const QTextTable *_table;
    int _rows;
    int _cols;
    int _source_cols;
    std::vector<QString> _lines; // per row; null for rows added in the editor
    std::vector<PipeTableRow> _parts;
    std::vector<std::vector<int>> _columns;
    std::vector<std::optional<QString>> _column_models; // per column: the first cell with a segment
    QString _separator_line;
    PipeTableRow _separator_parts;
};

TableWriter::TableWriter(const QTextTable *table)
    : _table(table), _rows(table->rows()), _cols(table->columns()),
      _source_cols(table->format().intProperty(TableHandler::source_columns_property))
{
    const QTextTableFormat format = table->format();
    _separator_line = format.stringProperty(TableHandler::separator_line_property);
    if (!_separator_line.isNull())
        _separator_parts = PipeTableRow::parse(_separator_line);
    _lines.resize(size_t(_rows));
    _parts.resize(size_t(_rows));
    _columns.assign(size_t(_rows), std::vector<int>(size_t(_cols), -1));
    _column_models.resize(size_t(_cols));
    for (int r = 0; r < _rows; ++r) {
        std::vector<QTextCharFormat> formats;
        formats.reserve(size_t(_cols));
        for (int c = 0; c < _cols; ++c) {
            formats.push_back(table->cellAt(r, c).format());
            if (_lines[size_t(r)].isNull() && formats.back().hasProperty(TableHandler::row_source_property))
                _lines[size_t(r)] = formats.back().stringProperty(TableHandler::row_source_property);
        }
        const QString &line = _lines[size_t(r)];
        if (line.isNull())
            continue;
        _parts[size_t(r)] = PipeTableRow::parse(line);
        for (int c = 0; c < _cols; ++c) {
            const QTextCharFormat &f = formats[size_t(c)];
            if (!f.hasProperty(TableHandler::source_column_property)
                || f.stringProperty(TableHandler::row_source_property) != line)
                continue;
            const int k = f.intProperty(TableHandler::source_column_property);
            _columns[size_t(r)][size_t(c)] = k;
            if (!_column_models[size_t(c)] && k < _parts[size_t(r)].segments.size())
                _column_models[size_t(c)] = _parts[size_t(r)].segments.at(k);
        }
    }
}

QString TableWriter::markdown() const
{
    QStringList lines;
    for (int r = 0; r < _rows; ++r) {
        lines << _row(r);
        if (r == 0 && !_separator_line.isNull())
            lines << _separator();
    }
    return lines.join(QLatin1Char('\n'));
}

QString TableWriter::_row(int r) const
{
    const QString &line = _lines[size_t(r)];
    if (line.isNull())
        return _new_row(r);
    const PipeTableRow &source = _parts[size_t(r)];

    bool unchanged = _cols == _source_cols;
    QStringList texts;
    QStringList segments;
    std::vector<bool> own; // the cell has a segment of its own in the line
    std::vector<bool> changed;
    for (int c = 0; c < _cols; ++c) {
        const QString text = TableHandler::cell_markdown(_table->cellAt(r, c));
        const int k = _source_column(r, c);
        texts << text;
        if (k != c)
            unchanged = false;
        if (k >= 0 && k < source.segments.size()) {
            const QString &segment = source.segments.at(k);
            const bool same = text == segment.trimmed();
            segments << (same ? segment : PipeTableRow::replace_text(segment, text, _keeps_edge(r, k)));
            unchanged = unchanged && same;
            own.push_back(true);
            changed.push_back(!same);
        } else {
            // A cell the line is too short for (drawn empty) or of a column added in the editor.
            if (k < 0 || !text.isEmpty())
                unchanged = false;
            segments << text;
            own.push_back(false);
            changed.push_back(true);
        }
    }
    if (unchanged)
        return line;

    // The cells beyond the header's count were never drawn; they stay at the end of the line.
    const QStringList extras = source.segments.size() > _source_cols ? source.segments.mid(_source_cols) : QStringList();
    // A short row stays short: empty cells it never had are not written out.
    while (extras.isEmpty() && segments.size() > 1 && !own.back() && texts.at(segments.size() - 1).isEmpty()) {
        segments.removeLast();
        own.pop_back();
        changed.pop_back();
    }
    for (qsizetype c = 0; c < segments.size(); ++c) {
        if (own[size_t(c)])
            continue;
        const std::optional<QString> model = _model_segment(r, int(c));
        const QString &text = texts.at(c);
        segments[c] = model ? PipeTableRow::styled_like(*model, text) : QLatin1Char(' ') + text + QLatin1Char(' ');
    }
    PipeTableRow row{source.prefix, segments + extras, source.suffix};
    return _checked(row, texts, changed);
}

QString TableWriter::_new_row(int r) const
{
    QStringList texts;
    for (int c = 0; c < _cols; ++c)
        texts << TableHandler::cell_markdown(_table->cellAt(r, c));
    // Laid out like the nearest row that came from the note, the one above first.
    int model = -1;
    for (int d = 1; d < _rows && model < 0; ++d) {
        if (r - d >= 0 && !_lines[size_t(r - d)].isNull())
            model = r - d;
        else if (r + d < _rows && !_lines[size_t(r + d)].isNull())
            model = r + d;
    }
    if (model < 0)
        return pipe_row(texts);
    const PipeTableRow &m = _parts[size_t(model)];
    QStringList segments;
    for (int c = 0; c < _cols; ++c) {
        const int k = _source_column(model, c);
        const std::optional<QString> like =
            k >= 0 && k < m.segments.size() ? std::optional<QString>(m.segments.at(k)) : _model_segment(r, c);
        segments << (like ? PipeTableRow::styled_like(*like, texts.at(c)) : QLatin1Char(' ') + texts.at(c) + QLatin1Char(' '));
    }
    PipeTableRow row{m.prefix, segments, without_trailing_blanks(m.suffix)};
    return _checked(row, texts, std::vector<bool>(size_t(_cols), true));
}

QString TableWriter::_separator() const
{
    // Which column of the written separator each column of the table is now.
    std::vector<int> origin(size_t(_cols), -1);
    bool known = false;
    for (int r = 0; r < _rows && !known; ++r) {
        if (_lines[size_t(r)].isNull())
            continue;
        known = true;
        for (int c = 0; c < _cols; ++c)
            origin[size_t(c)] = _source_column(r, c);
    }
    bool unchanged = _cols == _source_cols;
    for (int c = 0; c < _cols && unchanged && known; ++c)
        unchanged = origin[size_t(c)] == c;
    if (unchanged)
        return _separator_line;

    // Columns came or went: the separator must have as many cells as the header, or the table is
    // no table any more. Its kept cells stay as written; new ones look like their neighbours.
    const PipeTableRow &source = _separator_parts;
    QStringList segments;
    for (int c = 0; c < _cols; ++c) {
        const int k = origin[size_t(c)];
        if (k >= 0 && k < source.segments.size()) {
            segments << source.segments.at(k);
        } else {
            // As wide as the neighbour's dashes, so that a padded separator stays in line.
            const QString &model = source.segments.at(std::clamp<qsizetype>(c - 1, 0, source.segments.size() - 1));
            const int dashes = std::max(3, PipeTableRow::display_width(model.trimmed()));
            segments << PipeTableRow::styled_like(model, QString(dashes, QLatin1Char('-')));
        }
    }
    return PipeTableRow{source.prefix, segments, source.suffix}.join();
}

std::optional<QString> TableWriter::_model_segment(int r, int c) const
{
    for (const int near : {r - 1, r + 1}) {
        if (near < 0 || near >= _rows || _lines[size_t(near)].isNull())
            continue;
        const int k = _source_column(near, c);
        if (k >= 0 && k < _parts[size_t(near)].segments.size())
            return _parts[size_t(near)].segments.at(k);
    }
    return _column_models[size_t(c)];
}

bool TableWriter::_keeps_edge(int r, int k) const
{
    const int edge = _parts[size_t(r)].edge_after(k);
    if (edge < 0)
        return false;
    if (!_separator_line.isNull() && _separator_parts.edge_after(k) == edge)
        return true;
    for (int other = 0; other < _rows; ++other) {
        if (other != r && !_lines[size_t(other)].isNull() && _parts[size_t(other)].edge_after(k) == edge)
            return true;
    }
    return false;
}

QString TableWriter::_checked(const PipeTableRow &row, const QStringList &texts, const std::vector<bool> &changed) const
{
    const QString line = row.join();
    if (PipeTableRow::parse(line).segments.size() == row.segments.size())
        return line;
    // A backtick or "[[" left open in one cell pairs with one in a later cell and swallows the pipes
    // between them; written escaped, each stays in its own cell.
    PipeTableRow sealed = row;
    for (qsizetype c = 0; c < texts.size() && c < sealed.segments.size(); ++c) {
        if (!changed[size_t(c)])
            continue; // a cell as it was written reads back as it did
        QString &segment = sealed.segments[c];
        const QString &text = texts.at(c);
        const QString safe = PipeTableRow::seal_cell(text);
        const qsizetype at = text.isEmpty() ? -1 : segment.indexOf(text);
        if (safe != text && at >= 0)
            segment.replace(at, text.size(), safe);
    }
    return sealed.join();
}

} // namespace

QString TableHandler::cell_markdown(const QTextTableCell &cell)
{
    QStringList blocks;
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid())
            continue;
        blocks << QString(block.text()).remove(QChar::ObjectReplacementCharacter);
    }
    // A cell of a pipe table holds one line; its line breaks are written as HTML breaks.
    return PipeTableRow::escape_cell(blocks.join(QStringLiteral("<br>")));
}

QString TableHandler::table_markdown(const QTextTable *table)
{
    return TableWriter(table).markdown();
}

QString TableHandler::cells_markdown(const QTextTable *table, int first_row, int rows, int first_col, int cols)
{
    QStringList lines;
    for (int r = first_row; r < first_row + rows; ++r) {
        QStringList cells;
        for (int c = first_col; c < first_col + cols; ++c)
            cells << cell_markdown(table->cellAt(r, c));
        lines << pipe_row(cells);
        if (r == 0 && rows > 1)
            lines << pipe_row(QStringList(cols, QStringLiteral("---")));
    }
    return lines.join(QLatin1Char('\n'));
}
