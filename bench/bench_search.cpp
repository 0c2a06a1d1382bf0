// Full-text search over a vault of 10,000 notes in 500 folders (about 50 MB) for a word with fewer
// than 50 hits, against `grep -ril` of the same word on the same folder in the same run.
#include "bench_support.h"
#include "bench_vault.h"

#include "app/storage/file_manager.h"

#include <QCoreApplication>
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

    const double ours = median_ms(runs, [&] { hits = int(fm.search_content(bench_vault::kRareWord).hits.size()); });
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
    return 0;
}
