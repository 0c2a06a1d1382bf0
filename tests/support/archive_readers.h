#pragma once

// Helpers for the backup tests: run the real archive readers and describe folder trees so an
// unpacked archive can be compared with the vault it came from.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace archive_readers {

struct Result {
    int code = -1;
    QByteArray out; // standard output and error, merged
};

// Runs a reader in a UTF-8 locale; stdin_data is written to its input, which is then closed.
Result run(const QString &program, const QStringList &args, const QByteArray &stdin_data = {});

// "7z" or "7zz", whichever Debian's 7-Zip package installed.
QString seven_zip();

// Every entry below root by lstat, keyed by its path relative to root: "dir", "file:<bytes>",
// "link:<target>", "fifo".
QMap<QString, QString> describe_tree(const QString &root);

// Same, with modification times and sizes, to prove a backup changed nothing in the vault.
QMap<QString, QString> snapshot(const QString &root);

} // namespace archive_readers
