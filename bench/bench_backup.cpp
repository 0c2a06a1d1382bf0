// Backup throughput on a generated vault (10,000 notes of about 8 KB of Markdown-like text, 200
// images of 500 KB of random bytes), next to the command-line tools on the same folder in the same
// run. Levels: our ZIP and `zip -qr` deflate at 6; our tar.gz is gzip 9, so it is shown next to
// `tar czf` (gzip 6) and `tar -I "gzip -9"` (like with like).
//   bench_backup [runs=3] [keep-dir]

#include "bench_support.h"

#include "app/storage/backup_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

// Builds a sample vault on disk, then times backups of it made by BackupManager and by zip and tar
// run through a shell. The cases run one after another on the same unchanged folder, and each
// prints one row with median time, speed and archive size. Archives go to an out folder beside the
// vault, so they are neither measured nor packed as input. The shell commands use paths relative
// to the base folder, while the in-process cases use absolute ones.
const char *const words[] = {"nota", "vault", "proyecto", "reunión", "tarea", "idea", "código", "lista",
                             "**importante**", "`inline`", "[enlace](otra.md)", "fecha", "resumen",
                             "pendiente", "hecho", "el", "la", "de", "que", "y", "en", "un", "para"};

void make_vault(const QString &root)
{
    // The fixed seed makes each generated vault identical, so figures from separate runs can be
    // compared.
    QRandomGenerator rng(42);
    for (int i = 0; i < 10000; ++i) {
        QByteArray text = "# Nota " + QByteArray::number(i) + "\n\n";
        while (text.size() < 8000) {
            text += words[rng.bounded(int(std::size(words)))];
            text += rng.bounded(12) == 0 ? "\n\n" : " ";
        }
        // 40 and 7 share no factor, so the notes spread over 280 folders of about 36 each; note 45
        // lands in carpeta5/sub3.
        const QString dir = QString("%1/carpeta%2/sub%3").arg(root).arg(i % 40).arg(i % 7);
        QDir().mkpath(dir);
        QFile f(dir + QString("/nota%1.md").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    QDir().mkpath(root + "/images");
    for (int i = 0; i < 200; ++i) {
        QByteArray data(500 * 1024, Qt::Uninitialized);
        // Fills in 32-bit words: 512,000 bytes are exactly 128,000 words, so no uninitialized tail
        // is left. Random data hardly compresses, as with real image files.
        rng.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        QFile f(root + QString("/images/img%1.png").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
}

void shell(const QString &dir, const QString &command)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("sh", {"-c", command});
    // No time limit, since packing the vault may outlast the default 30 seconds.
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::printf("command failed: %s\n", qPrintable(command));
}

void line(const QString &what, double ms, qint64 bytes, const QString &out)
{
    // Speed counts input bytes, not archive bytes, in decimal megabytes: 180 MB in 2000 ms gives
    // 90 MB/s.
    std::printf("%-52s %7.2f s %8.1f MB/s  %7.1f MB out\n", qPrintable(what), ms / 1000.0,
                double(bytes) / 1e6 / (ms / 1000.0), double(QFileInfo(out).size()) / 1e6);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir tmp;
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    const QString vault = base + "/BenchVault";
    const QString out = base + "/out";
    QDir().mkpath(out);
    // Only the folder's existence is tested, so after changing make_vault a kept folder must be
    // deleted for the change to show.
    if (!QDir(vault).exists())
        make_vault(vault);
    shell(base, "cat BenchVault/*/*/* BenchVault/images/* > /dev/null"); // warm the page cache
    shell(base, "du -sb --apparent-size BenchVault | cut -f1 > out/size");
    QFile size_file(out + "/size");
    size_file.open(QIODevice::ReadOnly);
    const qint64 bytes = size_file.readAll().trimmed().toLongLong();
    std::printf("vault: 10000 notes + 200 images, %.1f MB, median of %d runs\n", double(bytes) / 1e6, runs);

    BackupManager manager(vault);
    // The lambdas capture by reference, so manager, out and base must outlive this table. zip
    // updates an archive that already exists, hence the removal before each zip run; tar
    // overwrites its own.
    const struct {
        QString what;
        QString file;
        std::function<void()> run;
    } cases[] = {
        {"Tandu ZIP (deflate 6)", out + "/t.zip", [&] { manager.create_backup(out + "/t.zip", "zip"); }},
        {"zip -qr (deflate 6)", out + "/z.zip", [&] { QFile::remove(out + "/z.zip"); shell(base, "zip -qr out/z.zip BenchVault"); }},
        {"Tandu ZIP with password (deflate 6, ZipCrypto)", out + "/tp.zip",
         [&] { manager.create_backup(out + "/tp.zip", "zip", QString("clave")); }},
        {"zip -qr -P (deflate 6, ZipCrypto)", out + "/zp.zip",
         [&] { QFile::remove(out + "/zp.zip"); shell(base, "zip -qr -P clave out/zp.zip BenchVault"); }},
        {"Tandu tar.gz (pax, gzip 9)", out + "/t.tar.gz", [&] { manager.create_backup(out + "/t.tar.gz", "tar"); }},
        {"tar czf (gzip 6)", out + "/g6.tar.gz", [&] { shell(base, "tar czf out/g6.tar.gz BenchVault"); }},
        {"tar -I 'gzip -9' -cf (gzip 9)", out + "/g9.tar.gz", [&] { shell(base, "tar -I 'gzip -9' -cf out/g9.tar.gz BenchVault"); }},
    };
    for (const auto &c : cases)
        line(c.what, median_ms(runs, c.run), bytes, c.file);
    return 0;
}
