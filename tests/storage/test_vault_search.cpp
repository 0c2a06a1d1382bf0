// The vault's full-text scan: which notes it reads, in which order, the snippets it cuts, and that
// a huge note read block by block gives exactly what reading it whole gives.
#include "test_support.h"

#include "app/storage/file_manager.h"
#include "app/storage/vault_search.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using test_support::write_file;

// Each test writes its notes to a fresh temporary folder and compares what the scan returns with
// values spelled out in the test, so tests share no state and can run in any order. Most go
// through FileManager::search_content; the match-count and block tests call
// vault_search::scan_file on one file, and the last feeds the UTF-8 decoder directly. A slot whose
// name ends in _data fills a table, and Qt Test runs the slot of the same name once for each row,
// which QFETCH reads by column name.
class TestSearchContent : public QObject {
    Q_OBJECT

private:
    // Keeps the order of the hits, so a test about ranking compares this list as it is, and a test
    // about which notes match sorts it first.
    static QStringList paths(const SearchResults &results)
    {
        QStringList out;
        for (const SearchHit &h : results.hits)
            out << h.path;
        return out;
    }

private slots:
    void matches_ignoring_case()
    {
        QTemporaryDir dir;
        write_file(dir.path(), "upper.md", "THE PLAN IS READY");
        write_file(dir.path(), "mixed.md", "our Plan");
        write_file(dir.path(), "none.md", "nothing here");
        FileManager fm(dir.path());
        QStringList found = paths(fm.search_content("plan"));
        // Both notes hold one match; sorting keeps the ranking rule out of a test that is about
        // letter case.
        found.sort();
        QCOMPARE(found, (QStringList{"mixed.md", "upper.md"}));
        // An upper-case query is lower-cased by the scan too.
        QCOMPARE(fm.search_content("PLAN").hits.size(), 2);
    }

    void which_files_are_read()
    {
        QTemporaryDir dir;
        write_file(dir.path(), "a.md", "needle");
        write_file(dir.path(), "b.MD", "needle");         // upper-case extension: not a note
        write_file(dir.path(), "c.txt", "needle");
        write_file(dir.path(), ".hidden.md", "needle");   // hidden note files are searched
        write_file(dir.path(), ".git/d.md", "needle");    // hidden folders are not
        write_file(dir.path(), "Sub/.cache/e.md", "needle");
        write_file(dir.path(), "Sub/f.md", "needle");
        FileManager fm(dir.path());
        QStringList found = paths(fm.search_content("needle"));
        found.sort();
        // QStringList::sort compares by character code here: "." comes before "S", and capitals
        // before small letters, which puts "Sub/f.md" ahead of "a.md".
        QCOMPARE(found, (QStringList{".hidden.md", "Sub/f.md", "a.md"}));
    }

    // Most matches first; equal counts by note id in natural order ("n2" before "n10"), wherever
    // the notes lie in the walk.
    void hits_come_by_match_count_then_path()
    {
        QTemporaryDir dir;
        write_file(dir.path(), "Sub/Deep/c.md", "hit hit hit");
        write_file(dir.path(), "Sub/b.md", "x hit");
        write_file(dir.path(), "a.md", "hit, HIT");
        write_file(dir.path(), "n10.md", "hit hit");
        write_file(dir.path(), "n2.md", "Hit hit");
        write_file(dir.path(), "none.md", "miss");
        FileManager fm(dir.path());
        const SearchResults results = fm.search_content("hit");
        // The count outranks the path: "Sub/Deep/c.md" leads with three. The three notes with two
        // follow by id, then "Sub/b.md" with one, although its folder was also the winner's.
        QCOMPARE(paths(results), (QStringList{"Sub/Deep/c.md", "a.md", "n2.md", "n10.md", "Sub/b.md"}));
        QList<int> counts;
        for (const SearchHit &h : results.hits)
            counts << h.match_count;
        QCOMPARE(counts, (QList<int>{3, 2, 2, 2, 1}));
        QCOMPARE(results.total, 5);
        QVERIFY(!results.truncated());
    }

    // Past fifty hits the list keeps the best fifty and says how many matched in all; the ones cut
    // are those of fewest matches, wherever the walk found them.
    void cut_at_fifty_keeps_the_best_and_counts_all()
    {
        QTemporaryDir dir;
        // Of 120 notes, the 40 whose number divides by 3 miss and 80 match. The remainder by 7
        // spreads them over seven folders, so the notes with two hits do not lie together in the
        // walk.
        for (int i = 0; i < 120; ++i)
            write_file(dir.path(), QString("F%1/n%2.md").arg(i % 7).arg(i),
                       i % 3 == 0 ? "miss" : (i % 5 == 0 ? "hit hit" : "hit"));
        FileManager fm(dir.path());
        const SearchResults results = fm.search_content("hit");
        QCOMPARE(results.hits.size(), 50);
        // The total counts matching notes, not occurrences: 80, although some of them hold "hit"
        // twice.
        QCOMPARE(results.total, 80);
        QVERIFY(results.truncated());
        int doubles = 0;
        // Adds 1 for each note written as "hit hit": 24 multiples of 5 less the 8 that also divide
        // by 3 gives 16. The fifty kept must then be those 16 followed by 34 notes with a single
        // hit.
        for (int i = 0; i < 120; ++i)
            doubles += i % 3 != 0 && i % 5 == 0;
        for (int r = 0; r < 50; ++r)
            QCOMPARE(results.hits[r].match_count, r < doubles ? 2 : 1);
    }

    // The expected snippets carry "..." at both ends even where the whole note fits, as in the
    // first row. The padding of 50 is longer than the 40 characters of context, so the cut shows
    // on both sides.
    void snippet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("marked");
        const QString pre = QString(50, 'a');
        const QString post = QString(50, 'b');
        QTest::newRow("hit at the very start") << "Plan for the week" << "plan" << "...Plan for the week..." << "Plan";
        QTest::newRow("forty characters each side")
            << pre + "KEY" + post << "key" << "..." + QString(40, 'a') + "KEY" + QString(40, 'b') + "..." << "KEY";
        // "\r\n" becomes one space, not two, and a lone "\r" counts as a line break as well.
        QTest::newRow("line breaks become spaces") << "one\ntwo\r\nthree\rfour" << "two"
                                                   << "...one two three four..." << "two";
        QTest::newRow("first occurrence only") << "x key y key z" << "key" << "...x key y key z..." << "key";
        // Lower-casing "İ" gives two characters; the snippet is still cut from the text as read.
        QTest::newRow("dotted capital I before the hit")
            << QString("İİİİİ") + QString(45, 'c') + "key" + post << "key"
            << "..." + QString(40, 'c') + "key" + QString(40, 'b') + "..." << "key";
        // The lower-cased query is one unit longer than the word in the note, 9 against 8, so the
        // highlight has to take its length from the text matched and not from the query.
        QTest::newRow("query matching the lower case of İ")
            << QString(45, 'c') + "İstanbul" + post << QString("İstanbul").toLower()
            << "..." + QString(40, 'c') + "İstanbul" + QString(40, 'b') + "..." << "İstanbul";
        // U+212A lower-cases to a plain "k", yet the snippet and the highlight must still show the
        // sign that the note holds.
        QTest::newRow("Kelvin sign matches k") << QString("10 \u212Aelvin") << "kelvin" << QString("...10 \u212Aelvin...") << QString("\u212Aelvin");
        QTest::newRow("accented query") << "La Canción del Mar" << QString("canción") << "...La Canción del Mar..." << "Canción";
    }

    void snippet()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, snippet);
        QFETCH(QString, marked);
        QTemporaryDir dir;
        write_file(dir.path(), "n.md", text.toUtf8());
        FileManager fm(dir.path());
        const QList<SearchHit> hits = fm.search_content(query).hits;
        // Checked before any indexing: hits[0] on an empty list would be out of range.
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].snippet, snippet);
        QCOMPARE(hits[0].title, QString("n"));
        // The highlight covers the first hit as it stands in the snippet.
        QCOMPARE(hits[0].snippet.mid(hits[0].snippet_match_start, hits[0].snippet_match_length), marked);
    }

    void counts_matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("count");
        QTest::newRow("once") << "a plan" << "plan" << 1;
        QTest::newRow("any case") << "Plan PLAN plan pLaN" << "plan" << 4;
        QTest::newRow("inside words") << "planeta, planes, aeroplano" << "plan" << 3;
        // Each match is consumed before the search goes on: units 0-1 and 2-3 match and the fifth
        // "a" is left over, giving 2 rather than 4.
        QTest::newRow("no overlaps") << "aaaaa" << "aa" << 2;
        QTest::newRow("across lines") << "uno\ndos uno\r\nuno" << "uno" << 3;
        // The query holds a newline itself, so matching has to see the line break; turning breaks
        // into spaces belongs to the snippet.
        QTest::newRow("over a line break") << "fin\ninicio" << "fin\nini" << 1;
        QTest::newRow("accents count as written") << "canción cancion CANCIÓN" << QString("canción") << 2;
    }

    void counts_matches()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(int, count);
        QTemporaryDir dir;
        write_file(dir.path(), "n.md", text.toUtf8());
        // Goes past the file manager, so the test lower-cases the query itself before handing it
        // to scan_file.
        const auto match = vault_search::scan_file(dir.filePath("n.md"), query.toLower());
        QVERIFY(match.has_value());
        QCOMPARE(match->match_count, count);
    }

    void matches_any_normalisation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("snippet"); // empty: no hit
        const QString nfc = QString::fromUtf8("La Canción del Mar");
        const QString nfd = nfc.normalized(QString::NormalizationForm_D);
        // Guards the table: if both forms were equal, the composed and decomposed rows would all
        // test the same thing. They differ because "ó" is one unit composed and two decomposed,
        // "o" plus U+0301.
        QVERIFY(nfc != nfd);
        const QString q_nfc = QString::fromUtf8("canción");
        const QString q_nfd = q_nfc.normalized(QString::NormalizationForm_D);
        QTest::newRow("composed text, composed query") << nfc << q_nfc << "..." + nfc + "...";
        QTest::newRow("composed text, decomposed query") << nfc << q_nfd << "..." + nfc + "...";
        QTest::newRow("decomposed text, composed query") << nfd << q_nfc << "..." + nfd + "...";
        QTest::newRow("decomposed text, decomposed query") << nfd << q_nfd << "..." + nfd + "...";
        QTest::newRow("decomposed upper case") << nfd.toUpper() << q_nfc << "..." + nfd.toUpper() + "...";
        // Characters, not code points: the bare letter does not match an accented one.
        QTest::newRow("no accent in the query") << nfd << QString("cancion") << QString();
        // Marks in another order, same character.
        QTest::newRow("marks in another order") << QString::fromUtf8("x q̣́ y") << QString::fromUtf8("q̣́")
                                                << QString::fromUtf8("...x q̣́ y...");
        // The query ends on a letter with two marks in the middle of a word, so the hit has to
        // take in both marks and stop before "ng".
        QTest::newRow("stacked marks") << QString::fromUtf8("tiếng") << QString::fromUtf8("tiế") << QString::fromUtf8("...tiếng...");
        QTest::newRow("Hangul from jamo") << QString::fromUtf8("각 ok") << QString::fromUtf8("각")
                                          << QString::fromUtf8("...각 ok...");
        // A sign that is canonically another letter (the Ångström sign is "Å").
        QTest::newRow("singleton decomposition") << QString::fromUtf8("5 \u212B de largo") << QString::fromUtf8("\u00E5")
                                                 << QString::fromUtf8("...5 \u212B de largo...");
        // Vowel signs that join without being combining marks by class (Oriya "o" from "e" + "aa").
        QTest::newRow("spacing vowel signs") << QString::fromUtf8("\u0B15\u0B47\u0B3E x") << QString::fromUtf8("\u0B15\u0B4B")
                                             << QString::fromUtf8("...\u0B15\u0B47\u0B3E x...");
        // Outside the basic plane: a musical note stored precomposed, searched in its two parts.
        QTest::newRow("beyond the basic plane") << QString::fromUtf8("do \U0001D15E re")
                                                << QString::fromUtf8("\U0001D157\U0001D165")
                                                << QString::fromUtf8("...do \U0001D15E re...");
        // A letter under a thousand marks is compared as it stands; the text around it still is.
        const QString piled = "antes a" + QString::fromUtf8("\u0323\u0301").repeated(500) + QString::fromUtf8(" después");
        // The expected context is the 40 units just before "después": 39 of the piled marks and
        // the space. The -1 is there because the size of " después" already counts that space,
        // which belongs to the 40.
        QTest::newRow("a letter under a pile of marks") << piled << QString::fromUtf8("después")
                                                        << "..." + piled.right(40 + QString::fromUtf8(" después").size() - 1) + "...";
        // A character whose canonical form is ASCII: found although the bytes hold no ";".
        QTest::newRow("Greek question mark") << QString::fromUtf8("uno; dos") << QString("uno; dos")
                                             << QString::fromUtf8("...uno; dos...");
        // Long text around the hit: forty characters each side, counted in the text as read.
        const QString long_text = QString(60, 'a') + nfd + QString(60, 'b');
        // "Canci" stops short of the accented letter, so it is found in either form. It starts at
        // 63, after 60 padding letters and "La ", which puts the start of the snippet at 23.
        const qsizetype at = long_text.indexOf("Canci");
        const qsizetype end = at + QString::fromUtf8("Canción").size();
        QTest::newRow("context cut in the decomposed text")
            << long_text << q_nfc << "..." + long_text.mid(at - 40, end + 40 - (at - 40)) + "...";
    }

    void matches_any_normalisation()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, snippet);
        QTemporaryDir dir;
        write_file(dir.path(), "n.md", text.toUtf8());
        FileManager fm(dir.path());
        const QList<SearchHit> hits = fm.search_content(query).hits;
        // A row that expects no hit ends here, since the checks below index hits[0].
        if (snippet.isEmpty()) {
            QCOMPARE(hits.size(), 0);
            return;
        }
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].snippet, snippet);
        // Whatever the forms, the snippet is a piece of the text as read around the hit.
        QVERIFY(text.contains(hits[0].snippet.mid(3).chopped(3)));
        // Both sides are lower-cased and then composed, so the check holds whichever form the note
        // and the query were written in.
        QVERIFY(hits[0].snippet.toLower().normalized(QString::NormalizationForm_C)
                    .contains(query.toLower().normalized(QString::NormalizationForm_C)));
    }

    void invalid_utf8_is_dropped_not_fatal()
    {
        QTemporaryDir dir;
        // 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte sequence that "(" cannot finish.
        // Only the bad byte goes in each case: "plan" closes up into a match and "(" stays. The
        // literal is split after \xff because the "a" that follows would be read as another hex
        // digit.
        write_file(dir.path(), "bad.md", QByteArray("pl\xff" "an and \xc3(more"));
        FileManager fm(dir.path());
        const QList<SearchHit> hits = fm.search_content("plan").hits;
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].snippet, QString("...plan and (more..."));
    }

    void titles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "Plan.md" << "Plan";
        // Only the final ".md" is taken off; earlier dots, and the leading one of a hidden note,
        // belong to the title.
        QTest::newRow("dots inside") << "a.b.md" << "a.b";
        QTest::newRow("hidden") << ".notes.md" << ".notes";
    }

    void titles()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QTemporaryDir dir;
        write_file(dir.path(), file, "word");
        FileManager fm(dir.path());
        const QList<SearchHit> hits = fm.search_content("word").hits;
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].title, title);
    }

    void unreadable_note_is_reported_and_skipped()
    {
        QTemporaryDir dir;
        write_file(dir.path(), "good.md", "word");
        QVERIFY(::symlink("/nonexistent/target.md", QFile::encodeName(dir.filePath("broken.md")).constData()) == 0);
        // Opening a pipe for reading normally waits until someone opens it for writing, which
        // nobody does here. The scan has to report it without getting stuck, or the test would
        // hang.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe.md")).constData(), 0600) == 0);
        FileManager fm(dir.path());
        // Made before the search, so that the messages looked for below fall within its lifetime.
        test_support::DiagCapture diag;
        QCOMPARE(paths(fm.search_content("word")), QStringList{"good.md"});
        QVERIFY(diag.contains("Error searching broken.md: "));
        QVERIFY(diag.contains("Error searching pipe.md: "));
    }

    void linked_folders_do_not_loop()
    {
        QTemporaryDir dir;
        write_file(dir.path(), "A/n.md", "word");
        // The link leads from "A" back to the vault's root. Following it would give
        // "A/loop/A/loop/..." without end, or at least list the note again under a second path.
        QVERIFY(::symlink(QFile::encodeName(dir.path()).constData(),
                          QFile::encodeName(dir.filePath("A/loop")).constData()) == 0);
        FileManager fm(dir.path());
        QCOMPARE(paths(fm.search_content("word")), QStringList{"A/n.md"});
    }

    void stop_ends_the_scan()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 100; ++i)
            write_file(dir.path(), QString("n%1.md").arg(i), "word");
        FileManager fm(dir.path());
        // The callback says stop from its very first call, so the result is empty although all 100
        // notes match.
        QVERIFY(fm.search_content("word", [] { return true; }).hits.isEmpty());
    }

    // A note larger than the whole-read limit is scanned in blocks that overlap; the result must be
    // the one of reading it whole, wherever the hit falls relative to the block borders.
    void block_scan_equals_whole_read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("query");
        // Lines end in "\n" when the number divides by 3 and in "\r\n" otherwise, and "í" takes
        // two bytes, so block borders can fall inside a line break or a character.
        QByteArray filler;
        for (int i = 0; i < 300; ++i)
            filler += "línea " + QByteArray::number(i) + (i % 3 ? "\r\n" : "\n");
        QTest::newRow("hit near the end") << filler + "the NEEDLE here" + filler.left(30) << "needle";
        QTest::newRow("hit near the start") << "xNeedle" + filler << "needle";
        QTest::newRow("hit after a long run") << filler + filler + "ñandú needle ñandú" << "needle";
        QTest::newRow("multi-byte query") << filler + "una canción nueva" + filler << QString("canción");
        QTest::newRow("no hit") << filler + filler << "absent";
        QTest::newRow("dotted capitals before") << QByteArray(filler).replace("l", "\xc4\xb0") + "needle end" << "needle";
        // Lines that already ended in "\r\n" become "\r\r\n", a lone "\r" followed by a full
        // break, which a border can split at either point.
        QTest::newRow("crlf straddling") << QByteArray(filler).replace("\n", "\r\n") + "a\r\nneedle\r\nb" << "needle";
        // The stray byte sits inside the word: only once it is dropped do "ne" and "edle" join
        // into a match, even when a border falls next to it.
        QTest::newRow("invalid bytes") << QByteArray(filler).replace("7", "\xff\xfe") + "ne\x80" "edle" << "needle";
        QTest::newRow("emoji") << filler + "😀😀 needle 😀" << "needle";
        QTest::newRow("decomposed text, composed query")
            << filler + QString::fromUtf8("una canción nueva").normalized(QString::NormalizationForm_D).toUtf8() + filler
            << QString("canción");
        QTest::newRow("many hits across borders") << QByteArray(filler).replace("9", "Needle") + "needle" << "needle";
        // A query that overlaps itself counts left to right without overlaps: "aaaaa" holds "aa" twice.
        QTest::newRow("self-overlapping query") << filler + "aaaaa b aaa" + filler << "aa";
    }

    void block_scan_equals_whole_read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, query);
        QTemporaryDir dir;
        write_file(dir.path(), "big.md", content);
        const QString path = dir.filePath("big.md");
        // The third argument is the size up to which a note is read whole; 1 GiB is far above
        // these notes, so this is the reference result.
        const auto whole = vault_search::scan_file(path, query, qint64(1) << 30);
        // Without this, a row where both ways found nothing would pass by comparing two empty
        // results.
        if (QByteArray(QTest::currentDataTag()) != "no hit")
            QVERIFY(whole.has_value());
        // Sizes below six are shorter than "needle", so a hit spans several blocks; the odd sizes
        // move the borders to ever different places in the lines.
        for (qint64 block : {1, 2, 3, 5, 7, 13, 64, 100, 997}) {
            // A limit of 0 forces block reading however small the note is. The comparison covers
            // the whole match, not just its count.
            const auto blocks = vault_search::scan_file(path, query, 0, block);
            QCOMPARE(blocks, whole);
        }
    }

    void lossy_decoder_keeps_sequences_split_across_blocks()
    {
        // Twelve bytes with characters of one, two, three and four bytes and one invalid byte. The
        // literal is split after \xff because "b" is a hex digit too.
        const QByteArray bytes = "añ😀\xff" "b\xe2\x82\xac";
        QString whole;
        QByteArray carry;
        vault_search::decode_utf8_lossy(bytes.constData(), bytes.size(), carry, whole, true);
        QCOMPARE(whole, QString("añ😀b€"));
        // Tries all 13 cuts, both ends included. A cut at 4, for example, leaves the first byte of
        // the emoji in one part and the other three in the next.
        for (int cut = 0; cut <= bytes.size(); ++cut) {
            QString parts;
            // Holds the unfinished bytes from the first call to the second, so both must get the
            // same one, and each cut starts with it empty. The last argument is true only for the
            // final part.
            QByteArray c;
            vault_search::decode_utf8_lossy(bytes.constData(), cut, c, parts, false);
            vault_search::decode_utf8_lossy(bytes.constData() + cut, bytes.size() - cut, c, parts, true);
            QCOMPARE(parts, whole);
        }
    }
};

TANDU_TEST_MAIN(TestSearchContent)
#include "test_vault_search.moc"
