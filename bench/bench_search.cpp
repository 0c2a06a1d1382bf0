// Full-text search over a vault of 10,000 notes in 500 folders (about 50 MB), against `grep -ril`
// of the same word on the same folder, the two sides in turns A B A B so both meet the same page
// cache and machine load. Two words: a rare one (30 notes) and a common one found in every note,
// the worst case of the result list: every note's matches counted, the best fifty kept, the rest
// only counted for the "Más de 50 resultados" row. Each is timed first with every core the machine
// gives (search_content uses its thread pool, grep one thread), then again with the whole run held
// to one core by `taskset`, where neither side can spread out. Then an accented query that no byte
// pre-filter can settle, over the notes as written (composed) and over a copy whose every note is in
// decomposed form (as some systems write "ó"), alternated A B A B, and over single 10 MB notes.
#include "bench_support.h"
#include "bench_vault.h"

#include "app/storage/file_manager.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <sched.h>

namespace {

constexpr int pairs_per_figure = 11;
const QString common_word = QStringLiteral("proyecto");

int grep_files(const QString &word, const QString &root)
{
    QProcess p;
    p.start("grep", {"-ril", word, root});
    p.waitForFinished(-1);
    return int(p.readAllStandardOutput().count('\n'));
}

int allowed_cpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    return CPU_COUNT(&cpus);
}

// Times both sides for `word` over the vault at `root` with the CPUs this process may use.
void run_pairs(FileManager &fm, const QString &root, const QString &word, int expected_notes, const QString &label)
{
    fm.search_content(word); // untimed: both sides then read from the page cache
    grep_files(word, root);
    Pairs pairs;
    for (int i = 0; i < pairs_per_figure; ++i) {
        QElapsedTimer t;
        t.start();
        const SearchResults result = fm.search_content(word);
        const double ours = double(t.nsecsElapsed()) / 1e6;
        if (result.total != expected_notes)
            qFatal("expected %d notes, the search counted %d", expected_notes, int(result.total));
        t.restart();
        if (grep_files(word, root) != expected_notes)
            qFatal("grep disagrees");
        pairs.add(ours, double(t.nsecsElapsed()) / 1e6);
    }
    pairs.print(QStringLiteral("search \"%1\" (%2 notes), 10000 notes, %3 (%4 CPU(s) allowed, %5 search threads)")
                    .arg(word)
                    .arg(expected_notes)
                    .arg(label)
                    .arg(allowed_cpus())
                    .arg(QThread::idealThreadCount()),
                "search", "grep -ril");
}

void run_all(const QString &root, int rare, const QString &label)
{
    FileManager fm(root);
    run_pairs(fm, root, bench_vault::kRareWord, rare, label);
    run_pairs(fm, root, common_word, 10000, label);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // "bench_search pairs ROOT RARE LABEL": the timed part alone, on a vault made before; the
    // one-core run starts itself this way under taskset.
    if (args.value(1) == QLatin1String("pairs") && args.size() == 5) {
        run_all(args.value(2), args.value(3).toInt(), args.value(4));
        return 0;
    }

    QTemporaryDir tmp;
    const QString root = tmp.path() + "/vault";
    const int rare = bench_vault::make(root, 10000, 500, 5000, 30);
    run_all(root, rare, QStringLiteral("all cores"));

    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &cpus))
        ++first;
    QProcess one;
    one.setProcessChannelMode(QProcess::ForwardedChannels);
    one.start("taskset", {"-c", QString::number(first), QCoreApplication::applicationFilePath(), "pairs", root,
                          QString::number(rare), "one core (taskset)"});
    one.waitForFinished(-1);
    if (one.exitStatus() != QProcess::NormalExit || one.exitCode() != 0)
        qFatal("the one-core run failed (is taskset installed?)");

    FileManager fm(root);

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
        11, [&] { found += fm.search_content(accented).total; },
        [&] { found += decomposed.search_content(accented).total; });
    if (found != 0)
        qFatal("expected no hits, got %lld", qlonglong(found));
    report_comparison(QStringLiteral("accented query, no hits, composed notes"),
                      QStringLiteral("accented query, no hits, decomposed notes"), c);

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
        const double ms = median_ms(5, [&] { found += one.search_content(accented).total; });
        report(QStringLiteral("accented query, one note of %1 MB, %2")
                   .arg(QFileInfo(big_root + "/" + kind + "/n.md").size() >> 20)
                   .arg(QLatin1String(kind)),
               ms);
    }
    if (found != 0)
        qFatal("expected no hits");
    return 0;
}
