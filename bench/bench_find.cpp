// Find in a note of 10 MB, as the user meets it in the editor area: typing a query into the find
// bar until the count is final, the longest stall of the window meanwhile, a keystroke in the note
// while the bar is open against one with the bar closed (A B A B), and "Reemplazar todo". Prints
// medians with the spread (lowest and highest of the runs).
#include "app/storage/file_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/find_bar.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/note_finder.h"
#include "app/utils/diagnostics.h"
#include "bench_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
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

// Types the query into the bar in one key event and waits until the search is complete.
std::pair<double, double> search(EditorArea &area, const QString &query)
{
    FindBar *bar = area.find_bar;
    bar->find_field->clear();
    run_until_idle();
    StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    stall.start();
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, query);
    QApplication::sendEvent(bar->find_field, &typed);
    while (!bar->finder()->complete())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run_until_idle();
    const double total = double(clock.nsecsElapsed()) / 1e6;
    return {total, stall.stop()};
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    set_diag_sink([](const QString &) {}); // the load's lines are not what is measured
    QTemporaryDir dir;
    // The note's size in MB: 10 unless given (a smaller one for a quick look).
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const QByteArray text = note_text(int(megabytes * 1024 * 1024));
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
    QTest::qWait(500);
    run_until_idle();
    std::printf("note: %.1f MB, %d lines\n", double(text.size()) / 1048576.0, area.text_editor->document()->blockCount());

    const int runs = 5;
    area.find_bar->open(false);
    Spread frequent_total, frequent_stall, rare_total, rare_stall;
    for (int i = 0; i < runs; ++i) {
        const auto [total, stall] = search(area, QStringLiteral("párrafo"));
        frequent_total.add(total);
        frequent_stall.add(stall);
        const auto [rare, rare_longest] = search(area, QStringLiteral("zanahoria"));
        rare_total.add(rare);
        rare_stall.add(rare_longest);
    }
    search(area, QStringLiteral("párrafo"));
    std::printf("matches of \"párrafo\": %zu\n", area.find_bar->finder()->matches().size());
    frequent_total.print("search \"párrafo\" to the final count");
    frequent_stall.print("  longest stall of the window meanwhile");
    rare_total.print("search \"zanahoria\" (one match, at the end)");
    rare_stall.print("  longest stall of the window meanwhile");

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
            QTextCursor c(area.text_editor->document());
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

    Spread replace_all;
    for (int i = 0; i < 3; ++i) {
        area.find_bar->open(true);
        search(area, QStringLiteral("párrafo"));
        area.find_bar->replace_field->setText(QStringLiteral("apartado"));
        QElapsedTimer t;
        t.start();
        const int count = area.find_bar->replace_all();
        run_until_idle();
        replace_all.add(double(t.nsecsElapsed()) / 1e6);
        if (i == 0)
            std::printf("replaced: %d\n", count);
        area.text_editor->undo();
        run_until_idle();
    }
    replace_all.print("\"Reemplazar todo\" of every \"párrafo\"");
    return 0;
}
