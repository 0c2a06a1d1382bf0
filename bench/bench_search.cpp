// Full-text search over a vault of 10,000 notes in 500 folders (about 50 MB) for a word with fewer
// than 50 hits, against `grep -ril` of the same word on the same folder in the same run. Then an
// accented query that no byte pre-filter can settle, over the notes as written (composed) and over
// a copy whose every note is in decomposed form (as some systems write "ó"), alternated A B A B, so
// the cost of comparing in canonical form shows.
#include "bench_support.h"
#include "bench_vault.h"

#include "app/storage/file_manager.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/vault";
    const int expected = bench_vault::make(root, 10000, 500, 5000, 30);
    const int runs = 11;

    FileManager fm(root);
    int hits = 0;
    // One untimed pass of each, so both read from the page cache.
    fm.search_content(bench_vault::kRareWord);
    {
        QProcess warm;
        warm.start("grep", {"-ril", bench_vault::kRareWord, root});
        warm.waitForFinished(-1);
    }

    const double ours = median_ms(runs, [&] { hits = int(fm.search_content(bench_vault::kRareWord).size()); });
    if (hits != expected)
        qFatal("expected %d hits, got %d", expected, hits);
    const double grep = median_ms(runs, [&] {
        QProcess p;
        p.start("grep", {"-ril", bench_vault::kRareWord, root});
        p.waitForFinished(-1);
        if (p.readAllStandardOutput().count('\n') != expected)
            qFatal("grep disagrees");
    });
    report(QStringLiteral("search_content, 10000 notes, %1 hits").arg(hits), ours);
    report(QStringLiteral("grep -ril, same word and folder"), grep);
    std::printf("ratio search_content / grep: %.2f\n", ours / grep);

    // The worst case for accents: a query whose ASCII part ("squeda") is in nearly every note while
    // the whole never is, so every note is decoded and compared, none is a hit.
    const QString accented = QString::fromUtf8("ñandú búsqueda");
    const QString decomposed_root = tmp.path() + "/decomposed";
    for (QDirIterator it(root, {"*.md"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        const QString copy = decomposed_root + path.mid(root.size());
        QDir().mkpath(QFileInfo(copy).path());
        bench_vault::write(copy, QString::fromUtf8(f.readAll()).normalized(QString::NormalizationForm_D).toUtf8());
    }
    FileManager decomposed(decomposed_root);
    qsizetype found = 0;
    fm.search_content(accented);
    decomposed.search_content(accented);
    const Comparison c = alternate_ms(
        runs, [&] { found += fm.search_content(accented).size(); },
        [&] { found += decomposed.search_content(accented).size(); });
    if (found != 0)
        qFatal("expected no hits, got %lld", qlonglong(found));
    report_comparison(QStringLiteral("accented query, no hits, composed notes"),
                      QStringLiteral("accented query, no hits, decomposed notes"), c);
    const double grep_accented = median_ms(runs, [&] {
        QProcess p;
        p.start("grep", {"-ril", accented, root});
        p.waitForFinished(-1);
    });
    report(QStringLiteral("grep -ril, accented query, composed notes"), grep_accented);

    // One 10 MB note, as written and decomposed (read block by block), and one of a single letter
    // under 2 MB of alternating combining marks; the accented query again finds nothing.
    QRandomGenerator rng(7);
    const QString big = QString::fromUtf8(bench_vault::prose(rng, 10 << 20));
    QString marks = QStringLiteral("a");
    while (marks.size() < (2 << 20))
        marks += QString::fromUtf8("\u0323\u0301");
    const QString big_root = tmp.path() + "/big";
    for (const char *kind : {"composed", "decomposed", "marks"})
        QDir().mkpath(big_root + "/" + kind);
    bench_vault::write(big_root + "/composed/n.md", big.toUtf8());
    bench_vault::write(big_root + "/decomposed/n.md", big.normalized(QString::NormalizationForm_D).toUtf8());
    bench_vault::write(big_root + "/marks/n.md", marks.toUtf8());
    for (const char *kind : {"composed", "decomposed", "marks"}) {
        FileManager one(big_root + "/" + kind);
        const double ms = median_ms(5, [&] { found += one.search_content(accented).size(); });
        report(QStringLiteral("accented query, one note of %1 MB, %2").arg(QFileInfo(big_root + "/" + kind + "/n.md").size() >> 20).arg(kind), ms);
    }
    if (found != 0)
        qFatal("expected no hits");
    return 0;
}
