// Full-text search over a vault of 10,000 notes in 500 folders (about 50 MB) for a word with fewer
// than 50 hits, against `grep -ril` of the same word on the same folder: the two in turns A B A B,
// first with every core the machine gives (search_content uses its thread pool, grep one thread),
// then again with the whole run held to one core by `taskset`, where neither side can spread out.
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

// Times both sides over the vault at `root` with the CPUs this process may use, and prints them.
void run_pairs(const QString &root, int expected, const QString &label)
{
    FileManager fm(root);
    // One untimed pass of each, so both read from the page cache.
    fm.search_content(bench_vault::kRareWord);
    {
        QProcess warm;
        warm.start("grep", {"-ril", bench_vault::kRareWord, root});
        warm.waitForFinished(-1);
    }
    Pairs pairs;
    for (int i = 0; i < pairs_per_figure; ++i) {
        QElapsedTimer t;
        t.start();
        const int hits = int(fm.search_content(bench_vault::kRareWord).size());
        const double ours = double(t.nsecsElapsed()) / 1e6;
        if (hits != expected)
            qFatal("expected %d hits, got %d", expected, hits);
        t.restart();
        QProcess p;
        p.start("grep", {"-ril", bench_vault::kRareWord, root});
        p.waitForFinished(-1);
        const double grep = double(t.nsecsElapsed()) / 1e6;
        if (p.readAllStandardOutput().count('\n') != expected)
            qFatal("grep disagrees");
        pairs.add(ours, grep);
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    pairs.print(QStringLiteral("search, 10000 notes, %1 hits, %2 (%3 CPU(s) allowed, %4 search threads)")
                    .arg(expected)
                    .arg(label)
                    .arg(CPU_COUNT(&cpus))
                    .arg(QThread::idealThreadCount()),
                "search", "grep -ril");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // "bench_search pairs ROOT EXPECTED LABEL": the timed part alone, on a vault made before; the
    // one-core run starts itself this way under taskset.
    if (args.value(1) == QLatin1String("pairs") && args.size() == 5) {
        run_pairs(args.value(2), args.value(3).toInt(), args.value(4));
        return 0;
    }

    QTemporaryDir tmp;
    const QString root = tmp.path() + "/vault";
    const int expected = bench_vault::make(root, 10000, 500, 5000, 30);
    run_pairs(root, expected, QStringLiteral("all cores"));

    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &cpus))
        ++first;
    QProcess one;
    one.setProcessChannelMode(QProcess::ForwardedChannels);
    one.start("taskset", {"-c", QString::number(first), QCoreApplication::applicationFilePath(), "pairs", root,
                          QString::number(expected), "one core (taskset)"});
    one.waitForFinished(-1);
    if (one.exitStatus() != QProcess::NormalExit || one.exitCode() != 0)
        qFatal("the one-core run failed (is taskset installed?)");
    return 0;
}
