#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QTextDocument;
class QTimer;

// The matches of a search in one document, found without stalling the window and kept up to date
// as the text changes. A new query is looked for in slices of a few milliseconds, one per turn of
// the event loop, from the start of the document to its end; an edit afterwards looks again only
// in the lines it touched, and moves the matches after it along. The matches are their start
// positions in the document, in order; all have the query's length (a match never spans two lines).
class NoteFinder : public QObject {
    Q_OBJECT
public:
    // The most time one slice of the search takes before it lets the window go on.
    static constexpr int slice_ms = 8;

    explicit NoteFinder(QTextDocument *document, QObject *parent = nullptr);

    struct Query {
        QString text;
        bool case_sensitive = false;
        bool whole_word = false;
        friend bool operator==(const Query &, const Query &) = default;
    };

    // Starts looking for a query (an empty text finds nothing). The matches come in with changed().
    void set_query(const Query &query);
    const Query &query() const { return _query; }
    // Looks again from the start (the document got new text without telling, as a note's load does).
    void restart();
    // Looks for the rest at once (before replacing every match).
    void finish_now();
    // Stops following the document (while the caller changes it in bulk); resume() looks again
    // from the start.
    void suspend();
    void resume();

    // Whether the whole document has been searched; until then matches() holds those before
    // scanned_up_to().
    bool complete() const { return !_scanning; }
    int scanned_up_to() const { return _scan_pos; }
    const std::vector<int> &matches() const { return _matches; }
    int match_length() const { return int(_query.text.size()); }
    // The index of the first match at or after a position, or matches().size().
    int first_at_or_after(int position) const;
    // The index of the match that starts exactly at position, or -1.
    int index_of(int position) const;

signals:
    // Matches were added, moved or removed, or the search finished.
    void changed();

private:
    void _scan_slice();
    // Searches [from, to) of the document (whole lines) and returns the matches, in order. With a
    // deadline, stops once it has passed, setting *stopped_at to where it got (a line start or a
    // position inside a long line).
    std::vector<int> _search(int from, int to, const QElapsedTimer *deadline = nullptr, int *stopped_at = nullptr) const;
    void _on_contents_change(int position, int removed, int added);

    QPointer<QTextDocument> _document;
    Query _query;
    std::vector<int> _matches;
    bool _scanning = false;
    bool _suspended = false;
    int _scan_pos = 0; // the next position to search from while scanning
    QTimer *_slice_timer;
};
