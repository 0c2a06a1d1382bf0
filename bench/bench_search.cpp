// Full-text search over a vault of 10,000 notes in 500 folders (about 50 MB), against `grep -ril`
// of the same word on the same folder, the two sides alternated A B A B so both meet the same page
// cache and machine load. Two words: a rare one (30 notes) and a common one found in every note,
// the worst case of the result list: every note's matches counted, the best fifty kept, the rest
// only counted for the "Más de 50 resultados" row.
#include "bench_support.h"
#include "bench_vault.h"

#include "app/storage/file_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

void spread(const QString &what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%-52s min %8.1f  median %8.1f  max %8.1f ms\n", qPrintable(what), values.front(),
                values[values.size() / 2], values.back());
    std::fflush(stdout);
}

int grep_files(const QString &word, const QString &root)
{
    QProcess p;
    p.start("grep", {"-ril", word, root});
    p.waitForFinished(-1);
    return int(p.readAllStandardOutput().count('\n'));
}

void compare(FileManager &fm, const QString &root, const QString &word, int expected_notes, int runs)
{
    fm.search_content(word); // untimed: both sides then read from the page cache
    grep_files(word, root);
    std::vector<double> ours, grep, ratios;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const SearchResults result = fm.search_content(word);
        const double a = double(t.nsecsElapsed()) / 1e6;
        if (result.total != expected_notes)
            qFatal("expected %d notes, the search counted %d", expected_notes, int(result.total));
        t.restart();
        if (grep_files(word, root) != expected_notes)
            qFatal("grep disagrees");
        const double b = double(t.nsecsElapsed()) / 1e6;
        ours.push_back(a);
        grep.push_back(b);
        ratios.push_back(a / b);
    }
    spread(QStringLiteral("search_content \"%1\" (%2 notes)").arg(word).arg(expected_notes), ours);
    spread(QStringLiteral("grep -ril \"%1\"").arg(word), grep);
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-52s min %8.2f  median %8.2f  max %8.2f\n", "ratio search / grep, per pair", ratios.front(),
                ratios[ratios.size() / 2], ratios.back());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/vault";
    const int rare = bench_vault::make(root, 10000, 500, 5000, 30);
    FileManager fm(root);
    compare(fm, root, bench_vault::kRareWord, rare, 11);
    compare(fm, root, QStringLiteral("proyecto"), 10000, 11);
    return 0;
}
