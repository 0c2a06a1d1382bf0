#pragma once

#include <QByteArray>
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

// Reads the whole file. A path that does not exist (a dangling link included) is `missing`;
// folders, pipes and devices are never opened, so a reader thread cannot block on them.
ReadResult read(const QString &path);

QString normalise_line_ends(QString text);
QByteArray encode(const QString &text);

} // namespace note_text
