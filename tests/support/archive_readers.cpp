/*
 * Runs external archive programs and turns folder trees into maps that a test can compare as a
 * whole. describe_tree and snapshot share one recursive walk: the first keeps what each entry
 * holds, the second its mode, size and modification time. Links are described and not followed,
 * and no state is kept between calls.
 */
#include "archive_readers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace archive_readers {

Result run(const QString &program, const QStringList &args, const QByteArray &stdin_data)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides the other locale variables, so names beyond ASCII don't depend on the
    // machine's settings.
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A program that doesn't start, or runs past two minutes, returns this untouched: code -1 and
    // no output. One that crashes also gives -1, but keeps what it printed.
    Result r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(stdin_data);
    // A reader that takes its input to the end would wait forever if the channel stayed open.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = p.readAll();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QString seven_zip()
{
    for (const char *name : {"7z", "7zz"}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

namespace {
// rel is empty at the top and grows by one name per level: with rel "A", the entry n.md gets the
// key "A/n.md".
void walk(const QString &root, const QString &rel, bool with_times, QMap<QString, QString> &out)
{
    const QString dir_path = rel.isEmpty() ? root : root + '/' + rel;
    // QDir leaves out dot files without Hidden, and FIFOs and broken links without System.
    const QStringList names = QDir(dir_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString child = rel.isEmpty() ? name : rel + '/' + name;
        const QString path = root + '/' + child;
        struct stat st {};
        // lstat describes a link itself, so a link to a folder isn't entered and a loop of links
        // can't trap the walk.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString d;
        if (S_ISDIR(st.st_mode))
            d = "dir";
        else if (S_ISLNK(st.st_mode)) {
            QByteArray target(4096, '\0');
            // readlink adds no terminating zero, so the buffer is cut to the length it returns. On
            // failure the target is left empty.
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
            target.truncate(n < 0 ? 0 : qsizetype(n));
            d = "link:" + QString::fromUtf8(target);
        }
        else if (S_ISFIFO(st.st_mode))
            d = "fifo";
        else if (S_ISREG(st.st_mode)) {
            QFile f(path);
            d = f.open(QIODevice::ReadOnly) ? "file:" + QString::fromLatin1(f.readAll().toHex()) : "unreadable";
        } else
            d = "other";
        // Takes the place of the description above: a 5-byte file with permissions 0644 starts
        // with "33188 5", since the mode includes the file type.
        if (with_times)
            d = QString("%1 %2 %3 %4").arg(st.st_mode).arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
        out.insert(child, d);
        if (S_ISDIR(st.st_mode))
            walk(root, child, with_times, out);
    }
}
} // namespace

QMap<QString, QString> describe_tree(const QString &root)
{
    QMap<QString, QString> out;
    walk(root, {}, false, out);
    return out;
}

QMap<QString, QString> snapshot(const QString &root)
{
    QMap<QString, QString> out;
    walk(root, {}, true, out);
    return out;
}

} // namespace archive_readers
