// Export timings on generated notes: HTML in the converter's shape (code blocks with highlighted
// tokens, tables, images) to PDF through the paged layer, and to ODT and DOCX.
#include "app/exporters/document_exporter.h"
#include "app/exporters/pdf/pdf_writer.h"
#include "bench_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Generates HTML notes of a chosen size and mix of blocks, then times their export to PDF, ODT and
// DOCX. Each case builds its HTML once, before any timing, and the same string feeds all three
// formats. The images it names are written first into a temporary folder, which is also passed to
// the exporters and receives their output.
QString note_html(int target_bytes, int code_blocks, int tables, int images)
{
    QString html;
    int made_code = 0, made_tables = 0, made_images = 0;
    // Runs until both the length and the code block count are met. Tables and images don't extend
    // the loop, so a short note may hold fewer than asked. Length is counted in UTF-16 units, not
    // bytes.
    for (int section = 0; html.size() < target_bytes || made_code < code_blocks; ++section) {
        html += QStringLiteral("<h2 id=\"s%1\">Sección %1</h2>\n<p>").arg(section);
        for (int w = 0; w < 60; ++w)
            html += QStringLiteral("palabra%1 <strong>fuerte</strong> ").arg(w);
        html += "</p>\n";
        if (made_code < code_blocks) {
            html += "<pre><code class=\"language-cpp\">";
            for (int l = 0; l < 15; ++l)
                html += QStringLiteral("<span style=\"color: #0000ff\">int</span> valor_%1 = %1; "
                                       "<span style=\"color: #808080\">// comentario</span>\n").arg(l);
            html += "</code></pre>\n";
            ++made_code;
        }
        // Staggered remainders spread the blocks out: with 5 tables and 3 images, tables fall in
        // sections 1, 4, 7, 10 and 13, images in 2, 6 and 10.
        if (made_tables < tables && section % 3 == 1) {
            html += "<table><thead><tr><th>A</th><th>B</th><th>C</th></tr></thead><tbody>";
            for (int r = 0; r < 12; ++r)
                html += QStringLiteral("<tr><td>a%1</td><td>b%1</td><td>c%1</td></tr>").arg(r);
            html += "</tbody></table>\n";
            ++made_tables;
        }
        if (made_images < images && section % 4 == 2) {
            // The remainder keeps names within img0 to img2, the three files main writes; change
            // both together.
            html += QStringLiteral("<p><img src=\"img%1.png\" alt=\"\" /></p>\n").arg(made_images % 3);
            ++made_images;
        }
        if (section > 100000)
            break;
    }
    return html;
}

// Reads the number after "Pages:" in pdfinfo's output. Without pdfinfo the output is empty and the
// result is 0, so the report shows 0 pages while the timing still stands.
int pages_of(const QString &pdf)
{
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype at = out.indexOf("Pages:");
    return at < 0 ? 0 : out.mid(at + 6).section('\n', 0, 0).trimmed().toInt();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i) {
        QImage image(1200, 800, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 100, 180, 220));
        image.save(dir.filePath(QStringLiteral("img%1.png").arg(i)));
    }
    struct Case {
        const char *name;
        QString html;
        int runs;
    } cases[] = {{"100 KB, 20 code blocks, 5 tables, 3 images", note_html(100 * 1024, 20, 5, 3), 7},
                 {"1 MB, 200 code blocks", note_html(1024 * 1024, 200, 20, 3), 3}};
    for (const Case &c : cases) {
        const QString pdf = dir.filePath("out.pdf");
        const double ms = median_ms(c.runs, [&] { pdf_writer::write_pdf("Bench", c.html, pdf, "Light", {}, dir.path()); });
        // Counted once after the timed runs, so pdfinfo's own time stays out of the median.
        const int pages = pages_of(pdf);
        // Milliseconds become seconds for the rate: 40 pages in 500 ms print as 80 pages/s.
        report(QStringLiteral("PDF  %1 (%2 pages, %3 pages/s)").arg(c.name).arg(pages).arg(pages / (ms / 1000.0), 0, 'f', 0), ms);
        DocumentExporter exporter;
        report(QStringLiteral("ODT  %1").arg(c.name),
               median_ms(c.runs, [&] { exporter.export_odt(c.html, dir.filePath("out.odt"), dir.path()); }));
        report(QStringLiteral("DOCX %1").arg(c.name),
               median_ms(c.runs, [&] { exporter.export_docx(c.html, dir.filePath("out.docx"), dir.path()); }));
    }
    return 0;
}
