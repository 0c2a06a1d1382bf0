// Tables in the editor, as the user meets them: loading a note full of padded tables, a keystroke
// in a cell, and the autosave after it, each against the same note with its table lines written as
// list lines (the same text, no tables drawn), runs alternated A B A B; the window's autosave of
// each after a keystroke. Also the count that the deletion's confirmation makes of a folder of
// 10,000 notes.
#include "app/storage/app_settings.h"
#include "app/storage/config_manager.h"
#include "app/storage/file_manager.h"
#include "app/storage/vault_trash.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/tabbed_editor_area.h"
#include "app/ui/views/main_window.h"
#include "app/utils/diagnostics.h"
#include "bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// The zero-delay timer fires once the events already waiting have been handled, so its flag marks
// an emptied queue. Work that a longer timer starts later is not waited for.
void run_until_idle()
{
    bool idle = false;
    QTimer::singleShot(0, [&idle] { idle = true; });
    while (!idle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// `tables` tables of 20 rows and 5 padded columns, with inline code, emphasis and wiki links in
// their cells, each after a heading and a paragraph. With as_lists the table lines start with "- "
// instead of "|": the same text and length, drawn as list lines.
QString note_with_tables(int tables, bool as_lists)
{
    QString out;
    for (int t = 0; t < tables; ++t) {
        out += QStringLiteral("## Tabla %1\n\nUn párrafo que presenta la tabla con **negrita** y `código`.\n\n").arg(t);
        QStringList lines{QStringLiteral("| Campo         | Tipo     | Por defecto | Enlace                         | Notas        |"),
                          QStringLiteral("|---------------|----------|-------------|--------------------------------|--------------|")};
        // The single arg call fills all three %1 marks of a row with the same padded number,
        // campo_00 to campo_19.
        for (int r = 0; r < 20; ++r)
            lines << QStringLiteral("| campo_%1      | `texto`  | *ninguno*   | [[Propiedades|propiedad %1]]   | fila %1      |")
                         .arg(r, 2, 10, QLatin1Char('0'));
        // For the list version mid(1) takes off the leading "|" and "- " replaces it, so "|
        // campo_00" becomes "-  campo_00" with two spaces. Open::place searches for exactly that
        // prefix, so the two must change together.
        for (QString &line : lines)
            out += (as_lists ? QStringLiteral("- ") + line.mid(1) : line) + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    return out;
}

// Both values are printed as milliseconds: the time from load_note to note_loaded, and what the
// stall meter returned for the same span.
struct Load {
    double loaded = 0;
    double stall = 0;
};

// Builds a new editor on each call, so no widget state passes from one run to the next. The window
// is shown and idle before the clock starts, which keeps its creation and first painting out of
// the figure.
Load measure_load(FileManager &fm, const QString &id)
{
    EditorArea area(&fm);
    area.resize(1000, 800);
    area.show();
    (void)QTest::qWaitForWindowExposed(&area);
    run_until_idle();
    // The spy has to exist before load_note: a signal emitted during the call itself would
    // otherwise be missed and the loop below would wait for good.
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    stall.start();
    area.load_note(id, false, id);
    while (loaded.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Load l;
    // The clock is read before the meter is stopped, so stopping it adds nothing to the load time.
    // Dividing nanoseconds by 1e6 gives milliseconds.
    l.loaded = double(clock.nsecsElapsed()) / 1e6;
    l.stall = stall.stop();
    return l;
}

// A loaded note, ready for typing, with the cursor put where `place` says.
struct Open {
    EditorArea area;
    explicit Open(FileManager &fm, const QString &id) : area(&fm)
    {
        area.resize(1000, 800);
        area.show();
        (void)QTest::qWaitForWindowExposed(&area);
        QSignalSpy loaded(&area, &EditorArea::note_loaded);
        area.load_note(id, false, id);
        while (loaded.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Gives work that the load leaves for after note_loaded a chance to run here, not inside
        // the first measured keystroke.
        QTest::qWait(200);
    }
    // The middle table's cell (row, 4), or the same place in the list version.
    void place(int nth)
    {
        QTextDocument *doc = area.text_editor->document();
        QList<QTextTable *> tables;
        for (QTextFrame *f : doc->rootFrame()->childFrames())
            if (auto *t = qobject_cast<QTextTable *>(f))
                tables << t;
        QTextCursor c(doc);
        if (!tables.isEmpty()) {
            // Row 0 is the header, so nth 0 to 19 give rows 1 to 20 and nth 20 returns to row 1.
            // Column 4 is the last of the five. With 300 tables the one at index 150 is used.
            c = tables.at(tables.size() / 2)->cellAt(1 + nth % 20, 4).lastCursorPosition();
        } else {
            // Starts near the middle of the document and walks down to the next data row, so a
            // start on a heading, a paragraph or a table's header line still ends in a row like
            // those of the table version.
            QTextBlock b = doc->findBlockByNumber(doc->blockCount() / 2 + nth % 20);
            while (b.isValid() && !b.text().startsWith(QLatin1String("-  campo_")))
                b = b.next();
            c = QTextCursor(b);
            c.movePosition(QTextCursor::EndOfBlock);
        }
        area.text_editor->setTextCursor(c);
        // Whatever moving the cursor sets off is finished here, before the callers start their
        // clocks.
        run_until_idle();
    }
};

// The time runs from the key press until the queue is empty, so it includes layout and painting
// that the key only schedules, not just the handler.
double keystroke(Open &open, int nth)
{
    open.place(nth);
    QElapsedTimer t;
    t.start();
    QTest::keyClick(open.area.text_editor->viewport(), Qt::Key_X);
    run_until_idle();
    return double(t.nsecsElapsed()) / 1e6;
}

// Types a key before each save so that the note has a change to write. The key's own work is done
// before the clock starts, leaving just the save call in the figure.
double save_after_edit(Open &open, int nth)
{
    open.place(nth);
    QTest::keyClick(open.area.text_editor->viewport(), Qt::Key_Y);
    run_until_idle();
    QElapsedTimer t;
    t.start();
    open.area.save_current_note(true);
    return double(t.nsecsElapsed()) / 1e6;
}

// Keeps the two times of each pair and their ratio. The median of the ratios is not the ratio of
// the medians: the pairs (10, 2), (12, 8) and (20, 10) have ratios 5, 1.5 and 2, median 2, while
// the medians 12 and 8 would give 1.5.
struct TablePairs {
    std::vector<double> a, b, ratio;
    void add(double x, double y)
    {
        a.push_back(x);
        b.push_back(y);
        ratio.push_back(x / y);
    }
    // Takes a copy because sorting would break the pairing by index between a, b and ratio. It
    // needs at least one value; five values give index 2, the middle one, and an even count gives
    // the upper of the two middle ones.
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    void print(const char *what) const
    {
        // At least one pair must have been added, since both iterators are dereferenced below.
        const auto [rmin, rmax] = std::minmax_element(ratio.begin(), ratio.end());
        std::printf("%-44s tables %8.2f ms | lists %8.2f ms | ratio median %5.2f (%.2f..%.2f), %zu pairs\n", what,
                    median(a), median(b), median(ratio), *rmin, *rmax, ratio.size());
        // Shows each result as soon as it is measured, even when the output goes to a pipe or a
        // file.
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("TanduBench"));
    app.setApplicationName(QStringLiteral("bench_tables"));
    set_diag_sink({});

    QTemporaryDir dir;
    FileManager fm(dir.path());
    // Arguments: the number of tables (300), and "load" to measure the load alone.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    const bool load_only = argc > 2 && qstrcmp(argv[2], "load") == 0;
    const QString tables = note_with_tables(count, false);
    const QString lists = note_with_tables(count, true);
    // The file names are also the ids the notes are loaded by later. Each file closes at the end
    // of its turn, so both are complete on disk before the first load.
    for (const auto &[id, text] : {std::pair{QStringLiteral("tablas.md"), tables}, {QStringLiteral("listas.md"), lists}}) {
        QFile f(dir.filePath(id));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    std::printf("note: %lld bytes, %d tables of 20 rows x 5 columns\n", (long long)tables.toUtf8().size(), count);

    TablePairs load, stall;
    for (int i = 0; i < 5; ++i) {
        // Separate statements fix the order, tables and then lists, so a slow drift of the machine
        // falls on both columns alike.
        const Load t = measure_load(fm, QStringLiteral("tablas.md"));
        const Load l = measure_load(fm, QStringLiteral("listas.md"));
        load.add(t.loaded, l.loaded);
        stall.add(t.stall, l.stall);
    }
    load.print("load_note to note_loaded");
    stall.print("longest GUI stall during the load");
    if (load_only)
        return 0;

    {
        // Both editors stay open through the two loops below, so the typed characters accumulate
        // in them.
        Open t(fm, QStringLiteral("tablas.md"));
        Open l(fm, QStringLiteral("listas.md"));
        TablePairs keys, saves;
        // The 21 turns visit the 20 data rows and then the first one again; an odd count gives the
        // median a real middle value.
        for (int i = 0; i < 21; ++i)
            keys.add(keystroke(t, i), keystroke(l, i));
        keys.print("one keystroke at the end of a cell (to idle)");
        for (int i = 0; i < 7; ++i)
            saves.add(save_after_edit(t, i), save_after_edit(l, i));
        saves.print("autosave after one edit (text and write)");
    }

    {
        // The autosave as the window runs it, over all its tabs: one tab with the note, one key typed.
        auto window_with = [&](const QString &id) {
            // The note is chosen through the last_opened_note setting, which is written before the
            // window is built on the same folder.
            ConfigManager config(dir.path());
            vault_settings::last_opened_note.write(config, id);
            auto window = std::make_unique<MainWindow>(dir.path());
            QEventLoop loop;
            QObject::connect(window.get(), &MainWindow::ready, &loop, &QEventLoop::quit);
            // The preload starts from a timer, inside loop.exec. Called directly, it could emit
            // ready before the loop runs; that quit would be lost and exec would not return.
            QTimer::singleShot(10, window.get(), &MainWindow::preload_initial_state);
            loop.exec();
            return window;
        };
        auto autosave = [](MainWindow &window, int nth) {
            EditorArea *area = window.findChild<TabbedEditorArea *>()->get_current_editor();
            QTextCursor c = area->text_editor->textCursor();
            c.movePosition(QTextCursor::End);
            // Seven turns put the cursor 2 to 8 blocks above the end, so successive edits fall on
            // different blocks.
            c.movePosition(QTextCursor::PreviousBlock, QTextCursor::MoveAnchor, 2 + nth % 10);
            area->text_editor->setTextCursor(c);
            area->text_editor->insertPlainText(QStringLiteral("z"));
            run_until_idle();
            QElapsedTimer t;
            t.start();
            window.save_all_tabs(true);
            return double(t.nsecsElapsed()) / 1e6;
        };
        // window_with returns once the window is ready, so the second call can overwrite the
        // setting that both windows share without changing which note the first one opened.
        const auto t = window_with(QStringLiteral("tablas.md"));
        const auto l = window_with(QStringLiteral("listas.md"));
        TablePairs saves;
        for (int i = 0; i < 7; ++i)
            saves.add(autosave(*t, i), autosave(*l, i));
        saves.print("window autosave after one keystroke");
    }

    {
        QTemporaryDir big;
        for (int f = 0; f < 100; ++f) {
            QDir(big.path()).mkpath(QStringLiteral("Carpeta/sub%1").arg(f));
            for (int n = 0; n < 100; ++n) {
                // Opening for writing is enough to create the file; the notes stay empty, as they
                // are here to be counted. 100 folders of 100 notes make the 10,000.
                QFile note(big.filePath(QStringLiteral("Carpeta/sub%1/nota%2.md").arg(f).arg(n)));
                note.open(QIODevice::WriteOnly);
            }
        }
        TrashContents contents;
        // Each run overwrites contents, so the report prints the numbers that were really counted
        // and not the intended ones.
        const double ms = median_ms(5, [&] { contents = VaultTrash::contents_of(big.filePath("Carpeta")); });
        report(QStringLiteral("deletion question: counting %1 notes in %2 folders").arg(contents.notes).arg(contents.folders),
               ms);
    }
    return 0;
}
