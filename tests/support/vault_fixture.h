#pragma once

// Helpers for the file store's tests: small vaults built in temporary folders, and a snapshot of
// a folder tree to show that an operation changed nothing it was not asked to change.

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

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

} // namespace vault_fixture
