// The editor as a user meets it, against a plain QTextEdit holding the same note:
//   keys     a letter and Return typed in code lines and in paragraphs of notes of 100 KB, 1 MB and
//            5 MB (about 470 code blocks per MB), each timed from the key to idle (no event handled
//            for 60 ms: paints, timers and queued work all count; and no timer of the window still
//            running), the two sides in turns A B A B;
//   load     opening notes of 1 MB and 10 MB until the text can be typed into and until idle, the
//            longest stall of the window meanwhile and the memory taken, each load in a fresh process
//            (so memory and caches are its own), the two sides in turns;
//   line     a note holding one line of 1 MB without a blank: opening it and a key in the line;
//   save     the 10 MB note written back unedited, byte for byte.
// The same keys in the real window, as GUI-thread CPU per key, are bench/window_keys.sh's.
// "bench_editor [keys [MB]|load [MB]|line|save]..." runs some of them; no argument runs all.
#include "app/storage/file_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/utils/diagnostics.h"
#include "bench_notes.h"
#include "bench_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <cstdio>
#include <memory>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr int pairs_per_figure = 15;
constexpr int load_pairs = 5;
// How long a load waits for the background layout to end; past it the stall and the memory are
// taken as they are, and "until idle" is reported as not reached.
constexpr double layout_give_up_ms = 5000;

QString size_name(qsizetype bytes)
{
    return bytes >= (1 << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20) : QStringLiteral("%1 KB").arg(bytes >> 10);
}

void wait_loaded(EditorArea &area)
{
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    while (loaded.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The two windows of a comparison, side by side as a user would have them, same size and font.
struct Windows {
    EditorArea area;
    QTextEdit plain;

    ~Windows()
    {
        BenchApplication::get()->stop_watching(&area);
        BenchApplication::get()->stop_watching(&plain);
    }
    Windows(FileManager *fm, const QString &id, const QString &text) : area(fm)
    {
        area.resize(1000, 800);
        area.show();
        plain.resize(1000, 800);
        plain.setFont(area.text_editor->font());
        plain.show();
        (void)QTest::qWaitForWindowExposed(&area);
        (void)QTest::qWaitForWindowExposed(&plain);
        BenchApplication::get()->watch(&area);
        BenchApplication::get()->watch(&plain);
        area.load_note(id, false, id);
        wait_loaded(area);
        plain.setPlainText(text);
        run_until_quiet(60, 120000); // the layout of both goes on in the background until it is done
    }
};

// Puts the cursor at the end of line `line` of `editor` with the line in view, then waits for quiet,
// so the key finds the window settled, as after a user's click.
void place_at_line_end(QTextEdit &editor, int line)
{
    QTextCursor c(editor.document()->findBlockByNumber(line));
    c.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(c);
    editor.ensureCursorVisible();
    run_until_quiet();
}

double key_to_idle(QTextEdit &editor, Qt::Key key)
{
    return to_idle_ms([&] { QTest::keyClick(&editor, key); });
}

void keys(FileManager &fm, const QDir &dir, qsizetype bytes)
{
    const QString text = bench_notes::note_of_size(bytes);
    const QString id = QStringLiteral("teclas_%1.md").arg(bytes);
    bench_notes::write(dir.filePath(id), text);
    const bench_notes::Lines lines = bench_notes::classify_lines(text);
    std::printf("== keys, %s note: %lld bytes, %lld code lines, %lld lines of prose\n", qPrintable(size_name(bytes)),
                qint64(text.toUtf8().size()), qint64(lines.code.size()), qint64(lines.prose.size()));
    std::fflush(stdout);

    Windows w(&fm, id, text);
    NoteEditor &editor = *w.area.text_editor;
    if (editor.document()->blockCount() != w.plain.document()->blockCount())
        qFatal("the two documents differ in lines: %d and %d", editor.document()->blockCount(),
               w.plain.document()->blockCount());

    struct Kind {
        const char *name;
        const QList<int> *targets;
        Qt::Key key;
    } kinds[] = {{"letter at the end of a code line", &lines.code, Qt::Key_X},
                 {"Return at the end of a code line", &lines.code, Qt::Key_Return},
                 {"letter at the end of a line of prose", &lines.prose, Qt::Key_X},
                 {"Return at the end of a line of prose", &lines.prose, Qt::Key_Return}};
    for (const Kind &kind : kinds) {
        // Lines from the middle of the note on, taken from the last upwards: a Return moves only the
        // lines below it, so the lines still to come keep their numbers in both documents.
        QList<int> targets;
        const qsizetype middle = kind.targets->size() / 2;
        for (int i = 0; i < pairs_per_figure; ++i)
            targets << kind.targets->at(std::min(kind.targets->size() - 1, middle + qsizetype(i) * 7));
        std::sort(targets.begin(), targets.end(), std::greater<>());
        Pairs pairs;
        for (int line : targets) {
            place_at_line_end(editor, line);
            const double a = key_to_idle(editor, kind.key);
            place_at_line_end(w.plain, line);
            const double b = key_to_idle(w.plain, kind.key);
            pairs.add(a, b);
        }
        pairs.print(QStringLiteral("%1 note, %2: key to idle").arg(size_name(bytes), QLatin1String(kind.name)),
                    "NoteEditor", "QTextEdit");
    }
}

// ---- loads, one per process --------------------------------------------------------------------

struct LoadFigures {
    double editable = 0; // from the start of the load until typing is taken
    double idle = 0;     // until nothing more happens for 60 ms (the layout included)
    double stall = 0;    // the longest the window went without handling events, until idle or given up
    double memory = 0;   // resident memory after the load, less before it, MiB
    double peak = 0;     // peak resident memory of the process, less the resident memory before, MiB
};

// In the child: one load of `path` by `side` ("editor" or "plain"); prints the figures on one line.
int child_load(const QString &side, const QString &path)
{
    const QFileInfo info(path);
    FileManager fm(info.absolutePath());
    std::unique_ptr<EditorArea> area;
    std::unique_ptr<QTextEdit> plain;
    QWidget *window = nullptr;
    if (side == QLatin1String("editor")) {
        area = std::make_unique<EditorArea>(&fm);
        window = area.get();
    } else {
        plain = std::make_unique<QTextEdit>();
        plain->setFont(QFont(plain->font().family(), 14));
        window = plain.get();
    }
    window->resize(1000, 800);
    window->show();
    BenchApplication::get()->watch(window);
    (void)QTest::qWaitForWindowExposed(window);
    run_until_quiet();
    { // the file in the page cache, as for a note opened before
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        f.readAll();
    }
    const double before = memory_mib().first;

    BenchApplication *app = BenchApplication::get();
    StallMeter stall;
    app->ignore(stall.ticker());
    LoadFigures f;
    const double start = app->now_ms();
    stall.start();
    if (area) {
        area->load_note(info.fileName(), false, info.fileName());
        while (!(area->text_editor->accepts_edits() && !area->text_editor->is_loading))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        plain->setPlainText(QString::fromUtf8(file.readAll()));
    }
    f.editable = app->now_ms() - start;
    const auto print = [&](double idle, double longest_stall) {
        const auto [rss, peak] = memory_mib();
        std::printf("%f %f %f %f %f\n", f.editable, idle, longest_stall, rss - before, peak - before);
        std::fflush(stdout);
    };
    // One step of Qt's background layout can hold the window for longer than the wait for idle:
    // past it, the figures are taken from here, the stall still under way counted as it stands.
    std::atomic<bool> done = false;
    std::thread watchdog([&] {
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < layout_give_up_ms + 2000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!done) {
            print(-1, stall.longest_so_far());
            std::_Exit(0);
        }
    });
    app->mark_busy();
    const double quiet = run_until_quiet(60, layout_give_up_ms);
    f.idle = quiet < 0 ? -1 : quiet - start;
    f.stall = stall.stop();
    done = true;
    watchdog.join();
    print(f.idle, f.stall);
    return 0;
}

LoadFigures run_child(const QString &side, const QString &path)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("child-load"), side, path});
    p.waitForFinished(-1);
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> v = lines.value(lines.size() - 1).split(' ');
    if (p.exitCode() != 0 || v.size() != 5)
        qFatal("the %s load of %s failed", qPrintable(side), qPrintable(path));
    return {v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toDouble()};
}

void loads(const QString &path, const QString &name)
{
    Pairs editable, idle, stall, memory, peak;
    for (int i = 0; i < load_pairs; ++i) {
        const LoadFigures a = run_child(QStringLiteral("editor"), path);
        const LoadFigures b = run_child(QStringLiteral("plain"), path);
        editable.add(a.editable, b.editable);
        idle.add(a.idle, b.idle);
        stall.add(a.stall, b.stall);
        memory.add(a.memory, b.memory);
        peak.add(a.peak, b.peak);
    }
    const char *a_name = "EditorArea";
    const char *b_name = "QTextEdit";
    std::printf("== load, %s (NoteEditor: load_note; QTextEdit: read and setPlainText), fresh process each\n",
                qPrintable(name));
    editable.print(name + QStringLiteral(": start of the load until typing is taken"), a_name, b_name);
    const auto unfinished = [](const std::vector<double> &v) { return std::count(v.begin(), v.end(), -1.0); };
    if (unfinished(idle.a) || unfinished(idle.b))
        std::printf("%s: start of the load until idle (layout done)\n    not reached within %.0f s by EditorArea "
                    "%lld of %d times, by QTextEdit %lld of %d times (Qt's background layout goes on)\n",
                    qPrintable(name), layout_give_up_ms / 1000, qint64(unfinished(idle.a)), load_pairs,
                    qint64(unfinished(idle.b)), load_pairs);
    else
        idle.print(name + QStringLiteral(": start of the load until idle (layout done)"), a_name, b_name);
    stall.print(name + QStringLiteral(": longest stall of the window, load and layout"), a_name, b_name);
    memory.print(name + QStringLiteral(": resident memory after the load, less before"), a_name, b_name, "MiB");
    peak.print(name + QStringLiteral(": peak resident memory, less before the load"), a_name, b_name, "MiB");
}

// ---- one long line -----------------------------------------------------------------------------

void long_line(FileManager &fm, const QDir &dir)
{
    const QString text = bench_notes::long_line(1 << 20);
    const QString id = QStringLiteral("linea_larga.md");
    bench_notes::write(dir.filePath(id), text);
    loads(dir.filePath(id), QStringLiteral("one line of 1 MB without blanks"));

    Windows w(&fm, id, text);
    NoteEditor &editor = *w.area.text_editor;
    Pairs pairs;
    for (int i = 0; i < pairs_per_figure; ++i) {
        // Keys at places spread over the line, the place shown first.
        const int column = int(int64_t(editor.document()->findBlockByNumber(2).length()) * (i + 1) / (pairs_per_figure + 2));
        for (QTextEdit *e : {static_cast<QTextEdit *>(&editor), &w.plain}) {
            QTextCursor c(e->document()->findBlockByNumber(2));
            c.setPosition(c.position() + column);
            e->setTextCursor(c);
            e->ensureCursorVisible();
            run_until_quiet();
        }
        const double a = key_to_idle(editor, Qt::Key_X);
        const double b = key_to_idle(w.plain, Qt::Key_X);
        pairs.add(a, b);
    }
    pairs.print(QStringLiteral("one line of 1 MB without blanks: letter typed inside it, key to idle"), "NoteEditor",
                "QTextEdit");
}

// ---- saving ------------------------------------------------------------------------------------

void save(FileManager &fm, const QDir &dir)
{
    const QString id = QStringLiteral("diez_megas.md");
    EditorArea area(&fm);
    area.load_note(id, false, id);
    wait_loaded(area);
    QElapsedTimer t;
    t.start();
    const SaveResult saved = area.save_current_note(true);
    report("10 MB note: save_current_note, unedited", double(t.nsecsElapsed()) / 1e6);
    QString text;
    report("10 MB note: get_markdown_text", median_ms(5, [&] { text = area.text_editor->get_markdown_text(); }));
    fm.save_note(QStringLiteral("copia.md"), text);
    QFile original(dir.filePath(id)), copy(dir.filePath("copia.md"));
    original.open(QIODevice::ReadOnly);
    copy.open(QIODevice::ReadOnly);
    std::printf("10 MB note saved back byte-identical: %s (save ok: %s)\n",
                original.readAll() == copy.readAll() ? "yes" : "NO", saved.ok ? "yes" : "no");
}

} // namespace

int main(int argc, char **argv)
{
    BenchApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("TanduBench"));
    app.setApplicationName(QStringLiteral("bench_editor"));
    set_diag_sink([](const QString &) {});

    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("child-load"))
        return child_load(args.value(1), args.value(2));
    // "bench_editor plain-window FILE": the plain QTextEdit window that bench/window_keys.sh types
    // into beside the real program, same size and font as the editor, the note as plain text.
    if (args.value(0) == QLatin1String("plain-window") && args.size() == 2) {
        QFile file(args.value(1));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        QTextEdit plain;
        plain.setWindowTitle(QStringLiteral("QTextEdit plano"));
        plain.setFont(QFont(plain.font().family(), 14));
        plain.resize(1200, 900);
        plain.setPlainText(QString::fromUtf8(file.readAll()));
        plain.show();
        return app.exec();
    }

    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString ten_mb = dir.filePath(QStringLiteral("diez_megas.md"));
    const QString one_mb = dir.filePath(QStringLiteral("un_mega.md"));
    bench_notes::write(one_mb, bench_notes::note_of_size(1 << 20));
    bench_notes::write(ten_mb, bench_notes::note_of_size(10 << 20));
    // "bench_editor generate DIR" writes the notes into DIR, to look at, profile or open by hand.
    if (args.value(0) == QLatin1String("generate") && args.size() == 2) {
        const QDir out(args.value(1));
        for (qsizetype bytes : {qsizetype(100 << 10), qsizetype(1 << 20), qsizetype(5 << 20), qsizetype(10 << 20)})
            bench_notes::write(out.filePath(QStringLiteral("nota_%1.md").arg(size_name(bytes).remove(' '))),
                               bench_notes::note_of_size(bytes));
        bench_notes::write(out.filePath(QStringLiteral("linea_larga.md")), bench_notes::long_line(1 << 20));
        return 0;
    }
    FileManager fm(tmp.path());
    const bool all = args.isEmpty();
    if (all || args.contains(QLatin1String("keys"))) {
        // "keys N" types in a note of N MB only.
        const int only = args.value(args.indexOf(QLatin1String("keys")) + 1).toInt();
        if (only > 0)
            keys(fm, dir, qsizetype(only) << 20);
        else
            for (qsizetype bytes : {qsizetype(100 << 10), qsizetype(1 << 20), qsizetype(5 << 20)})
                keys(fm, dir, bytes);
    }
    if (all || args.contains(QLatin1String("load"))) {
        // "load N" opens the note of N MB (1 or 10) only.
        const int only = args.value(args.indexOf(QLatin1String("load")) + 1).toInt();
        if (only == 0 || only == 1)
            loads(one_mb, QStringLiteral("1 MB note"));
        if (only == 0 || only == 10)
            loads(ten_mb, QStringLiteral("10 MB note"));
    }
    if (all || args.contains(QLatin1String("line")))
        long_line(fm, dir);
    if (all || args.contains(QLatin1String("save")))
        save(fm, dir);
    return 0;
}
