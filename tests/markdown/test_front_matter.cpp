/*
 * Checks how the front matter block at the top of a note is found and stripped, and how single
 * values are read from its YAML. The two halves are tested apart: one feeds whole notes to find
 * and strip, the other hands a ready-made Block to value.
 */
#include "app/markdown/front_matter.h"

#include <QtTest>

class TestFrontMatter : public QObject {
    Q_OBJECT
private slots:
    void finds_the_block_data()
    {
        QTest::addColumn<QString>("text");
        // Offset just past the closing fence and its line break. In the "plain" row that is 4 + 9
        // + 4 = 17.
        QTest::addColumn<int>("end"); // -1: no block
        QTest::addColumn<QString>("yaml");
        // Counts both fences, so an empty block has 2 lines.
        QTest::addColumn<int>("lines");
        QTest::newRow("plain") << "---\ntitle: A\n---\n# H\n" << 17 << "title: A\n" << 3;
        QTest::newRow("closing dots") << "---\na: 1\n...\nx" << 13 << "a: 1\n" << 3;
        QTest::newRow("crlf") << "---\r\na: 1\r\n---\r\nbody" << 16 << "a: 1\r\n" << 3;
        QTest::newRow("empty block") << "---\n---\nbody" << 8 << "" << 2;
        QTest::newRow("no break after closing fence") << "---\na: 1\n---" << 12 << "a: 1\n" << 3;
        QTest::newRow("trailing blanks on fences") << "---  \na: 1\n--- \nb" << 16 << "a: 1\n" << 3;
        // The byte order mark counts as one unit, giving 1 + 4 + 5 + 4 = 14, and is stripped along
        // with the block.
        QTest::newRow("bom") << QString(QChar(0xFEFF)) + "---\na: 1\n---\n" << 14 << "a: 1\n" << 3;
        QTest::newRow("unclosed") << "---\ntitle: A\n# H\n" << -1 << "" << 0;
        QTest::newRow("not at the start") << "\n---\na: 1\n---\n" << -1 << "" << 0;
        QTest::newRow("rule only") << "---\n" << -1 << "" << 0;
        QTest::newRow("four dashes") << "----\na\n---\n" << -1 << "" << 0;
        QTest::newRow("empty note") << "" << -1 << "" << 0;
        // The two fences take up the remaining lines, so the closing one lands exactly on line
        // max_lines. The next row adds one YAML line and must find nothing.
        const QString yaml_lines = QStringLiteral("k: v\n").repeated(front_matter::max_lines - 2);
        QTest::newRow("closing fence on the last line allowed")
            << "---\n" + yaml_lines + "---\nx" << int(4 + yaml_lines.size() + 4) << yaml_lines << front_matter::max_lines;
        QTest::newRow("closing fence one line too far") << "---\n" + yaml_lines + "k: v\n---\nx" << -1 << "" << 0;
    }
    void finds_the_block()
    {
        QFETCH(QString, text);
        QFETCH(int, end);
        QFETCH(QString, yaml);
        QFETCH(int, lines);
        const std::optional<front_matter::Block> block = front_matter::find(text);
        // A negative end stands for "no block"; such rows stop here and their yaml and lines
        // columns are never read.
        QCOMPARE(block.has_value(), end >= 0);
        if (!block)
            return;
        QCOMPARE(int(block->end), end);
        QCOMPARE(block->yaml, yaml);
        QCOMPARE(block->line_count, lines);
        QCOMPARE(front_matter::strip(text), text.mid(end));
    }

    void reads_top_level_values_data()
    {
        QTest::addColumn<QString>("yaml");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // "<none>": no value
        QTest::newRow("plain") << "title: Mi nota\n" << "title" << "Mi nota";
        // The colon inside the quotes belongs to the value, so the text may not be cut at the last
        // colon.
        QTest::newRow("double quotes") << "title: \"Nota: dos\"\n" << "title" << "Nota: dos";
        QTest::newRow("single quotes") << "lang: 'en'\n" << "lang" << "en";
        QTest::newRow("among others") << "tags: [a]\nlang: es\n" << "lang" << "es";
        QTest::newRow("prefix of another key") << "titles: x\n" << "title" << "<none>";
        QTest::newRow("nested key ignored") << "meta:\n  title: x\n" << "title" << "<none>";
        QTest::newRow("list value") << "title: [a, b]\n" << "title" << "<none>";
        // Must give no value rather than an empty string, since "" would differ from the marker.
        QTest::newRow("empty value") << "title:\n" << "title" << "<none>";
        QTest::newRow("absent") << "a: 1\n" << "title" << "<none>";
        QTest::newRow("crlf") << "title: X\r\n" << "title" << "X";
        QTest::newRow("arabic") << "title: ملاحظة\n" << "title" << "ملاحظة";
    }
    void reads_top_level_values()
    {
        QFETCH(QString, yaml);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Built by hand with zero end and line count, so the lookup is tested on the YAML text
        // alone.
        const std::optional<QString> found = front_matter::value(front_matter::Block{0, yaml, 0}, key);
        QCOMPARE(found.value_or(QStringLiteral("<none>")), value);
    }
};

// Runs without creating an application object. The moc output included below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestFrontMatter)
#include "test_front_matter.moc"
