/*
 * Packs small real folders with BackupManager and judges the archives by what independent tools
 * make of them. Most success tests build a folder, call create_backup, then unpack or list the
 * result with unzip, bsdtar, 7-Zip, tar or Python and compare it with an expected tree or name
 * list. The failure and cancel tests look instead at the returned pair of success flag and
 * message, and at what is left in the target folder. make_vault, expected_zip_tree and the ordered
 * name list of the plain ZIP test describe the same files, so a change to one needs the others
 * changed too. The last test runs the same work through BackupRunner and follows its signals.
 */
#include "archive_readers.h"
#include "test_support.h"

#include "app/storage/backup_manager.h"
#include "app/storage/backup_runner.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

using archive_readers::describe_tree;
using archive_readers::run;
using archive_readers::snapshot;
using test_support::write_file;

// Both types travel through QTest::addColumn and QFETCH, which store values as Qt meta-types. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ZipEncryption)
Q_DECLARE_METATYPE(std::optional<ZipEncryption>)

namespace {

// 203 bytes, within the usual 255-byte limit for a file name but beyond the 100-byte name field of
// a tar header. The non-ASCII name below takes 243 bytes from only 123 characters, which catches
// code that counts characters instead of bytes.
const QString long_name = QString(200, 'l') + ".md";
const QString long_utf8_name = QString(120, QChar(0x00F1)) + ".md"; // 240 bytes of "ñ"

// The size is also the seed, so two calls with the same size give the same bytes.
// expected_zip_tree depends on that to rebuild images/pic.png without reading the vault. Random
// data hardly compresses either, which keeps archives large where a test needs it.
QByteArray random_bytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator rng(size);
    for (char &c : b)
        c = char(rng.generate());
    return b;
}

bool is_root()
{
    return ::geteuid() == 0;
}

void make_socket(const QString &path)
{
    // bind creates the socket file at the path, and the file stays there after the descriptor is
    // closed, so the vault holds a socket that nobody serves.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // At most sizeof sun_path - 1 bytes are copied, so the last byte of the zeroed structure stays
    // zero and ends the string.
    std::memcpy(addr.sun_path, p.constData(), size_t(std::min<qsizetype>(p.size(), sizeof addr.sun_path - 1)));
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::close(fd);
}

// A small vault with what tends to go wrong: hidden folders, an empty folder, empty and non-ASCII
// and very long names, links to a file and a folder, a link loop, a dangling link, a FIFO, a socket
// and a hard link.
QString make_vault(const QString &base)
{
    // The name of this folder becomes the first part of every entry, which is why the tests look
    // for Notes/ in the archives.
    const QString v = base + "/Notes";
    write_file(v, "a.md", "# A\n");
    write_file(v, "config.json", "{\"theme\": \"Dark\"}");
    write_file(v, "empty.md", "");
    write_file(v, QString::fromUtf8("ñandú é.md"), "acentos\n");
    write_file(v, long_name, "largo");
    write_file(v, "sub/" + long_utf8_name, "eñe");
    write_file(v, ".obsidian/app.json", "{\"x\":1}");
    write_file(v, ".obsidian/themes/t.css", "body{}");
    write_file(v, ".git/config", "[core]\n");
    write_file(v, "sub/b.md", "B");
    write_file(v, "sub/deep/c.md", "C");
    write_file(v, "sub/.obsidian/keep.json", "{}");
    write_file(v, "images/pic.png", random_bytes(300 * 1024));
    QDir(v).mkpath(QString::fromUtf8("vacía"));
    // The targets are stored as relative text and resolved from the folder that holds the link, so
    // they still work after unpacking somewhere else.
    QFile::link("a.md", v + "/link.md");
    QFile::link("sub/deep", v + "/enlace");
    // Points at the vault folder itself: a walk that follows links without noticing this would go
    // round through loop/loop/loop.
    QFile::link(".", v + "/loop");
    QFile::link("nowhere.md", v + "/roto");
    ::mkfifo(QFile::encodeName(v + "/pipe").constData(), 0644);
    ::link(QFile::encodeName(v + "/sub/b.md").constData(), QFile::encodeName(v + "/hard.md").constData());
    make_socket(v + "/sock");
    return v;
}

QStringList zip_names(const QString &zip)
{
    // -Z1 prints bare names, one to a line, in the order of the archive's directory; folder
    // entries end in a slash. Skipping empty parts drops the piece after the last newline.
    const auto r = run("unzip", {"-Z1", zip});
    QStringList names = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    return names;
}

QStringList tar_names(const QString &archive)
{
    // Names come in the order in which they were written, with a slash after folders, so callers
    // can check the layout as well as the contents.
    const auto r = run("tar", {"-tzf", archive});
    return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
}

QStringList files_in(const QString &dir)
{
    // Hidden and special entries count too, so a leftover temporary file or the socket is listed.
    // The order is by name, which tar_layout_and_compression also uses to work out the expected
    // sequence.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What the vault looks like unpacked from a ZIP: contents only, links followed, specials left out.
QMap<QString, QString> expected_zip_tree(bool encrypted)
{
    // Must give the same text as describe_tree: the contents in hex after a prefix, so the
    // one-byte note B becomes file:42.
    auto file = [](const QByteArray &b) { return "file:" + QString::fromLatin1(b.toHex()); };
    QMap<QString, QString> t;
    const QString ny = QString::fromUtf8("ñandú é.md");
    for (const char *d : {".git", "enlace", "images", "sub", "sub/.obsidian", "sub/deep"})
        t.insert(d, "dir");
    t.insert("a.md", file("# A\n"));
    t.insert("config.json", file("{\"theme\": \"Dark\"}"));
    t.insert("empty.md", file(""));
    // A ZIP holds no hard links, so each of the two names unpacks with its own full copy of the
    // contents.
    t.insert("hard.md", file("B"));
    t.insert("link.md", file("# A\n"));
    t.insert(long_name, file("largo"));
    t.insert(ny, file("acentos\n"));
    t.insert(".git/config", file("[core]\n"));
    // enlace links to sub/deep, and following it packs c.md a second time, under the link's name.
    t.insert("enlace/c.md", file("C"));
    t.insert("images/pic.png", file(random_bytes(300 * 1024)));
    t.insert("sub/b.md", file("B"));
    t.insert("sub/" + long_utf8_name, file(QString::fromUtf8("eñe").toUtf8()));
    t.insert("sub/.obsidian/keep.json", file("{}"));
    t.insert("sub/deep/c.md", file("C"));
    // The two kinds of ZIP differ in two ways. The protected one stores folder entries, so the
    // empty folder survives, but leaves out the top .obsidian folder; the plain one has that
    // folder and loses the empty one.
    if (encrypted) {
        t.insert(QString::fromUtf8("vacía"), "dir");
    } else {
        t.insert(".obsidian", "dir");
        t.insert(".obsidian/themes", "dir");
        t.insert(".obsidian/app.json", file("{\"x\":1}"));
        t.insert(".obsidian/themes/t.css", file("body{}"));
    }
    return t;
}

} // namespace

// Each test works in its own temporary folder and normally keeps the archive and the unpacked
// copies outside the vault, so that snapshots of the vault before and after a backup can be
// compared.
class TestBackupManager : public QObject {
    Q_OBJECT
private slots:
    void plain_zip_unpacks_to_the_vault_contents();
    void plain_zip_has_files_only_in_top_down_order();
    void plain_zip_flags_utf8_names();
    void password_zip_round_trip_data();
    void password_zip_round_trip();
    void password_zip_layout();
    void encryption_method_is_the_one_chosen_data();
    void encryption_method_is_the_one_chosen();
    void wrong_password_fails_data();
    void wrong_password_fails();
    void tar_round_trip();
    void tar_layout_and_compression();
    void empty_vault_data();
    void empty_vault();
    void backup_inside_the_vault_leaves_itself_out_data();
    void backup_inside_the_vault_leaves_itself_out();
    void unknown_format();
    void failure_leaves_nothing_and_keeps_the_target_data();
    void failure_leaves_nothing_and_keeps_the_target();
    void full_target_leaves_nothing();
    void permission_failures();
    void cancel_leaves_nothing_data();
    void cancel_leaves_nothing();
    void replaces_an_existing_backup();
    void zip64_for_files_over_4_gib();
    void runner_reports_progress_on_the_gui_thread();
};

void TestBackupManager::plain_zip_unpacks_to_the_vault_contents()
{
    QTemporaryDir tmp;
    const QString vault = make_vault(tmp.path());
    const auto before = snapshot(vault);
    // Has to exist before the backup starts, since the warnings about skipped entries are printed
    // while it runs.
    test_support::DiagCapture diag;

    const QString out = tmp.path() + "/backup.zip";
    const auto [ok, message] = BackupManager(vault).create_backup(out, "zip");
    QVERIFY2(ok, qPrintable(message));
    QCOMPARE(message, "Copia de seguridad creada en: " + out);

    QCOMPARE(run("unzip", {"-q", out, "-d", tmp.path() + "/x"}).code, 0);
    QCOMPARE(describe_tree(tmp.path() + "/x/Notes"), expected_zip_tree(false));
    // The -s rule rewrites the leading Notes to Bsd, so this copy lands beside the one from unzip
    // instead of on top of it.
    QCOMPARE(run("bsdtar", {"-xf", out, "-C", tmp.path() + "/x", "-s", ",^Notes,Bsd,"}).code, 0);
    QCOMPARE(describe_tree(tmp.path() + "/x/Bsd"), expected_zip_tree(false));

    // The link loop, the dangling link and the FIFO are what ZIP cannot hold; each is named.
    for (const char *skipped : {"loop", "roto", "pipe", "sock"})
        QVERIFY2(diag.contains("WARNING: skipped " + vault + "/" + skipped), skipped);
    // Making a backup may not change the vault in any way the snapshot records.
    QCOMPARE(snapshot(vault), before);
}

void TestBackupManager::plain_zip_has_files_only_in_top_down_order()
{
    QTemporaryDir tmp;
    const QString vault = make_vault(tmp.path());
    const QString out = tmp.path() + "/b.zip";
    QVERIFY(BackupManager(vault).create_backup(out, "zip", QString()).first); // empty password: none

    // A folder's files in name order, then its sub-folders; no folder entries, so "vacía" is absent.
    const QStringList expected{
        "Notes/a.md", "Notes/config.json", "Notes/empty.md", "Notes/hard.md", "Notes/link.md",
        "Notes/" + long_name, QString::fromUtf8("Notes/ñandú é.md"),
        "Notes/.git/config", "Notes/.obsidian/app.json", "Notes/.obsidian/themes/t.css",
        "Notes/enlace/c.md", "Notes/images/pic.png",
        "Notes/sub/b.md", "Notes/sub/" + long_utf8_name, "Notes/sub/.obsidian/keep.json", "Notes/sub/deep/c.md"};
    // Compares the sequence too, not just the set of names. link.md comes before the long name
    // because i sorts before l, and the name starting with ñ comes after both.
    QCOMPARE(zip_names(out), expected);
    // -t unpacks every entry in memory and compares its checksum, so damaged data would fail here
    // even though the names are right.
    QCOMPARE(run("unzip", {"-tq", out}).code, 0);
}

void TestBackupManager::plain_zip_flags_utf8_names()
{
    QTemporaryDir tmp;
    write_file(tmp.path() + "/Notas", QString::fromUtf8("día.md"), "x");
    write_file(tmp.path() + "/Notas", "plain.md", "y");
    const QString out = tmp.path() + "/b.zip";
    QVERIFY(BackupManager(tmp.path() + "/Notas").create_backup(out, "zip").first);
    const auto r = run("/usr/bin/python3", {"-c",
        "import sys, zipfile\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, bool(i.flag_bits & 0x800), i.compress_type)",
        out});
    // Python reads a name without the flag as code page 437, so día.md would also print garbled if
    // the flag were absent.
    QCOMPARE(r.code, 0);
    // Deflate (8) for both, and the UTF-8 flag on the name that needs it.
    QCOMPARE(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts),
             (QStringList{QString::fromUtf8("Notas/día.md True 8"), "Notas/plain.md False 8"}));
}

void TestBackupManager::password_zip_round_trip_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<ZipEncryption>("encryption");
    // Each method is paired with three passwords, giving six rows such as "AES-256, ascii".
    for (const auto &[name, encryption] : {std::pair{"AES-256", ZipEncryption::aes256},
                                          std::pair{"ZipCrypto", ZipEncryption::zipcrypto}}) {
        QTest::addRow("%s, ascii", name) << "s3creto" << encryption;
        QTest::addRow("%s, non-ascii letters", name) << QString::fromUtf8("contraseña ñandú") << encryption;
        // Three spaces are a password like any other. Trimming it, or taking it for empty, would
        // give an open archive or one that does not unpack with the blanks.
        QTest::addRow("%s, only blanks", name) << "   " << encryption;
    }
}

void TestBackupManager::password_zip_round_trip()
{
    QFETCH(QString, password);
    QFETCH(ZipEncryption, encryption);
    QTemporaryDir tmp;
    const QString vault = make_vault(tmp.path());
    const auto before = snapshot(vault);
    // Collects what is printed so the password can be searched for at the end. For the all-blank
    // password that search uses the byte 0x01 instead, since blanks may turn up in ordinary text.
    test_support::DiagCapture diag;
    const QString out = tmp.path() + "/p.zip";
    const auto [ok, message] = BackupManager(vault).create_backup(out, "zip", password, encryption);
    QVERIFY2(ok, qPrintable(message));
    QCOMPARE(message, "Copia de seguridad (protegida) creada en: " + out);

    // 7-Zip and libarchive's own reader open both; Info-ZIP's unzip knows no AES.
    const QString seven = archive_readers::seven_zip();
    QVERIFY2(!seven.isEmpty(), "7-Zip is missing");
    // 7-Zip takes the values of -p and -o directly attached, without a space, so the switches are
    // joined to them here.
    const auto r = run(seven, {"x", "-p" + password, "-o" + tmp.path() + "/7", out});
    QVERIFY2(r.code == 0, r.out.constData());
    QCOMPARE(describe_tree(tmp.path() + "/7/Notes"), expected_zip_tree(true));
    // bsdtar -C changes into a folder that must already exist, while 7-Zip and unzip -d create
    // theirs.
    QDir().mkpath(tmp.path() + "/bsd");
    const auto b = run("bsdtar", {"--passphrase", password, "-xf", out, "-C", tmp.path() + "/bsd"});
    QVERIFY2(b.code == 0, b.out.constData());
    QCOMPARE(describe_tree(tmp.path() + "/bsd/Notes"), expected_zip_tree(true));
    if (encryption == ZipEncryption::zipcrypto) {
        QCOMPARE(run("unzip", {"-q", "-P", password, out, "-d", tmp.path() + "/u"}).code, 0);
        QCOMPARE(describe_tree(tmp.path() + "/u/Notes"), expected_zip_tree(true));
    }

    // Nothing the program printed holds the password.
    for (const QString &line : diag.lines())
        QVERIFY2(!line.contains(password.trimmed().isEmpty() ? QString("\x01") : password), qPrintable(line));
    QCOMPARE(snapshot(vault), before);
}

void TestBackupManager::password_zip_layout()
{
    QTemporaryDir tmp;
    const QString vault = make_vault(tmp.path());
    const QString out = tmp.path() + "/p.zip";
    // No method is named, so this checks the layout that the default encryption gives.
    QVERIFY(BackupManager(vault).create_backup(out, "zip", QString("pw")).first);
    const QStringList names = zip_names(out);
    // Folder entries are kept (so the empty folder survives); nothing at or below Notes/.obsidian/,
    // while a nested ".obsidian" folder and other hidden folders stay.
    for (const char *folder : {"Notes/", "Notes/.git/", "Notes/sub/", "Notes/sub/.obsidian/", "Notes/vacía/"})
        QVERIFY2(names.contains(QString::fromUtf8(folder)), folder);
    // The prefix has no slash at the end, so it rejects the folder entry itself as well as
    // anything below it.
    for (const QString &n : names)
        QVERIFY2(!n.startsWith("Notes/.obsidian"), qPrintable(n));
    QVERIFY(names.contains("Notes/sub/.obsidian/keep.json"));
    QVERIFY(names.contains("Notes/.git/config"));

    // Every file with contents is encrypted (bit 0 of the flags); an empty file has nothing to hide
    // (names are never encrypted in this format) and the writer stores it plain.
    const auto r = run("/usr/bin/python3", {"-c",
        "import sys, zipfile\n"
        "print(all(bool(i.flag_bits & 1) == (i.file_size > 0) for i in zipfile.ZipFile(sys.argv[1]).infolist() if not i.is_dir()))",
        out});
    // For each entry that is not a folder, the script wants the encrypted flag to be set exactly
    // when the size is above zero: a.md must have it and empty.md must not.
    QCOMPARE(r.out.trimmed(), QByteArray("True"));
}

void TestBackupManager::encryption_method_is_the_one_chosen_data()
{
    QTest::addColumn<std::optional<ZipEncryption>>("encryption"); // none: the default
    QTest::addColumn<QString>("method");                          // as 7-Zip names it
    QTest::newRow("default") << std::optional<ZipEncryption>() << "AES-256";
    QTest::newRow("AES-256") << std::optional<ZipEncryption>(ZipEncryption::aes256) << "AES-256";
    QTest::newRow("ZipCrypto") << std::optional<ZipEncryption>(ZipEncryption::zipcrypto) << "ZipCrypto";
}

void TestBackupManager::encryption_method_is_the_one_chosen()
{
    QFETCH(std::optional<ZipEncryption>, encryption);
    QFETCH(QString, method);
    QTemporaryDir tmp;
    // Part of this sentence is looked for in the raw archive at the end, so the wording here and
    // there must match.
    write_file(tmp.path() + "/Notes", "secret.md", "no lo leas, ni siquiera en parte");
    const QString out = tmp.path() + "/p.zip";
    BackupManager manager(tmp.path() + "/Notes");
    // The shorter call leaves the argument out altogether. Passing a value, even the same one,
    // would not test the default.
    const auto result = encryption ? manager.create_backup(out, "zip", QString("clave"), *encryption)
                                   : manager.create_backup(out, "zip", QString("clave"));
    QVERIFY(result.first);
    // -slt prints a block of "key = value" lines per entry with a blank line between blocks, which
    // the loop below splits on.
    const auto r = run(archive_readers::seven_zip(), {"l", "-slt", "-pclave", out});
    QVERIFY2(r.code == 0, r.out.constData());
    // Every file entry ("Folder = -") says "Method = ZipCrypto Deflate" or "Method = AES-256 Deflate".
    int files = 0;
    for (const QString &entry : QString::fromUtf8(r.out).split("\n\n")) {
        if (!entry.contains("\nFolder = -"))
            continue;
        ++files;
        // Captures the rest of the Method line. The name must be followed by a space, so "AES-256
        // Deflate" matches AES-256 while a longer name starting with the same letters would not.
        const QRegularExpressionMatch m = QRegularExpression("\nMethod = ([^\n]*)").match(entry);
        QVERIFY2(m.hasMatch() && m.captured(1).startsWith(method + " "), qPrintable(entry));
    }
    // Without this count the loop would also pass if no block had matched.
    QCOMPARE(files, 1);
    // The text is nowhere in the archive's bytes.
    QVERIFY(!test_support::read_file(out).contains("ni siquiera"));
}

void TestBackupManager::wrong_password_fails_data()
{
    QTest::addColumn<ZipEncryption>("encryption");
    QTest::newRow("AES-256") << ZipEncryption::aes256;
    QTest::newRow("ZipCrypto") << ZipEncryption::zipcrypto;
}

void TestBackupManager::wrong_password_fails()
{
    QFETCH(ZipEncryption, encryption);
    QTemporaryDir tmp;
    write_file(tmp.path() + "/Notes", "secret.md", "no lo leas");
    const QString out = tmp.path() + "/p.zip";
    QVERIFY(BackupManager(tmp.path() + "/Notes").create_backup(out, "zip", QString("correcta"), encryption).first);

    const QString seven = archive_readers::seven_zip();
    QVERIFY(run(seven, {"x", "-pincorrecta", "-o" + tmp.path() + "/7", out}).code != 0);
    // A tool may leave a file behind after a wrong password, so the check is that the text was not
    // recovered, not that the file is absent.
    QVERIFY(test_support::read_file(tmp.path() + "/7/Notes/secret.md") != "no lo leas");
    // Without a password 7-Zip asks for one; with no answer it unpacks nothing.
    QVERIFY(run(seven, {"x", "-o" + tmp.path() + "/q", out}, "\n").code != 0);
    QVERIFY(test_support::read_file(tmp.path() + "/q/Notes/secret.md") != "no lo leas");
    QDir().mkpath(tmp.path() + "/bsd");
    QVERIFY(run("bsdtar", {"--passphrase", "incorrecta", "-xf", out, "-C", tmp.path() + "/bsd"}).code != 0);
    QVERIFY(test_support::read_file(tmp.path() + "/bsd/Notes/secret.md") != "no lo leas");
    if (encryption == ZipEncryption::zipcrypto) {
        QVERIFY(run("unzip", {"-q", "-P", "incorrecta", out, "-d", tmp.path() + "/u"}).code != 0);
        QVERIFY(!QFile::exists(tmp.path() + "/u/Notes/secret.md"));
    }
}

void TestBackupManager::tar_round_trip()
{
    QTemporaryDir tmp;
    const QString vault = make_vault(tmp.path());
    const auto before = snapshot(vault);
    test_support::DiagCapture diag;
    const QString out = tmp.path() + "/b.tar.gz";
    // A password has no effect on tar: the message lacks "(protegida)" and the tools below unpack
    // the archive without being given one.
    const auto [ok, message] = BackupManager(vault).create_backup(out, "tar", QString("ignorada"));
    QVERIFY2(ok, qPrintable(message));
    QCOMPARE(message, "Copia de seguridad creada en: " + out);

    // Tar keeps the vault as it is: links as links (the loop too), the FIFO as a FIFO, empty
    // folders; only the socket, which no tar can hold, is left out and named.
    auto vault_tree = describe_tree(vault);
    QCOMPARE(vault_tree.value("loop"), "link:.");
    QCOMPARE(vault_tree.value("pipe"), "fifo");
    // take returns the entry and also removes it, so from here on vault_tree is what the unpacked
    // copies should look like.
    QCOMPARE(vault_tree.take("sock"), "other");
    QVERIFY(diag.contains("WARNING: skipped " + vault + "/sock"));
    QDir().mkpath(tmp.path() + "/gnu");
    QCOMPARE(run("tar", {"-xzf", out, "-C", tmp.path() + "/gnu"}).code, 0);
    QCOMPARE(describe_tree(tmp.path() + "/gnu/Notes"), vault_tree);
    QDir().mkpath(tmp.path() + "/bsd");
    QCOMPARE(run("bsdtar", {"-xf", out, "-C", tmp.path() + "/bsd"}).code, 0);
    QCOMPARE(describe_tree(tmp.path() + "/bsd/Notes"), vault_tree);
    QCOMPARE(snapshot(vault), before);
}

void TestBackupManager::tar_layout_and_compression()
{
    QTemporaryDir tmp;
    const QString vault = make_vault(tmp.path());
    const QString out = tmp.path() + "/b.tar.gz";
    QVERIFY(BackupManager(vault).create_backup(out, "tar").first);

    // The vault folder first, then each folder's entries in name order, a folder's contents right after it.
    QStringList expected{"Notes/"};
    // Computes the expected order from the vault on disk instead of a fixed list. It is a
    // std::function because a lambda held in auto could not call itself by name.
    std::function<void(const QString &)> preorder = [&](const QString &rel) {
        for (const QString &name : files_in(vault + rel)) {
            const QString child = rel + "/" + name;
            const QFileInfo info(vault + child);
            if (name == "sock")
                continue;
            // isDir follows links, so a link to a folder has to be excluded by hand. It is a
            // single entry without a slash, and entering loop would recurse without end.
            const bool folder = info.isDir() && !info.isSymLink();
            expected << "Notes" + child + (folder ? "/" : "");
            if (folder)
                preorder(child);
        }
    };
    // Starts with an empty path, so the first level gives children such as /a.md and entries such
    // as Notes/a.md.
    preorder("");
    QCOMPARE(tar_names(out), expected);

    const QByteArray gz = test_support::read_file(out);
    QCOMPARE(quint8(gz[0]), quint8(0x1f));
    QCOMPARE(quint8(gz[8]), quint8(2)); // gzip's "maximum compression" flag: level 9
    // POSIX headers ("ustar" 00, not GNU's), with pax records for what ustar cannot hold; the
    // second name of the hard-linked note is a link, not a second copy.
    const auto r = run("/usr/bin/python3", {"-c",
        "import sys, tarfile, gzip\n"
        "raw = gzip.open(sys.argv[1]).read()\n"
        "t = tarfile.open(sys.argv[1])\n"
        "m = {i.name: i for i in t.getmembers()}\n"
        "print(raw[257:265] == b'ustar\\x0000', any(i.pax_headers for i in m.values()),\n"
        "      m['Notes/sub/b.md'].islnk(), m['Notes/hard.md'].isfile(), m['Notes/loop'].issym(), m['Notes/pipe'].isfifo())",
        out});
    QVERIFY2(r.code == 0, r.out.constData());
    // hard.md lies in the top folder and is reached before sub/b.md, so it carries the contents
    // and sub/b.md becomes the link to it. The first two values stand for the POSIX header and the
    // presence of pax records.
    QCOMPARE(r.out.trimmed(), QByteArray("True True True True True True"));
}

void TestBackupManager::empty_vault_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("names");
    // A plain ZIP has no folder entries, so an empty vault gives an archive without entries, which
    // still counts as a success.
    QTest::newRow("zip") << "zip" << QString() << QStringList{};
    QTest::newRow("password zip") << "zip" << "pw" << QStringList{"Vacio/"};
    QTest::newRow("tar") << "tar" << QString() << QStringList{"Vacio/"};
}

void TestBackupManager::empty_vault()
{
    QFETCH(QString, format);
    QFETCH(QString, password);
    QFETCH(QStringList, names);
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("Vacio");
    const QString out = tmp.path() + "/e." + format;
    const auto [ok, message] = BackupManager(tmp.path() + "/Vacio").create_backup(out, format, password);
    QVERIFY2(ok, qPrintable(message));
    if (format == "tar") {
        QCOMPARE(tar_names(out), names);
        return;
    }
    const auto r = run("/usr/bin/python3", {"-c",
        "import sys, zipfile\nprint('|'.join(zipfile.ZipFile(sys.argv[1]).namelist()))", out});
    QCOMPARE(r.code, 0);
    // An archive without entries prints an empty line; skipping empty parts turns that into an
    // empty list instead of a list with one empty name.
    QCOMPARE(QString::fromUtf8(r.out.trimmed()).split('|', Qt::SkipEmptyParts), names);
}

void TestBackupManager::backup_inside_the_vault_leaves_itself_out_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("password");
    QTest::newRow("zip") << "zip" << QString();
    QTest::newRow("password zip") << "zip" << "pw";
    QTest::newRow("tar") << "tar" << QString();
}

void TestBackupManager::backup_inside_the_vault_leaves_itself_out()
{
    QFETCH(QString, format);
    QFETCH(QString, password);
    QTemporaryDir tmp;
    const QString vault = tmp.path() + "/Notes";
    write_file(vault, "a.md", "A");
    // The name ends in .bin for every row, so the format argument and not the file name decides
    // what is written.
    const QString out = vault + "/backup.bin";
    write_file(vault, "backup.bin", "an older backup");
    QVERIFY(BackupManager(vault).create_backup(out, format, password).first);
    // The first run meets an unrelated older file at the target, the second meets a real backup.
    // Neither may be packed into the new archive.
    QVERIFY(BackupManager(vault).create_backup(out, format, password).first);
    const QStringList names = format == "tar" ? tar_names(out) : zip_names(out);
    QVERIFY2(names.contains("Notes/a.md"), qPrintable(names.join(',')));
    for (const QString &n : names)
        QVERIFY2(!n.contains("backup"), qPrintable(n)); // neither the target nor its temporary file
    QCOMPARE(files_in(vault), (QStringList{"a.md", "backup.bin"}));
}

void TestBackupManager::unknown_format()
{
    QTemporaryDir tmp;
    write_file(tmp.path() + "/Notes", "a.md", "A");
    const auto result = BackupManager(tmp.path() + "/Notes").create_backup(tmp.path() + "/x.7z", "7z");
    // Compares the flag and the message together, so a refusal with a different text fails as
    // well.
    QCOMPARE(result, std::make_pair(false, QString("Formato no soportado.")));
    QVERIFY(!QFile::exists(tmp.path() + "/x.7z"));
}

void TestBackupManager::failure_leaves_nothing_and_keeps_the_target_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("password");
    QTest::newRow("zip") << "zip" << QString();
    QTest::newRow("password zip") << "zip" << QString::fromUtf8("clave");
    QTest::newRow("tar") << "tar" << QString();
}

// A note deleted while the backup is being written (here: right after the walk) fails the backup;
// the earlier backup at the same path is kept and no temporary file is left beside it.
void TestBackupManager::failure_leaves_nothing_and_keeps_the_target()
{
    QFETCH(QString, format);
    QFETCH(QString, password);
    QTemporaryDir tmp;
    const QString vault = make_vault(tmp.path());
    const QString target_dir = tmp.path() + "/backups";
    write_file(target_dir, "backup.arc", "the previous backup");
    const QString out = target_dir + "/backup.arc";

    BackupManager manager(vault);
    // The callback runs during create_backup. At a count of 0 the list of files is already made
    // but .git/config is not yet packed, so the file is known to the backup and gone when its turn
    // comes.
    manager.set_progress_callback([&](int done, int) {
        if (done == 0)
            QFile::remove(vault + "/.git/config");
    });
    const auto [ok, message] = manager.create_backup(out, format, password);
    QVERIFY(!ok);
    // The reason comes first and then the full path of the file concerned, the same for all three
    // rows.
    QCOMPARE(message, "No such file or directory: " + vault + "/.git/config");
    QCOMPARE(files_in(target_dir), QStringList{"backup.arc"});
    QCOMPARE(test_support::read_file(out), QByteArray("the previous backup"));

    // A target folder nobody can write to (as root too: /proc takes no new files).
    const auto r = BackupManager(vault).create_backup("/proc/tandu-backup.zip", format, password);
    QVERIFY(!r.first);
    // Only the end is compared, because the system's reason for refusing a new file under /proc is
    // not the point here.
    QVERIFY2(r.second.endsWith(": /proc/tandu-backup.zip"), qPrintable(r.second));
    QVERIFY(!QFile::exists("/proc/tandu-backup.zip"));
    // These later managers walk the vault afresh, where .git/config is already gone, so the target
    // alone makes them fail. The missing folders must not be created on the way, as the last check
    // shows.
    const auto missing = BackupManager(vault).create_backup(tmp.path() + "/no/such/dir/b.zip", format, password);
    QVERIFY(!missing.first);
    QVERIFY(!QDir(tmp.path() + "/no").exists());
}

// A full disk, imitated with a file size limit: the write fails half-way.
void TestBackupManager::full_target_leaves_nothing()
{
    QTemporaryDir tmp;
    // Random bytes do not shrink, so 1 MiB is sure to run into the 128 KiB limit; repetitive text
    // of the same size could compress to less and succeed.
    write_file(tmp.path() + "/Notes", "big.bin", random_bytes(1024 * 1024));
    const QString target_dir = tmp.path() + "/out";
    write_file(target_dir, "b.tar.gz", "old");

    // The default action of this signal ends the process; ignored, the write fails with an error
    // that the backup can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 128 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // Both backups run before the limit is lifted and before any check, because a failing check
    // returns at once and would leave the limit in force for the tests that follow.
    const auto zip = BackupManager(tmp.path() + "/Notes").create_backup(target_dir + "/b.zip", "zip");
    const auto tar = BackupManager(tmp.path() + "/Notes").create_backup(target_dir + "/b.tar.gz", "tar");
    ::setrlimit(RLIMIT_FSIZE, &old);

    QVERIFY(!zip.first);
    QVERIFY(!tar.first);
    QVERIFY2(zip.second.contains("large"), qPrintable(zip.second)); // "File too large"
    // The failed ZIP had no earlier file, so no b.zip may appear; the failed tar had one, which
    // must still be there with its old text.
    QCOMPARE(files_in(target_dir), QStringList{"b.tar.gz"});
    QCOMPARE(test_support::read_file(target_dir + "/b.tar.gz"), QByteArray("old"));
}

void TestBackupManager::permission_failures()
{
    if (is_root())
        QSKIP("root reads and writes everywhere");
    QTemporaryDir tmp;
    const QString vault = tmp.path() + "/Notes";
    write_file(vault, "a.md", "A");
    write_file(vault, "secret.md", "S");
    write_file(vault, "locked/x.md", "X");
    const auto before = snapshot(vault);
    // The original permissions are kept so that the vault can be put back after each step and
    // match the snapshot at the end.
    const auto file_mode = QFile::permissions(vault + "/secret.md");
    const auto folder_mode = QFile::permissions(vault + "/locked");
    for (const char *format : {"zip", "tar"}) {
        // An empty set of permissions is mode 0000, so the file is listed in the walk but cannot
        // be opened.
        QFile::setPermissions(vault + "/secret.md", QFileDevice::Permissions());
        auto [ok, message] = BackupManager(vault).create_backup(tmp.path() + "/b", format);
        QVERIFY(!ok);
        QCOMPARE(message, "Permission denied: " + vault + "/secret.md");
        // Readable again before the next step, so that each backup meets a single obstacle and the
        // message can name only that one.
        QFile::setPermissions(vault + "/secret.md", file_mode);

        // A folder that cannot be listed fails the backup rather than leaving it out unnoticed.
        QFile::setPermissions(vault + "/locked", QFileDevice::WriteOwner);
        std::tie(ok, message) = BackupManager(vault).create_backup(tmp.path() + "/b", format);
        // Restored before the checks, since a failing check would leave behind a folder that the
        // clean-up cannot list.
        QFile::setPermissions(vault + "/locked", folder_mode);
        QVERIFY(!ok);
        QCOMPARE(message, "Permission denied: " + vault + "/locked");

        const QString read_only = tmp.path() + "/ro";
        QDir().mkpath(read_only);
        // Read and search without write: the folder can be entered and listed, but no file can be
        // created in it, temporary or final.
        QFile::setPermissions(read_only, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        std::tie(ok, message) = BackupManager(vault).create_backup(read_only + "/b", format);
        QVERIFY(!ok);
        QVERIFY2(message.endsWith(": " + read_only + "/b"), qPrintable(message));
        QCOMPARE(files_in(read_only), QStringList());
        // Covers the two earlier failures as well: their target was b in this folder, and neither
        // it nor a temporary file may be left.
        QCOMPARE(files_in(tmp.path()), (QStringList{"Notes", "ro"}));
    }
    QCOMPARE(snapshot(vault), before);
}

void TestBackupManager::cancel_leaves_nothing_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("zip") << "zip";
    QTest::newRow("tar") << "tar";
}

void TestBackupManager::cancel_leaves_nothing()
{
    QFETCH(QString, format);
    QTemporaryDir tmp;
    const QString vault = make_vault(tmp.path());
    BackupManager manager(vault);
    // Asks for the cancel from inside the callback once two files are counted, so the backup is
    // stopped with work already done and not before it began.
    manager.set_progress_callback([&](int done, int) {
        if (done == 2)
            manager.request_cancel();
    });
    const auto result = manager.create_backup(tmp.path() + "/c." + format, format);
    // A cancel is reported as a failure with its own message; was_cancelled lets a caller tell the
    // two apart without comparing text.
    QCOMPARE(result, std::make_pair(false, QString("Copia de seguridad cancelada.")));
    QVERIFY(manager.was_cancelled());
    QCOMPARE(files_in(tmp.path()), QStringList{"Notes"});
}

void TestBackupManager::replaces_an_existing_backup()
{
    QTemporaryDir tmp;
    write_file(tmp.path() + "/Notes", "a.md", "nuevo");
    write_file(tmp.path(), "b.zip", "old junk that is not a zip");
    QVERIFY(BackupManager(tmp.path() + "/Notes").create_backup(tmp.path() + "/b.zip", "zip").first);
    // -p sends the unpacked bytes to standard output. Getting exactly the new text shows that the
    // old junk was replaced and not added to.
    QCOMPARE(run("unzip", {"-p", tmp.path() + "/b.zip", "Notes/a.md"}).out, QByteArray("nuevo"));
    QCOMPARE(files_in(tmp.path()), (QStringList{"Notes", "b.zip"}));
}

// A sparse file just over 4 GiB: its entry needs the ZIP64 extensions to record its size.
void TestBackupManager::zip64_for_files_over_4_gib()
{
    if (qEnvironmentVariableIsEmpty("TANDU_TEST_ZIP64"))
        QSKIP("set TANDU_TEST_ZIP64=1 to pack a 4 GiB sparse file (about 40 s of CPU)");
    QTemporaryDir tmp;
    const QString vault = tmp.path() + "/Big";
    write_file(vault, "small.md", "x");
    // 4294967296 + 4096 + 17 = 4294971409 bytes, just over the 4294967295 that a 32-bit size field
    // can hold.
    const qint64 size = (qint64(4) << 30) + 4096 + 17;
    {
        QFile f(vault + "/huge.bin");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("start");
        // Extending the file this way leaves a hole that reads as zeros and takes hardly any disk
        // space where the file system supports it. The block around it closes the file before the
        // backup reads it.
        QVERIFY(f.resize(size));
        // Puts a marker in the last three bytes, so the data at the far end, past the 4 GiB mark,
        // is not just zeros.
        f.seek(size - 3);
        f.write("end");
    }
    const QString out = tmp.path() + "/big.zip";
    const auto [ok, message] = BackupManager(vault).create_backup(out, "zip");
    QVERIFY2(ok, qPrintable(message));
    // The central directory records the true size through a ZIP64 extra field (id 0x0001).
    const auto r = run("/usr/bin/python3", {"-c",
        "import sys, zipfile, struct\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "i = z.getinfo('Big/huge.bin')\n"
        "ids, x = [], i.extra\n"
        "while len(x) >= 4:\n"
        "    h, n = struct.unpack('<HH', x[:4]); ids.append(h); x = x[4 + n:]\n"
        "print(i.file_size, 1 in ids, z.open(i).read(5), z.read('Big/small.md'))",
        out});
    QVERIFY2(r.code == 0, r.out.constData());
    // The extra data is a chain of two-byte id, two-byte length and contents; the script steps
    // through it collecting the ids. The expected line is "4294971409 True b'start' b'x'", and
    // only five bytes of the huge entry are unpacked for it.
    QCOMPARE(r.out.trimmed(), QString("%1 True b'start' b'x'").arg(size).toUtf8());
    // 7-Zip checks every byte against the CRC, the tail included.
    const auto t = run(archive_readers::seven_zip(), {"t", out});
    QVERIFY2(t.code == 0, t.out.constData());
}

void TestBackupManager::runner_reports_progress_on_the_gui_thread()
{
    QTemporaryDir tmp;
    const QString vault = tmp.path() + "/Notes";
    // Spreads 300 small notes over the folders n0 to n6. For i = 10 the path is n3/note10.md and
    // the contents are 2000 times the letter k.
    for (int i = 0; i < 300; ++i)
        write_file(vault, QString("n%1/note%2.md").arg(i % 7).arg(i), QByteArray(2000, 'a' + i % 26));
    const QString out = tmp.path() + "/r.zip";

    BackupRunner runner(vault, out, "zip", QString::fromUtf8("clave ñ"));
    QList<QPair<int, int>> seen;
    bool on_gui_thread = true;
    // With this object as context, the lambda runs in the thread the test lives in, so it can
    // append to seen without a lock.
    connect(&runner, &BackupRunner::progress, this, [&](int done, int total) {
        on_gui_thread = on_gui_thread && QThread::currentThread() == qApp->thread();
        seen.append({done, total});
    });
    // Connected before start, so the signal cannot be missed however quickly the backup ends.
    QSignalSpy finished(&runner, &BackupRunner::finished);
    runner.start();
    QVERIFY(runner.is_running());
    // Waits up to 30 seconds while running the event loop, which signals queued from another
    // thread need in order to be delivered here.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QVERIFY(!runner.is_running());
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(finished.first().at(1).toString(), "Copia de seguridad (protegida) creada en: " + out);
    // The stored result must agree with what the signal carried, so a caller may use either.
    QCOMPARE(runner.result(), std::make_optional(std::make_pair(true, "Copia de seguridad (protegida) creada en: " + out)));
    QVERIFY(on_gui_thread);
    // Counts merge while the GUI thread is busy, but they only grow and the last one is the total.
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last(), qMakePair(300, 300));
    for (int i = 0; i < seen.size(); ++i) {
        // The total is known from the first report and stays at 300, so a progress bar never has
        // to change its range.
        QCOMPARE(seen[i].second, 300);
        QVERIFY(i == 0 || seen[i].first >= seen[i - 1].first);
    }
    // Tests the whole archive with the same non-ASCII password, which shows that it reached the
    // writer unchanged through the runner.
    QCOMPARE(run(archive_readers::seven_zip(), {"t", "-p" + QString::fromUtf8("clave ñ"), out}).code, 0);
}

TANDU_TEST_MAIN(TestBackupManager)
#include "test_backup_manager.moc"
