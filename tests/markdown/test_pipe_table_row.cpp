// Taking a pipe-table line apart and putting it back: the parts always join to the line itself,
// and the cells are split where a vault app would split them.
#include "app/markdown/pipe_table_row.h"

#include <QtTest>

// A slot ending in _data fills the table for the slot it is named after, and Qt Test runs that
// slot once per row. A new case is therefore one more row, with no new checking code.
class TestPipeTableRow : public QObject {
    Q_OBJECT
private slots:
    void parts_join_to_the_line_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("padded") << "| a  | b |" << "|" << QStringList{" a  ", " b "} << "|";
        QTest::newRow("compact") << "|a|b|" << "|" << QStringList{"a", "b"} << "|";
        QTest::newRow("indented, trailing blanks") << "  | a |  " << "  |" << QStringList{" a "} << "|  ";
        // Blanks at the end of a line without a closing pipe belong to the suffix, so the last
        // cell is " b" and the two blanks after it are kept apart.
        QTest::newRow("no closing pipe") << "| a | b  " << "|" << QStringList{" a ", " b"} << "  ";
        QTest::newRow("doubled outer pipes") << "||a||" << "||" << QStringList{"a"} << "||";
        QTest::newRow("empty cells") << "| | |" << "|" << QStringList{" ", " "} << "|";
        // With nothing but pipes the prefix takes all three. One empty segment remains, so the
        // list of segments is not empty even here.
        QTest::newRow("only pipes") << "|||" << "|||" << QStringList{""} << "";
        QTest::newRow("escaped pipe, closing pipe escaped")
            << "| a \\| b | c \\|" << "|" << QStringList{" a \\| b ", " c \\|"} << "";
        // In the C++ literal four backslashes are two in the line. The first escapes the second,
        // so the pipe after them is bare and splits; in the row above, a single backslash keeps
        // its pipe inside the cell.
        QTest::newRow("escaped backslash before a pipe") << "| a \\\\| b |" << "|" << QStringList{" a \\\\", " b "} << "|";
        QTest::newRow("wiki alias") << "| [[N|alias]] | x |" << "|" << QStringList{" [[N|alias]] ", " x "} << "|";
        QTest::newRow("code span") << "| `a|b` | ``c`|d`` |" << "|" << QStringList{" `a|b` ", " ``c`|d`` "} << "|";
        QTest::newRow("unclosed code span") << "| `a | b |" << "|" << QStringList{" `a ", " b "} << "|";
        QTest::newRow("unclosed wiki link") << "| [[a | b |" << "|" << QStringList{" [[a ", " b "} << "|";
        QTest::newRow("tabs") << "|\ta\t|\tb\t|" << "|" << QStringList{"\ta\t", "\tb\t"} << "|";
    }
    void parts_join_to_the_line()
    {
        QFETCH(QString, line);
        QFETCH(QString, prefix);
        QFETCH(QStringList, segments);
        QFETCH(QString, suffix);
        const PipeTableRow row = PipeTableRow::parse(line);
        QCOMPARE(row.prefix, prefix);
        QCOMPARE(row.segments, segments);
        QCOMPARE(row.suffix, suffix);
        // Comparing the parts alone would not show that join() puts them back in the right order
        // with the bars between them.
        QCOMPARE(row.join(), line);
    }

    void escaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::addColumn<QString>("sealed");
        QTest::newRow("plain") << "a b" << "a b" << "a b";
        QTest::newRow("bare pipe") << "a|b" << "a\\|b" << "a\\|b";
        QTest::newRow("escaped pipe stays") << "a\\|b" << "a\\|b" << "a\\|b";
        QTest::newRow("pipe in code") << "`a|b`" << "`a|b`" << "`a|b`";
        QTest::newRow("pipe in a wiki alias") << "[[N|a]]" << "[[N|a]]" << "[[N|a]]";
        // An opener without its partner is harmless in the text alone, so escape_cell leaves it.
        // seal_cell escapes it, because a later cell could hold the partner.
        QTest::newRow("open backtick") << "it`s" << "it`s" << "it\\`s";
        QTest::newRow("open wiki link") << "[[a" << "[[a" << "\\[[a";
    }
    void escaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QFETCH(QString, sealed);
        QCOMPARE(PipeTableRow::escape_cell(text), escaped);
        // The second cell holds both closers on purpose. With an unsealed "it`s" the backtick in
        // "x`" would close a code span over the pipe, and the two cells would be read as one.
        QCOMPARE(PipeTableRow::seal_cell(text), sealed);
        // Between two pipes, the sealed text is one cell whatever the next cell holds.
        QCOMPARE(PipeTableRow::parse("| " + sealed + " | x` ]] |").cells(), QStringList({sealed, "x` ]]"}));
    }

    void display_width_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("ascii") << "abc" << 3;
        QTest::newRow("accents precomposed") << "año" << 3;
        // Four UTF-16 units but three columns: the tilde U+0303 is drawn over the n and adds no
        // width.
        QTest::newRow("combining mark") << QString("an\u0303o") << 3;
        QTest::newRow("chinese") << "名前" << 4;
        QTest::newRow("fullwidth") << "ＡＢ" << 4;
        QTest::newRow("hangul") << "한국" << 4;
        // One code point stored as two surrogates. The width of 2 must come from the whole
        // character, not from adding up its halves.
        QTest::newRow("emoji outside the BMP") << QString::fromUcs4(U"\U0001F600") << 2;
        QTest::newRow("zero width space") << QString("a\u200Bb") << 2;
    }
    void display_width()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QCOMPARE(PipeTableRow::display_width(text), width);
    }
};

QTEST_GUILESS_MAIN(TestPipeTableRow)
#include "test_pipe_table_row.moc"
