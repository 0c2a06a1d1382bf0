// The quick switcher's filter on a vault of 10,000 notes: the time one keystroke costs, as a person
// types a query letter by letter. Every prefix of every query is filtered from scratch (as the
// switcher does), so a short prefix with thousands of matches to rank counts as much as a long one.
// Prints the median over all keystrokes and their spread (10th and 90th percentiles, worst).
#include "bench_support.h"

#include "app/ui/features/note_matcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <QStringList>

namespace {

QStringList vault_of_names(int count)
{
    static const QStringList words{"reunión", "cliente", "proyecto", "diseño", "informe", "semana", "canción",
                                   "mañana", "año", "lista", "tareas", "ideas", "equipo", "análisis", "datos",
                                   "árbol", "búsqueda", "viaje", "receta", "libro", "Película", "MúsicaNueva",
                                   "servidor", "factura", "presupuesto", "notas", "diario", "plan", "objetivos"};
    QRandomGenerator rng(16);
    const auto word = [&] { return words[int(rng.bounded(qsizetype(words.size())))]; };
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        QString folder = word();
        for (int depth = int(rng.bounded(3)); depth > 0; --depth)
            folder += u'/' + word();
        QString name;
        for (int w = int(rng.bounded(1, 5)); w > 0; --w)
            name += word() + u' ';
        ids << QStringLiteral("%1/%2%3.md").arg(folder, name).arg(i);
    }
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return ids;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList ids = vault_of_names(10000);
    NoteMatcher matcher;
    // Done on the worker that lists the vault, not on the GUI thread; shown for scale.
    const double set_ms = median_ms(7, [&] { matcher.set_notes(ids); });

    // What people type: the start of a name, letters of several words, a folder and a name, a
    // query that matches nothing, an accent-free spelling of an accented name.
    const QStringList queries{"reunion cliente", "rcli", "proyecto/plan", "zzzzzz", "cancion", "presup 12",
                              "musicanueva", "a", "diseño año"};
    std::vector<double> keystrokes;
    int rows = 0;
    for (int round = 0; round < 7; ++round) {
        for (const QString &query : queries) {
            for (qsizetype n = 1; n <= query.size(); ++n) {
                const QString prefix = query.left(n);
                QElapsedTimer t;
                t.start();
                rows += int(matcher.filter(prefix, 50).size());
                keystrokes.push_back(double(t.nsecsElapsed()) / 1e6);
            }
        }
    }
    report(QStringLiteral("NoteMatcher::set_notes, 10000 notes (worker thread)"), set_ms);
    report(QStringLiteral("NoteMatcher::filter, 10000 notes, one keystroke"), percentile(keystrokes, 0.5));
    std::printf("keystrokes: %zu, p10 %.2f ms, p90 %.2f ms, worst %.2f ms (rows %d)\n", keystrokes.size(),
                percentile(keystrokes, 0.1), percentile(keystrokes, 0.9), percentile(keystrokes, 1.0), rows);
    return 0;
}
