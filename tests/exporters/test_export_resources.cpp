// The exports' resource fetcher: where a reference is looked for, and what is never read.
#include "app/exporters/common/resource_fetcher.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <sys/stat.h>

class TestExportResources : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString vault;

private slots:
    void initTestCase()
    {
        vault = dir.path();
        test_support::write_file(vault, "Roma/portada.png", "roma");
        test_support::write_file(vault, "images/portada.png", "images");
        test_support::write_file(vault, "images/Captura 2024.png", "captura");
        test_support::write_file(vault, "images/diseño.png", "diseño");
        test_support::write_file(vault, "images/a%20b.png", "literal");
    }

    // Without a vault's resolver, a reference is taken relative to the note's folder.
    void locates_references_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected"); // relative to the vault, empty for missing
        QTest::newRow("note folder") << "portada.png" << "Roma/portada.png";
        QTest::newRow("percent-encoded space") << "../images/Captura%202024.png" << "images/Captura 2024.png";
        QTest::newRow("percent-encoded UTF-8") << "../images/dise%C3%B1o.png" << "images/diseño.png";
        QTest::newRow("file URL") << "file://VAULT/images/portada.png" << "images/portada.png";
        QTest::newRow("literal percent in a file name") << "../images/a%20b.png" << "images/a%20b.png";
        QTest::newRow("no search by name") << "Captura 2024.png" << "";
        QTest::newRow("missing") << "nada.png" << "";
        QTest::newRow("remote never fetched") << "https://example.com/portada.png" << "";
        QTest::newRow("a folder is not a file") << "../images" << "";
        QTest::newRow("a device is not a file") << "/dev/zero" << "";
    }
    void locates_references()
    {
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        reference.replace("VAULT", vault);
        ResourceFetcher fetcher(vault + "/Roma", {});
        const std::optional<QString> found = fetcher.locate(reference);
        QCOMPARE(found.value_or(QString()), expected.isEmpty() ? QString() : vault + "/" + expected);
    }

    // With one, the resolver alone decides: it gets the reference as written, and what it does not
    // find is missing even where a file of that name lies beside the note (or outside the vault).
    void a_resolver_decides_alone_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected");
        QTest::newRow("found by the resolver") << "Captura 2024.png#x" << "images/Captura 2024.png";
        QTest::newRow("beside the note, unknown to the resolver") << "portada.png" << "";
        QTest::newRow("outside the vault") << "../../" + QFileInfo(vault).fileName() + "/Roma/portada.png" << "";
        QTest::newRow("remote never asked") << "https://example.com/portada.png" << "";
        QTest::newRow("a device returned is still refused") << "zero" << "";
    }
    void a_resolver_decides_alone()
    {
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        QStringList asked;
        ResourceFetcher fetcher(vault + "/Roma", [&](const QString &written) -> std::optional<QString> {
            asked << written;
            if (written.startsWith("Captura 2024.png"))
                return vault + "/images/Captura 2024.png";
            if (written == "zero")
                return QString("/dev/zero");
            return std::nullopt;
        });
        QCOMPARE(fetcher.locate(reference).value_or(QString()), expected.isEmpty() ? QString() : vault + "/" + expected);
        QCOMPARE(asked, reference.startsWith("https:") ? QStringList() : QStringList{reference});
    }

    void never_reads_what_is_not_a_small_regular_file()
    {
        const QString fifo = vault + "/tubo.png";
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        const QString big = vault + "/enorme.png";
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(export_resources::kMaxResourceBytes + 1)); // sparse: costs no disk
        f.close();
        const QString limit = vault + "/justo.png";
        QFile g(limit);
        QVERIFY(g.open(QIODevice::WriteOnly));
        QVERIFY(g.resize(export_resources::kMaxResourceBytes));
        g.close();

        ResourceFetcher fetcher(vault, {});
        QVERIFY(!fetcher.fetch("tubo.png")); // would block forever if opened
        QVERIFY(!fetcher.fetch("enorme.png"));
        QVERIFY(!fetcher.fetch("/dev/zero"));
        QCOMPARE(fetcher.fetch("justo.png")->size(), export_resources::kMaxResourceBytes);
    }

    // Images come only from inside the vault or the attachment folder, links resolved: a note
    // cannot print a file from elsewhere on the machine into a PDF it sends away.
    void reads_only_inside_the_allowed_roots_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("found");
        QTest::newRow("inside the vault") << "portada.png" << true;
        QTest::newRow("found by the resolver inside") << "Captura 2024.png" << true;
        QTest::newRow("absolute path outside") << "OUTSIDE/secreto.png" << false;
        QTest::newRow("climbing out of the vault") << "RELATIVE" << false;
        QTest::newRow("link inside pointing outside") << "enlace.png" << false;
        QTest::newRow("attachment folder outside the vault") << "ADJUNTOS/adjunto.png" << true;
        QTest::newRow("link into the attachment folder") << "al_adjunto.png" << true;
    }
    void reads_only_inside_the_allowed_roots()
    {
        QFETCH(QString, reference);
        QFETCH(bool, found);
        QTemporaryDir outside_dir;
        const QString outside = outside_dir.path() + "/fuera";
        const QString attachments = outside_dir.path() + "/adjuntos";
        test_support::write_file(outside, "secreto.png", "secreto");
        test_support::write_file(attachments, "adjunto.png", "adjunto");
        QFile::remove(vault + "/Roma/enlace.png");
        QFile::remove(vault + "/Roma/al_adjunto.png");
        QVERIFY(QFile::link(outside + "/secreto.png", vault + "/Roma/enlace.png"));
        QVERIFY(QFile::link(attachments + "/adjunto.png", vault + "/Roma/al_adjunto.png"));
        reference.replace("OUTSIDE", outside).replace("ADJUNTOS", attachments);
        reference.replace("RELATIVE", QDir(vault + "/Roma").relativeFilePath(outside + "/secreto.png"));
        ResourceFetcher fetcher(
            vault + "/Roma",
            // A careless resolver: it hands back whatever exists beside the note or by name in
            // images/, even outside the vault. The roots alone must keep those out.
            [&](const QString &path) -> std::optional<QString> {
                for (const QString &candidate :
                     {QDir(vault + "/Roma").absoluteFilePath(path), vault + "/images/" + QFileInfo(path).fileName()})
                    if (QFileInfo::exists(candidate))
                        return candidate;
                return std::nullopt;
            },
            {vault, attachments});
        QCOMPARE(fetcher.locate(reference).has_value(), found);
        QCOMPARE(fetcher.available(reference), found);
    }

    void decodes_data_urls()
    {
        ResourceFetcher fetcher(vault, {});
        QCOMPARE(*fetcher.fetch("data:text/plain;base64,aG9sYQ=="), QByteArray("hola"));
        QCOMPARE(*fetcher.fetch("data:,a%20b"), QByteArray("a b"));
    }
};

TANDU_TEST_MAIN(TestExportResources)
#include "test_export_resources.moc"
