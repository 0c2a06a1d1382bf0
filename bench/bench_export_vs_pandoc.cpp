// A 1 MB note exported from its Markdown, renderer included, as the menus and tandu --export do
// (NoteExporter), against pandoc reading the same file, for DOCX and ODT; the PDF alone, as no
// HTML-to-PDF printer is installed to compare with. The sides alternate A B A B so that a warm
// cache or a busy machine favours neither; medians, ranges and the ratio of the medians are printed.
#include "app/exporters/note_exporter.h"
#include "bench_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

namespace {

// A long note of the kinds real vaults hold: headings, emphasis, links, lists, tables, code,
// quotes, footnotes, and paragraphs in Arabic and Chinese.
QString note_markdown(int target_bytes)
{
    QString md = "[TOC]\n\n";
    for (int s = 0; md.toUtf8().size() < target_bytes; ++s) {
        md += QStringLiteral("## Sección %1\n\n").arg(s);
        for (int p = 0; p < 3; ++p) {
            md += QStringLiteral("Un párrafo con **negrita**, *cursiva*, `código`, un [enlace](https://example.com/%1) "
                                 "y ==resaltado== sobre el tema %1, con texto corrido que llena la línea y "
                                 "sigue un poco más para que el párrafo ocupe varias líneas.[^n%1]\n\n")
                      .arg(s * 3 + p);
        }
        md += "- primero\n- segundo con *énfasis*\n  - anidado\n- tercero\n\n";
        md += "| Concepto | Cantidad | Nota |\n|---|---:|---|\n";
        for (int r = 0; r < 6; ++r)
            md += QStringLiteral("| fila %1 | %2 | [[Nota %1|alias]] |\n").arg(r).arg(r * 17);
        md += "\n```cpp\nint suma(int a, int b) {\n    return a + b; // comentario\n}\n```\n\n";
        md += "> Una cita con **fuerza**.\n\n";
        if (s % 4 == 0)
            md += "هذه فقرة عربية قصيرة داخل الملاحظة الطويلة.\n\n中文段落，用于测试较长的笔记。\n\n";
        md += QStringLiteral("[^n%1]: Nota al pie %1.\n\n").arg(s * 3);
    }
    return md;
}

struct Side {
    std::vector<double> ms;
    double median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

double time_ms(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

void compare(const QString &what, int pairs, const std::function<void()> &ours, const std::function<void()> &theirs)
{
    Side a, b;
    for (int i = 0; i < pairs; ++i) {
        a.ms.push_back(time_ms(ours));
        b.ms.push_back(time_ms(theirs));
    }
    auto range = [](const Side &s) {
        return QStringLiteral("%1–%2").arg(*std::min_element(s.ms.begin(), s.ms.end()), 0, 'f', 0)
            .arg(*std::max_element(s.ms.begin(), s.ms.end()), 0, 'f', 0);
    };
    std::printf("%-34s Tandu median %8.1f ms (%s)  pandoc median %8.1f ms (%s)  pandoc/Tandu %.1f×\n",
                qPrintable(what), a.median(), qPrintable(range(a)), b.median(), qPrintable(range(b)),
                b.median() / a.median());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString markdown = note_markdown(1024 * 1024);
    const QString note_path = dir.filePath("nota.md");
    {
        QFile f(note_path);
        f.open(QIODevice::WriteOnly);
        f.write(markdown.toUtf8());
    }
    std::printf("note: %lld bytes of Markdown\n", static_cast<long long>(markdown.toUtf8().size()));
    const NoteExporter::Note note{"Nota", markdown, dir.path(), {}, {dir.path()}};
    const int pairs = argc > 1 ? std::max(5, atoi(argv[1])) : 5;

    for (const auto &[format, extension] : {std::pair{NoteExporter::Format::Docx, QStringLiteral("docx")},
                                            std::pair{NoteExporter::Format::Odt, QStringLiteral("odt")}}) {
        const QString ours = dir.filePath("tandu." + extension);
        const QString theirs = dir.filePath("pandoc." + extension);
        compare(QStringLiteral("1 MB note to %1").arg(extension.toUpper()), pairs,
                [&] { NoteExporter::export_note(format, note, ours); },
                [&] {
                    QProcess p;
                    p.start("pandoc", {"-f", "markdown", note_path, "-o", theirs});
                    p.waitForFinished(-1);
                });
    }
    Side pdf;
    for (int i = 0; i < pairs; ++i)
        pdf.ms.push_back(time_ms([&] { NoteExporter::export_note(NoteExporter::Format::Pdf, note, dir.filePath("t.pdf")); }));
    std::printf("%-34s Tandu median %8.1f ms (%.0f–%.0f)\n", "1 MB note to PDF", pdf.median(),
                *std::min_element(pdf.ms.begin(), pdf.ms.end()), *std::max_element(pdf.ms.begin(), pdf.ms.end()));
    return 0;
}
