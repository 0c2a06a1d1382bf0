// Rich notes in the editor: a note with 60 large photos (text first with placeholders, every image
// drawn from the 4-thread pool, peak memory bounded by the cache) and a note with 200 pipe tables
// (load time, and saved back byte for byte). Prints medians.
#include "app/storage/file_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/features/image_handler.h"
#include "app/utils/diagnostics.h"
#include "bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextTable>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace {

// Peak resident memory of the process in MiB, and its reset (Linux).
double peak_rss_mib()
{
    // VmHWM is the kernel's high-water mark of resident memory, given in kB. Cutting the 6
    // characters of "VmHWM:" and the padding leaves "204800 kB", whose first word divided by 1024
    // gives 200 MiB. The result is -1 where the file can't be opened or has no such line.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

void reset_peak_rss()
{
    QFile clear("/proc/self/clear_refs");
    // Writing 5 sets the high-water mark back to the memory resident at this moment, so the next
    // reading covers only what follows. Where the file can't be opened the old mark stays.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty; an
// even count gives the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A photo-like picture (gradients and shapes, so JPEG has work to do).
QImage photo(int index)
{
    // At 4 bytes a pixel one decoded photo takes 48,000,000 bytes, so all 60 at full size would
    // need about 2.7 GiB.
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 4000, 3000);
    // The hues wrap at 360 and shift with the index, so neighbouring photos differ: index 10
    // starts at hue 10 (370 % 360) and ends at 130.
    g.setColorAt(0, QColor::fromHsv((index * 37) % 360, 160, 220));
    g.setColorAt(1, QColor::fromHsv((index * 37 + 120) % 360, 200, 90));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv((index * 13 + i * 29) % 360, 180, 200, 160));
        p.drawEllipse(QPoint((i * 397) % 4000, (i * 211 + index * 53) % 3000), 150 + i * 7, 120 + i * 5);
    }
    // Painting ends before the image is returned, so no painter is still active on it when it is
    // handed over.
    p.end();
    return image;
}

struct PhotoRun {
    double text_shown = 0; // load_note to note_loaded: the text with its placeholders
    double all_drawn = 0;  // load_note to the last image drawn
    double stall = 0;      // longest GUI stall over the whole time
    double peak_rss = 0;
};

PhotoRun photo_run(FileManager &fm, const QStringList &names)
{
    // The cache is emptied before the peak is reset; the other way round, images kept from the run
    // before would count in the new peak.
    NoteEditor::clear_image_cache();
    reset_peak_rss();
    EditorArea area(&fm);
    area.resize(1000, 800);
    area.show();
    (void)QTest::qWaitForWindowExposed(&area);
    // The spy has to exist before load_note is called, or the signal could be missed and the wait
    // below would not end.
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    StallMeter stall;
    QElapsedTimer clock;
    PhotoRun run;
    stall.start();
    clock.start();
    area.load_note(QStringLiteral("fotos.md"), false, QStringLiteral("fotos.md"));
    while (loaded.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.text_shown = double(clock.nsecsElapsed()) / 1e6;
    QTextDocument *doc = area.text_editor->document();
    // True only when every name gives a real image in the same pass. A null image or one of 600 x
    // 100, the size that marks a placeholder, counts as not drawn, and the pass stops there.
    auto all_drawn = [&] {
        for (const QString &name : names) {
            const QImage shown = doc->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
            if (shown.isNull() || shown.size() == QSize(600, 100))
                return false;
        }
        return true;
    };
    // Scrolling through the note asks the document for every image, as a reader would.
    while (!all_drawn() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The loop above also ends after 30 s, so a value near 30000 ms means the limit was reached.
    run.all_drawn = double(clock.nsecsElapsed()) / 1e6;
    run.stall = stall.stop();
    // Read while the editor is still alive, with its document included.
    run.peak_rss = peak_rss_mib();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("TanduBench"));
    app.setApplicationName(QStringLiteral("bench_images"));
    set_diag_sink({});

    // Declared before the file manager, so the folder is deleted only after the manager is gone.
    QTemporaryDir dir;
    FileManager fm(dir.path());

    // 60 different 4000 x 3000 JPEG photos, each referenced once.
    QDir(dir.path()).mkpath(QStringLiteral("images"));
    QString note = QStringLiteral("# Viaje\n\n");
    QStringList names;
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("foto_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        photo(i).save(QDir(dir.path()).filePath(QStringLiteral("images/") + name), "JPG", 85);
        names << name;
        // The note gives the bare name while the file lies in images/, so each embed must be
        // resolved to its folder before it can load.
        note += QStringLiteral("Día %1, por la mañana.\n\n![[%2]]\n\n").arg(i + 1).arg(name);
    }
    fm.save_note(QStringLiteral("fotos.md"), note);
    std::printf("60 photos of 4000x3000, %lld KiB of JPEG in all\n",
                (long long)[&] {
                    qint64 total = 0;
                    for (const QString &n : names)
                        total += QFileInfo(QDir(dir.path()).filePath("images/" + n)).size();
                    return total / 1024;
                }());
    std::fflush(stdout);

    // Each figure gets its own median, so the printed values may come from different runs.
    std::vector<double> shown, drawn, stalls, peaks;
    for (int i = 0; i < 3; ++i) {
        const PhotoRun run = photo_run(fm, names);
        shown.push_back(run.text_shown);
        drawn.push_back(run.all_drawn);
        stalls.push_back(run.stall);
        peaks.push_back(run.peak_rss);
    }
    report(QStringLiteral("60 photos: load_note to text shown (placeholders)"), median(shown));
    report(QStringLiteral("60 photos: load_note to every image drawn"), median(drawn));
    report(QStringLiteral("60 photos: longest GUI stall until every image drawn"), median(stalls));
    std::printf("%-60s median %9.1f MiB\n", "60 photos: peak RSS while loading (cold cache)", median(peaks));
    // The cache is cleared only at the start of a run, so this counts what the last run left.
    std::printf("%-60s %9d images\n", "60 photos: images in the shared cache", ImageHandler::cache_size());
    std::fflush(stdout);

    // 200 pipe tables of 10 rows each.
    QString tables;
    for (int t = 0; t < 200; ++t) {
        tables += QStringLiteral("## Tabla %1\n\n| Producto | Cantidad | **Precio** | Nota |\n|:---|:---:|---:|---|\n").arg(t);
        // Cells are not padded to equal widths, so realigning a table on the way back would show
        // as a difference. Table 2, row 4 holds 12 and `30,00` (4 * 7 + 2).
        for (int r = 0; r < 10; ++r)
            tables += QStringLiteral("| Artículo %1 | %2 | `%3,00` | *bien* |\n").arg(r).arg(r * 3).arg(r * 7 + t);
        // The blank line closes the table, keeping the next header out of it.
        tables += QStringLiteral("\n");
    }
    fm.save_note(QStringLiteral("tablas.md"), tables);
    std::vector<double> loads;
    bool identical = true;
    int drawn_tables = 0;
    for (int i = 0; i < 5; ++i) {
        EditorArea area(&fm);
        area.resize(1000, 800);
        area.show();
        (void)QTest::qWaitForWindowExposed(&area);
        QSignalSpy loaded(&area, &EditorArea::note_loaded);
        QElapsedTimer clock;
        clock.start();
        area.load_note(QStringLiteral("tablas.md"), false, QStringLiteral("tablas.md"));
        while (loaded.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        loads.push_back(double(clock.nsecsElapsed()) / 1e6);
        drawn_tables = 0;
        // A table is a frame of the document, so the direct children of the root frame that cast
        // to QTextTable are the tables drawn; pipe text left as plain lines is not counted.
        for (QTextFrame *f : area.text_editor->document()->rootFrame()->childFrames())
            drawn_tables += qobject_cast<QTextTable *>(f) ? 1 : 0;
        // Once one round differs, this stays false through the later rounds and the file
        // comparison.
        identical = identical && area.text_editor->get_markdown_text() == tables;
    }
    report(QStringLiteral("200 tables of 10 rows: load_note to note_loaded"), median(loads));
    {
        // This editor is never shown, and its load is waited for before the timing, so only the
        // conversion to Markdown is measured.
        EditorArea area(&fm);
        QSignalSpy loaded(&area, &EditorArea::note_loaded);
        area.load_note(QStringLiteral("tablas.md"), false, QStringLiteral("tablas.md"));
        while (loaded.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QString text;
        report(QStringLiteral("200 tables: get_markdown_text"), median_ms(5, [&] { text = area.text_editor->get_markdown_text(); }));
        // Written out as a save would, and compared byte for byte with the file.
        fm.save_note(QStringLiteral("copia.md"), text);
        QFile original(dir.filePath(QStringLiteral("tablas.md"))), copy(dir.filePath(QStringLiteral("copia.md")));
        original.open(QIODevice::ReadOnly);
        copy.open(QIODevice::ReadOnly);
        identical = identical && original.readAll() == copy.readAll();
    }
    // The table count is that of the last timed load, 200 when each table was drawn. A mismatch
    // shows only in this line; the exit code stays 0.
    std::printf("200 tables: %d drawn, saved back byte-identical: %s\n", drawn_tables, identical ? "yes" : "NO");
    return 0;
}
