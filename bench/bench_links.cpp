// Medians of the vault's file index and of the link update, on a vault of 10,000 notes generated at
// run time: building the index, finding an attachment by its bare name (against the walk of the
// vault that finding it took before the index, alternated A B A B), and renaming a note that 1,000
// notes link to, with the longest stall of the window's event loop while it runs.
#include "bench_support.h"
#include "bench_vault.h"

#include "app/markdown/link_rewriter.h"
#include "app/storage/file_manager.h"
#include "app/storage/vault_file_index.h"
#include "app/storage/vault_walk.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/managers/link_update_manager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QLabel>

namespace {

constexpr int kNotes = 10000;
constexpr int kFolders = 100;
constexpr int kLinking = 1000;

double ms_since(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void spread(const char *what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("    %-56s min %9.3f  median %9.3f  max %9.3f\n", what, values.front(), values[values.size() / 2],
                values.back());
}

// The search by name as it was before the index: a walk of the vault per reference.
std::optional<QString> walk_for(const QString &root, const QString &name)
{
    std::optional<QString> found;
    walk_vault(root, WalkOptions{}, [&](const WalkFolder &folder) {
        for (const vault_fs::DirEntry &e : folder.entries)
            if (!e.is_dir && e.name == name) {
                found = vault_fs::join(folder.path, e.name);
                return false;
            }
        return true;
    });
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setOrganizationName("TanduBench");
    app.setApplicationName("bench_links");
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/vault";
    bench_vault::make(root, kNotes, kFolders, 1200, 1);
    // Attachments deep in a folder of their own, named nowhere else; the one looked up lies last.

    for (int s = 0; s < 20; ++s)
        QDir().mkpath(QStringLiteral("%1/Adjuntos/Sub %2").arg(root).arg(s));
    for (int i = 0; i < 500; ++i)
        bench_vault::write(QStringLiteral("%1/Adjuntos/Sub %2/img %3.png").arg(root).arg(i % 20).arg(i), "png");

    // ---- the index ------------------------------------------------------------------------------
    std::vector<double> builds;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        VaultFileIndex index(root);
        index.wait_until_built();
        builds.push_back(ms_since(t));
    }
    std::sort(builds.begin(), builds.end());
    report("index build, 10,000 notes + 500 images (worker thread)", builds[builds.size() / 2]);
    spread("index build", builds);

    FileManager fm(root);
    fm.file_index->wait_until_built();
    const QString note = "Carpeta 050/Nota 50.md";
    const QString wanted = "img 499.png";
    if (!fm.resolve_embed(wanted, note).found() || !walk_for(root, wanted))
        qFatal("the image is not found");
    // A = the resolver with its index (per reference), B = a walk of the vault (per reference).
    std::vector<double> with_index, with_walk, ratios;
    for (int pair = 0; pair < 7; ++pair) {
        const double a = median_ms(101, [&] { fm.resolve_embed(wanted, note); });
        const double b = median_ms(5, [&] { walk_for(root, wanted); });
        with_index.push_back(a);
        with_walk.push_back(b);
        ratios.push_back(b / a);
    }
    std::sort(with_index.begin(), with_index.end());
    std::sort(with_walk.begin(), with_walk.end());
    report("resolve a bare image name found deep (index)", with_index[with_index.size() / 2]);
    report("the same by walking the vault (before the index)", with_walk[with_walk.size() / 2]);
    spread("index lookup, ms per reference", with_index);
    spread("walk, ms per reference", with_walk);
    spread("walk / index, per pair", ratios);
    report("resolve a name that is nowhere (index)", median_ms(101, [&] { fm.resolve_embed("falta.png", note); }));

    // ---- a rename that 1,000 notes link to ------------------------------------------------------
    const QString target_old = "Carpeta 000/Destino lejano.md";
    const QString target_new = "Carpeta 000/Destino final.md";
    bench_vault::write(root + "/" + target_old, "# Destino lejano\n");
    for (int n = 0; n < kLinking; ++n) {
        const QString id = QStringLiteral("Carpeta %1/Nota %2.md").arg((n * 7) % kFolders, 3, 10, QLatin1Char('0')).arg(n * 7);
        QFile f(root + "/" + id);
        if (!f.open(QIODevice::Append))
            qFatal("cannot open %s", qPrintable(id));
        f.write("\nVer [[Destino lejano]] y [más](../Carpeta%20000/Destino%20lejano.md#Llegada).\n");
    }
    fm.file_index->refresh_folder(root);
    QTest::qWait(1500); // the index takes in the new note

    // Scan and rewrite alone, as the worker thread runs them, renaming back and forth.
    std::vector<double> scans, applies;
    QString from = target_old, to = target_new;
    for (int run = 0; run < 6; ++run) {
        if (fm.rename_item(from, QFileInfo(to).completeBaseName()) != to)
            qFatal("rename failed");
        const LinkRewriter rewriter(fm.file_index->file_ids(), {{from, to}}, EmbedResolver::fallback_folder_ids(QString()));
        QElapsedTimer t;
        t.start();
        const QStringList ids = rewriter.notes_to_update(root, fm.file_index->note_ids());
        scans.push_back(ms_since(t));
        if (ids.size() != kLinking)
            qFatal("found %lld notes to update", (long long)ids.size());
        t.restart();
        const LinkRewriter::Applied applied = rewriter.apply(root, ids);
        applies.push_back(ms_since(t));
        if (applied.rewritten.size() != kLinking)
            qFatal("rewrote %lld notes", (long long)applied.rewritten.size());
        std::swap(from, to);
    }
    std::sort(scans.begin(), scans.end());
    std::sort(applies.begin(), applies.end());
    report("find the 1,000 linking notes among 10,000 (thread)", scans[scans.size() / 2]);
    report("rewrite the 1,000 notes atomically (thread)", applies[applies.size() / 2]);
    spread("scan", scans);
    spread("rewrite", applies);

    // The whole flow as the window runs it, the question answered at once: its total time and the
    // longest the event loop waited meanwhile.
    ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::accept(); });
    // A window that has drawn text already, as the main window has by the time anything is renamed.
    QLabel window(QStringLiteral("Tandu: una ventana con texto, como la principal"));
    window.resize(800, 600);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the window was never shown");
    QTest::qWait(50);
    LinkUpdateManager updates(&fm, &window);
    std::vector<double> totals, stalls;
    for (int run = 0; run < 6; ++run) {
        if (fm.rename_item(from, QFileInfo(to).completeBaseName()) != to)
            qFatal("rename failed");
        QSignalSpy finished(&updates, &LinkUpdateManager::finished);
        StallMeter meter;
        QElapsedTimer t;
        t.start();
        meter.start();
        updates.entry_moved(from, to);
        if (!finished.wait(60000))
            qFatal("the update never finished");
        stalls.push_back(meter.stop());
        totals.push_back(ms_since(t));
        std::printf("    run %d: %.1f ms, longest stall %.1f ms\n", run + 1, totals.back(), stalls.back());
        if (finished.first().first().toInt() != kLinking)
            qFatal("updated %d notes", finished.first().first().toInt());
        std::swap(from, to);
    }
    std::sort(totals.begin(), totals.end());
    std::sort(stalls.begin(), stalls.end());
    report("rename linked from 1,000 notes: question to reloaded (window)", totals[totals.size() / 2]);
    report("  longest event-loop stall meanwhile", stalls[stalls.size() / 2]);
    spread("total", totals);
    spread("longest stall", stalls);
    ModernDialog::set_test_responder({});
    return 0;
}
