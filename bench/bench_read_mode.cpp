// Read mode on a 100 KB and a 1 MB note, as the user meets it: the click that turns it on (the note rendered,
// laid out in the view, the editor's line found and scrolled to) and the click back to the editor.
// The note mixes what long notes hold: front matter, headings, paragraphs with emphasis and links,
// lists, callouts, quotes, code and tables. The two switches alternate, on and off, so both see
// the same state; prints the median of each and the spread (fastest, slowest).
#include "bench_support.h"

#include "app/storage/file_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
    return text;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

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
    // Halfway down, the worst common place: everything above it is laid out to find the line.
    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum() / 2);

    std::vector<double> on, off;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        editor->setReadOnly(true);
        QApplication::processEvents(); // the first paint of the rendered note
        on.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        editor->setReadOnly(false);
        QApplication::processEvents();
        off.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    report(QStringLiteral("read mode on, %1 (render, layout, scroll, paint)").arg(label), percentile(on, 0.5));
    std::printf("  spread: fastest %.1f ms, slowest %.1f ms over %zu switches\n", percentile(on, 0), percentile(on, 1),
                on.size());
    report(QStringLiteral("read mode off, %1, back to the editor").arg(label), percentile(off, 0.5));
    std::printf("  spread: fastest %.1f ms, slowest %.1f ms\n", percentile(off, 0), percentile(off, 1));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    measure(QStringLiteral("100 KB note"), 100'000, 15);
    measure(QStringLiteral("1 MB note"), 1'000'000, 9);
    return 0;
}
