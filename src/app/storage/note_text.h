#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QString>
#include <optional>

// How notes are turned from bytes on disk into editor text and back: UTF-8 without byte-order
// mark, line ends read as LF (CR LF and lone CR included) and written as the platform's.
namespace note_text {

enum class ReadStatus { ok, missing, failed };

struct ReadResult {
    ReadStatus status = ReadStatus::failed;
    QString text;  // when ok
    QString error; // when failed: the system's message, or why the bytes are not text
};

// Notes larger than this are never read into memory: a text that size is no note to edit, and a
// file of gigabytes named like a note would exhaust the memory.
constexpr qint64 max_note_size = qint64(100) * 1024 * 1024;

// Reads the whole file. A path that does not exist (a dangling link included) is `missing`;
// folders, pipes and devices are never opened, so a reader thread cannot block on them. A file
// over max_note_size is `failed` without being read, and so is one holding a NUL byte (binary
// data: an image or an archive named ".md"), found in its first block before the rest is read.
ReadResult read(const QString &path);

// The file is there and a NUL byte shows within its first 64 KiB: binary data, not text.
bool looks_binary(const QString &path);

QString normalise_line_ends(QString text);
QByteArray encode(const QString &text);

} // namespace note_text
