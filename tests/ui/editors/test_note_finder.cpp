// Finding in a note's document: which positions match (case, whole words, scripts), the search of
// a long note in slices, and the matches kept right while the text is edited during and after it.
#include "test_support.h"

#include "app/ui/editors/note_finder.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>
#include <vector>

using Query = NoteFinder::Query;

namespace {

bool word_char(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == u'_'; }

// What the finder must find, worked out the slow, obvious way: every line on its own, matches
// left to right without overlapping.
std::vector<int> expected_matches(const QTextDocument &doc, const Query &q)
{
    std::vector<int> out;
    if (q.text.isEmpty())
        return out;
    const Qt::CaseSensitivity cs = q.case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QString line = b.text();
        for (qsizetype at = 0; at + q.text.size() <= line.size();) {
            const qsizetype hit = line.indexOf(q.text, at, cs);
            if (hit < 0)
                break;
            const qsizetype end = hit + q.text.size();
            const bool whole = (hit == 0 || !word_char(line.at(hit - 1))) && (end == line.size() || !word_char(line.at(end)));
            if (q.whole_word && !whole) {
                at = hit + 1;
                continue;
            }
            out.push_back(b.position() + int(hit));
            at = end;
        }
    }
    return out;
}

// Waits for the search of the whole document, the event loop turning meanwhile.
bool wait_complete(NoteFinder &finder)
{
    return QTest::qWaitFor([&] { return finder.complete(); }, 20000);
}

QString long_text(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("Línea %1 con la palabra clave y un poco más de texto de relleno, Clave.\n").arg(i);
    return text;
}

} // namespace

class TestNoteFinder : public QObject {
    Q_OBJECT

private slots:
    void finds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<bool>("whole_word");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("case folded") << "Casa casa CASA" << "casa" << false << false << QList<int>{0, 5, 10};
        QTest::newRow("case kept") << "Casa casa CASA" << "casa" << true << false << QList<int>{5};
        QTest::newRow("accented letters fold") << "Canción CANCIÓN" << "canción" << false << false << QList<int>{0, 8};
        QTest::newRow("no overlap") << "aaaa" << "aa" << false << false << QList<int>{0, 2};
        QTest::newRow("whole word skips parts of words") << "cat concat cat_x cat." << "cat" << false << true
                                                         << QList<int>{0, 17};
        QTest::newRow("whole word after a part") << "catcat cat" << "cat" << false << true << QList<int>{7};
        QTest::newRow("accents are word characters") << "té tés té" << "té" << false << true << QList<int>{0, 7};
        QTest::newRow("over several lines") << "uno\ndos uno\n\nuno" << "uno" << false << false << QList<int>{0, 8, 13};
        QTest::newRow("never across a line end") << "ab\ncd" << "b\nc" << false << false << QList<int>{};
        QTest::newRow("Arabic") << "مرحبا بالعالم مرحبا" << "مرحبا" << false << true << QList<int>{0, 14};
        QTest::newRow("Chinese") << "你好世界，世界你好" << "世界" << false << false << QList<int>{2, 5};
        QTest::newRow("empty query finds nothing") << "abc" << "" << false << false << QList<int>{};
        QTest::newRow("not there") << "abc" << "x" << false << false << QList<int>{};
    }

    void finds()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, case_sensitive);
        QFETCH(bool, whole_word);
        QFETCH(QList<int>, positions);
        QTextDocument doc(text);
        NoteFinder finder(&doc);
        finder.set_query({query, case_sensitive, whole_word});
        QVERIFY(wait_complete(finder));
        QCOMPARE(QList<int>(finder.matches().begin(), finder.matches().end()), positions);
    }

    // A long note is searched a slice at a time, so the window keeps drawing; what it finds in the
    // end is everything, in order.
    void searches_a_long_note_in_slices()
    {
        QTextDocument doc(long_text(120000)); // about 9 MB
        NoteFinder finder(&doc);
        QSignalSpy changed(&finder, &NoteFinder::changed);
        const Query query{QStringLiteral("clave"), false, false};
        finder.set_query(query);
        QVERIFY(!finder.complete()); // the first slice stops well before the end
        QVERIFY(finder.scanned_up_to() > 0);
        QVERIFY(wait_complete(finder));
        QVERIFY(changed.count() > 2);
        QCOMPARE(finder.matches(), expected_matches(doc, query));
        QCOMPARE(finder.matches().size(), size_t(240000));
    }

    void one_long_line_is_searched_in_slices()
    {
        QString line;
        for (int i = 0; i < 400000; ++i)
            line += QStringLiteral("lorem ipsum ");
        line += QStringLiteral("aguja");
        QTextDocument doc(line + QStringLiteral("\naguja"));
        NoteFinder finder(&doc);
        finder.set_query({QStringLiteral("aguja"), true, false});
        QVERIFY(wait_complete(finder));
        QCOMPARE(finder.matches(), (std::vector<int>{int(line.size()) - 5, int(line.size()) + 1}));
    }

    void finish_now_completes_at_once()
    {
        QTextDocument doc(long_text(60000));
        NoteFinder finder(&doc);
        const Query query{QStringLiteral("palabra"), false, true};
        finder.set_query(query);
        finder.finish_now();
        QVERIFY(finder.complete());
        QCOMPARE(finder.matches(), expected_matches(doc, query));
    }

    // Each edit is followed where it happened: the result after it is what a fresh search of the
    // new text finds.
    void follows_edits_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("remove");
        QTest::addColumn<QString>("insert");
        QTest::newRow("a match typed in") << 4 << 0 << "clave ";
        QTest::newRow("a match deleted") << 22 << 5 << "";
        QTest::newRow("a match broken in the middle") << 24 << 0 << "x";
        QTest::newRow("a line break splits a match") << 25 << 0 << "\n";
        QTest::newRow("matches typed over two lines") << 0 << 0 << "cla\nve clave\nclave";
        QTest::newRow("two lines joined") << 69 << 2 << "";
        QTest::newRow("a line break inserted") << 20 << 0 << "\n\n";
        QTest::newRow("whole lines replaced") << 0 << 300 << "nada\nclave\n";
        QTest::newRow("text before every match") << 0 << 0 << "xxxxxxxx";
        QTest::newRow("at the very end") << -1 << 0 << " clave";
    }

    void follows_edits()
    {
        QFETCH(int, position);
        QFETCH(int, remove);
        QFETCH(QString, insert);
        for (const bool whole_word : {false, true}) {
            QTextDocument doc(long_text(20));
            NoteFinder finder(&doc);
            const Query query{QStringLiteral("clave"), false, whole_word};
            finder.set_query(query);
            QVERIFY(wait_complete(finder));
            QTextCursor cursor(&doc);
            cursor.setPosition(position < 0 ? doc.characterCount() - 1 : position);
            cursor.setPosition(cursor.position() + remove, QTextCursor::KeepAnchor);
            cursor.insertText(insert);
            QCOMPARE(finder.matches(), expected_matches(doc, query));
            // An undo is an edit like any other.
            doc.undo();
            QCOMPARE(finder.matches(), expected_matches(doc, query));
        }
    }

    // Typing while a long note is still being searched: the matches found so far move with the
    // text, and the rest are found where they now are.
    void follows_edits_while_searching_data()
    {
        QTest::addColumn<double>("where"); // of the document, before or after the scan
        QTest::newRow("before the scan") << 0.0;
        QTest::newRow("near the scan") << -1.0;
        QTest::newRow("after the scan") << 0.9;
    }

    void follows_edits_while_searching()
    {
        QFETCH(double, where);
        QTextDocument doc(long_text(120000));
        NoteFinder finder(&doc);
        const Query query{QStringLiteral("clave"), false, false};
        finder.set_query(query);
        QVERIFY(!finder.complete());
        const int at = where < 0 ? finder.scanned_up_to() + 3 : int(where * doc.characterCount());
        QTextCursor cursor(&doc);
        cursor.setPosition(at);
        cursor.insertText(QStringLiteral("clave\nclave "));
        cursor.setPosition(at + 20);
        cursor.setPosition(at + 90, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        QVERIFY(wait_complete(finder));
        QCOMPARE(finder.matches(), expected_matches(doc, query));
    }

    // A change that only restyles the text (the highlighter's) reports the same characters removed
    // and added: the matches stay and nobody is told.
    void a_format_change_changes_nothing()
    {
        QTextDocument doc(QStringLiteral("uno clave dos\nclave"));
        NoteFinder finder(&doc);
        finder.set_query({QStringLiteral("clave"), false, false});
        QVERIFY(wait_complete(finder));
        QSignalSpy changed(&finder, &NoteFinder::changed);
        QTextCursor cursor(&doc);
        cursor.setPosition(0);
        cursor.setPosition(13, QTextCursor::KeepAnchor);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(bold);
        QCOMPARE(finder.matches(), (std::vector<int>{4, 14}));
        QCOMPARE(changed.count(), 0);
    }

    void suspended_finder_looks_again_on_resume()
    {
        QTextDocument doc(QStringLiteral("a b a"));
        NoteFinder finder(&doc);
        finder.set_query({QStringLiteral("a"), false, true});
        QVERIFY(wait_complete(finder));
        finder.suspend();
        doc.setPlainText(QStringLiteral("a a a a"));
        finder.resume();
        QVERIFY(wait_complete(finder));
        QCOMPARE(finder.matches(), (std::vector<int>{0, 2, 4, 6}));
    }

    void first_at_or_after_and_index_of()
    {
        QTextDocument doc(QStringLiteral("ab ab ab"));
        NoteFinder finder(&doc);
        finder.set_query({QStringLiteral("ab"), false, false});
        QVERIFY(wait_complete(finder));
        QCOMPARE(finder.first_at_or_after(0), 0);
        QCOMPARE(finder.first_at_or_after(1), 1);
        QCOMPARE(finder.first_at_or_after(7), 3);
        QCOMPARE(finder.index_of(3), 1);
        QCOMPARE(finder.index_of(4), -1);
    }
};

TANDU_TEST_MAIN(TestNoteFinder)
#include "test_note_finder.moc"
