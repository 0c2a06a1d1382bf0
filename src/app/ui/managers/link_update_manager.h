#pragma once

#include "app/markdown/link_rewriter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class FileManager;
class QProgressDialog;
class QThread;
class QTimer;
class QWidget;

// Keeps the links between notes working when the tree renames or moves a note or a folder: the
// notes that link there are found on a thread of their own, the user is asked once ("Actualizar
// enlaces: N notas"), and the notes are rewritten on that thread too (LinkRewriter: each note
// written atomically, only the link text changed). Declining changes nothing. A progress dialog
// shows while either step runs for more than a moment; the window never waits on a file.
//
// Several moves made in one turn of the event loop (a drag of several rows) are one update.
class LinkUpdateManager : public QObject {
    Q_OBJECT
public:
    LinkUpdateManager(FileManager *fm, QWidget *dialog_parent, QObject *parent = nullptr);
    ~LinkUpdateManager() override; // stops a scan and waits for the thread

    // The tree renamed or moved an entry (ids as the tree gives them).
    void entry_moved(const QString &old_id, const QString &new_id);
    bool is_running() const;
    // Waits for a running step to end (quitting, switching vaults).
    void wait();

    // How long a step may run before its progress dialog shows.
    static constexpr int progress_delay_ms = 300;

signals:
    // Before the notes are read, and again before they are written: unsaved edits in the tabs are
    // to be written first, so the notes are read as the user sees them.
    void save_requested();
    // The notes whose files were rewritten; their tabs are to show the new text.
    void notes_rewritten(const QStringList &ids);
    // The question was answered and the update is over (also when there was nothing to update, or
    // the user declined): for tests and for the status bar.
    void finished(int rewritten_count);

private:
    void _start();
    void _on_scanned(const QStringList &ids);
    void _on_applied(const LinkRewriter::Applied &applied);
    void _show_progress(const QString &label, bool cancellable);
    void _set_progress(int done, int total);
    void _close_progress();
    void _run(std::function<void()> work);

    FileManager *_fm; // not owned
    QPointer<QWidget> _dialog_parent;
    QList<VaultMove> _pending;
    QTimer *_batch_timer;
    std::shared_ptr<LinkRewriter> _rewriter;
    bool _busy = false;          // from the first read to the end of the rewrite (or the refusal)
    QList<QThread *> _threads;   // running; each removes itself when it ends
    void _done(int rewritten_count);
    std::atomic<bool> _stop{false};
    QPointer<QProgressDialog> _progress;
};
