#include "archive_readers.h"
#include "test_support.h"

#include "app/storage/parallel_gzip.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>

class TestBackupGzip : public QObject {
    Q_OBJECT
private slots:
    void unpacks_as_one_stream_data()
    {
        QTest::addColumn<int>("size");
        const int block = 1024 * 1024;
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("exactly one block") << block;
        QTest::newRow("several blocks and a tail") << 3 * block + 5;
        QTest::newRow("ends on a block boundary") << 4 * block;
    }

    // The blocks are deflated apart; gzip itself must see one member with the right CRC and size.
    void unpacks_as_one_stream()
    {
        QFETCH(int, size);
        // Text-like input with repeats that cross block boundaries, and some noise.
        QByteArray input;
        QRandomGenerator rng(7);
        while (input.size() < size) {
            input += "línea " + QByteArray::number(rng.bounded(500)) + " de una nota repetida\n";
            if (rng.bounded(10) == 0)
                input += QByteArray::number(rng.generate64(), 36);
        }
        input.truncate(size);

        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ParallelGzip gzip(out, 9);
        // Odd write sizes, as the archive library hands over its records.
        for (qsizetype at = 0; at < input.size(); at += 10240 + 7)
            QVERIFY(gzip.write(input.constData() + at, size_t(std::min<qsizetype>(10240 + 7, input.size() - at))));
        QVERIFY(gzip.finish());

        QTemporaryDir tmp;
        test_support::write_file(tmp.path(), "s.gz", out.data());
        QCOMPARE(archive_readers::run("gzip", {"-t", tmp.path() + "/s.gz"}).code, 0);
        const auto unpacked = archive_readers::run("gzip", {"-dc", tmp.path() + "/s.gz"});
        QCOMPARE(unpacked.code, 0);
        QCOMPARE(unpacked.out.size(), input.size());
        QVERIFY(unpacked.out == input);
        // One member, whose trailer holds the whole size ("gzip -l" reads the last trailer).
        const auto listed = archive_readers::run("gzip", {"-l", tmp.path() + "/s.gz"});
        QVERIFY2(listed.out.contains(" " + QByteArray::number(size) + " "), listed.out.constData());
    }
};

TANDU_TEST_MAIN(TestBackupGzip)
#include "test_parallel_gzip.moc"
