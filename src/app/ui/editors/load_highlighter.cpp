#include "app/ui/editors/load_highlighter.h"

#include "app/markdown/code_lexer.h"
#include "app/markdown/front_matter.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/markdown_highlighter.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <algorithm>
#include <atomic>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const QString fence_marker = QStringLiteral("```");

// The pool the pieces are coloured on: a few threads of its own, so that a note's colours never wait
// behind image decoding or an export, and a load never takes every core of the machine.
QThreadPool &colour_pool()
{
    // The lexers' registry is made first, so that it outlives the pool: at exit the pool waits for
    // a piece still being coloured, whose code lines use it.
    static const bool lexers_first = [] {
        (void)CodeLexer::find_language(QString());
        return true;
    }();
    (void)lexers_first;
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
        return true;
    }();
    (void)sized;
    return pool;
}

} // namespace

struct LoadHighlighter::Shared {
    struct Line {
        int state = block_state::unhighlighted;
        QList<QTextLayout::FormatRange> formats;
    };
    struct Piece {
        qsizetype from = 0;
        qsizetype to = 0;
        bool last = false;
        // Filled by the worker, read once `done` is set (under the mutex).
        std::vector<Line> lines;
        QStringList languages;
        bool done = false;
    };

    QString text;
    QString theme;
    QStringList languages; // the target's when the load started
    std::vector<Piece> pieces;
    std::atomic<bool> cancelled = false;
    mutable QMutex mutex;
    mutable QWaitCondition piece_done;

    void colour(Piece &piece) const;
};

// One piece on a document of its own, with a highlighter of its own in the editor's theme. The
// document is never laid out: nothing here touches a font or a paint device.
void LoadHighlighter::Shared::colour(Piece &piece) const
{
    std::vector<Line> lines;
    QStringList seen;
    if (!cancelled) {
        QTextDocument doc;
        MarkdownHighlighter highlighter(&doc);
        highlighter.languages = languages;
        highlighter.set_theme(theme);
        // No line is the active one: the editor colours its cursor's line again itself.
        highlighter.active_block = QTextBlock();
        {
            // The highlighter sees the text once, whole, below.
            const QSignalBlocker quiet(&doc);
            QTextCursor(&doc).insertText(text.mid(piece.from, piece.to - piece.from));
        }
        highlighter.rehighlight();
        // A piece other than the last ends with a line break, after which the document has one more,
        // empty, block: that line is the first one of the next piece.
        const int count = piece.last ? doc.blockCount() : doc.blockCount() - 1;
        lines.reserve(size_t(std::max(0, count)));
        QTextBlock block = doc.begin();
        for (int i = 0; i < count && block.isValid(); ++i, block = block.next())
            lines.push_back(Line{block.userState(), block.layout()->formats()});
        seen = highlighter.languages;
    }
    QMutexLocker lock(&mutex);
    piece.lines = std::move(lines);
    piece.languages = std::move(seen);
    piece.done = true;
    piece_done.wakeAll();
}

// The cuts follow the highlighter's fence rule over the lines: a piece starts at an empty line that
// the rule leaves outside code, past the lines the front matter may take. The rule is only read from
// the text here; apply() checks each cut against the states the highlighter actually gave.
LoadHighlighter::LoadHighlighter(const QString &text, const MarkdownHighlighter &like)
    : _shared(std::make_shared<Shared>())
{
    Shared &s = *_shared;
    s.text = text;
    s.theme = like.current_theme;
    s.languages = like.languages;

    std::vector<qsizetype> cuts{0};
    qsizetype wanted = first_piece;
    bool inside_code = false;
    int line = 0;
    for (qsizetype at = 0; at < text.size(); ++line) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = text.size();
        const QStringView row = QStringView(text).mid(at, end - at);
        if (inside_code) {
            if (row.trimmed() == fence_marker)
                inside_code = false;
        } else if (row.startsWith(fence_marker)) {
            inside_code = true;
        } else if (row.isEmpty() && line > front_matter::max_lines && at - cuts.back() >= wanted) {
            cuts.push_back(at);
            wanted = std::min(largest_piece, wanted + wanted / 2);
        }
        at = end + 1;
    }
    // A note with few blank lines to cut at (a long list, a log) would come in as a few huge pieces,
    // each coloured on one thread while the chunks wait for it: slower than the editor's own
    // highlighter, which colours as the chunks go in. Such a note is left to it.
    cuts.push_back(text.size());
    for (size_t i = 1; i < cuts.size(); ++i) {
        if (cuts[i] - cuts[i - 1] > longest_usable_piece) {
            _unusable = true;
            return;
        }
    }
    cuts.pop_back();
    for (size_t i = 0; i < cuts.size(); ++i) {
        Shared::Piece piece;
        piece.from = cuts[i];
        piece.to = i + 1 < cuts.size() ? cuts[i + 1] : text.size();
        piece.last = i + 1 == cuts.size();
        s.pieces.push_back(std::move(piece));
    }
    // In order: the editor needs the first pieces first.
    for (Shared::Piece &piece : s.pieces) {
        std::shared_ptr<Shared> shared = _shared;
        colour_pool().start([shared, p = &piece] { shared->colour(*p); });
    }
}

LoadHighlighter::~LoadHighlighter()
{
    _shared->cancelled = true;
#ifdef __GLIBC__
    // The pieces' documents were built and freed on the pool's threads, each in a heap of the
    // thread's own that the C library keeps for its next use: handed back once the note is in, the
    // load leaves the process no larger than the note it shows.
    colour_pool().start([] { malloc_trim(0); });
#endif
}

int LoadHighlighter::piece_count() const
{
    return int(_shared->pieces.size());
}

bool LoadHighlighter::ready_through(qsizetype end) const
{
    QMutexLocker lock(&_shared->mutex);
    for (const Shared::Piece &piece : _shared->pieces) {
        if (piece.from >= end)
            return true;
        if (!piece.done)
            return false;
    }
    return true;
}

void LoadHighlighter::wait_through(qsizetype end) const
{
    QMutexLocker lock(&_shared->mutex);
    for (const Shared::Piece &piece : _shared->pieces) {
        if (piece.from >= end)
            return;
        while (!piece.done)
            _shared->piece_done.wait(&_shared->mutex);
    }
}

int LoadHighlighter::apply(QTextBlock block, int first_line, int count, MarkdownHighlighter &target)
{
    if (_unusable)
        return 0;
    Shared &s = *_shared;
    QMutexLocker lock(&s.mutex);
    int coloured = 0;
    while (coloured < count && block.isValid()) {
        if (_piece >= int(s.pieces.size())) {
            _unusable = true;
            break;
        }
        Shared::Piece &piece = s.pieces[size_t(_piece)];
        if (!piece.done) {
            _unusable = true; // not ready: the caller did not wait
            break;
        }
        const int line = first_line + coloured - _piece_first_line;
        if (line < 0) {
            _unusable = true;
            break;
        }
        if (line >= int(piece.lines.size())) {
            // On to the next piece. It was coloured as if the line before it were an ordinary one;
            // if the piece before ended inside code or front matter, that was wrong.
            const int before = piece.lines.empty() ? block_state::ordinary : piece.lines.back().state;
            _piece_first_line += int(piece.lines.size());
            ++_piece;
            // Copied onto the blocks: freed on a worker thread, where its thousands of format lists
            // cost the window nothing.
            colour_pool().start([lines = std::move(piece.lines)] {});
            piece.lines = {};
            _state_map.clear();
            if (block_state::inside_code(before) || block_state::front_matter_continues(before)) {
                _unusable = true;
                break;
            }
            continue;
        }
        if (line == 0 && _state_map.empty()) {
            for (const QString &language : piece.languages)
                _state_map.push_back(target.language_state(language));
        }
        const Shared::Line &colours = piece.lines[size_t(line)];
        int state = colours.state;
        if (const std::optional<int> index = block_state::language_index(state);
            index && *index < int(_state_map.size()))
            state = _state_map[size_t(*index)];
        block.setUserState(state);
        // A line without formats is left without a layout of its own until Qt lays it out.
        if (!colours.formats.isEmpty())
            block.layout()->setFormats(colours.formats);
        block = block.next();
        ++coloured;
    }
    return coloured;
}
