// Full-text search over a vault of 10,000 notes in 500 folders (about 50 MB), against `grep -ril`
// of the same word on the same folder, the two sides in turns A B A B so both meet the same page
// cache and machine load. Two words: a rare one (30 notes) and a common one found in every note,
// the worst case of the result list: every note's matches counted, the best fifty kept, the rest
// only counted for the "Más de 50 resultados" row. Each is timed first with every core the machine
// gives (search_content uses its thread pool, grep one thread), then again with the whole run held
// to one core by `taskset`, where neither side can spread out.
#include "bench_support.h"
#include "bench_vault.h"

#include "app/storage/file_manager.h"

#include <QCoreApplication>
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
    return 0;
}
