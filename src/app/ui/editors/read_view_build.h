#pragma once

#include "app/ui/editors/read_view_html.h"

#include <QFont>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTextDocument>
#include <QTextFormat>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

// Read mode's page of a long note, made off the GUI thread: the note rendered, its page cut into
// pieces, and each piece parsed into a QTextDocument of its own (Qt's HTML parsing is most of the
// cost, and QTextDocument is reentrant), handed over to the GUI thread. The GUI thread only appends the pieces, a few at a time,
// so the window never waits for the whole note.
namespace read_view_build {

// One piece of the page, ready to be copied into the view's document.
struct Piece {
    int index = 0; // its place in the page, 0 first
    // Owned by the GUI thread once handed over: copying it out creates its lists' and tables'
    // objects, which must live in the thread that uses them.
    std::shared_ptr<QTextDocument> doc;
    // What a fragment of it does not carry over: every block's user state (export_html's bits and
    // the note's line), and the formats of its first block, which takes those of the block it
    // lands in.
    QList<int> states;
    QTextBlockFormat first_block;
    QTextCharFormat first_chars;
};

// What the worker and the view share. The worker never touches the view: it waits for the
// view's answers here and leaves its pieces here; the view picks them up on its own timer.
struct Job {
    // Given by the view before the start.
    QString markdown;
    read_view_html::Look look;
    QString stylesheet;
    QFont font;
    QThread *gui_thread = nullptr;
    // Each piece costs Qt a walk over the page it joins besides its own size: fewer, larger
    // pieces make the whole sooner; smaller ones, shorter turns of the event loop.
    qsizetype piece_size = 32'000;

    std::atomic<bool> cancelled = false;

    std::mutex mutex;
    std::condition_variable answered;
    // The images the page names, waiting for the view to say which it may show (the vault's
    // resolver lives on the GUI thread).
    std::optional<QStringList> images_asked;
    std::optional<QSet<QString>> images_shown;
    // Filled as the worker goes.
    std::optional<QHash<QString, int>> headings; // with the number of pieces, once the page is cut
    int piece_count = 0;
    std::deque<Piece> ready; // in page order
    bool finished = false;
};

// Runs the job to its end (or until it is cancelled); for a worker thread.
void run(const std::shared_ptr<Job> &job);

} // namespace read_view_build
