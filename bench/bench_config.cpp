// Reading a vault's config.json that came from elsewhere: the bounded reader against the JSON
// library's own ordered parser, on files of many keys (the library looks each key up by a linear
// search, so its cost grows with the square of the key count), alternated A B A B; and the read of
// the hostile files that used to crash or stall start-up (refused or read, as ConfigManager reads).
#include "bench_support.h"

#include "app/storage/bounded_json.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray many_keys(int keys)
{
    QByteArray text = "{";
    for (int i = 0; i < keys; ++i)
        text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
    return text + "}";
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const int keys : {10000, 20000, 40000, 80000}) {
        const QByteArray text = many_keys(keys);
        size_t sink = 0;
        const Comparison c = alternate_ms(
            5, [&] { sink += bounded_json::parse(text).size(); },
            [&] { sink += nlohmann::ordered_json::parse(text.constBegin(), text.constEnd()).size(); });
        if (sink != size_t(keys) * 10)
            qFatal("parsers disagree");
        report_comparison(QStringLiteral("bounded_json::parse, %1 keys (%2 KB)").arg(keys).arg(text.size() / 1024),
                          QStringLiteral("ordered_json::parse, same text"), c);
    }

    QTemporaryDir tmp;
    const struct {
        const char *what;
        QByteArray bytes;
    } hostile[] = {
        {"100,000 nested brackets", "{\"x\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"},
        {"80,000 keys (just under 1 MiB)", many_keys(80000)},
        {"10 MB of padding", "{\"pad\": \"" + QByteArray(10 << 20, 'x') + "\"}"},
    };
    for (const auto &h : hostile) {
        write(tmp.path() + "/config.json", h.bytes);
        const double ms = median_ms(11, [&] {
            try {
                bounded_json::read_file(tmp.path() + "/config.json");
            } catch (const bounded_json::Error &) {
            }
        });
        report(QStringLiteral("reading config.json of %1").arg(QLatin1String(h.what)), ms);
    }
    return 0;
}
