#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// One line of a pipe table taken apart so that it can be put back together byte for byte: the
// text before the first cell (indentation and the opening pipes), the raw text of every cell
// between its pipes, blanks included, and the text after the last cell (the closing pipes and
// whatever follows them). Joining the parts gives the line back exactly.
//
// A "|" separates cells unless it is escaped as "\|", or lies inside a code span or a wiki link
// ("[[Nota|alias]]"): vault apps read such a pipe as part of the cell, and so does the editor.
class PipeTableRow {
public:
    QString prefix;
    QStringList segments;
    QString suffix;

    static PipeTableRow parse(const QString &line);
    QString join() const;
    // The cells as drawn: every segment without its outer blanks.
    QStringList cells() const;

    // Where the pipe after segment `index` stands, counted in display columns from the start of
    // the line; -1 when the row has no such segment.
    int edge_after(int index) const;

    // A cell's text as it is written between two pipes: every "|" that would end the cell is
    // escaped as "\|"; a pipe already escaped, inside a code span or inside a wiki link stays.
    static QString escape_cell(const QString &text);
    // escape_cell, and also every backtick run and "[[" the text leaves open, which would otherwise
    // pair with one in a later cell of the line and take the pipes between them along.
    static QString seal_cell(const QString &text);

    // The segment with its text replaced by `text`, its blanks kept. A longer text eats into the
    // blanks after it (one blank is always kept when there was one); with keep_edge a shorter text
    // is followed by more blanks, so that the pipe after it stays where it was. Padding made of
    // tabs is never touched: its width depends on where the tab stops fall.
    static QString replace_text(const QString &segment, const QString &text, bool keep_edge);
    // A new cell holding `text` laid out like `model` (a cell of a neighbouring row): the same
    // blanks before the text and, where it fits, the same width.
    static QString styled_like(const QString &model, const QString &text);

    // Columns a text takes on screen: two for wide (East Asian) characters, none for combining
    // marks and zero-width characters, one for everything else.
    static int display_width(QStringView text);

private:
    // Positions of the pipes in `text` that separate cells, from `from` on.
    static QList<qsizetype> _separators(const QString &text, qsizetype from);
};
