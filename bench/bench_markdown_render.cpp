// Rendering 1 MB notes to HTML:
//   process  the whole job as a program does it, from process start to the HTML written: this
//            program rendering a file (code lexing included) against the `cmark-gfm` command on the
//            same file, in turns A B A B, on the editor benchmarks' note (about 470 code blocks)
//            and on one with 200 longer code blocks;
//   library  in this process, the renderer against bare cmark-gfm on the same text (the wrapper's
//            cost) and against pandoc (another converter's).

#include "bench_notes.h"
#include "bench_support.h"

#include "app/markdown/markdown_renderer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cstdio>

namespace {

// Accented words are mixed in on purpose: a note built from them takes more bytes in UTF-8 than it
// has characters, so both renderers meet multi-byte text.
const char *const words[] = {"nota", "vault", "idea", "proyecto", "reunión", "lista", "texto",
                             "código", "enlace", "tabla", "resumen", "fecha", "tarea", "imagen",
                             "párrafo", "cambio", "versión", "archivo", "carpeta", "búsqueda"};

// Joins `length` random words, then adds a full stop. Five of the 14 draws decorate the word, so
// on average about a third of the words carry inline markup and the rest stay plain.
QString sentence(QRandomGenerator &rng, int length)
{
    QString s;
    for (int i = 0; i < length; ++i) {
        QString w = words[rng.bounded(int(std::size(words)))];
        switch (rng.bounded(14)) {
        case 0: w = "**" + w + "**"; break;
        case 1: w = "*" + w + "*"; break;
        case 2: w = "`" + w + "()`"; break;
        case 3: w = "[" + w + "](https://example.com/" + w + ")"; break;
        // The word goes into the address as well, so accented words put non-ASCII characters in
        // link targets.
        case 4: w += "&nbsp;" + QString::number(rng.bounded(100)); break;
        // An entity between word and number, such as "nota&nbsp;42", makes the parser decode it in
        // the middle of a word.
        default: break;
        }
        s += (i ? " " : "") + w;
    }
    return s + ".";
}

// Code that differs from block to block, so no line is lexed twice by luck.
QString code_block(QRandomGenerator &rng, int n)
{
    // The block number becomes part of an identifier, so two blocks in the same language still
    // differ even when their random numbers coincide.
    const QString v = "valor" + QString::number(n);
    // The languages rotate by block number: block 7 gives 7 % 5 = 2, a JavaScript block that
    // declares valor7 and compares x.id with 7. Each case draws from `rng` once and ends with the
    // closing fence and a newline; the caller adds the blank line after it.
    switch (n % 5) {
    case 0:
        return "```python\n"
               "def procesa_" + v + "(datos, limite=" + QString::number(n) + "):\n"
               "    \"\"\"Suma los elementos que pasan el filtro.\"\"\"\n"
               "    total = 0  # acumulado\n"
               "    for i, x in enumerate(datos):\n"
               "        if x > limite and i % " + QString::number(n % 7 + 2) + " == 0:\n"
               "            total += x * " + QString::number(rng.bounded(1000)) + "\n"
               "        elif x < 0:\n"
               "            raise ValueError(f\"negativo en {i}: {x}\")\n"
               "    return {'total': total, 'n': len(datos)}\n"
               "\n"
               "print(procesa_" + v + "([1, 2, 3]))\n"
               "```\n";
    case 1:
        return "```cpp\n"
               "#include <vector>\n"
               "// Cuenta los " + v + " por encima del umbral\n"
               "template <typename T>\n"
               "int cuenta_" + v + "(const std::vector<T> &v, T umbral) {\n"
               "    int n = 0;\n"
               "    for (const auto &x : v)\n"
               "        if (x > umbral) ++n;  /* " + QString::number(rng.bounded(1000)) + " */\n"
               "    return n * " + QString::number(n) + ";\n"
               "}\n"
               "```\n";
    case 2:
        return "```javascript\n"
               "const " + v + " = async (url, opciones = {}) => {\n"
               "  const respuesta = await fetch(url, { method: 'GET', ...opciones });\n"
               "  if (!respuesta.ok) throw new Error(`fallo ${respuesta.status}`);\n"
               "  // " + QString::number(rng.bounded(100000)) + "\n"
               "  return respuesta.json().then((d) => d.items.filter((x) => x.id > " + QString::number(n) + "));\n"
               "};\n"
               "```\n";
    case 3:
        return "```bash\n"
               "#!/bin/bash\n"
               "for f in \"$DIR\"/*." + v + "; do\n"
               "  if [ -f \"$f\" ]; then\n"
               "    echo \"copiando $f\" && cp \"$f\" /tmp/copia_" + QString::number(n) + "/  # " + QString::number(rng.bounded(100)) + "\n"
               "  fi\n"
               "done\n"
               "```\n";
    default:
        return "```rust\n"
               "fn " + v + "(entrada: &[i64]) -> Option<i64> {\n"
               "    let mut maximo = None;\n"
               "    for &x in entrada.iter().filter(|x| **x % " + QString::number(n % 9 + 2) + " == 0) {\n"
               "        maximo = Some(maximo.map_or(x, |m: i64| m.max(x)));\n"
               "    }\n"
               "    maximo // " + QString::number(rng.bounded(1000)) + "\n"
               "}\n"
               "```\n";
    }
}

// Builds a note of roughly `size` UTF-16 units, not bytes, with exactly `code_blocks` sections,
// each made of a heading, prose and one code block. `code_blocks` must be above zero, because the
// prose budget is divided by it.
QString make_note(qsizetype size, int code_blocks)
{
    // The fixed seed makes the note the same in every run, so figures from different runs refer to
    // the same text.
    QRandomGenerator rng(20240611);
    qsizetype code_size = 0;
    // A trial pass that only adds up lengths. The blocks written later draw other random numbers,
    // so their sizes can differ by a few digits and the total is an estimate. The extra 1 is the
    // newline appended after each block.
    for (int i = 0; i < code_blocks; ++i)
        code_size += code_block(rng, i).size() + 1;
    // Less the heading and the usual overshoot of the last paragraph, to land near `size`.
    const qsizetype prose_per_block = std::max<qsizetype>(0, (size - code_size) / code_blocks - 320);
    QString note = "[TOC]\n\n";
    for (int block = 0; block < code_blocks; ++block) {
        note += "## Sección " + QString::number(block) + "\n\n";
        // Measured after the heading is in, so the budget covers prose alone. The loop stops at
        // the first element that reaches the target, which may overshoot by most of a paragraph.
        const qsizetype target = note.size() + prose_per_block;
        while (note.size() < target) {
            // Lists, tables and quotes get one draw in eight each; the other five give a two-line
            // paragraph, whose inner newline exercises the hard-break option.
            switch (rng.bounded(8)) {
            case 0:
                for (int i = 0; i < 4; ++i)
                    note += "- " + sentence(rng, 6) + "\n";
                break;
            case 1:
                note += "| A | B |\n|---|---|\n| " + sentence(rng, 2) + " | " + sentence(rng, 3) + " |\n";
                break;
            case 2:
                note += "> " + sentence(rng, 20) + "\n";
                break;
            default:
                note += sentence(rng, 40) + "\n" + sentence(rng, 25) + "\n";
            }
            // The blank line closes the element; without it a paragraph after a quote or a list
            // would be read as its continuation.
            note += "\n";
        }
        note += code_block(rng, block) + "\n";
    }
    return note;
}

// The baseline: parse and render with cmark-gfm alone, from UTF-8 bytes to a QString.
QString bare_cmark(const QByteArray &utf8)
{
    // Must come before the lookups below, which find extensions by name among the registered ones.
    cmark_gfm_core_extensions_ensure_registered();
    // The same flags go to the parser and to the renderer: footnotes matter while parsing, raw
    // HTML and hard breaks while rendering.
    const int options = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES | CMARK_OPT_HARDBREAKS;
    cmark_parser *parser = cmark_parser_new(options);
    // Extensions have to be attached before any text is fed, or their syntax would be parsed as
    // plain Markdown.
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *doc = cmark_parser_finish(parser);
    // The extension list belongs to the parser, so the parser is freed only after rendering.
    char *html = cmark_render_html(doc, options, cmark_parser_get_syntax_extensions(parser));
    // Copies the text out, so the C buffer can be released on the next line.
    QString result = QString::fromUtf8(html);
    cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(doc);
    cmark_parser_free(parser);
    return result;
}

// From the start of `program` to its end with the HTML read off its standard output.
double process_ms(const QString &program, const QStringList &args, qsizetype *html_size)
{
    // The clock starts before the process object exists, so launching the program is part of the
    // figure.
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    // Waits without a time limit and collects the output meanwhile, so a child writing a megabyte
    // does not block on a full pipe.
    p.waitForFinished(-1);
    const QByteArray html = p.readAllStandardOutput();
    // Taken before the checks, once the HTML has been read. The empty-output check also catches a
    // program that could not be started, which has no failing exit code to show.
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || html.isEmpty())
        qFatal("%s failed", qPrintable(program));
    *html_size = html.size();
    return ms;
}

void whole_process(const QString &cmark, const QString &path, const QString &name)
{
    // This same executable is started again with "render", which leads to the short branch at the
    // top of main().
    const QString self = QCoreApplication::applicationFilePath();
    // The options and extensions the renderer gives cmark-gfm (footnotes are on by default there).
    const QStringList cmark_args{"--unsafe", "--hardbreaks", "-e", "table", "-e", "strikethrough",
                                 "-e", "autolink", "-e", "tasklist", "-t", "html", path};
    qsizetype ours_size = 0, cmark_size = 0;
    process_ms(self, {"render", path}, &ours_size); // both read the file from the page cache
    process_ms(cmark, cmark_args, &cmark_size);
    Pairs pairs;
    // Taking turns lets a slow spell of the machine fall on both programs rather than on one.
    for (int i = 0; i < 7; ++i) {
        const double a = process_ms(self, {"render", path}, &ours_size);
        const double b = process_ms(cmark, cmark_args, &cmark_size);
        pairs.add(a, b);
    }
    pairs.print(QStringLiteral("%1: file to HTML, whole process (HTML: ours %2 bytes, cmark-gfm %3 bytes)")
                    .arg(name)
                    .arg(ours_size)
                    .arg(cmark_size),
                "renderer", "cmark-gfm");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // "bench_markdown_render render FILE" writes the file's HTML to standard output, as the
    // whole-process figure times it.
    if (argc == 3 && QString(argv[1]) == "render") {
        QFile in(QString::fromLocal8Bit(argv[2]));
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray html = MarkdownRenderer::process_markdown_content(QString::fromUtf8(in.readAll())).toUtf8();
        std::fwrite(html.constData(), 1, size_t(html.size()), stdout);
        return 0;
    }
    // Counted in characters, while the editor benchmarks' note is sized in UTF-8 bytes, so this
    // one makes a somewhat larger file.
    const QString note = make_note(1024 * 1024, 200);
    // Each block has an opening and a closing fence, hence the division: 400 fences are 200
    // blocks.
    std::printf("note: %lld characters, %lld code blocks\n", qint64(note.size()),
                qint64(note.count("```") / 2));
    if (argc > 2 && QString(argv[1]) == "--write-note") {
        // The same notes for other tools (a profiler, another converter by hand): the one with
        // 200 longer code blocks, or with "editor" after the file name the editor benchmarks' one.
        QFile out(argv[2]);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        const bool editor = argc > 3 && QString(argv[3]) == "editor";
        out.write((editor ? bench_notes::note_of_size(1 << 20) : note).toUtf8());
        return 0;
    }

    const QString cmark_command = QStandardPaths::findExecutable("cmark-gfm");
    if (cmark_command.isEmpty()) {
        std::printf("cmark-gfm (the command) not found: no whole-process comparison\n");
    } else {
        // Deleted with its files at the end of this branch, so both comparisons have to run inside
        // it.
        QTemporaryDir dir;
        const QString editor_note = dir.filePath("nota_1MB.md");
        const QString long_code = dir.filePath("codigo_1MB.md");
        bench_notes::write(editor_note, bench_notes::note_of_size(1 << 20));
        bench_notes::write(long_code, note);
        whole_process(cmark_command, editor_note, QStringLiteral("1 MB note, about 470 code blocks"));
        whole_process(cmark_command, long_code, QStringLiteral("1 MB note, 200 longer code blocks"));
    }

    MarkdownRenderer::process_markdown_content(note); // first run compiles the lexers
    const double ours = median_ms(15, [&] { MarkdownRenderer::process_markdown_content(note); });
    report("MarkdownRenderer::process_markdown_content, 1 MB, 200 code blocks", ours);

    // Converted outside the timed call, so the baseline does not pay for it; pandoc is later sent
    // the same bytes.
    const QByteArray utf8 = note.toUtf8();
    const double cmark = median_ms(15, [&] { bare_cmark(utf8); });
    report("bare cmark-gfm on the same text (UTF-8 in, QString out)", cmark);
    // Above 1 the renderer is slower: 30 ms against 20 ms prints 1.50x.
    std::printf("%-60s %9.2fx\n", "ratio renderer / bare cmark-gfm", ours / cmark);

    const QString pandoc = QStandardPaths::findExecutable("pandoc");
    if (pandoc.isEmpty()) {
        std::printf("pandoc not found: no comparison\n");
        return 0;
    }
    const double pandoc_ms = median_ms(5, [&] {
        QProcess p;
        p.start(pandoc, {"-f", "markdown", "-t", "html"});
        p.write(utf8);
        // Pandoc reads its input to the end, so without this it would keep waiting for more and
        // the unlimited wait below would never return.
        p.closeWriteChannel();
        p.waitForFinished(-1);
        p.readAllStandardOutput();
    });
    report("pandoc -f markdown -t html on the same text (process included)", pandoc_ms);
    std::printf("%-60s %9.2fx\n", "ratio renderer / pandoc", ours / pandoc_ms);
    return 0;
}
