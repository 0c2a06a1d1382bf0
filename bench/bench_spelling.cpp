// What spell checking costs where the user meets it: opening a 1 MB note, and one keystroke in the
// middle of it, each with checking on and off, alternated (on, off, on, off...) so that both sides
// see the same machine. Prints medians and the spread (lowest to highest), and the time the
// dictionaries take to be read (on a thread of their own, never the window's).
#include "app/spelling/hunspell_dictionary.h"
#include "app/spelling/spell_checker.h"
#include "app/storage/file_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/editor_spelling.h"
#include "app/ui/editors/note_editor.h"
#include "app/utils/diagnostics.h"
#include "bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Spanish prose with a typo every few lines, headers, emphasis, lists, links, wiki links, a table,
// front matter and a code block now and then: about `bytes` bytes.
QString spanish_note(int bytes)
{
    const QString section = QStringLiteral(
        "## Capítulo %1\n\n"
        "La reunión del martes empezó tarde porque el tren de las ocho llegó con retraso. Hablamos del "
        "presupuesto, de la **campaña de otoño** y de la *nueva* oficina de Valencia; nadie tenía prisa "
        "y la conversación se alargó hasta la hora de comer. Hay que revisar la propuesta antes del "
        "viernes y enviarla a [[Clientes/Martínez|los Martínez]] con una copia para ==dirección==.\n\n"
        "- comprobar los números del trimestre con la gestoria\n"
        "- pedir tres presupuestos para la mudanza\n"
        "- escribir a ana@ejemplo.es por el contrato y ver https://ejemplo.es/contratos/2024\n\n"
        "| Tarea | Responsable |\n|---|---|\n| Informe | [[Equipo/Lucía|Lucía]] |\n| Revisión | Pedro |\n\n"
        "Después de la pausa volvimos sobre el calendario. El equipo de diseño necesita dos semanas más, "
        "y el de sistemas prefiere esperar a que termine la migración. Quedamos en vernos otra vez el "
        "lunes, con las cifras ya cerradas y una propuesta concreta para la presentación.\n\n");
    const QString code = QStringLiteral("```python\ndef total(lineas):\n    return sum(l.importe for l in lineas)\n```\n\n");
    QString out = QStringLiteral("---\ntitulo: Actas del proyecto\netiquetas: [reuniones, otoño]\n---\n\n");
    for (int n = 0; out.toUtf8().size() < bytes; ++n) {
        out += section.arg(n);
        if (n % 5 == 4)
            out += code;
    }
    return out;
}

void run_until_idle()
{
    bool idle = false;
    QTimer::singleShot(0, [&idle] { idle = true; });
    while (!idle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spelling_spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void print(const QString &what, const Spread &s)
{
    std::printf("%-62s median %8.3f ms  (%.3f .. %.3f)\n", qPrintable(what), s.median, s.low, s.high);
    std::fflush(stdout);
}

// load_note until the note is in and the event loop is idle again (the first spelling pass runs
// on the turn after the load ends, so it is counted): wall time, and the GUI thread's CPU time,
// which other processes on a busy machine disturb less.
struct OpenTimes {
    double wall = 0;
    double cpu = 0;
};

OpenTimes open_note(FileManager &fm, const QString &id)
{
    EditorArea area(&fm);
    area.resize(1000, 800);
    area.show();
    (void)QTest::qWaitForWindowExposed(&area);
    run_until_idle();
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    QElapsedTimer clock;
    clock.start();
    const double cpu_before = thread_cpu_ms();
    area.load_note(id, false, id);
    while (loaded.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run_until_idle();
    return {double(clock.nsecsElapsed()) / 1e6, thread_cpu_ms() - cpu_before};
}

// One character typed in the middle of the note, key to idle, in GUI-thread CPU time.
double keystroke(NoteEditor &editor, int i)
{
    QTextDocument *doc = editor.document();
    QTextBlock block = doc->findBlockByNumber(doc->blockCount() / 2 + (i % 40) * 3);
    while (block.isValid() && (block.length() < 40 || block.text().startsWith(u'|')))
        block = block.next();
    QTextCursor c(block);
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 20);
    editor.setTextCursor(c);
    editor.ensureCursorVisible();
    run_until_idle();
    const double before = thread_cpu_ms();
    QTest::keyClick(editor.viewport(), Qt::Key_X);
    run_until_idle();
    return thread_cpu_ms() - before;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("TanduBench"));
    app.setApplicationName(QStringLiteral("bench_spelling"));
    set_diag_sink({});

    SpellChecker *checker = SpellChecker::shared();
    if (!checker->has_dictionaries()) {
        std::printf("no Hunspell dictionary installed: nothing to measure\n");
        return 1;
    }

    // Reading the dictionaries, on the calling thread here, as the checker's reading thread does.
    for (const DictionaryInfo &info : checker->dictionaries()) {
        if (info.name != QLatin1String("es_ES") && info.name != QLatin1String("en_US"))
            continue;
        std::vector<double> reads;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            const auto d = HunspellDictionary::load(info.aff_path, info.dic_path);
            reads.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        print(QStringLiteral("reading the %1 dictionary (off the GUI thread)").arg(info.name), spelling_spread(reads));
    }
    checker->preload(checker->current_dictionary());
    checker->wait_for_loads();
    // A word never seen before costs a dictionary lookup; a misspelt one makes Hunspell try its
    // affix and compound rules. Typing inside a word makes such a word at every key.
    for (const bool misspelt : {false, true}) {
        const QStringList base{QStringLiteral("presupuesto"), QStringLiteral("conversación"), QStringLiteral("calendario"),
                               QStringLiteral("propuesta"), QStringLiteral("migración")};
        std::vector<double> lookups;
        for (int i = 0; i < 200; ++i) {
            QString word = base.at(i % 5);
            // A letter typed into the word, at another place or another letter each time.
            if (misspelt)
                word.insert(1 + (i / 5) % 7, QChar(u'a' + (i / 35) % 26));
            const double before = thread_cpu_ms();
            (void)checker->check(checker->current_dictionary(), word);
            lookups.push_back(thread_cpu_ms() - before);
        }
        print(misspelt ? QStringLiteral("checking a misspelt word never seen before")
                       : QStringLiteral("checking a known word (remembered after the first)"),
              spelling_spread(lookups));
    }

    QTemporaryDir dir;
    FileManager fm(dir.path());
    const QString text = spanish_note(1 << 20);
    {
        QFile f(dir.filePath(QStringLiteral("actas.md")));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    std::printf("1 MB note: %lld bytes, %lld lines\n", (long long)text.toUtf8().size(), (long long)text.count(u'\n'));

    // Opening, alternated.
    const int opens = argc > 1 ? atoi(argv[1]) : 9;
    std::vector<double> on, off, on_cpu, off_cpu;
    open_note(fm, QStringLiteral("actas.md")); // a first open warms the caches of both sides
    for (int i = 0; i < opens; ++i) {
        for (bool enabled : {true, false}) {
            checker->set_enabled(enabled);
            const OpenTimes t = open_note(fm, QStringLiteral("actas.md"));
            (enabled ? on : off).push_back(t.wall);
            (enabled ? on_cpu : off_cpu).push_back(t.cpu);
        }
    }
    const Spread open_on = spelling_spread(on), open_off = spelling_spread(off);
    const Spread cpu_on = spelling_spread(on_cpu), cpu_off = spelling_spread(off_cpu);
    print(QStringLiteral("open 1 MB note to idle, wall, checking on"), open_on);
    print(QStringLiteral("open 1 MB note to idle, wall, checking off"), open_off);
    print(QStringLiteral("open 1 MB note to idle, GUI CPU, checking on"), cpu_on);
    print(QStringLiteral("open 1 MB note to idle, GUI CPU, checking off"), cpu_off);
    std::printf("%-62s %+.1f %% wall, %+.1f %% GUI CPU\n", "open: on against off (medians)",
                100.0 * (open_on.median / open_off.median - 1), 100.0 * (cpu_on.median / cpu_off.median - 1));
    // Each pair ran back to back, so its ratio is the least disturbed by a machine whose load drifts.
    std::vector<double> ratios;
    for (size_t i = 0; i < on_cpu.size(); ++i)
        ratios.push_back(100.0 * (on_cpu[i] / off_cpu[i] - 1));
    const Spread pair = spelling_spread(ratios);
    std::printf("%-62s median %+.1f %%  (%+.1f .. %+.1f)\n", "open: GUI CPU on against off, pair by pair", pair.median,
                pair.low, pair.high);

    // Typing, alternated, in one editor holding the note.
    EditorArea area(&fm);
    area.resize(1000, 800);
    area.show();
    (void)QTest::qWaitForWindowExposed(&area);
    checker->set_enabled(true);
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note(QStringLiteral("actas.md"), false, QStringLiteral("actas.md"));
    while (loaded.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QTest::qWait(300);
    on.clear();
    off.clear();
    for (int i = 0; i < 101; ++i) {
        for (bool enabled : {true, false}) {
            checker->set_enabled(enabled);
            run_until_idle();
            (enabled ? on : off).push_back(keystroke(*area.text_editor, i));
        }
    }
    const Spread key_on = spelling_spread(on), key_off = spelling_spread(off);
    print(QStringLiteral("keystroke mid-note, GUI CPU, checking on"), key_on);
    print(QStringLiteral("keystroke mid-note, GUI CPU, checking off"), key_off);
    std::printf("%-62s %+.3f ms\n", "keystroke: on minus off (medians)", key_on.median - key_off.median);

    // The spelling pass alone, over a full screen of the note.
    checker->set_enabled(true);
    run_until_idle();
    std::vector<double> passes;
    for (int i = 0; i < 101; ++i) {
        const double before = thread_cpu_ms();
        area.text_editor->spelling->refresh();
        passes.push_back(thread_cpu_ms() - before);
    }
    print(QStringLiteral("one spelling pass over the screen (%1 underlines)")
              .arg(area.text_editor->spelling->selections().size()),
          spelling_spread(passes));
    // Of which finding the lines on screen, as the layout's hit test does it.
    std::vector<double> hits;
    for (int i = 0; i < 101; ++i) {
        const double before = thread_cpu_ms();
        const QRect view = area.text_editor->viewport()->rect();
        (void)area.text_editor->cursorForPosition(view.topLeft());
        (void)area.text_editor->cursorForPosition(view.bottomRight());
        hits.push_back(thread_cpu_ms() - before);
    }
    print(QStringLiteral("  the layout's two hit tests for the lines on screen"), spelling_spread(hits));
    std::vector<double> hands;
    for (int i = 0; i < 101; ++i) {
        const QList<QTextEdit::ExtraSelection> all = area.text_editor->extraSelections();
        const double before = thread_cpu_ms();
        area.text_editor->setExtraSelections(all);
        hands.push_back(thread_cpu_ms() - before);
    }
    print(QStringLiteral("  handing the %1 extra selections to the editor again").arg(area.text_editor->extraSelections().size()),
          spelling_spread(hands));
    return 0;
}
