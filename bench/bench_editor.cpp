// Loading, typing and saving big notes in the editor, with a plain QTextEdit on the same text as
// the baseline. Prints medians (and the longest event-loop stall seen during each load).
#include "app/storage/file_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/utils/diagnostics.h"
#include "bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

const char *const code_samples[][2] = {
    {"python", "def area(r):\n    \"\"\"Área de un círculo.\"\"\"\n    return 3.14159 * r ** 2  # aprox\n\nfor i in range(10):\n    print(f\"{i}: {area(i)}\")"},
    {"cpp", "#include <vector>\nint suma(const std::vector<int> &v) {\n    int total = 0; // acumulador\n    for (int x : v) total += x;\n    return total;\n}"},
    {"js", "const lista = [1, 2, 3].map(n => n * 2);\nfunction hola(nombre) {\n  return `hola ${nombre}`; // plantilla\n}\nconsole.log(hola('mundo'), lista);"},
    {"rust", "fn main() {\n    let v: Vec<i32> = (1..10).collect();\n    let s: i32 = v.iter().sum();\n    println!(\"suma = {}\", s);\n}"},
    {"sh", "#!/bin/sh\nfor f in *.md; do\n  echo \"nota: $f\"  # lista\n  wc -l \"$f\"\ndone"},
    {"json", "{\n  \"nombre\": \"Tandu\",\n  \"version\": [1, 0, 8],\n  \"activo\": true\n}"},
    {"sql", "SELECT id, titulo FROM notas\nWHERE creada > '2024-01-01'\nORDER BY titulo; -- recientes"},
    {"go", "package main\nimport \"fmt\"\nfunc main() {\n\tfmt.Println(\"hola\", 42)\n}"},
};

// Mixed Markdown of about `bytes` bytes: headers, emphasis, lists, links, highlights, inline code
// and `blocks` fenced code blocks spread evenly, in several languages.
QString mixed_markdown(int bytes, int blocks)
{
    // Sizes are counted in UTF-16 units and scaled by the share of non-ASCII letters, which is
    // small here; the result is trimmed to the exact byte size at the end.
    QString prose;
    for (int n = 0; prose.size() < 4000; ++n) {
        prose += QStringLiteral("## Sección %1\n\nUn párrafo con **negrita**, *cursiva*, ==resaltado== y `código` "
                                "que sigue un rato para ocupar una línea larga de texto normal, como en una nota de "
                                "verdad. Ver [[#Sección %2]].\n\n- elemento uno\n- elemento *dos*\n- elemento tres\n\n")
                     .arg(n)
                     .arg(n / 2);
    }
    const qsizetype target = bytes;
    const qsizetype step = target / (blocks + 1);
    QString out;
    out.reserve(target + 4096);
    int block = 0;
    qsizetype next_block = step;
    while (out.size() < target) {
        out += prose;
        if (block < blocks && out.size() >= next_block) {
            const auto &sample = code_samples[block % std::size(code_samples)];
            out += QStringLiteral("```%1\n%2\n```\n\n").arg(QLatin1String(sample[0]), QString::fromUtf8(sample[1]));
            ++block;
            next_block += step;
        }
    }
    QByteArray utf8 = out.toUtf8();
    utf8.truncate(bytes);
    while (!utf8.isEmpty() && (uchar(utf8.back()) & 0xC0) == 0x80)
        utf8.chop(1); // never end inside a character
    if (!utf8.isEmpty() && uchar(utf8.back()) >= 0xC0)
        utf8.chop(1);
    return QString::fromUtf8(utf8);
}

// Records when the viewport is first painted after `arm`.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *viewport) { viewport->installEventFilter(this); }
    void arm(const QElapsedTimer *clock) { _clock = clock, _painted_at = -1; }
    double painted_at() const { return _painted_at; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && _clock && _painted_at < 0)
            _painted_at = double(_clock->nsecsElapsed()) / 1e6;
        return false;
    }

private:
    const QElapsedTimer *_clock = nullptr;
    double _painted_at = -1;
};

void run_until_idle()
{
    bool idle = false;
    QTimer::singleShot(0, [&idle] { idle = true; });
    while (!idle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct LoadFigures {
    double first_chunk_visible = 0; // after the read returned
    double loaded = 0;              // from load_note to note_loaded
    double stall_during_load = 0;
    double stall_with_layout = 0; // until the layout that follows the load is finished too
};

LoadFigures measure_load(FileManager &fm, const QString &id)
{
    EditorArea area(&fm);
    area.resize(1000, 800);
    area.show();
    (void)QTest::qWaitForWindowExposed(&area);
    run_until_idle();

    QElapsedTimer clock;
    PaintWatch paints(area.text_editor->viewport());
    double read_returned = -1;
    set_diag_sink([&](const QString &line) {
        if (read_returned < 0 && line.startsWith(QLatin1String("DEBUG EditorArea: Async read finished")))
            read_returned = double(clock.nsecsElapsed()) / 1e6;
    });
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    StallMeter stall;
    clock.start();
    stall.start();
    area.load_note(id, false, id);
    // Watch paints only from the read on: the loading page paints before it.
    while (read_returned < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    paints.arm(&clock);
    while (loaded.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    LoadFigures f;
    f.loaded = double(clock.nsecsElapsed()) / 1e6;
    f.stall_during_load = stall.stop();
    f.first_chunk_visible = paints.painted_at() - read_returned;
    set_diag_sink({});
    stall.start();
    QTest::qWait(300); // the document layout goes on in the background after the load
    area.text_editor->verticalScrollBar()->setValue(area.text_editor->verticalScrollBar()->maximum());
    run_until_idle();
    f.stall_with_layout = std::max(f.stall_during_load, stall.stop());
    return f;
}

double plain_set_text(const QString &text)
{
    QTextEdit plain;
    plain.resize(1000, 800);
    plain.show();
    (void)QTest::qWaitForWindowExposed(&plain);
    QElapsedTimer clock;
    clock.start();
    plain.setPlainText(text);
    run_until_idle();
    return double(clock.nsecsElapsed()) / 1e6;
}

// A plain QTextEdit fed the same chunks, one per turn of the event loop: all in, longest stall.
std::pair<double, double> plain_chunked(const QString &text)
{
    QTextEdit plain;
    plain.resize(1000, 800);
    plain.show();
    (void)QTest::qWaitForWindowExposed(&plain);
    StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    stall.start();
    plain.setPlainText(text.left(EditorArea::chunk_size));
    for (qsizetype pos = EditorArea::chunk_size; pos < text.size(); pos += EditorArea::chunk_size) {
        run_until_idle();
        QTextCursor c(plain.document());
        c.movePosition(QTextCursor::End);
        c.insertText(text.mid(pos, EditorArea::chunk_size));
    }
    run_until_idle();
    const double total = double(clock.nsecsElapsed()) / 1e6;
    return {total, stall.stop()};
}

// Key press to idle for one character typed in the middle of the text, at slightly different
// places each time; the median of `runs`.
double typing(QTextEdit &editor, int runs)
{
    QTextDocument *doc = editor.document();
    const int middle = doc->blockCount() / 2;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QTextBlock block = doc->findBlockByNumber(middle + (i % 40) * 3);
        while (block.isValid() && block.length() < 20)
            block = block.next();
        QTextCursor c(block);
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 10);
        editor.setTextCursor(c);
        run_until_idle();
        QElapsedTimer t;
        t.start();
        QTest::keyClick(editor.viewport(), Qt::Key_X);
        run_until_idle();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("TanduBench"));
    app.setApplicationName(QStringLiteral("bench_editor"));
    set_diag_sink({});

    QTemporaryDir dir;
    FileManager fm(dir.path());
    const QString one_mb = mixed_markdown(1 << 20, 200);
    const QString ten_mb = mixed_markdown(10 << 20, 2000);
    for (const auto &[id, text] : {std::pair{QStringLiteral("un_mega.md"), one_mb}, {QStringLiteral("diez_megas.md"), ten_mb}}) {
        QFile f(dir.filePath(id));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    std::printf("1 MB note: %lld bytes, %lld code fences\n", (long long)one_mb.toUtf8().size(),
                (long long)one_mb.count(QStringLiteral("\n```")));
    std::fflush(stdout);

    // "bench_editor generate DIR" only writes the two notes into DIR, to look at or profile.
    if (argc == 3 && qstrcmp(argv[1], "generate") == 0) {
        for (const QString &id : {QStringLiteral("un_mega.md"), QStringLiteral("diez_megas.md")})
            QFile::copy(dir.filePath(id), QDir(QString::fromLocal8Bit(argv[2])).filePath(id));
        return 0;
    }
    // "bench_editor load un_mega.md" runs one load only, for a profiler.
    if (argc == 3 && qstrcmp(argv[1], "load") == 0) {
        const LoadFigures f = measure_load(fm, QString::fromLocal8Bit(argv[2]));
        report(QStringLiteral("load_note to note_loaded"), f.loaded);
        return 0;
    }

    // "bench_editor typing" times typing in the 1 MB note only, for a profiler.
    if (argc == 2 && qstrcmp(argv[1], "typing") == 0) {
        EditorArea area(&fm);
        area.resize(1000, 800);
        area.show();
        (void)QTest::qWaitForWindowExposed(&area);
        QSignalSpy loaded(&area, &EditorArea::note_loaded);
        area.load_note(QStringLiteral("un_mega.md"), false, QStringLiteral("un_mega.md"));
        while (loaded.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QTest::qWait(300);
        report("typing one character mid-note, NoteEditor (key to idle)", typing(*area.text_editor, 201));
        return 0;
    }

    // Loads, three times each.
    for (const QString &id : {QStringLiteral("un_mega.md"), QStringLiteral("diez_megas.md")}) {
        std::vector<LoadFigures> runs;
        for (int i = 0; i < 3; ++i)
            runs.push_back(measure_load(fm, id));
        auto median_of = [&](double LoadFigures::*field) {
            std::vector<double> v;
            for (const auto &r : runs)
                v.push_back(r.*field);
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        report(id + ": first chunk visible after the read", median_of(&LoadFigures::first_chunk_visible));
        report(id + ": load_note to note_loaded", median_of(&LoadFigures::loaded));
        report(id + ": longest GUI stall during the load", median_of(&LoadFigures::stall_during_load));
        report(id + ": longest GUI stall, load and layout after it", median_of(&LoadFigures::stall_with_layout));
    }
    for (const auto &[name, text] : {std::pair{QStringLiteral("1 MB"), one_mb}, {QStringLiteral("10 MB"), ten_mb}}) {
        const auto [total, stall] = plain_chunked(text);
        report("baseline QTextEdit, " + name + " in chunks of 10000: all in", total);
        report("baseline QTextEdit, " + name + " in chunks of 10000: longest stall", stall);
    }
    report("baseline QTextEdit::setPlainText, 1 MB, to idle", plain_set_text(one_mb));
    report("baseline QTextEdit::setPlainText, 10 MB, to idle", plain_set_text(ten_mb));

    // Typing in the middle of the 1 MB note, against a plain QTextEdit holding the same text.
    {
        EditorArea area(&fm);
        area.resize(1000, 800);
        area.show();
        (void)QTest::qWaitForWindowExposed(&area);
        QSignalSpy loaded(&area, &EditorArea::note_loaded);
        area.load_note(QStringLiteral("un_mega.md"), false, QStringLiteral("un_mega.md"));
        while (loaded.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QTest::qWait(300);
        report("typing one character mid-note, NoteEditor (key to idle)", typing(*area.text_editor, 41));
    }
    {
        QTextEdit plain;
        plain.resize(1000, 800);
        plain.show();
        (void)QTest::qWaitForWindowExposed(&plain);
        plain.setPlainText(one_mb);
        QTest::qWait(300);
        report("typing one character mid-note, plain QTextEdit (key to idle)", typing(plain, 41));
    }

    // The 10 MB note saved back unedited: the save writes nothing, and the text it would write is
    // the file's, byte for byte.
    {
        EditorArea area(&fm);
        QSignalSpy loaded(&area, &EditorArea::note_loaded);
        area.load_note(QStringLiteral("diez_megas.md"), false, QStringLiteral("diez_megas.md"));
        while (loaded.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QElapsedTimer t;
        t.start();
        const SaveResult saved = area.save_current_note(true);
        report("10 MB note: save_current_note, unedited", double(t.nsecsElapsed()) / 1e6);
        QString text;
        report("10 MB note: get_markdown_text", median_ms(5, [&] { text = area.text_editor->get_markdown_text(); }));
        fm.save_note(QStringLiteral("copia.md"), text);
        QFile original(dir.filePath("diez_megas.md")), copy(dir.filePath("copia.md"));
        original.open(QIODevice::ReadOnly);
        copy.open(QIODevice::ReadOnly);
        std::printf("10 MB note saved back byte-identical: %s (save ok: %s)\n",
                    original.readAll() == copy.readAll() ? "yes" : "NO", saved.ok ? "yes" : "no");
    }
    return 0;
}
