// Replacing files so that no failure can empty, shorten or loosen them: the shared write path of
// notes, config.json and theme files, on the real file system. Run as root (as here), the tests also
// show that the superuser never replaces a read-only note and keeps the owner of the notes it saves.
#include "test_support.h"
#include "tmpfs_mount.h"
#include "vault_fixture.h"

#include "app/storage/app_settings.h"
#include "app/storage/atomic_write.h"
#include "app/storage/file_manager.h"

#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using test_support::DiagCapture;
using test_support::read_file;
using test_support::write_file;
using tmpfs_mount::TmpfsMount;
using vault_fixture::make_link;
using vault_fixture::mode_of;

namespace {

// Used as both the user and the group id in the chown calls below; on Linux 65534 is the
// conventional unprivileged account, so it differs from root.
constexpr uid_t nobody = 65534;

// User and group are compared as one value, so a single QCOMPARE catches a change in either;
// toString below gives the text for its failure message.
struct Owner {
    uid_t uid;
    gid_t gid;
    bool operator==(const Owner &) const = default;
};

// lstat looks at the path itself and does not follow a link, so if a link took the place of a
// file, the owner reported would be the link's.
Owner owner_of(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return {st.st_uid, st.st_gid};
}

// chmod sets exactly these bits, whatever the umask is. A failing QVERIFY2 marks the test as
// failed but returns from this helper alone, so the calling test runs on.
void set_mode(const QString &path, mode_t mode)
{
    QVERIFY2(::chmod(QFile::encodeName(path).constData(), mode) == 0, qPrintable(path));
}

// Hidden and System bring in dot files, dangling links and special files, so a leftover temporary
// file shows up whatever its name. Sorting by name lets callers compare with a fixed list.
QStringList entries_of(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Makes writes beyond `bytes` fail with "File too large", as a full disk fails them, while it lives.
class FileSizeLimit {
public:
    // The limit holds for the whole process and every file it writes, so keep the scope of this
    // object small. It relies on main ignoring SIGXFSZ; with the default action the first write
    // past the limit would end the process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        struct rlimit limit = _saved;
        // Just the soft limit goes down. The hard one stays as it was, so the destructor may raise
        // the soft limit again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &_saved); }

private:
    struct rlimit _saved;
};

// QCOMPARE finds this through argument-dependent lookup, which is why it sits in the namespace of
// Owner. QTest::toString allocates the text and QCOMPARE frees it. A note given to nobody prints
// as 65534:65534.
char *toString(const Owner &o)
{
    return QTest::toString(QStringLiteral("%1:%2").arg(o.uid).arg(o.gid));
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once for
// each row. Every run makes its own temporary folder, so rows do not depend on each other.
class TestAtomicWrite : public QObject {
    Q_OBJECT
private slots:
    void replaces_the_whole_file_and_leaves_nothing_beside_it_data()
    {
        QTest::addColumn<QByteArray>("old_bytes"); // empty: no file before
        QTest::addColumn<QByteArray>("new_bytes");
        QTest::newRow("shorter") << QByteArray("a long old text\n") << QByteArray("new");
        QTest::newRow("longer") << QByteArray("old") << QByteArray(200000, 'x');
        // Empty new contents are a valid request: the file must end up with zero bytes, not keep
        // its old text or be refused.
        QTest::newRow("emptied on purpose") << QByteArray("old") << QByteArray();
        QTest::newRow("new file") << QByteArray() << QByteArray("first");
    }

    void replaces_the_whole_file_and_leaves_nothing_beside_it()
    {
        QFETCH(QByteArray, old_bytes);
        QFETCH(QByteArray, new_bytes);
        QTemporaryDir tmp;
        if (!old_bytes.isEmpty())
            write_file(tmp.path(), "f.json", old_bytes);
        const atomic_write::Result r = atomic_write::write_file(tmp.path() + "/f.json", new_bytes);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(read_file(tmp.path() + "/f.json"), new_bytes);
        // A temporary file left next to the target would appear here as a second name.
        QCOMPARE(entries_of(tmp.path()), QStringList{"f.json"});
        if (old_bytes.isEmpty()) {
            // The umask can be read only by setting a new one, so it is zeroed for a moment and
            // put back at once. With a umask of 022 a new file should get 0666 & ~022 = 0644, the
            // same as a plain create.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            QCOMPARE(mode_of(tmp.path() + "/f.json"), int(0666 & ~mask));
        }
    }

    void keeps_mode_owner_and_group_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("foreign_owner"); // owned by "nobody" (needs root to set up)
        QTest::newRow("private note") << 0600 << false;
        QTest::newRow("shared with the group") << 0664 << false;
        // Tells the owner bits from the group bits. An ordinary user who owns the file is judged
        // by the owner bits alone, so access() below refuses and the row is skipped; root passes
        // and must still end with 0464.
        QTest::newRow("owner may not write, group may") << 0464 << false;
        QTest::newRow("someone else's note") << 0640 << true;
        QTest::newRow("someone else's, writable by others") << 0606 << true;
    }

    void keeps_mode_owner_and_group()
    {
        QFETCH(int, mode);
        QFETCH(bool, foreign_owner);
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/n.md";
        write_file(tmp.path(), "n.md", "old");
        if (foreign_owner) {
            if (::geteuid() != 0)
                QSKIP("only the superuser can give a file to another owner");
            QVERIFY(::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0);
        }
        // The mode comes after the contents and the owner: once the write bit is gone, an ordinary
        // user could no longer fill the file.
        set_mode(path, mode_t(mode));
        const Owner before = owner_of(path);
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            QSKIP("this user may not write the note");

        FileManager fm(tmp.path());
        QVERIFY(fm.save_note("n.md", "new"));
        QCOMPARE(read_file(path), QByteArray("new"));
        QCOMPARE(mode_of(path), mode);
        QCOMPARE(owner_of(path), before);
    }

    // None of these modes has a write bit for anyone. access() would still tell root that each
    // file is writable, so for root the refusal has to come from the mode bits.
    void a_note_nobody_may_write_is_never_replaced_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("foreign_owner");
        QTest::newRow("0444, own") << 0444 << false;
        QTest::newRow("0444, someone else's") << 0444 << true;
        QTest::newRow("0400") << 0400 << false;
        QTest::newRow("0000") << 0000 << true;
    }

    void a_note_nobody_may_write_is_never_replaced()
    {
        QFETCH(int, mode);
        QFETCH(bool, foreign_owner);
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/ro.md";
        write_file(tmp.path(), "ro.md", "kept");
        // Without root the file keeps its present owner and the row still runs, since the refusal
        // is expected whoever owns the note.
        if (foreign_owner && ::geteuid() == 0)
            QVERIFY(::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0);
        set_mode(path, mode_t(mode));
        const Owner before = owner_of(path);
        struct stat st_before {};
        ::stat(QFile::encodeName(path).constData(), &st_before);

        FileManager fm(tmp.path());
        DiagCapture capture;
        QString error;
        QVERIFY(!fm.save_note("ro.md", "replaced", &error));
        QCOMPARE(error, QString("La nota es de solo lectura."));
        QCOMPARE(capture.lines(), QStringList{"Error saving file " + path + ": La nota es de solo lectura."});
        // The very same file: same inode, bytes, mode and owner.
        struct stat st_after {};
        ::stat(QFile::encodeName(path).constData(), &st_after);
        // Writing a new file and renaming it over the note would give the path another inode, even
        // with equal bytes and mode.
        QCOMPARE(st_after.st_ino, st_before.st_ino);
        QCOMPARE(mode_of(path), mode);
        QCOMPARE(owner_of(path), before);
        // A note with mode 0000 cannot be read back by an ordinary user, so the mode is opened up
        // here, after the checks on mode and owner.
        set_mode(path, 0600);
        QCOMPARE(read_file(path), QByteArray("kept"));
        // The test does not make the images folder itself; it appears through the use of
        // FileManager on this folder.
        QCOMPARE(entries_of(tmp.path()), (QStringList{"images", "ro.md"}));
    }

    void writes_through_a_link_and_keeps_the_link()
    {
        QTemporaryDir tmp;
        write_file(tmp.path(), "real/config.json", "{}");
        set_mode(tmp.path() + "/real/config.json", 0640);
        make_link("real/config.json", tmp.path() + "/config.json");
        QVERIFY(atomic_write::write_file(tmp.path() + "/config.json", "{\"a\": 1}").ok());
        // Renaming a new file onto the link's own path would turn the link into a regular file and
        // leave the real file with its old text.
        QVERIFY(QFileInfo(tmp.path() + "/config.json").isSymLink());
        QCOMPARE(read_file(tmp.path() + "/real/config.json"), QByteArray("{\"a\": 1}"));
        QCOMPARE(mode_of(tmp.path() + "/real/config.json"), 0640);
        QCOMPARE(entries_of(tmp.path() + "/real"), QStringList{"config.json"});
    }

    void failures_keep_the_old_file_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("missing folder") << "missing folder";
        QTest::newRow("a folder of that name") << "folder";
        QTest::newRow("read-only folder") << "read-only folder";
    }

    void failures_keep_the_old_file()
    {
        QFETCH(QString, case_name);
        QTemporaryDir tmp;
        write_file(tmp.path(), "dir/f.json", "old");
        QString path = tmp.path() + "/dir/f.json";
        QString expected_error;
        if (case_name == "missing folder") {
            path = tmp.path() + "/gone/f.json";
            expected_error = "No existe el archivo o la carpeta";
        } else if (case_name == "folder") {
            QDir().mkpath(tmp.path() + "/dir/sub.json");
            path = tmp.path() + "/dir/sub.json";
            expected_error = "Es una carpeta";
        } else {
            if (::geteuid() == 0)
                QSKIP("the superuser writes into read-only folders (see test_vault_permissions)");
            set_mode(tmp.path() + "/dir", 0555);
            expected_error = "Permiso denegado";
        }
        const auto before = vault_fixture::snapshot(tmp.path());
        const atomic_write::Result r = atomic_write::write_file(path, "new");
        // Undone before the first check, because a failing check returns at once and an ordinary
        // user could not then empty the read-only folder during clean-up.
        set_mode(tmp.path() + "/dir", 0755);
        QVERIFY(!r.ok());
        QCOMPARE(r.error, expected_error);
        QCOMPARE(vault_fixture::snapshot(tmp.path()), before);
    }

    void a_full_disk_keeps_the_old_file()
    {
        // A real full disk where a memory file system can be mounted; a file-size limit, which
        // fails writes the same way, elsewhere.
        QTemporaryDir tmp;
        const QString disk = tmp.path() + "/disk";
        QDir().mkpath(disk);
        // Declared after tmp and so destroyed before it, while the folder holding the mount point
        // still exists.
        TmpfsMount mount(disk, "size=256k");
        const QByteArray old_bytes = "{\n    \"theme\": \"Dracula\"\n}";
        write_file(disk, "config.json", old_bytes);
        QString expected_error;
        atomic_write::Result r;
        if (mount.valid()) {
            write_file(disk, "filler", QByteArray(512 * 1024, 'f')); // fills it, cut short
            // The old settings were stored before the filler took the remaining space, so these
            // 4096 bytes find no room.
            r = atomic_write::write_file(disk + "/config.json", QByteArray(4096, 'x'));
            expected_error = "No queda espacio en el disco";
        } else {
            // The write asks for 256 KiB and is stopped at 64 KiB, part of the way through. The
            // limit ends with this block, before the checks run.
            FileSizeLimit limit(64 * 1024);
            r = atomic_write::write_file(disk + "/config.json", QByteArray(256 * 1024, 'x'));
            expected_error = "File too large";
        }
        QVERIFY(!r.ok());
        QCOMPARE(r.error, expected_error);
        QCOMPARE(read_file(disk + "/config.json"), old_bytes);
        // The filler may still be on the disk, so the list is narrowed to names holding the
        // temporary prefix instead of being compared whole.
        QCOMPARE(entries_of(disk).filter(atomic_write::temporary_prefix), QStringList{});
    }
};

// Application settings (QSettings) are written the same way by Qt itself: a failed write reports
// itself and keeps the old file. Here on a disk that really fills up.
class TestSettingsWrite : public QObject {
    Q_OBJECT
private slots:
    void a_failed_settings_write_keeps_the_old_file()
    {
        QTemporaryDir tmp;
        const QString disk = tmp.path() + "/config";
        QDir().mkpath(disk);
        TmpfsMount mount(disk, "size=256k");
        if (!mount.valid())
            QSKIP("cannot mount a small file system here (needs root)");
        // The path must be set before a QSettings object is created, because existing objects keep
        // the file they started with.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, disk);
        app_settings::theme.write("Dracula");
        const QString file = QSettings().fileName();
        QVERIFY2(file.startsWith(disk), qPrintable(file));
        const QByteArray old_bytes = read_file(file);
        QVERIFY(old_bytes.contains("theme=Dracula"));
        write_file(disk, "relleno", QByteArray(512 * 1024, 'r')); // fills it, cut short

        // Starts after the successful write and the filler, so the one line expected below can
        // belong only to the failing write.
        DiagCapture capture;
        app_settings::attachment_folder.write(QString(64 * 1024, 'x'));
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY2(capture.lines().first().startsWith("Error saving settings " + file + ": "), qPrintable(capture.lines().first()));
        QCOMPARE(read_file(file), old_bytes);
        QCOMPARE(entries_of(QFileInfo(file).path()), QStringList{"Tandu.conf"}); // nothing half-written beside it
    }
};

int main(int argc, char **argv)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the size limit fails instead of killing us
    tmpfs_mount::isolate_mounts();
    test_support::isolate_environment();
    QApplication app(argc, argv);
    app.setOrganizationName("TanduApp");
    app.setApplicationName("Tandu");
    // The two results are joined with | and not ||, so the settings tests run even when the first
    // class has failures, and a failure in either gives a non-zero exit code.
    TestAtomicWrite atomic;
    TestSettingsWrite settings;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&atomic, argc, argv) | QTest::qExec(&settings, argc, argv);
}

#include "test_atomic_write.moc"
