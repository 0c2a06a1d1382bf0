/*
 * Hands one create_backup call to a worker thread and brings its progress and result back to the
 * thread the runner lives in. start() launches the worker, which fills _worker_result; the queued
 * _on_thread_finished then copies that into _result and emits finished. Until that handler runs,
 * is_running() stays true and result() stays empty, even if wait() has returned.
 */
#include "app/storage/backup_runner.h"

#include "app/storage/backup_manager.h"

#include <QThread>

BackupRunner::BackupRunner(const QString &vault_path, const QString &output_path, const QString &format,
                           const std::optional<QString> &password, ZipEncryption encryption, QObject *parent)
    : QObject(parent), _manager(std::make_unique<BackupManager>(vault_path)), _output_path(output_path),
      _format(format), _password(password), _encryption(encryption)
{
}

BackupRunner::~BackupRunner()
{
    // The worker's lambdas use this object's members, so the thread must end before they are
    // destroyed.
    if (_thread) {
        _manager->request_cancel();
        _thread->wait();
        delete _thread;
    }
}

void BackupRunner::start()
{
    if (_thread || _result)
        return;
    // Runs on the worker. At most one update is queued at a time and it reads the latest numbers
    // when it arrives: the GUI thread is never flooded and always ends up showing the true count.
    _manager->set_progress_callback([this](int done, int total) {
        _done.store(done);
        _total.store(total);
        if (_update_queued.exchange(true))
            return;
        QMetaObject::invokeMethod(this, [this] {
            // Cleared before the counts are read: a count stored after these loads finds the flag
            // clear and queues another update, so the last one is not lost.
            _update_queued.store(false);
            emit progress(_done.load(), _total.load());
        }, Qt::QueuedConnection);
    });
    _thread = QThread::create([this] {
        _worker_result = _manager->create_backup(_output_path, _format, _password, _encryption);
        _password.reset();
    });
    connect(_thread, &QThread::finished, this, &BackupRunner::_on_thread_finished, Qt::QueuedConnection);
    _thread->start();
}

void BackupRunner::cancel()
{
    _manager->request_cancel();
}

void BackupRunner::wait()
{
    if (_thread)
        _thread->wait();
}

bool BackupRunner::is_running() const
{
    return _thread != nullptr;
}

bool BackupRunner::was_cancelled() const
{
    return _result && _manager->was_cancelled();
}

std::optional<std::pair<bool, QString>> BackupRunner::result() const
{
    return _result;
}

void BackupRunner::_on_thread_finished()
{
    if (!_thread)
        return;
    // QThread emits finished just before the thread really ends.
    _thread->wait();
    _thread->deleteLater();
    _thread = nullptr;
    _result = _worker_result;
    emit finished(_result->first, _result->second);
}
