#pragma once

// A large vault generated at run time for the main-window and search benchmarks: `notes` notes of
// about `note_bytes` of Spanish text each, spread over `folders` folders, with a rare word written
// into the first `rare_hits` notes of a scattered selection.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace bench_vault {

inline const char *const kRareWord = "zanahoriazul";

inline void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

inline QByteArray prose(QRandomGenerator &rng, qsizetype size)
{
    static const QStringList words = {
        "la", "nota", "reunión", "proyecto", "diseño", "código", "canción", "mañana", "año", "lista",
        "de", "tareas", "con", "**negrita**", "`código`", "revisión", "ideas", "para", "el", "equipo",
        "informe", "semana", "próxima", "análisis", "datos", "árbol", "búsqueda", "texto", "enlace", "y"};
    QString text;
    text.reserve(size + 100);
    int line = 0;
    while (text.size() < size) {
        if (line++ % 12 == 0)
            text += QStringLiteral("\n## Sección %1\n\n").arg(line);
        for (int w = 0; w < 14; ++w)
            text += words[int(rng.bounded(qsizetype(words.size())))] + u' ';
        text += QStringLiteral(".\n");
    }
    return text.toUtf8();
}

// Returns the number of notes that contain the rare word.
inline int make(const QString &root, int notes, int folders, qsizetype note_bytes, int rare_hits)
{
    QRandomGenerator rng(42);
    QDir().mkpath(root);
    for (int f = 0; f < folders; ++f)
        QDir().mkpath(QStringLiteral("%1/Carpeta %2").arg(root).arg(f, 3, 10, QLatin1Char('0')));
    int hits = 0;
    for (int n = 0; n < notes; ++n) {
        QByteArray text = prose(rng, note_bytes);
        if (hits < rare_hits && n % (notes / rare_hits) == 7) {
            text.insert(text.size() / 2, QByteArray(" ") + kRareWord + " ");
            ++hits;
        }
        write(QStringLiteral("%1/Carpeta %2/Nota %3.md").arg(root).arg(n % folders, 3, 10, QLatin1Char('0')).arg(n),
              text);
    }
    return hits;
}

} // namespace bench_vault
