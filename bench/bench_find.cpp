// Find in a note of 10 MB, as the user meets it in the editor area once the note is laid out:
// typing a query into the find bar key by key until the count is final (the longest stall of the
// window meanwhile, and the time to the full count), a keystroke in the note while the bar is open
// against one with the bar closed (A B A B), F3 against the same cursor move, and "Reemplazar todo"
// of a word the note holds tens of thousands of times with the view at its start, middle and end
// (the time the window is held, the longest stall until it is idle again, and the undo, checked to
// give the note back byte for byte). Prints medians with the spread (lowest and highest of the runs).
#include "app/storage/file_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/find_bar.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/note_finder.h"
#include "app/utils/diagnostics.h"
#include "bench_support.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <cstdio>
#include <cstdlib>

namespace {

// About `bytes` of prose in Spanish with headers and lists; "párrafo" comes once in every
// paragraph (a word a user looks for that the note holds tens of thousands of times), "Zanahoria"
// once at the very end.
QByteArray note_text(int bytes)
{
    const QString paragraph = QStringLiteral(
        "## Sección\n\nUn párrafo con **negrita**, *cursiva*, ==resaltado== y `código` que sigue un rato para "
        "ocupar una línea larga de texto normal, como en una nota de verdad. Ver [[Otra nota|otra]].\n\n"
        "- elemento uno\n- elemento *dos*\n\n");
    QString out;
    while (out.size() < bytes)
        out += paragraph;
    out += QStringLiteral("Zanahoria\n");
    return out.toUtf8();
}

void run_until_idle()
{
    bool idle = false;
    QTimer::singleShot(0, [&idle] { idle = true; });
    while (!idle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Spread {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    void print(const char *what) const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        std::printf("%-58s median %9.2f ms  (%.2f .. %.2f, %zu runs)\n", what, v[v.size() / 2], v.front(), v.back(),
                    v.size());
        std::fflush(stdout);
    }
};

// Types the query into the bar one key every `gap_ms` (a quick typist), each key carrying its
// character as a keyboard sends it (QTest types ASCII only), and waits until the search is complete
// and the window idle. Returns the time from the first key to the full count, from the last key to
// it, and the longest stall of the window from the first key to idle.
struct Typed {
    double to_count = 0;
    double after_last_key = 0;
    double stall = 0;
};
Typed search(EditorArea &area, const QString &query, int gap_ms = 120)
{
    FindBar *bar = area.find_bar;
    bar->find_field->clear();
    run_until_idle();
    StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    stall.start();
    double last_key = 0;
    for (qsizetype i = 0; i < query.size(); ++i) {
        if (i > 0) {
            QElapsedTimer gap;
            gap.start();
            while (gap.elapsed() < gap_ms)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        }
        last_key = double(clock.nsecsElapsed()) / 1e6;
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, query.mid(i, 1));
        QApplication::sendEvent(bar->find_field, &typed);
    }
    while (!bar->finder()->complete())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    const double counted = double(clock.nsecsElapsed()) / 1e6;
    run_until_idle();
    return {counted, counted - last_key, stall.stop()};
}

// One character typed in the middle of the note, key press to idle.
double keystroke(EditorArea &area, int round)
{
    NoteEditor *editor = area.text_editor;
    QTextBlock block = editor->document()->findBlockByNumber(editor->document()->blockCount() / 2 + round * 7);
    while (block.isValid() && block.length() < 40)
        block = block.next();
    QTextCursor c(block);
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 20);
    editor->setTextCursor(c);
    run_until_idle();
    QElapsedTimer t;
    t.start();
    QTest::keyClick(editor, Qt::Key_X);
    run_until_idle();
    return double(t.nsecsElapsed()) / 1e6;
}

// Puts the cursor at the start of the line at `fraction` of the note, that line at the top of the view.
void place_view(EditorArea &area, double fraction)
{
    NoteEditor *editor = area.text_editor;
    QTextDocument *doc = editor->document();
    const QTextBlock block = doc->findBlockByNumber(int(fraction * (doc->blockCount() - 1)));
    editor->setTextCursor(QTextCursor(block));
    editor->verticalScrollBar()->setValue(int(doc->documentLayout()->blockBoundingRect(block).top()));
    run_until_idle();
}

// Lets the window run for `ms`, returning the longest stall meanwhile (the layout in the background).
double stall_over(int ms)
{
    StallMeter stall;
    stall.start();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return stall.stop();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    set_diag_sink([](const QString &) {}); // the load's lines are not what is measured
    QTemporaryDir dir;
    // The note's size in MB: 10 unless given (a smaller one for a quick look).
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const QByteArray text = note_text(int(megabytes * 1024 * 1024));
    const QString original = QString::fromUtf8(text);
    {
        QFile f(dir.filePath(QStringLiteral("big.md")));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    FileManager fm(dir.path());
    EditorArea area(&fm);
    area.resize(1000, 800);
    area.show();
    (void)QTest::qWaitForWindowExposed(&area);
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note(QStringLiteral("big.md"), false, QStringLiteral("big.md"));
    while (loaded.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QTextDocument *doc = area.text_editor->document();
    // What the user meets a few seconds after opening the note: Qt has laid it all out.
    const auto laid_out = [doc] { return doc->documentLayout()->documentSize().height(); };
    const double height = laid_out();
    run_until_idle();
    std::printf("note: %.1f MB, %d lines, %.0f px tall, read back byte for byte: %s\n", double(text.size()) / 1048576.0,
                doc->blockCount(), height, area.text_editor->get_markdown_text() == original ? "yes" : "NO");
    std::fflush(stdout);

    const int runs = 5;
    // "replace" as the second argument times only the replacements (for a profile of them).
    const bool only_replace = argc > 2 && QByteArray(argv[2]) == "replace";
    area.find_bar->open(false);
    Spread frequent_count, frequent_after, frequent_stall, rare_count, rare_after, rare_stall;
    for (int i = 0; i < (only_replace ? 0 : runs); ++i) {
        place_view(area, 0.5);
        const Typed frequent = search(area, QStringLiteral("párrafo"));
        frequent_count.add(frequent.to_count);
        frequent_after.add(frequent.after_last_key);
        frequent_stall.add(frequent.stall);
        place_view(area, 0.5);
        const Typed rare = search(area, QStringLiteral("zanahoria"));
        rare_count.add(rare.to_count);
        rare_after.add(rare.after_last_key);
        rare_stall.add(rare.stall);
    }
    search(area, QStringLiteral("párrafo"));
    if (!only_replace) {
        std::printf("typing a query key by key (a key every 120 ms), from the middle of the note\n");
        std::printf("matches of \"párrafo\": %zu\n", area.find_bar->finder()->matches().size());
        frequent_stall.print("\"párrafo\": longest stall of the window");
        frequent_count.print("  first key to the full count");
        frequent_after.print("  last key to the full count");
        rare_stall.print("\"zanahoria\" (one match, at the end): longest stall");
        rare_count.print("  first key to the full count");
        rare_after.print("  last key to the full count");

        // A B A B: the bar open on the frequent word, then closed.
        Spread open_key, closed_key;
        for (int i = 0; i < 2 * runs; ++i) {
            const bool open = i % 2 == 0;
            if (open) {
                area.find_bar->open(false);
                search(area, QStringLiteral("párrafo"));
            } else {
                area.find_bar->close_bar();
                run_until_idle();
            }
            (open ? open_key : closed_key).add(keystroke(area, i));
        }
        open_key.print("keystroke in the note, bar open (\"párrafo\")");
        closed_key.print("keystroke in the note, bar closed");

        // A B A B: F3 to the next match (a paragraph further on), and the same move of the cursor
        // with the bar closed. Both put the cursor on another line, which the editor draws anew (its
        // markers shown there, hidden on the line left).
        Spread step_find, step_plain;
        area.find_bar->open(false);
        search(area, QStringLiteral("párrafo"));
        for (int i = 0; i < 2 * runs; ++i) {
            QElapsedTimer t;
            if (i % 2 == 0) {
                t.start();
                area.find_bar->find_next();
                run_until_idle();
                step_find.add(double(t.nsecsElapsed()) / 1e6);
            } else {
                const std::vector<int> &matches = area.find_bar->finder()->matches();
                const int at = area.find_bar->current_index();
                QTextCursor c(doc);
                c.setPosition(matches[size_t(at + 1)]);
                t.start();
                area.text_editor->setTextCursor(c);
                run_until_idle();
                step_plain.add(double(t.nsecsElapsed()) / 1e6);
                // back on the match, for the next F3
                c.setPosition(matches[size_t(at + 1)] + area.find_bar->finder()->match_length(), QTextCursor::KeepAnchor);
                area.text_editor->setTextCursor(c);
                run_until_idle();
            }
        }
        step_find.print("F3 to the next match");
        step_plain.print("the same cursor move, bar closed");
    }

    // "Reemplazar todo" with the view where the search took it from the start, middle and end.
    const int replace_runs = 3;
    int count = 0;
    int restored = 0, tries = 0;
    for (const auto &[where, fraction] : {std::pair{"start", 0.0}, std::pair{"middle", 0.5}, std::pair{"end", 0.95}}) {
        Spread held, stall, undo;
        for (int i = 0; i < replace_runs; ++i) {
            area.find_bar->open(true);
            place_view(area, fraction);
            search(area, QStringLiteral("párrafo"));
            area.find_bar->replace_field->setText(QStringLiteral("apartado"));
            const QString before = area.text_editor->get_markdown_text();
            QElapsedTimer t;
            t.start();
            count = area.find_bar->replace_all();
            held.add(double(t.nsecsElapsed()) / 1e6);
            stall.add(stall_over(8000));
            t.start();
            area.text_editor->undo();
            run_until_idle();
            undo.add(double(t.nsecsElapsed()) / 1e6);
            ++tries;
            restored += area.text_editor->get_markdown_text() == before ? 1 : 0;
            laid_out();
            run_until_idle();
        }
        std::printf("\"Reemplazar todo\" of %d \"párrafo\", view at the %s of the note\n", count, where);
        held.print("  the window held by the replacement");
        stall.print("  longest stall in the 8 s after it (layout)");
        undo.print("  undo of it");
    }
    std::printf("undo gave the note back byte for byte: %d of %d times\n", restored, tries);
    return 0;
}
