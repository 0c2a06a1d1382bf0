#pragma once

#include "app/storage/backup_manager.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

class QThread;

// Runs one backup on a worker thread so the window stays responsive. Its signals are emitted on the
// thread the runner lives in (the GUI thread): progress with files done out of the total, as often
// as that thread takes them (counts are merged while it is busy, never queued up), then finished
// once with the manager's result.
class BackupRunner : public QObject {
    Q_OBJECT
public:
    BackupRunner(const QString &vault_path, const QString &output_path, const QString &format,
                 const std::optional<QString> &password, ZipEncryption encryption = ZipEncryption::aes256,
                 QObject *parent = nullptr);
    // Cancels and waits for a backup still running; its temporary file is removed.
    ~BackupRunner() override;

    void start();
    void cancel();
    // Blocks until the worker has ended, without cancelling it (quitting lets a backup complete).
    // The finished signal still comes later, on the runner's thread, if its event loop runs again.
    void wait();
    bool is_running() const;
    bool was_cancelled() const;
    std::optional<std::pair<bool, QString>> result() const; // set once finished

signals:
    void progress(int done, int total);
    void finished(bool success, const QString &message);

private:
    void _on_thread_finished();

    std::unique_ptr<BackupManager> _manager;
    QString _output_path;
    QString _format;
    std::optional<QString> _password;
    ZipEncryption _encryption;
    QThread *_thread = nullptr;
    std::pair<bool, QString> _worker_result; // written by the worker, read after it ended
    std::atomic<int> _done{0};
    std::atomic<int> _total{-1};
    std::atomic<bool> _update_queued{false};
    std::optional<std::pair<bool, QString>> _result;
};
