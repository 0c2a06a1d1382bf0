/*
 * Turns each read request into one answering signal with the same request id, so that FileManager
 * can match the text, or its absence, to the waiting callback.
 */
#include "app/storage/file_loader_worker.h"

#include "app/storage/note_text.h"
#include "app/utils/diagnostics.h"

#include <QThread>

namespace {

QString thread_name()
{
    return QStringLiteral("0x%1").arg(quintptr(QThread::currentThreadId()), 0, 16);
}

} // namespace

void FileLoaderWorker::do_read(const QString &request_id, const QString &abs_path)
{
    diag(QStringLiteral("DEBUG Worker [Thread %1]: Received request %2 for %3")
             .arg(thread_name(), request_id, abs_path));
    note_text::ReadResult result = note_text::read(abs_path);
    switch (result.status) {
    case note_text::ReadStatus::missing:
        diag(QStringLiteral("DEBUG Worker: File not found %1").arg(abs_path));
        // Answering without a value still matters: FileManager keeps the callback until an answer
        // with this id arrives.
        emit read_finished(request_id, std::nullopt);
        return;
    case note_text::ReadStatus::failed:
        diag(QStringLiteral("Error reading file async %1: %2").arg(abs_path, result.error));
        emit read_finished(request_id, std::nullopt);
        return;
    case note_text::ReadStatus::ok:
        break;
    }
    // Logged before the emit, because the text is moved out of result there.
    diag(QStringLiteral("DEBUG Worker: Read successful. Size %1. Emitting finished.").arg(result.text.size()));
    emit read_finished(request_id, std::optional<QString>(std::move(result.text)));
}
