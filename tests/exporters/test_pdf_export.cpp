// PDFs of the paged layer, checked with poppler's readers: page size and count, the footer on
// every page, the title, table cells and code as text, the embedded images, the colours, the
// margins kept clear, and notes built to hurt.
#include "app/exporters/common/export_error.h"
#include "app/exporters/pdf/pdf_writer.h"
#include "app/exporters/pdf_exporter.h"
#include "app/storage/file_manager.h"
#include "export_fixtures.h"
#include "export_tools.h"
#include "test_support.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace export_tools;
using namespace export_fixtures;

namespace {

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid one-bit grey PNG of the given size, built without ever holding its pixels.
QByteArray huge_png(int width, int height)
{
    auto chunk = [](const char *type, const QByteArray &body) {
        QByteArray c;
        QDataStream s(&c, QIODevice::WriteOnly);
        s << quint32(body.size());
        QByteArray typed = QByteArray(type) + body;
        c += typed;
        QByteArray crc;
        QDataStream t(&crc, QIODevice::WriteOnly);
        t << crc32(typed);
        return c + crc;
    };
    QByteArray header;
    QDataStream h(&header, QIODevice::WriteOnly);
    h << quint32(width) << quint32(height) << quint8(1) << quint8(0) << quint8(0) << quint8(0) << quint8(0);
    QByteArray row(1 + (width + 7) / 8, char(0xAA));
    row[0] = 0;
    QByteArray raw;
    raw.reserve(row.size() * height);
    for (int y = 0; y < height; ++y)
        raw += row;
    const QByteArray zlib = qCompress(raw, 6).mid(4); // drop Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

QImage page_image(const QString &pdf, int page, int dpi, const QString &dir)
{
    const QString prefix = dir + QStringLiteral("/page%1").arg(page);
    run("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                     "-singlefile", pdf, prefix});
    return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

// True when nothing but the page colour lies in the left and right margins.
bool side_margins_clear(const QImage &page, QColor background)
{
    const int margin = int(page.width() * 25.0 / 210.0 * 0.85);
    for (int y = 0; y < page.height(); ++y)
        for (int x : {margin / 2, margin - 1, page.width() - margin, page.width() - margin / 2}) {
            const QColor c = page.pixelColor(x, y);
            if (qAbs(c.red() - background.red()) > 8 || qAbs(c.green() - background.green()) > 8 ||
                qAbs(c.blue() - background.blue()) > 8)
                return false;
        }
    return true;
}

// The PDF's words in the order the document draws them (pdftotext -raw, not its layout guesses),
// without footers, whitespace and ligatures folded: stable across font metrics and across
// pdftotext versions, which differ in spacing and column detection rather than in the words.
QString body_text(const QString &pdf)
{
    QString text = run("pdftotext", {"-raw", pdf, "-"});
    text.remove(QRegularExpression(R"(Página \d+ de \d+)"));
    // Ligatures ("ﬁ") come back as one character.
    return text.normalized(QString::NormalizationForm_KC).simplified();
}

// Pages rendered at 96 DPI have one pixel per CSS pixel of the layout.
constexpr int kCssDpi = 96;
constexpr qreal kMarginPx = 2.5 / 2.54 * 96;
constexpr qreal kPtPerPx = 72.0 / 96.0;

bool near(QRgb a, QColor b, int tolerance)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
           qAbs(qBlue(a) - b.blue()) <= tolerance;
}

struct RowInk {
    int left = -1, right = -1; // outermost pixels that are not the page colour, -1 for none
    int count = 0;             // how many pixels are not
};

// The ink of row y inside the text column.
RowInk ink_in_row(const QImage &page, int y, QColor background)
{
    RowInk ink;
    const auto *row = reinterpret_cast<const QRgb *>(page.constScanLine(y));
    for (int x = int(kMarginPx); x < page.width() - int(kMarginPx); ++x)
        if (!near(row[x], background, 12)) {
            if (ink.left < 0)
                ink.left = x;
            ink.right = x;
            ++ink.count;
        }
    return ink;
}

// First and last row of the text area that hold anything but the page colour (-1 when blank).
std::pair<int, int> inked_rows(const QImage &page, QColor background)
{
    int first = -1, last = -1;
    for (int y = int(kMarginPx); y < page.height() - int(kMarginPx); ++y)
        if (ink_in_row(page, y, background).count > 0) {
            if (first < 0)
                first = y;
            last = y;
        }
    return {first, last};
}

// Bottom edge (in pixels) of the area painted in `colour`, or -1.
int bottom_of_colour(const QImage &page, QColor colour)
{
    for (int y = page.height() - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x)
            if (near(row[x], colour, 24))
                return y + 1;
    }
    return -1;
}

// The size of the area painted in `colour` (its widest row, its number of rows), or an empty size.
QSize extent_of_colour(const QImage &page, QColor colour)
{
    int widest = 0, rows = 0;
    for (int y = 0; y < page.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        int count = 0;
        for (int x = 0; x < page.width(); ++x)
            count += near(row[x], colour, 24) ? 1 : 0;
        widest = std::max(widest, count);
        rows += count > 0 ? 1 : 0;
    }
    return {widest, rows};
}

QByteArray solid_png(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Pages (1-based) of the embedded images of a given size, in order.
QList<int> pages_of_images(const QString &pdf, int width, int height)
{
    QList<int> pages;
    for (const QString &line : pdf_images(pdf)) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() > 4 && f[2] == "image" && f[3].toInt() == width && f[4].toInt() == height)
            pages << f[0].toInt();
    }
    return pages;
}

} // namespace

class TestPdfExport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString vault;
    std::unique_ptr<FileManager> fm;

    QString write(const QString &name, const QString &title, const QString &body, const QString &theme = "Light",
                  const QString &base = QString())
    {
        const QString out = dir.filePath(name);
        const QString folder = base.isEmpty() ? vault + "/Roma" : base;
        ImageResolver resolver = [this, folder](const QString &p) { return fm->resolve_export_image(p, folder); };
        pdf_writer::write_pdf(title, body, out, theme, resolver, folder);
        return out;
    }

private slots:
    void initTestCase()
    {
        vault = dir.filePath("vault");
        copy_vault(vault);
        test_support::write_file(vault, "Roma/espaciador.png", solid_png(10, 10, QColor("#808080")));
        test_support::write_file(vault, "Roma/bloque.png", solid_png(60, 60, QColor("#1f6fd1")));
        test_support::write_file(vault, "Roma/foto.png", solid_png(160, 120, QColor("#2a9d8f")));
        fm = std::make_unique<FileManager>(vault);
    }

    // A table over several pages shows its header row again at the top of each.
    void repeats_table_headers_on_every_page()
    {
        QString rows;
        for (int i = 1; i <= 120; ++i)
            rows += QStringLiteral("<tr><td>fila %1</td><td>dato %1</td></tr>\n").arg(i);
        const QString pdf = write("cabeceras.pdf", "Tabla",
                                  "<table>\n<thead>\n<tr><th>Columna uno</th><th>Columna dos</th></tr>\n</thead>\n"
                                  "<tbody>\n" + rows + "</tbody>\n</table>\n<p>Después.</p>");
        const int pages = pdf_pages(pdf);
        QVERIFY(pages >= 3);
        for (int page = 1; page <= pages; ++page) {
            const QList<PdfWord> words = pdf_words(pdf, page);
            const QRectF header = word_box(words, "Columna");
            QVERIFY2(!header.isNull(), qPrintable(QString::number(page)));
            // The header comes before every row of the page.
            for (const PdfWord &w : words)
                if (w.text == "fila")
                    QVERIFY(w.box.top() > header.top());
        }
        // Every row once, none hidden under a repeated header.
        const QString text = pdf_text(pdf);
        for (int i : {1, 40, 41, 79, 80, 120})
            QCOMPARE(text.count(QRegularExpression(QStringLiteral("\\bfila %1\\b").arg(i))), 1);
    }

    // A table of many columns is set smaller rather than have its words cut in two (which in
    // Arabic also breaks the letters' joins).
    void keeps_the_words_of_a_wide_table_whole()
    {
        QString head, row;
        for (int c = 1; c <= 12; ++c) {
            head += QStringLiteral("<th>Columna %1</th>").arg(c);
            row += QStringLiteral("<td>dato عربي</td>");
        }
        const QString pdf = write("ancha.pdf", "T", "<table><thead><tr>" + head + "</tr></thead><tbody><tr>" + row +
                                                        "</tr></tbody></table>");
        const QList<PdfWord> words = pdf_words(pdf, 1);
        int columna = 0, dato = 0;
        for (const PdfWord &w : words) {
            columna += w.text == "Columna";
            dato += w.text == "dato";
        }
        QCOMPARE(columna, 12);
        QCOMPARE(dato, 12);
    }

    // Headings are bold in every script: a CJK heading uses a bold face, not a regular one.
    void cjk_headings_are_bold()
    {
        const QString pdf = write("cjk.pdf", "T", "<h2>中文标题</h2>\n<p>中文正文</p>");
        const QString fonts = run("pdffonts", {pdf});
        QVERIFY2(QRegularExpression("CJK\\S*-Bold").match(fonts).hasMatch(), qPrintable(fonts));
        QTemporaryDir scratch;
        QCOMPARE(pdf_missing_glyphs(pdf, scratch.path()), 0);
    }

    // Rounded corners suit photos; a small icon keeps its shape instead of becoming a disc.
    void small_images_keep_their_corners()
    {
        test_support::write_file(vault, "Roma/icono.png", solid_png(18, 18, QColor("#cc2222")));
        const QString pdf = write("icono.pdf", "T", "<p><img src=\"icono.png\" alt=\"i\" /></p>");
        const QImage page = page_image(pdf, 1, kCssDpi * 4, dir.path());
        int left = page.width(), top = page.height();
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (near(page.pixel(x, y), QColor("#cc2222"), 30)) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                }
        QVERIFY(left < page.width());
        // Four pixels in from the corner of a 72 px square (18 px at four times the resolution):
        // inside a corner of radius 3 px, outside one of 8 px.
        QVERIFY(near(page.pixel(left + 4, top + 4), QColor("#cc2222"), 60));
    }

    // ==texto== reaches the PDF as highlighted text.
    void highlights_are_painted()
    {
        const QString pdf = write("marca.pdf", "T", "<p>un <mark>dato importante</mark> aquí</p>");
        const QImage page = page_image(pdf, 1, kCssDpi, dir.path());
        bool yellow = false;
        for (int y = 0; y < page.height() && !yellow; ++y)
            for (int x = 0; x < page.width() && !yellow; ++x)
                yellow = near(page.pixel(x, y), QColor("#fef08a"), 6);
        QVERIFY(yellow);
    }

    void writes_the_feature_note()
    {
        const QString html = read_text(fixtures() + "/features.html");
        const QString pdf = write("features.pdf", "Roma: <viaje> & más", html);
        QCOMPARE(pdf_page_size(pdf), QStringLiteral("595 x 842 pts"));
        const int pages = pdf_pages(pdf);
        QVERIFY(pages >= 1);
        for (int p = 1; p <= pages; ++p)
            QVERIFY2(pdf_text(pdf, p).contains(QStringLiteral("Página %1 de %2").arg(p).arg(pages)), qPrintable(QString::number(p)));

        const QString text = body_text(pdf);
        QVERIFY(text.startsWith("Roma: <viaje> & más Resumen del viaje"));
        QVERIFY(text.contains("Concepto Importe Vuelo 120 € Hotel 300 €"));
        QVERIFY(text.contains("def total(gastos): return sum(gastos) # suma <todo>"));
        QVERIFY(text.contains("\u2611 Billetes"));
        QVERIFY(matches_golden("features.pdf.txt", text + '\n'));

        // portada.png from the note's folder (40x30, not images/ 50x50), the percent-encoded
        // capture and diseño.png, the SVG drawn sharp; the remote and the missing one left out.
        QStringList images;
        for (const QString &line : pdf_images(pdf))
            if (line.simplified().section(' ', 2, 2) == "image") // not the soft masks of images with alpha
                images << line;
        QCOMPARE(images.size(), 4);
        QVERIFY2(images[0].simplified().contains(" 40 30 "), qPrintable(images[0]));
        QVERIFY2(images[1].simplified().contains(" 64 48 "), qPrintable(images[1]));
        QVERIFY2(images[2].simplified().contains(" 32 32 "), qPrintable(images[2]));
        QVERIFY2(images[3].simplified().contains(" 240 120 "), qPrintable(images[3]));

        const QImage first = page_image(pdf, 1, 30, dir.path());
        QCOMPARE(first.pixelColor(2, 2), QColor("#FAFAFA"));
        QVERIFY(side_margins_clear(first, QColor("#FAFAFA")));
    }

    void uses_the_dark_colour_set()
    {
        const QString pdf = write("dark.pdf", "Noche", "<p>Texto</p>", "Dark");
        const QImage page = page_image(pdf, 1, 150, dir.path());
        QCOMPARE(page.pixelColor(2, 2), QColor("#1e1e1e"));
        // The footer is drawn in the text colour: the brightest pixel of the bottom margin.
        int brightest = 0;
        for (int y = page.height() * 0.92; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                brightest = std::max(brightest, page.pixelColor(x, y).red());
        QVERIFY2(brightest > 0x90 && brightest <= 0xd4, qPrintable(QString::number(brightest)));
    }

    void moves_a_code_block_whole_to_the_next_page()
    {
        QString html;
        for (int i = 0; i < 14; ++i)
            html += QStringLiteral("<p>Párrafo %1 con texto suficiente para ocupar una línea entera de la página.</p>\n").arg(i);
        QString code;
        for (int i = 0; i < 30; ++i)
            code += QStringLiteral("linea_%1 = %1\n").arg(i);
        html += "<h2>Código</h2>\n<pre><code>" + code + "</code></pre>\n<p>Fin.</p>";
        const QString pdf = write("keep.pdf", "Saltos", html);
        QCOMPARE(pdf_pages(pdf), 2);
        const QString second = pdf_text(pdf, 2);
        QVERIFY(second.contains("linea_0 = 0"));
        QVERIFY(second.contains("linea_29 = 29"));
        QVERIFY(second.contains("Código")); // the heading went with it
        QVERIFY(!pdf_text(pdf, 1).contains("linea_"));
    }

    // A block kept whole (break-inside: avoid) that fits in what is left of the page stays there,
    // even when the gap below it (the next heading's top margin) runs past the page's end; one that
    // does not fit moves whole to the next page, with its top edge and nothing left behind. A
    // spacer image first puts the block's bottom `room` pixels above the page's end.
    void keeps_a_block_where_it_fits_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("first_text"); // empty for the image
        QTest::addColumn<QString>("last_text");
        QTest::addColumn<bool>("boxed"); // starts with a border across the column
        QTest::addColumn<int>("room");
        const QString code = "<pre><code><span style=\"color: #008000\">const</span> x = 42; // respuesta\n"
                             "console.log(\"hola\", x);\n</code></pre>";
        const QString table = "<table><thead><tr><th>Columna A</th><th>Columna B</th></tr></thead>"
                              "<tbody><tr><td>uno</td><td>1</td></tr><tr><td>dos</td><td>2</td></tr></tbody></table>";
        const QString quote = "<blockquote><p>Cita primera.</p><p>Cita segunda.</p></blockquote>";
        const QString image = "<p><img src=\"foto.png\" alt=\"foto\" /></p>";
        struct Kind {
            const char *name;
            QString html, first, last;
            bool boxed;
        } kinds[] = {{"code block", code, "const", "console.log(\"hola\",", true},
                     {"table", table, "Columna", "dos", true},
                     {"block quote", quote, "Cita", "segunda.", false},
                     {"image", image, "", "", false}};
        for (const Kind &k : kinds) {
            QTest::addRow("%s with room to spare", k.name) << k.html << k.first << k.last << k.boxed << 12;
            QTest::addRow("%s just too tall", k.name) << k.html << k.first << k.last << k.boxed << -12;
        }
    }
    void keeps_a_block_where_it_fits()
    {
        QFETCH(QString, block);
        QFETCH(QString, first_text);
        QFETCH(QString, last_text);
        QFETCH(bool, boxed);
        QFETCH(int, room);
        const QColor background("#FAFAFA");
        const auto spacer = [](int height) {
            return QStringLiteral("<p><img src=\"espaciador.png\" width=\"10\" height=\"%1\" /></p>\n").arg(height);
        };
        // Where the block ends when it is the last thing, with a spacer of 100 px.
        const QImage probe = page_image(write("probe.pdf", "Informe", spacer(100) + block), 1, kCssDpi, dir.path());
        const int probe_bottom = inked_rows(probe, background).second + 1;
        const qreal text_bottom = probe.height() - kMarginPx;
        const int height = 100 + qRound(text_bottom - room - probe_bottom);
        QVERIFY(height > 0);

        const QString pdf = write("keep.pdf", "Informe", spacer(height) + block + "\n<h2>Final</h2>\n<p>Fin.</p>");
        QCOMPARE(pdf_pages(pdf), 2);
        const int page = room > 0 ? 1 : 2;
        if (first_text.isEmpty()) {
            QCOMPARE(pages_of_images(pdf, 160, 120), QList<int>{page});
        } else {
            const QList<PdfWord> words = pdf_words(pdf, page);
            QVERIFY2(!word_box(words, first_text).isEmpty(), qPrintable(first_text));
            QVERIFY2(!word_box(words, last_text).isEmpty(), qPrintable(last_text));
        }
        // The heading goes with its paragraph, after the block.
        QVERIFY(pdf_text(pdf, 2).contains("Final"));
        QVERIFY(pdf_text(pdf, 2).contains("Fin."));

        if (room < 0) {
            // Nothing of the block is left at the foot of the first page: its last ink is the spacer.
            const QImage first = page_image(pdf, 1, kCssDpi, dir.path());
            const RowInk last = ink_in_row(first, inked_rows(first, background).second, background);
            QVERIFY2(last.right < kMarginPx + 12, qPrintable(QStringLiteral("ink up to x=%1").arg(last.right)));
            // The next page starts with the block's own top edge.
            const QImage second = page_image(pdf, 2, kCssDpi, dir.path());
            const int top = inked_rows(second, background).first;
            QVERIFY2(qAbs(top - kMarginPx) <= 2, qPrintable(QString::number(top)));
            if (boxed) {
                const int inked = ink_in_row(second, top, background).count;
                QVERIFY2(inked > (second.width() - 2 * kMarginPx) * 0.9, qPrintable(QString::number(inked)));
            }
        }
    }

    // With the body's line-height of 1.6, a line that holds an image is as tall as the image plus
    // a text line's leading, not 1.6 times the image: the space below an image is the same for a
    // short and a tall one, wherever the image stands.
    void leaves_no_gap_below_an_image_data()
    {
        QTest::addColumn<QString>("html"); // {img} stands for the image
        QTest::addColumn<QString>("next"); // the first word after it
        QTest::newRow("own paragraph before a table")
            << "<p>Antes</p>\n<p>{img}</p>\n<table><tbody><tr><td>Celda</td><td>2</td></tr></tbody></table>" << "Celda";
        QTest::newRow("inside a line of text") << "<p>Antes {img} después</p>\n<p>Siguiente</p>" << "Siguiente";
        QTest::newRow("own line after a break") << "<p>Pie<br />\n{img}</p>\n<p>Siguiente</p>" << "Siguiente";
        QTest::newRow("list item") << "<ul>\n<li>{img}</li>\n<li>Siguiente</li>\n</ul>" << "Siguiente";
        QTest::newRow("table cell") << "<table><tbody><tr><td>{img}</td></tr><tr><td>Siguiente</td></tr></tbody></table>"
                                    << "Siguiente";
    }
    void leaves_no_gap_below_an_image()
    {
        QFETCH(QString, html);
        QFETCH(QString, next);
        QList<qreal> gaps;
        for (int height : {80, 400}) {
            const QString img = QStringLiteral("<img src=\"bloque.png\" width=\"120\" height=\"%1\" />").arg(height);
            const QString pdf = write("gap.pdf", "Imagen", QString(html).replace("{img}", img));
            QCOMPARE(pdf_pages(pdf), 1);
            const int image_bottom = bottom_of_colour(page_image(pdf, 1, kCssDpi, dir.path()), QColor("#1f6fd1"));
            QVERIFY(image_bottom > 0);
            const QRectF below = word_box(pdf_words(pdf, 1), next);
            QVERIFY2(!below.isEmpty(), qPrintable(next));
            gaps << below.top() - image_bottom * kPtPerPx;
        }
        QVERIFY2(qAbs(gaps[1] - gaps[0]) < 1.5, qPrintable(QStringLiteral("%1 pt, %2 pt").arg(gaps[0]).arg(gaps[1])));
        QVERIFY2(gaps[0] > 0 && gaps[0] < 40, qPrintable(QString::number(gaps[0])));
    }

    // Text lines of a paragraph that holds an image keep the line-height of every other paragraph.
    void keeps_the_line_height_of_text_beside_an_image()
    {
        const QString pdf = write("lines.pdf", "Líneas",
                                  "<p>Gamma<br />\nDelta</p>\n"
                                  "<p>Alfa<br />\nBeta<br />\n<img src=\"bloque.png\" width=\"120\" height=\"200\" /></p>");
        const QList<PdfWord> words = pdf_words(pdf, 1);
        const qreal plain = word_box(words, "Delta").top() - word_box(words, "Gamma").top();
        const qreal beside = word_box(words, "Beta").top() - word_box(words, "Alfa").top();
        QVERIFY2(plain > 1.45 * word_box(words, "Gamma").height(), qPrintable(QString::number(plain)));
        QVERIFY2(qAbs(beside - plain) < 0.3, qPrintable(QStringLiteral("%1 pt, %2 pt").arg(plain).arg(beside)));
    }

    // An ordered list that goes on after a code block or a paragraph counts on from where it
    // stopped; its numbers stand where Qt puts the ones it draws itself (the first list's).
    void numbers_lists_from_their_start_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("items");   // first word of each item, in order
        QTest::addColumn<QStringList>("numbers"); // the marker in front of each
        const QString code = "<pre><code>x = 1\n</code></pre>\n";
        QTest::newRow("after a code block")
            << "<ol>\n<li>Uno</li>\n</ol>\n" + code + "<ol start=\"2\">\n<li>Dos</li>\n<li>Tres</li>\n</ol>"
            << QStringList{"Uno", "Dos", "Tres"} << QStringList{"1.", "2.", "3."};
        QTest::newRow("from zero and beyond nine")
            << "<ol>\n<li>Uno</li>\n</ol>\n<p>Texto</p>\n<ol start=\"0\">\n<li>Cero</li>\n</ol>\n"
               "<p>Texto</p>\n<ol start=\"10\">\n<li>Diez</li>\n<li>Once</li>\n</ol>"
            << QStringList{"Uno", "Cero", "Diez", "Once"} << QStringList{"1.", "0.", "10.", "11."};
        QTest::newRow("nested list and bullets")
            << "<ol>\n<li>Uno</li>\n</ol>\n<p>Texto</p>\n<ol start=\"4\">\n<li>Cuatro\n<ul>\n<li>Punto</li>\n</ul>\n"
               "<ol start=\"7\">\n<li>Siete</li>\n</ol>\n</li>\n<li>Cinco</li>\n</ol>"
            << QStringList{"Uno", "Cuatro", "Siete", "Cinco"} << QStringList{"1.", "4.", "7.", "5."};
        QTest::newRow("letters") << "<ol type=\"a\">\n<li>Uno</li>\n</ol>\n<p>Texto</p>\n<ol type=\"a\" start=\"3\">\n<li>Tres</li>\n</ol>"
                                 << QStringList{"Uno", "Tres"} << QStringList{"a.", "c."};
    }
    void numbers_lists_from_their_start()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, items);
        QFETCH(QStringList, numbers);
        const QString pdf = write("numbers.pdf", "Pasos", html);
        QCOMPARE(pdf_pages(pdf), 1);
        const QList<PdfWord> words = pdf_words(pdf, 1);
        QStringList markers;
        for (const PdfWord &w : words)
            if (QRegularExpression(R"(^(\d+|[a-z])\.$)").match(w.text).hasMatch())
                markers << w.text;
        QCOMPARE(markers, numbers); // one marker per item, none drawn twice
        const QRectF first_item = word_box(words, items.first());
        const QRectF first_marker = word_box(words, numbers.first());
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QRectF item = word_box(words, items[i]);
            const QRectF marker = word_box(words, numbers[i]);
            QVERIFY2(!item.isEmpty() && !marker.isEmpty(), qPrintable(items[i]));
            QVERIFY2(qAbs(marker.center().y() - item.center().y()) < 0.5, qPrintable(items[i]));
            // The same gap before the text as Qt's own first marker leaves, at any nesting.
            const qreal gap = item.left() - marker.right();
            const qreal first_gap = first_item.left() - first_marker.right();
            QVERIFY2(qAbs(gap - first_gap) < 0.6, qPrintable(QStringLiteral("%1: %2 pt, %3 pt").arg(items[i]).arg(gap).arg(first_gap)));
        }
    }

    // A vault that keeps its attachments in a folder of its own: the note names them by bare name
    // with suffixes, and by a path that climbs out of the note's folder.
    void draws_embeds_found_anywhere_in_the_vault()
    {
        const QString real = dir.filePath("real");
        test_support::write_file(real, "Adjuntos/Sub/rojo.png", solid_png(200, 100, QColor("#e02020")));
        test_support::write_file(real, "Adjuntos/Sub/azul.png", solid_png(60, 60, QColor("#2040e0")));
        test_support::write_file(real, "secreto.png", solid_png(50, 50, QColor("#20c020")));
        const QString markdown = "# Nota\n\n![[rojo.png#icon|160]]\n\n![azul](../Adjuntos/Sub/azul.png#frag)\n\n"
                                 "![fuera](../../secreto.png) ![[falta.png]]\n";
        test_support::write_file(real, "Notas/n.md", markdown.toUtf8());
        FileManager store(real);
        const QString folder = real + "/Notas";
        const QString pdf = dir.filePath("real.pdf");
        PDFExporter().export_to_pdf("Nota", markdown, pdf, "Light",
                                    [&](const QString &p) { return store.resolve_export_image(p, folder); }, folder);
        const QImage page = page_image(pdf, 1, kCssDpi, dir.path());
        // Drawn at the width asked for, proportions kept; the other at its own size.
        const QSize red = extent_of_colour(page, QColor("#e02020"));
        QVERIFY2(qAbs(red.width() - 160) <= 2 && qAbs(red.height() - 80) <= 2, qPrintable(QString("%1x%2").arg(red.width()).arg(red.height())));
        const QSize blue = extent_of_colour(page, QColor("#2040e0"));
        QVERIFY2(qAbs(blue.width() - 60) <= 2, qPrintable(QString::number(blue.width())));
        // The vault root is one folder up from the note: "../../" leaves the vault.
        QCOMPARE(extent_of_colour(page, QColor("#20c020")), QSize(0, 0));
        QCOMPARE(pdf_images(pdf).size(), 2);
    }

    // The note of the report: a logo, a small table and a two-line code block fit on one page.
    void exports_a_short_report_on_one_page()
    {
        const QString folder = vault + "/informe";
        test_support::write_file(folder, "images/logo.png", solid_png(256, 256, QColor("#1f6fd1")));
        const QString note = "# Informe\n\nTexto con **negrita** y ==resaltado==.\n\n![logo](images/logo.png)\n\n"
                             "| Columna A | Columna B |\n|:---|---:|\n| uno | 1 |\n| dos | 2 |\n\n"
                             "```js\nconst x = 42; // respuesta\nconsole.log(\"hola\", x);\n```\n\n## Final\n\nFin.\n";
        const QString pdf = dir.filePath("informe.pdf");
        PDFExporter().export_to_pdf("Informe", note, pdf, "Light",
                                    [this, folder](const QString &p) { return fm->resolve_export_image(p, folder); }, folder);
        QCOMPARE(pdf_pages(pdf), 1);
        const QString text = pdf_text(pdf, 1);
        QVERIFY(text.contains("const x = 42; // respuesta"));
        QVERIFY(text.contains("Fin."));
        // The table follows the logo closely: its first cell is less than a quarter of the logo's
        // height (192 pt) below it (margins, border and padding).
        const int logo_bottom = bottom_of_colour(page_image(pdf, 1, kCssDpi, dir.path()), QColor("#1f6fd1"));
        const qreal gap = word_box(pdf_words(pdf, 1), "Columna").top() - logo_bottom * kPtPerPx;
        QVERIFY2(gap > 0 && gap < 48, qPrintable(QString::number(gap)));
    }

    void survives_hostile_notes_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("must_contain");
        QString wide = "<table><thead><tr>";
        for (int c = 0; c < 50; ++c)
            wide += QStringLiteral("<th>C%1</th>").arg(c);
        wide += "</tr></thead><tbody><tr>";
        for (int c = 0; c < 50; ++c)
            wide += QStringLiteral("<td>v%1</td>").arg(c);
        wide += "</tr></tbody></table>";
        QString cells;
        for (int c = 0; c < 50; ++c)
            cells += QStringLiteral("C%1").arg(c);
        QTest::newRow("table of 50 columns") << wide << cells;
        QString lines;
        for (int i = 0; i < 5000; ++i)
            lines += QStringLiteral("x = %1\n").arg(i);
        QTest::newRow("5000-line code block") << "<pre><code>" + lines + "</code></pre>" << "x = 4999";
        QTest::newRow("huge image") << "<p><img src=\"enorme.png\" /> tras</p>" << "tras";
        QTest::newRow("device, FIFO and remote") << "<p><img src=\"/dev/zero\" /><img src=\"tubo.png\" />"
                                                    "<img src=\"http://10.0.0.1/x.png\" /> fin</p>" << "fin";
        QString deep;
        for (int i = 0; i < 300; ++i)
            deep += "<blockquote><ul><li>";
        QTest::newRow("deep nesting") << deep + "hondo" << "hondo";
        QTest::newRow("raw html and entities") << "<p><script>alert(1)</script><style>p{}</style>&nbsp;&#x1F4CE;"
                                                  "<span>📎</span><a href=\"attachment://12\">adj</a></p>" << "adj";
    }
    void survives_hostile_notes()
    {
        QFETCH(QString, html);
        QFETCH(QString, must_contain);
        if (!QFileInfo::exists(vault + "/Roma/enorme.png"))
            test_support::write_file(vault, "Roma/enorme.png", huge_png(20000, 20000));
        if (!QFileInfo::exists(vault + "/Roma/tubo.png"))
            QCOMPARE(::mkfifo(QString(vault + "/Roma/tubo.png").toLocal8Bit().constData(), 0600), 0);
        const QString pdf = write("hostile.pdf", "Hostil", html);
        const int pages = pdf_pages(pdf);
        QVERIFY(pages >= 1);
        QVERIFY(body_text(pdf).remove(' ').contains(must_contain.remove(' ')));
        QVERIFY(pdf_text(pdf, pages).contains(QStringLiteral("Página %1 de %1").arg(pages)));
        QVERIFY(side_margins_clear(page_image(pdf, 1, 20, dir.path()), QColor("#FAFAFA")));
    }

    void reports_a_folder_that_does_not_exist()
    {
        const QString target = dir.filePath("no/existe/nota.pdf");
        try {
            pdf_writer::write_pdf("T", "<p>x</p>", target, "Light", {}, vault);
            QFAIL("no error");
        } catch (const ExportError &e) {
            QVERIFY(e.message().contains(target));
        }
        QVERIFY(!QFileInfo::exists(target));
    }

    void keeps_an_earlier_file_when_writing_fails()
    {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        const QString folder = dir.filePath("ro");
        QDir().mkpath(folder);
        test_support::write_file(folder, "nota.pdf", "antes");
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY_THROWS_EXCEPTION(ExportError, pdf_writer::write_pdf("T", "<p>x</p>", folder + "/nota.pdf", "Light", {}, vault));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(test_support::read_file(folder + "/nota.pdf"), QByteArray("antes"));
    }
};

TANDU_TEST_MAIN(TestPdfExport)
#include "test_pdf_export.moc"
