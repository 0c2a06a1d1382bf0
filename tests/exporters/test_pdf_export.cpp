// PDFs of the paged layer, checked with poppler's readers: page size and count, the footer on
// every page, the title, table cells and code as text, the embedded images, the colours, the
// margins kept clear, and notes built to hurt.
#include "app/exporters/export_error.h"
#include "app/exporters/pdf_writer.h"
#include "app/storage/file_manager.h"
#include "export_fixtures.h"
#include "export_tools.h"
#include "test_support.h"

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
    return QImage(prefix + ".png");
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

// The PDF's text without footers, whitespace folded: stable across font metrics.
QString body_text(const QString &pdf)
{
    QString text = run("pdftotext", {"-raw", pdf, "-"});
    text.remove(QRegularExpression(R"(Página \d+ de \d+)"));
    // Ligatures ("ﬁ") come back as one character.
    return text.normalized(QString::NormalizationForm_KC).simplified();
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
        ImageResolver resolver = [this](const QString &p) { return fm->resolve_file_path(p); };
        pdf_writer::write_pdf(title, body, out, theme, resolver, base.isEmpty() ? vault + "/Roma" : base);
        return out;
    }

private slots:
    void initTestCase()
    {
        vault = dir.filePath("vault");
        copy_vault(vault);
        fm = std::make_unique<FileManager>(vault);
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
