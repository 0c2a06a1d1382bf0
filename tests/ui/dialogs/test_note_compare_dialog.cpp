// The comparison of two versions of a note: which lines are equal, changed, only on one side,
// and how long equal runs are folded.
#include "app/ui/dialogs/note_compare_dialog.h"
#include "test_support.h"

#include <QPlainTextEdit>

using Row = NoteCompareDialog::Row;

namespace {

// A compact picture of the rows: "=a", "-a" (left only), "+b" (right only), "~a>b" (changed),
// "…N" (N equal lines folded).
QStringList picture(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &row : rows) {
        switch (row.kind) {
        case Row::same: out << "=" + row.left; break;
        case Row::removed: out << "-" + row.left; break;
        case Row::added: out << "+" + row.right; break;
        case Row::changed: out << "~" + row.left + ">" + row.right; break;
        case Row::folded: out << QString("…%1").arg(row.folded_lines); break;
        }
    }
    return out;
}

QString numbered(int from, int to)
{
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines << QString::number(i);
    return lines.join('\n');
}

} // namespace

class TestNoteCompareDialog : public QObject {
    Q_OBJECT
private slots:
    void compares_line_by_line_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("equal") << "a\nb" << "a\nb" << QStringList{"=a", "=b"};
        QTest::newRow("one line changed") << "a\nb\nc" << "a\nB\nc" << QStringList{"=a", "~b>B", "=c"};
        QTest::newRow("line added") << "a\nc" << "a\nb\nc" << QStringList{"=a", "+b", "=c"};
        QTest::newRow("line removed") << "a\nb\nc" << "a\nc" << QStringList{"=a", "-b", "=c"};
        QTest::newRow("appended at the end") << "a" << "a\nnuevo" << QStringList{"=a", "+nuevo"};
        QTest::newRow("from nothing") << "" << "x" << QStringList{"~>x"};
        QTest::newRow("moved line") << "a\nb\nc" << "b\nc\na" << QStringList{"-a", "=b", "=c", "+a"};
        QTest::newRow("long equal runs folded around the change")
            << numbered(1, 20) << numbered(1, 9) + "\nnueve y medio\n" + numbered(10, 20)
            << QStringList{"…6", "=7", "=8", "=9", "+nueve y medio", "=10", "=11", "=12", "…8"};
    }
    void compares_line_by_line()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QStringList, rows);
        QCOMPARE(picture(NoteCompareDialog::compare(left, right)), rows);
    }

    // Two long versions that differ everywhere are shown as one changed stretch rather than
    // through a table of every pair of lines.
    void very_different_long_texts_are_one_stretch()
    {
        QStringList a, b;
        for (int i = 0; i < 3000; ++i) {
            a << QString("izquierda %1").arg(i);
            b << QString("derecha %1").arg(i);
        }
        const QList<Row> rows = NoteCompareDialog::compare(a.join('\n'), b.join('\n'));
        QCOMPARE(rows.size(), 3000);
        for (const Row &row : rows)
            QCOMPARE(row.kind, Row::changed);
    }

    void shows_both_sides_line_against_line()
    {
        NoteCompareDialog dialog("n.md", "a\nb\nc", "n (conflicto).md", "a\nc\nd");
        QCOMPARE(dialog.left_view->toPlainText(), QString("a\nb\nc\n"));
        QCOMPARE(dialog.right_view->toPlainText(), QString("a\n\nc\nd"));
        QCOMPARE(dialog.left_view->document()->blockCount(), dialog.right_view->document()->blockCount());
    }
};

TANDU_TEST_MAIN(TestNoteCompareDialog)
#include "test_note_compare_dialog.moc"
