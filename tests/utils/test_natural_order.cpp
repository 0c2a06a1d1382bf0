/*
 * Pins down the ordering of names by listing them already in the expected order and checking that
 * sorting reproduces it. Each data row feeds the shared check, which shuffles and sorts the list
 * and then compares neighbours directly. A second pair of functions works one level lower, on the
 * folded keys, where spellings that differ in case or accents must compare equal.
 */
#include "test_support.h"

#include "app/utils/natural_order.h"

#include <algorithm>
#include <random>

class TestNaturalOrder : public QObject {
    Q_OBJECT
private slots:
    void orders_names_data()
    {
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("version numbers") << QStringList{"v0.2", "v0.9.1", "v0.10", "v0.10.0", "v1.0"};
        QTest::newRow("chapters") << QStringList{"Capítulo 2", "Capítulo 9", "Capítulo 10", "Capítulo 100"};
        QTest::newRow("digits before letters") << QStringList{"2024", "acta", "Acta 3"};
        QTest::newRow("case ignored") << QStringList{"alpha", "Beta", "gamma", "Zeta"};
        QTest::newRow("accents folded") << QStringList{"árbol 2", "Árbol 10", "arco", "azul", "Édito", "eso"};
        QTest::newRow("ñ with n") << QStringList{"nada", "Ñandú", "nube"};
        // The first three names all have the value 1, so the count of zeros decides; "010" is
        // worth 10 and therefore follows 2.
        QTest::newRow("leading zeros: value first, then fewer zeros")
            << QStringList{"nota 1", "nota 01", "nota 001", "nota 2", "nota 010"};
        // Twenty nines come before a 21-digit number, although a plain text comparison would put
        // the leading 1 first.
        QTest::newRow("numbers longer than 64 bits")
            << QStringList{"x 99999999999999999999", "x 100000000000000000000"};
        QTest::newRow("Arabic-Indic digits by value")
            << QStringList{QString::fromUtf8("ملف ٢"), QString::fromUtf8("ملف ١٠")};
        // The folded key ties: code point decides, upper case (0x41..) before lower case.
        QTest::newRow("ties by code point") << QStringList{"PLAN", "Plan", "plan", "plán"};
        // U+FF21 (fullwidth A) is no plain "a" and sorts by code point, before U+1F600, which
        // UTF-16 order would reverse.
        QTest::newRow("beyond the BMP") << QStringList{QString::fromUtf8("\xEF\xBC\xA1"),
                                                       QString::fromUtf8("\xF0\x9F\x98\x80")};
        QTest::newRow("prefix first") << QStringList{"", "a", "a1", "a1a", "ab"};
    }

    void orders_names()
    {
        QFETCH(QStringList, expected);
        // Every shuffle of the list sorts back to the same order: the order is strict and total.
        std::mt19937 rng(7);
        // The generator is seeded once outside the loop, so the rounds continue one sequence of
        // shuffles, and a failure repeats identically on the next run.
        for (int round = 0; round < 20; ++round) {
            QStringList names = expected;
            std::shuffle(names.begin(), names.end(), rng);
            std::sort(names.begin(), names.end(), natural_order::less);
            QCOMPARE(names, expected);
        }
        // Checking both directions catches a tie, where neither name is less than the other. A
        // list with fewer than two names skips the loop.
        for (qsizetype i = 0; i + 1 < expected.size(); ++i) {
            QVERIFY2(natural_order::less(expected[i], expected[i + 1]), qPrintable(expected[i]));
            QVERIFY2(!natural_order::less(expected[i + 1], expected[i]), qPrintable(expected[i + 1]));
        }
    }

    void keys_fold_case_and_accents_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("accent") << "Canción" << "cancion";
        QTest::newRow("precomposed and combining") << QString::fromUtf8("e\xCC\x81") << QString::fromUtf8("\xC3\xA9");
        QTest::newRow("Greek final sigma") << QString::fromUtf8("ΣΟΦΟΣ") << QString::fromUtf8("σοφος");
    }

    void keys_fold_case_and_accents()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        // Equal keys do not make names equal for less(): "plan" and "plán" above still have a
        // fixed order.
        QCOMPARE(natural_order::compare_keys(natural_order::key(a), natural_order::key(b)), 0);
    }
};

TANDU_TEST_MAIN(TestNaturalOrder)
#include "test_natural_order.moc"
