// Medians of the file store's hot paths on large vaults generated at run time:
// lazy listing of a huge folder, flat listing of a large vault, and reading a 5 MB note on
// the reader thread (from the request to the callback on the GUI thread), and saving a note against
// Qt's QSaveFile.
#include "bench_support.h"

#include "app/storage/file_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

QByteArray big_note(qsizetype size, const char *line_end)
{
    QByteArray text;
    text.reserve(size + 200);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("Línea %1 con **negrita**, `código` y un [[enlace]] a otra nota.").arg(i).toUtf8()
                + line_end;
    return text;
}

double read_async_ms(FileManager &fm, const QString &id, qsizetype expected_size)
{
    QEventLoop loop;
    QElapsedTimer timer;
    double ms = 0;
    timer.start();
    fm.read_note_async(id, [&](const std::optional<QString> &content) {
        ms = double(timer.nsecsElapsed()) / 1e6;
        if (!content || content->size() < expected_size)
            qFatal("read failed");
        loop.quit();
    });
    loop.exec();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = 21;

    {
        QTemporaryDir tmp;
        const QString big = tmp.path() + "/Big";
        QDir().mkpath(big);
        for (int i = 0; i < 10000; ++i)
            write(big + QStringLiteral("/Nota %1.md").arg(i), "# Nota\n");
        for (int i = 0; i < 1000; ++i)
            QDir().mkdir(big + QStringLiteral("/Carpeta %1").arg(i));
        FileManager fm(tmp.path());
        qsizetype n = 0;
        report("get_children, 10000 notes + 1000 folders",
               median_ms(runs, [&] { n = fm.get_children("Big").size(); }));
        if (n != 11000)
            qFatal("get_children gave %lld", (long long)n);
    }

    {
        QTemporaryDir tmp;
        for (int f = 0; f < 500; ++f) {
            const QString folder = tmp.path() + QStringLiteral("/Área %1/Sub %2").arg(f % 25).arg(f);
            QDir().mkpath(folder);
            for (int i = 0; i < 20; ++i)
                write(folder + QStringLiteral("/nota %1.md").arg(i), "texto\n");
        }
        QElapsedTimer open_timer;
        open_timer.start();
        FileManager fm(tmp.path());
        report("open vault (watch 526 folders)", double(open_timer.nsecsElapsed()) / 1e6);
        qsizetype n = 0;
        report("list_files, 10000 notes in 500 folders", median_ms(runs, [&] { n = fm.list_files().size(); }));
        if (n != 10000 + 500 + 25 + 1)
            qFatal("list_files gave %lld", (long long)n);
    }

    {
        QTemporaryDir tmp;
        const QByteArray lf = big_note(5 << 20, "\n");
        const QByteArray crlf = big_note(5 << 20, "\r\n");
        write(tmp.path() + "/big.md", lf);
        write(tmp.path() + "/big_crlf.md", crlf);
        FileManager fm(tmp.path());
        const qsizetype chars = QString::fromUtf8(lf).size();
        const qsizetype crlf_chars = QString::fromUtf8(crlf).size() - crlf.count('\r');
        std::vector<double> times;
        report("read_note_async, 5 MB note, request to callback",
               [&] {
                   for (int i = 0; i < runs; ++i)
                       times.push_back(read_async_ms(fm, "big.md", chars));
                   std::sort(times.begin(), times.end());
                   return times[times.size() / 2];
               }());
        times.clear();
        report("read_note_async, 5 MB note with CR LF line ends",
               [&] {
                   for (int i = 0; i < runs; ++i)
                       times.push_back(read_async_ms(fm, "big_crlf.md", crlf_chars));
                   std::sort(times.begin(), times.end());
                   return times[times.size() / 2];
               }());
        report("read_note (GUI thread), 5 MB note", median_ms(runs, [&] { fm.read_note("big.md"); }));
        const QString text = QString::fromUtf8(lf);
        report("save_note, 5 MB note", median_ms(runs, [&] { fm.save_note("saved.md", text); }));
        // What a save costs now (the vault check with links resolved, a temporary file flushed to
        // disk, the old mode and owner kept, the folder flushed) against Qt's QSaveFile of the same
        // bytes, alternated; and the same for the small note an autosave usually writes.
        for (const auto &[name, body] : {std::pair{"5 MB note", text}, std::pair{"2 KB note", text.left(2048)}}) {
            const QByteArray bytes = body.toUtf8();
            const Comparison c = alternate_ms(
                runs, [&] { fm.save_note("saved.md", body); },
                [&] {
                    QSaveFile f(tmp.path() + "/qsaved.md");
                    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
                        qFatal("QSaveFile failed");
                });
            report_comparison(QStringLiteral("save_note, %1").arg(QLatin1String(name)),
                              QStringLiteral("QSaveFile, same bytes"), c);
        }
    }
    return 0;
}
