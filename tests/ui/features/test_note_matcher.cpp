// The quick switcher's matcher, without any widget: which notes a query finds, in which order, and
// which letters it marks.
#include "app/ui/features/note_matcher.h"

#include <QtTest>

namespace {

// Each test hands note ids to a NoteMatcher with set_notes(), calls filter() with a query and a
// limit, and compares the matches. A match holds an index, not an id, so names_of() asks the
// matcher that made it for the id, which keeps the order of the matches. The two table-driven
// tests take their rows from the function of the same name ending in _data and build a new matcher
// for each row, so no row sees another's notes.
QStringList names_of(const NoteMatcher &m, const QList<NoteMatcher::Match> &matches)
{
    QStringList out;
    for (const NoteMatcher::Match &match : matches)
        out << m.note_id(match.index);
    return out;
}

} // namespace

class TestNoteMatcher : public QObject {
    Q_OBJECT
private slots:
    void finds_and_orders_data();
    void finds_and_orders();
    void marks_matched_letters_of_the_name_data();
    void marks_matched_letters_of_the_name();
    void splits_ids_into_name_and_folder();
    void limit_and_empty_query();
    void folds_case_and_accents();
};

void TestNoteMatcher::finds_and_orders_data()
{
    // QFETCH in the test looks columns up by these names and types, so both sides must change
    // together.
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected"); // every match, best first

    const QStringList vault{"Diario/2024-03-01.md", "Proyectos/Plan anual.md", "Proyectos/Clientes/Reunión con cliente.md",
                            "planificación.md", "Archivo/Viejo/Canción nueva.md", "Recetas/Pan de ajo.md"};
    // "Pan de ajo" drops out for want of an l, and the p of "Proyectos" does not help "Reunión con
    // cliente".
    QTest::newRow("letters in order, not side by side")
        << vault << "pla" << QStringList{"Proyectos/Plan anual.md", "planificación.md"};
    // "plan anual" has an a with an l after it, but no p after that l.
    QTest::newRow("letters out of order find nothing") << vault << "alp" << QStringList{};
    QTest::newRow("no match") << vault << "xyz" << QStringList{};
    // "abc" hits three word starts in "alfa beta casa", but only the first a starts a word in
    // "aXbXcX".
    QTest::newRow("word starts beat scattered letters")
        << QStringList{"aXbXcX.md", "alfa beta casa.md"} << "abc" << QStringList{"alfa beta casa.md", "aXbXcX.md"};
    // In "reunion con lista" the run breaks after "reun" and goes on at two word starts;
    // "reuncliente" holds all seven letters in one run.
    QTest::newRow("consecutive letters beat word starts")
        << QStringList{"reunion con lista.md", "reuncliente.md"} << "reuncli"
        << QStringList{"reuncliente.md", "reunion con lista.md"};
    QTest::newRow("whole name beats longer names")
        << QStringList{"plan de viaje.md", "plan.md", "planes.md"} << "plan"
        << QStringList{"plan.md", "planes.md", "plan de viaje.md"};
    // Ties come back as b, a, c: the order given to set_notes(), not an alphabetical one.
    QTest::newRow("equal scores keep path order")
        << QStringList{"b/nota.md", "a/nota.md", "c/nota.md"} << "nota" << QStringList{"b/nota.md", "a/nota.md", "c/nota.md"};
    QTest::newRow("the folder is not searched by name")
        << QStringList{"Proyectos/otra.md", "pro.md"} << "pro" << QStringList{"pro.md"};
    // "pro.md" has no slash to match, and "Archivo/otra" has no p.
    QTest::newRow("a slash searches the path")
        << QStringList{"Proyectos/otra.md", "pro.md", "Archivo/otra.md"} << "pro/otra" << QStringList{"Proyectos/otra.md"};
    // "planificación" has c, a and n in order but no second c after them, so it is not found.
    QTest::newRow("blanks around the query are ignored") << vault << "  canc " << QStringList{"Archivo/Viejo/Canción nueva.md"};
    QTest::newRow("query longer than every name") << QStringList{"a.md"} << "abc" << QStringList{};
    // The N after a small y counts as a word start; in "xxmyxnotes" both letters lie inside the
    // word.
    QTest::newRow("camel case starts a word")
        << QStringList{"xxmyxnotes.md", "MyNotes.md"} << "mn" << QStringList{"MyNotes.md", "xxmyxnotes.md"};
}

void TestNoteMatcher::finds_and_orders()
{
    QFETCH(QStringList, notes);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    NoteMatcher m;
    m.set_notes(notes);
    // The limit of 100 is above the size of every row's list, so it never hides a match.
    QCOMPARE(names_of(m, m.filter(query, 100)), expected);
}

void TestNoteMatcher::marks_matched_letters_of_the_name_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("positions");
    QTest::newRow("prefix") << "Plan anual.md" << "plan" << QList<int>{0, 1, 2, 3};
    // P is 0, the l at 1 is skipped, and a and n follow at 2 and 3.
    QTest::newRow("letters at their first place") << "Plan anual.md" << "pan" << QList<int>{0, 2, 3};
    // The letters side by side in the last word, not the scattered first "a" and "bc".
    QTest::newRow("shortest window") << "a xxxx abc.md" << "abc" << QList<int>{7, 8, 9};
    // Taking the first c would give 0, 4, 5, 6; the run from the second c wins.
    QTest::newRow("run inside a word beats the first letter") << "Canción.md" << "cion" << QList<int>{3, 4, 5, 6};
    // Positions count from the start of the name, so the letters matched in the folder leave no
    // marks.
    QTest::newRow("path query marks the name only") << "Proyectos/otra.md" << "pro/ot" << QList<int>{0, 1};
    QTest::newRow("accented letter") << "Ñandú.md" << "nandu" << QList<int>{0, 1, 2, 3, 4};
}

void TestNoteMatcher::marks_matched_letters_of_the_name()
{
    QFETCH(QString, note);
    QFETCH(QString, query);
    QFETCH(QList<int>, positions);
    NoteMatcher m;
    m.set_notes({note});
    const QList<NoteMatcher::Match> matches = m.filter(query, 10);
    // A failed QCOMPARE leaves the test here, so front() is never called on an empty list.
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches.front().positions, positions);
}

void TestNoteMatcher::splits_ids_into_name_and_folder()
{
    NoteMatcher m;
    m.set_notes({"raíz.md", "A/B/hoja.md", "A/punto.v2.md"});
    QCOMPARE(m.size(), 3);
    QCOMPARE(m.name(0), QStringLiteral("raíz"));
    QCOMPARE(m.folder(0), QString());
    QCOMPARE(m.name(1), QStringLiteral("hoja"));
    QCOMPARE(m.folder(1), QStringLiteral("A/B"));
    // Only the last extension is cut, so a dot inside the name survives.
    QCOMPARE(m.name(2), QStringLiteral("punto.v2"));
    QCOMPARE(m.note_id(1), QStringLiteral("A/B/hoja.md"));
}

void TestNoteMatcher::limit_and_empty_query()
{
    QStringList notes;
    // Padding to three digits makes path order and number order agree.
    for (int i = 0; i < 300; ++i)
        notes << QStringLiteral("carpeta/nota %1.md").arg(i, 3, 10, QLatin1Char('0'));
    NoteMatcher m;
    m.set_notes(notes);
    const QList<NoteMatcher::Match> all = m.filter(QStringLiteral("   "), 50);
    QCOMPARE(all.size(), 50);
    QCOMPARE(m.note_id(all.front().index), notes.front());
    QCOMPARE(m.note_id(all.back().index), notes.at(49));
    // The best 50 of many matches, best first: the hundred names that start with the query come
    // before those with a "1" further on, and among them path order decides.
    const QList<NoteMatcher::Match> some = m.filter(QStringLiteral("nota 1"), 50);
    QCOMPARE(some.size(), 50);
    for (qsizetype i = 1; i < some.size(); ++i)
        QVERIFY(some[i - 1].score >= some[i].score);
    QCOMPARE(m.name(some.front().index), QStringLiteral("nota 100"));
    // A hundred names, "nota 100" to "nota 199", start with the query; the limit keeps the first
    // fifty.
    QCOMPARE(m.name(some.back().index), QStringLiteral("nota 149"));
    QVERIFY(m.filter(QStringLiteral("nota"), 0).isEmpty());
}

void TestNoteMatcher::folds_case_and_accents()
{
    QCOMPARE(NoteMatcher::fold(QStringLiteral("Canción ÑANDÚ Über")), QStringLiteral("cancion nandu uber"));
    // One character for each: positions carry over to the name as written.
    const QString mixed = QStringLiteral("Ärger 中文 עברית");
    QCOMPARE(NoteMatcher::fold(mixed).size(), mixed.size());
    NoteMatcher m;
    m.set_notes({"Idiomas/中文笔记.md", "Idiomas/ملاحظة.md"});
    // The query skips the second character of the name, so matching by scattered letters works in
    // this script too.
    QCOMPARE(names_of(m, m.filter(QStringLiteral("中笔"), 10)), QStringList{"Idiomas/中文笔记.md"});
    QCOMPARE(names_of(m, m.filter(QStringLiteral("ملا"), 10)), QStringList{"Idiomas/ملاحظة.md"});
}

QTEST_APPLESS_MAIN(TestNoteMatcher)
#include "test_note_matcher.moc"
