/*
 * Runs one link update at a time as a chain: the timer calls _start, a thread scans, _on_scanned
 * asks, a second thread rewrites, and _on_applied reports. The threads hand progress and results
 * back through queued calls, so the dialogs are handled on this object's own thread. _busy spans
 * the whole chain, and each way out passes through _done, which clears it and starts the timer
 * again for moves that came in meanwhile.
 */
#include "app/ui/managers/link_update_manager.h"

#include "app/storage/embed_resolver.h"
#include "app/storage/file_manager.h"
#include "app/storage/vault_file_index.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

LinkUpdateManager::LinkUpdateManager(FileManager *fm, QWidget *dialog_parent, QObject *parent)
    : QObject(parent), _fm(fm), _dialog_parent(dialog_parent), _batch_timer(new QTimer(this))
{
    // With interval 0 the timer fires once control is back in the event loop, so the moves made
    // before that are gathered in _pending first.
    _batch_timer->setSingleShot(true);
    _batch_timer->setInterval(0);
    connect(_batch_timer, &QTimer::timeout, this, &LinkUpdateManager::_start);
}

// _stop ends a scan early, but a rewrite does not look at it and runs to its end. The wait is
// needed because the work on the threads uses this object.
LinkUpdateManager::~LinkUpdateManager()
{
    _stop = true;
    wait();
    _close_progress();
}

void LinkUpdateManager::entry_moved(const QString &old_id, const QString &new_id)
{
    if (old_id.isEmpty() || new_id.isEmpty() || old_id == new_id)
        return;
    _pending << VaultMove{QDir::fromNativeSeparators(old_id), QDir::fromNativeSeparators(new_id)};
    // A move while an update runs waits for it: its notes are read after the rewrite.
    if (!is_running())
        _batch_timer->start();
}

bool LinkUpdateManager::is_running() const
{
    return _busy;
}

// Waits for the threads only. Their results are queued calls that have yet to run, so is_running()
// can still be true on return.
void LinkUpdateManager::wait()
{
    for (QThread *thread : std::as_const(_threads))
        thread->wait();
}

void LinkUpdateManager::_run(std::function<void()> work)
{
    QThread *thread = QThread::create(std::move(work));
    _threads << thread;
    // Runs on this object's thread, not the one that ended, so _threads is changed from one thread
    // only.
    connect(thread, &QThread::finished, this, [this, thread] {
        _threads.removeOne(thread);
        thread->deleteLater();
    });
    thread->start();
}

// _busy is cleared before the signal, so a slot of finished already sees is_running() as false.
void LinkUpdateManager::_done(int rewritten_count)
{
    _close_progress();
    _rewriter.reset();
    _busy = false;
    emit finished(rewritten_count);
    if (!_pending.isEmpty())
        _batch_timer->start();
}

void LinkUpdateManager::_start()
{
    if (_pending.isEmpty() || is_running() || !_fm)
        return;
    _busy = true;
    _stop = false;
    emit save_requested();
    // Taken after save_requested: a move recorded by one of its slots still joins this update. The
    // exchange leaves _pending empty for later ones.
    const QList<VaultMove> moves = std::exchange(_pending, {});
    diag(QStringLiteral("DEBUG LinkUpdateManager: looking for links to %1 moved entries").arg(moves.size()));
    _show_progress(QStringLiteral("Buscando enlaces a la nota..."), true);
    const QString root = _fm->root_path;
    VaultFileIndex *index = _fm->file_index;
    auto report = [this](int done, int total) {
        QMetaObject::invokeMethod(this, [this, done, total] { _set_progress(done, total); }, Qt::QueuedConnection);
    };
    // The rewriter is built on the thread too: it indexes every file of the vault.
    auto rewriter = std::make_shared<std::shared_ptr<LinkRewriter>>();
    _run([this, root, index, moves, report, rewriter] {
        *rewriter = std::make_shared<LinkRewriter>(index->file_ids(), moves,
                                                   EmbedResolver::fallback_folder_ids(EmbedResolver::attachment_folder_id()));
        const QStringList ids =
            (*rewriter)->notes_to_update(root, index->note_ids(), report, [this] { return _stop.load(); });
        // A stopped scan hands over an empty list, so a partial result is not offered and the
        // update ends through _done(0).
        const bool stopped = _stop.load();
        QMetaObject::invokeMethod(
            this,
            [this, ids, stopped, rewriter] {
                _rewriter = *rewriter;
                _on_scanned(stopped ? QStringList() : ids);
            },
            Qt::QueuedConnection);
    });
}

void LinkUpdateManager::_on_scanned(const QStringList &ids)
{
    _close_progress();
    if (ids.isEmpty()) {
        _done(0);
        return;
    }
    const QString count = ids.size() == 1 ? QStringLiteral("1 nota") : QStringLiteral("%1 notas").arg(ids.size());
    const bool update = ModernConfirm::show(
        _dialog_parent, QStringLiteral("Actualizar enlaces"),
        QStringLiteral("Actualizar enlaces: %1\n\nLos enlaces de esas notas pasarán a llevar al nuevo nombre o "
                       "lugar; el resto de su texto no cambia.")
            .arg(count),
        QStringLiteral("Actualizar"), QStringLiteral("No"));
    if (!update) {
        _done(0);
        return;
    }
    // The question may have stayed open for a while, so edits made since the scan are saved before
    // the files are rewritten.
    emit save_requested();
    _show_progress(QStringLiteral("Actualizando enlaces..."), false);
    const QString root = _fm->root_path;
    const std::shared_ptr<LinkRewriter> rewriter = _rewriter;
    auto report = [this](int done, int total) {
        QMetaObject::invokeMethod(this, [this, done, total] { _set_progress(done, total); }, Qt::QueuedConnection);
    };
    _run([this, root, ids, rewriter, report] {
        const LinkRewriter::Applied applied = rewriter->apply(root, ids, report);
        QMetaObject::invokeMethod(this, [this, applied] { _on_applied(applied); }, Qt::QueuedConnection);
    });
}

void LinkUpdateManager::_on_applied(const LinkRewriter::Applied &applied)
{
    _close_progress();
    diag(QStringLiteral("DEBUG LinkUpdateManager: links updated in %1 notes, %2 failed")
             .arg(applied.rewritten.size())
             .arg(applied.failed.size()));
    // Sent before the alert, so the tabs can show the new text while it is open. With 3 notes
    // rewritten and 1 failed, the alert names the one and finished carries 3.
    if (!applied.rewritten.isEmpty())
        emit notes_rewritten(applied.rewritten);
    if (!applied.failed.isEmpty()) {
        ModernAlert::show(_dialog_parent, QStringLiteral("Actualizar enlaces"),
                          QStringLiteral("No se pudieron actualizar los enlaces de: %1")
                              .arg(applied.failed.join(QStringLiteral(", "))));
    }
    _done(int(applied.rewritten.size()));
}

// Closes an earlier dialog first, so there is one at most. With the parent gone the step runs
// without a dialog.
void LinkUpdateManager::_show_progress(const QString &label, bool cancellable)
{
    _close_progress();
    if (!_dialog_parent)
        return;
    auto *progress = new QProgressDialog(label, cancellable ? QStringLiteral("Cancelar") : QString(), 0, 0, _dialog_parent);
    progress->setWindowTitle(QStringLiteral("Enlaces"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(progress_delay_ms);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    if (!cancellable)
        progress->setCancelButton(nullptr);
    connect(progress, &QProgressDialog::canceled, this, [this] { _stop = true; });
    progress->setValue(0);
    _progress = progress;
}

void LinkUpdateManager::_set_progress(int done, int total)
{
    if (!_progress)
        return;
    if (_progress->maximum() != total)
        _progress->setMaximum(total);
    // Kept last: setValue on a modal dialog can run the event loop, where _close_progress may take
    // the dialog away.
    _progress->setValue(done);
}

void LinkUpdateManager::_close_progress()
{
    if (_progress) {
        // Cancelled, not only hidden: a step shorter than the delay would otherwise have the
        // dialog's own timer show it later, over the question or after the end.
        QObject::disconnect(_progress, nullptr, this, nullptr);
        _progress->cancel();
        _progress->hide();
        _progress->deleteLater();
    }
    _progress = nullptr;
}
