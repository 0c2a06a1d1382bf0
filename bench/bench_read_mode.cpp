// Read mode on a 100 KB and a 1 MB note, as the user meets it, from the toggle (queued on the event
// loop as a key press is) to:
//   - the first rendered screen: the read view current, showing the editor's line at the top, and
//     the event loop turning again (the window answers a scroll); for a long note this is the part
//     around the line (NoteReadView::showing_part), rendered on its own;
//   - the page at the place: the whole note's page has taken over from the part;
//   - the whole note rendered: the page starts as the settled page does and holds the last line;
//   - the longest turn of the event loop from the toggle until a moment after the whole note is in.
// Then the toggle back to the editor (time until the editor is current and idle, longest stall).
// The note mixes what long notes hold: front matter, headings, paragraphs with emphasis and links,
// lists, callouts, quotes, code and tables. On and off alternate, so both see the same state; each
// figure is printed as its median and its spread (fastest, slowest).
#include "bench_support.h"

#include "app/storage/file_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/note_read_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

namespace {

constexpr auto kLastLine = "Fin de la nota larga.";

QString note_of(qsizetype size)
{
    QString text = QStringLiteral("---\ntitle: Nota larga\ntags: [a, b]\n---\n");
    int section = 0;
    while (text.size() < size) {
        ++section;
        text += QStringLiteral("## Sección %1\n\n").arg(section);
        text += QStringLiteral("Un párrafo con **negrita**, *cursiva*, `código` y un [enlace](https://example.com) "
                               "que sigue un buen rato para ocupar varias líneas en la ventana del lector.\n\n");
        text += QStringLiteral("- primero\n- segundo con ==resaltado==\n- tercero\n\n");
        text += QStringLiteral("> [!tip] Consejo %1\n> Dentro de la caja, con texto.\n\n").arg(section);
        text += QStringLiteral("> Una cita simple.\n\n");
        if (section % 5 == 0)
            text += QStringLiteral("```cpp\nint main() { return %1; }\n```\n\n").arg(section);
        if (section % 7 == 0)
            text += QStringLiteral("| a | b |\n|---|---|\n| %1 | dos |\n\n").arg(section);
    }
    return text + QLatin1String(kLastLine) + u'\n';
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void print(const QString &what, const std::vector<double> &times)
{
    report(what, percentile(times, 0.5));
    std::printf("  spread: fastest %.1f ms, slowest %.1f ms over %zu switches\n", percentile(times, 0),
                percentile(times, 1), times.size());
}

// Milliseconds since `clock` started until `done` holds and one more turn of the event loop (the
// paint it asked for) has run.
template <class Done> double wait_for(const QElapsedTimer &clock, Done &&done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    QApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

// How long after the last check the meter keeps watching for a late stall.
constexpr int kSettleMs = 300;

// One note of `size` characters, opened halfway down, switched on and off `runs` times.
void measure(const QString &label, qsizetype size, int runs)
{
    QTemporaryDir dir;
    {
        QFile file(dir.filePath(QStringLiteral("larga.md")));
        file.open(QIODevice::WriteOnly);
        file.write(note_of(size).toUtf8());
    }
    FileManager fm(dir.path());
    EditorArea area(&fm);
    area.resize(1000, 800);
    area.show();
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note(QStringLiteral("larga.md"), false, QStringLiteral("larga.md"));
    while (loaded.isEmpty())
        QTest::qWait(10);
    NoteEditor *editor = area.text_editor;
    NoteReadView *view = area.read_view;
    // Halfway down, the worst common place: everything above it is laid out to find the line.
    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();

    // One switch on and off first, to learn where the page opens and what it starts with: the page
    // counts as settled once it holds the last line and its blocks stop changing.
    editor->setReadOnly(true);
    if (!QTest::qWaitFor([&] { return view->document()->lastBlock().text().contains(QLatin1String(kLastLine)); }, 60'000))
        qFatal("read mode never showed the note's last line");
    for (int blocks = -1; blocks != view->document()->blockCount();) {
        blocks = view->document()->blockCount();
        QTest::qWait(kSettleMs);
    }
    const int entry_line = view->top_line();
    const QString first_block = view->document()->begin().text();
    editor->setReadOnly(false);
    QApplication::processEvents();

    const auto at_entry_line = [&] {
        // What shows may still be the part around the place (NoteReadView::showing_part): its
        // top line is the view's.
        return area.showing_rendered() && view->top_line() == entry_line;
    };
    const auto whole = [&] {
        return view->document()->begin().text() == first_block &&
               view->document()->lastBlock().text().contains(QLatin1String(kLastLine));
    };

    std::vector<double> first_screen, page_at_place, whole_note, stall_on, back, stall_off;
    StallMeter meter;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        meter.start();
        QTimer::singleShot(0, editor, [editor] { editor->setReadOnly(true); });
        first_screen.push_back(wait_for(clock, at_entry_line));
        page_at_place.push_back(wait_for(clock, [&] { return !view->showing_part(); }));
        whole_note.push_back(wait_for(clock, whole));
        QTest::qWait(kSettleMs);
        stall_on.push_back(meter.stop());
        if (view->top_line() != entry_line)
            std::printf("  the page moved: line %d, opened at %d\n", view->top_line(), entry_line);

        clock.restart();
        meter.start();
        QTimer::singleShot(0, editor, [editor] { editor->setReadOnly(false); });
        back.push_back(wait_for(clock, [&] { return !area.showing_rendered(); }));
        QTest::qWait(kSettleMs);
        stall_off.push_back(meter.stop());
    }
    print(QStringLiteral("read mode on, %1: first rendered screen").arg(label), first_screen);
    print(QStringLiteral("read mode on, %1: the page at the place").arg(label), page_at_place);
    print(QStringLiteral("read mode on, %1: whole note rendered").arg(label), whole_note);
    print(QStringLiteral("read mode on, %1: longest GUI stall").arg(label), stall_on);
    print(QStringLiteral("read mode off, %1: back in the editor").arg(label), back);
    print(QStringLiteral("read mode off, %1: longest GUI stall").arg(label), stall_off);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    measure(QStringLiteral("100 KB note"), 100'000, 15);
    measure(QStringLiteral("1 MB note"), 1'000'000, 9);
    return 0;
}
