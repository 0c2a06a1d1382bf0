#pragma once

// Notes of a given size for the editor benchmarks and the comparison window: Spanish prose with
// headers, emphasis, lists, links, highlights and inline code, and fenced code blocks in several
// languages spread evenly through it, about 470 of them per megabyte as in a programmer's notes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <iterator>

namespace bench_notes {

inline constexpr int code_blocks_per_mb = 470;

inline const char *const code_samples[][2] = {
    {"python", "def area(r):\n    \"\"\"Área de un círculo.\"\"\"\n    return 3.14159 * r ** 2  # aprox\n\nfor i in range(10):\n    print(f\"{i}: {area(i)}\")"},
    {"cpp", "#include <vector>\nint suma(const std::vector<int> &v) {\n    int total = 0; // acumulador\n    for (int x : v) total += x;\n    return total;\n}"},
    {"js", "const lista = [1, 2, 3].map(n => n * 2);\nfunction hola(nombre) {\n  return `hola ${nombre}`; // plantilla\n}\nconsole.log(hola('mundo'), lista);"},
    {"rust", "fn main() {\n    let v: Vec<i32> = (1..10).collect();\n    let s: i32 = v.iter().sum();\n    println!(\"suma = {}\", s);\n}"},
    {"sh", "#!/bin/sh\nfor f in *.md; do\n  echo \"nota: $f\"  # lista\n  wc -l \"$f\"\ndone"},
    {"json", "{\n  \"nombre\": \"Tandu\",\n  \"version\": [1, 0, 8],\n  \"activo\": true\n}"},
    {"sql", "SELECT id, titulo FROM notas\nWHERE creada > '2024-01-01'\nORDER BY titulo; -- recientes"},
    {"go", "package main\nimport \"fmt\"\nfunc main() {\n\tfmt.Println(\"hola\", 42)\n}"},
};

// Mixed Markdown of `bytes` bytes (UTF-8) with `blocks` fenced code blocks spread evenly.
inline QString mixed_markdown(qsizetype bytes, int blocks)
{
    QString prose;
    for (int n = 0; prose.size() < 4000; ++n) {
        prose += QStringLiteral("## Sección %1\n\nUn párrafo con **negrita**, *cursiva*, ==resaltado== y `código` "
                                "que sigue un rato para ocupar una línea larga de texto normal, como en una nota de "
                                "verdad. Ver [[#Sección %2]].\n\n- elemento uno\n- elemento *dos*\n- elemento tres\n\n")
                     .arg(n)
                     .arg(n / 2);
    }
    // A code block after every `step` characters of prose, cutting the prose where it falls.
    const qsizetype code_size = blocks * 120;
    const qsizetype step = std::max<qsizetype>(200, (bytes - code_size) / (blocks + 1));
    QString out;
    out.reserve(bytes + 4096);
    int block = 0;
    qsizetype prose_at = 0;
    // UTF-8 takes at least one byte per UTF-16 unit: text of `bytes` units is enough to cut from.
    while (out.size() < bytes || block < blocks) {
        qsizetype take = step;
        while (take > 0) {
            const qsizetype piece = std::min(take, prose.size() - prose_at);
            out += QStringView(prose).mid(prose_at, piece);
            take -= piece;
            prose_at = (prose_at + piece) % prose.size();
        }
        // Finish the line the cut fell in, so the fence starts a line of its own.
        const qsizetype eol = prose.indexOf(QLatin1Char('\n'), prose_at);
        out += QStringView(prose).mid(prose_at, eol - prose_at + 1);
        prose_at = (eol + 1) % prose.size();
        if (block < blocks) {
            const auto &sample = code_samples[block % std::size(code_samples)];
            out += QStringLiteral("\n```%1\n%2\n```\n\n").arg(QLatin1String(sample[0]), QString::fromUtf8(sample[1]));
            ++block;
        }
        if (out.size() > bytes * 2)
            break;
    }
    QByteArray utf8 = out.toUtf8();
    if (utf8.size() > bytes) {
        utf8.truncate(bytes);
        while (!utf8.isEmpty() && (uchar(utf8.back()) & 0xC0) == 0x80)
            utf8.chop(1); // never end inside a character
        if (!utf8.isEmpty() && uchar(utf8.back()) >= 0xC0)
            utf8.chop(1);
    }
    return QString::fromUtf8(utf8);
}

inline QString note_of_size(qsizetype bytes)
{
    return mixed_markdown(bytes, int(std::max<qsizetype>(1, bytes * code_blocks_per_mb / (1 << 20))));
}

// One line of `bytes` characters without a blank (a pasted hash, a minified file, a data address).
inline QString long_line(qsizetype bytes)
{
    QString line;
    line.reserve(bytes + 64);
    line += QStringLiteral("# Línea larga\n\nAntes de la línea.\n\n");
    const QString piece = QStringLiteral("a1b2c3d4e5f6g7h8i9j0KLMNOPQRST_-.~/+=");
    while (line.size() < bytes)
        line += piece;
    line += QStringLiteral("\n\nDespués de la línea.\n");
    return line;
}

inline bool write(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

// The numbers of the blocks (lines) of `text` that are code lines of fenced blocks (not fences),
// and of the lines of prose at least 60 characters long, by the editor's fence rule.
struct Lines {
    QList<int> code;
    QList<int> prose;
};

inline Lines classify_lines(const QString &text)
{
    Lines lines;
    bool inside = false;
    int number = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (!inside && line.startsWith(QLatin1String("```"))) {
            inside = true;
        } else if (inside) {
            if (line.trimmed() == QLatin1String("```"))
                inside = false;
            else if (line.size() >= 8)
                lines.code << number;
        } else if (line.size() >= 60 && !line.startsWith(QLatin1Char('#'))) {
            lines.prose << number;
        }
        ++number;
    }
    return lines;
}

} // namespace bench_notes
