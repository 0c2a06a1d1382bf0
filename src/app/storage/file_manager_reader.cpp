// FileManager: the reader thread that loads notes without blocking the window.
#include "app/storage/file_manager.h"

#include "app/utils/diagnostics.h"

#include <QCoreApplication>
#include <QThread>
#include <QUuid>

#include <exception>

namespace {

QString thread_name()
{
    return QStringLiteral("0x%1").arg(quintptr(QThread::currentThreadId()), 0, 16);
}

} // namespace

void FileManager::_start_reader()
{
    // Queued connections copy the arguments into an event, which needs the type registered before
    // the first signal.
    qRegisterMetaType<std::optional<QString>>();
    loader_thread = new QThread(this);
    // No parent, because moveToThread refuses an object that has one; the destructor deletes the
    // worker instead.
    loader_worker = new FileLoaderWorker;
    loader_worker->moveToThread(loader_thread);
    connect(this, &FileManager::read_requested, loader_worker, &FileLoaderWorker::do_read,
            Qt::QueuedConnection);
    connect(loader_worker, &FileLoaderWorker::read_finished, this, &FileManager::_on_read_finished,
            Qt::QueuedConnection);
    loader_thread->start();
    diag(QStringLiteral("DEBUG FileManager: Loader thread started."));
}

void FileManager::read_note_async(const QString &id, ReadCallback callback)
{
    const QString path = get_abs_path(id);
    const QString request_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Stored before the request is emitted, so the answer finds it. A new id per call keeps two
    // reads of the same note apart.
    _callbacks.insert(request_id, std::move(callback));
    emit read_requested(request_id, path);
}

void FileManager::_on_read_finished(const QString &request_id, const std::optional<QString> &content)
{
    const bool is_main = QThread::currentThread() == QCoreApplication::instance()->thread();
    diag(QStringLiteral("DEBUG FileManager [Thread %1]: _on_read_finished for %2. Is Main? %3")
             .arg(thread_name(), request_id, is_main ? QStringLiteral("true") : QStringLiteral("false")));
    const auto it = _callbacks.find(request_id);
    if (it == _callbacks.end())
        return;
    // Taken out of the hash before it runs: the callback may start another read, and that insert
    // could invalidate the iterator. It also means a callback runs at most once.
    const ReadCallback callback = std::move(it.value());
    _callbacks.erase(it);
    if (!callback)
        return;
    // A failing caller must not stop the reader from serving the next requests.
    try {
        callback(content);
    } catch (const std::exception &e) {
        diag(QStringLiteral("DEBUG FileManager: Error in callback: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        diag(QStringLiteral("DEBUG FileManager: Error in callback: unknown error"));
    }
}

void FileManager::cleanup()
{
    // quit ends the event loop after the read in progress, and wait blocks until then. The
    // isRunning test lets the destructor call this again after an earlier cleanup.
    if (loader_thread && loader_thread->isRunning()) {
        loader_thread->quit();
        loader_thread->wait();
    }
}
