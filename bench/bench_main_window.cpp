// Start-up as a user meets it: the tandu executable started as a new process, with a home of its
// own whose settings name a vault of 10,000 notes in 500 folders and a 100 KB note to open, timed
// from the process start to the steps it logs: its first window (the splash) shown, the main window
// ready (the vault read and the note in the editor) and the main window shown (the splash keeps a
// minimum time on screen, so this one is at least that). Each run is a fresh process; the page
// cache is warm from a first, untimed run, as for a user who started it earlier in the day.
#include "bench_support.h"
#include "bench_vault.h"

#include "app/storage/config_manager.h"
#include "app/storage/app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

namespace {

const char *const steps[] = {"splash shown", "main window ready", "main window shown"};

// One start of the program; the time of each step, in ms from the start.
QMap<QString, double> one_start(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_RUNTIME_DIR", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QMap<QString, double> at;
    QElapsedTimer t;
    QByteArray pending;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] {
        pending += p.readAllStandardOutput();
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(eol);
            pending.remove(0, eol + 1);
            for (const char *step : steps)
                if (line == QByteArray("DEBUG: Start-up: ") + step)
                    at.insert(step, double(t.nsecsElapsed()) / 1e6);
        }
    });
    t.start();
    p.start(TANDU_BINARY, {});
    while (at.size() < int(std::size(steps)) && t.elapsed() < 60000 && p.state() != QProcess::NotRunning)
        p.waitForReadyRead(100);
    p.terminate(); // quits through the last save, as a user closing the window
    if (!p.waitForFinished(30000))
        p.kill();
    if (at.size() != int(std::size(steps)))
        qFatal("tandu did not log every start-up step: %s", p.readAllStandardError().constData());
    return at;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/vault";
    bench_vault::make(root, 10000, 500, 5000, 30);
    QRandomGenerator rng(7);
    bench_vault::write(root + "/Inicial.md", bench_vault::prose(rng, 100 * 1024));
    {
        ConfigManager config(root);
        vault_settings::last_opened_note.write(config, "Inicial.md");
    }
    const QString home = tmp.path() + "/home";
    QFile settings(home + "/.config/TanduApp/Tandu.conf");
    QDir().mkpath(home + "/.config/TanduApp");
    if (!settings.open(QIODevice::WriteOnly))
        qFatal("cannot write the settings");
    settings.write("[General]\nlast_vault_path=" + root.toUtf8() + "\n");
    settings.close();

    one_start(home); // the page cache, and the vault's config written once
    std::map<QString, std::vector<double>> times;
    for (int i = 0; i < 7; ++i) {
        const QMap<QString, double> at = one_start(home);
        for (auto it = at.begin(); it != at.end(); ++it)
            times[it.key()].push_back(it.value());
    }
    for (const char *step : steps) {
        const std::vector<double> &v = times[step];
        const auto [lo, hi] = spread_of(v);
        std::printf("start-up, 10000 notes, 100 KB note: process start to %-18s median %8.2f ms  [p10 %.2f, "
                    "p90 %.2f] (%zu fresh processes)\n",
                    step, median_of(v), lo, hi, v.size());
    }
    return 0;
}
