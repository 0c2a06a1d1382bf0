#pragma once

// The vaults of the tests: a small vault in a temporary folder (with a file store on demand), folder
// trees written from a list, links, and a snapshot of a folder tree to show that an operation
// changed nothing it was not asked to change. Shared by every test that needs notes on disk.

#include "app/storage/file_manager.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace vault_fixture {

// Entries ending in "/" are folders; others are files holding their own name as text.
inline void make_tree(const QString &root, const QStringList &entries)
{
    QDir().mkpath(root);
    for (const QString &e : entries) {
        if (e.endsWith(u'/'))
            QDir().mkpath(QDir(root).filePath(e));
        else
            test_support::write_file(root, e, e.toUtf8());
    }
}

inline void make_link(const QString &target, const QString &link_path)
{
    QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link_path).constData()) == 0,
             qPrintable(link_path));
}

// Relative path -> "<dir>", "-> target" for links (never followed) or the file's bytes.
inline QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> result;
    QStringList pending{QString()};
    while (!pending.isEmpty()) {
        const QString rel = pending.takeFirst();
        const QDir dir(rel.isEmpty() ? root : root + u'/' + rel);
        const auto infos = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &info : infos) {
            const QString child = rel.isEmpty() ? info.fileName() : rel + u'/' + info.fileName();
            if (info.isSymLink()) {
                char target[4096];
                const ssize_t n = ::readlink(QFile::encodeName(info.filePath()).constData(), target, sizeof target);
                result.insert(child, "-> " + QByteArray(target, n > 0 ? int(n) : 0));
            } else if (info.isDir()) {
                result.insert(child, "<dir>");
                pending.append(child);
            } else if (info.isFile()) {
                result.insert(child, test_support::read_file(info.filePath()));
            } else {
                result.insert(child, "<special>"); // a pipe is never opened: that would block
            }
        }
    }
    return result;
}

inline int mode_of(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

inline bool same_device(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0
           && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// A vault in a temporary folder of its own, removed with it. Note ids are paths below the folder.
struct Vault {
    QTemporaryDir dir;

    QString path() const { return dir.path(); }
    QString file(const QString &id) const { return dir.filePath(id); }
    void write(const QString &id, const QByteArray &bytes) const { test_support::write_file(dir.path(), id, bytes); }
    QByteArray read(const QString &id) const { return test_support::read_file(file(id)); }
    bool exists(const QString &id) const { return QFileInfo::exists(file(id)); }
    void make_tree(const QStringList &entries) const { vault_fixture::make_tree(dir.path(), entries); }

    // A file store on the vault, made on first use: a test that builds a window leaves the store
    // to the window, and two stores would watch the same folder.
    FileManager *fm()
    {
        if (!_fm)
            _fm = std::make_unique<FileManager>(dir.path());
        return _fm.get();
    }

    // Sets the file's modification time far back, so any later write shows in its time stamp.
    void age(const QString &id) const
    {
        QFile f(file(id));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(aged_time(), QFileDevice::FileModificationTime));
    }
    bool aged(const QString &id) const { return QFileInfo(file(id)).lastModified() == aged_time(); }

private:
    static QDateTime aged_time() { return QDateTime(QDate(2020, 1, 1), QTime(0, 0)); }
    std::unique_ptr<FileManager> _fm; // declared after dir: it goes before the folder does
};

} // namespace vault_fixture
