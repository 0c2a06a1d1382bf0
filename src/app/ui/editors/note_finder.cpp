#include "app/ui/editors/note_finder.h"

#include <QStringView>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

namespace {

// A long line is searched in windows of this many characters, so that the time is checked between
// them and one line of megabytes cannot hold a slice up.
constexpr qsizetype window_chars = 1 << 18;

// An edit that touches more than this many characters is looked at again from the start, in slices,
// rather than at once.
constexpr int local_limit = 200000;

bool is_word_char(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

bool whole_word_at(const QString &text, qsizetype at, qsizetype length)
{
    return (at == 0 || !is_word_char(text.at(at - 1)))
           && (at + length >= text.size() || !is_word_char(text.at(at + length)));
}

} // namespace

NoteFinder::NoteFinder(QTextDocument *document, QObject *parent)
    : QObject(parent), _document(document), _slice_timer(new QTimer(this))
{
    _slice_timer->setSingleShot(true);
    _slice_timer->setInterval(0);
    connect(_slice_timer, &QTimer::timeout, this, &NoteFinder::_scan_slice);
    connect(document, &QTextDocument::contentsChange, this, &NoteFinder::_on_contents_change);
    // A document reports its changes only once it has a layout; an editor's always has one, a
    // document on its own gets it here.
    document->documentLayout();
}

void NoteFinder::set_query(const Query &query)
{
    if (query == _query && (!_matches.empty() || _scanning))
        return;
    _query = query;
    restart();
}

void NoteFinder::restart()
{
    _slice_timer->stop();
    _matches.clear();
    _scan_pos = 0;
    _scanning = !_query.text.isEmpty() && _document && !_suspended;
    if (_scanning)
        _scan_slice(); // the first slice at once: a short note is done before the next paint
    else
        emit changed();
}

void NoteFinder::_scan_slice()
{
    if (!_scanning || !_document)
        return;
    QElapsedTimer clock;
    clock.start();
    const int end = _document->characterCount();
    int stopped = end;
    const std::vector<int> found = _search(_scan_pos, end, &clock, &stopped);
    _matches.insert(_matches.end(), found.begin(), found.end());
    _scan_pos = stopped;
    _scanning = _scan_pos < end;
    if (_scanning)
        _slice_timer->start();
    emit changed();
}

void NoteFinder::finish_now()
{
    if (!_scanning || !_document)
        return;
    _slice_timer->stop();
    const std::vector<int> found = _search(_scan_pos, _document->characterCount());
    _matches.insert(_matches.end(), found.begin(), found.end());
    _scan_pos = _document->characterCount();
    _scanning = false;
    emit changed();
}

void NoteFinder::suspend()
{
    _suspended = true;
    _slice_timer->stop();
    _scanning = false;
}

void NoteFinder::resume()
{
    _suspended = false;
    restart();
}

int NoteFinder::first_at_or_after(int position) const
{
    return int(std::lower_bound(_matches.begin(), _matches.end(), position) - _matches.begin());
}

int NoteFinder::index_of(int position) const
{
    const int i = first_at_or_after(position);
    return i < int(_matches.size()) && _matches[size_t(i)] == position ? i : -1;
}

std::vector<int> NoteFinder::_search(int from, int to, const QElapsedTimer *deadline, int *stopped_at) const
{
    std::vector<int> found;
    if (stopped_at)
        *stopped_at = to;
    const QString &needle = _query.text;
    const qsizetype length = needle.size();
    if (!_document || length == 0)
        return found;
    const Qt::CaseSensitivity cs = _query.case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QTextBlock block = _document->findBlock(from);
    qsizetype offset = block.isValid() ? from - block.position() : 0;
    for (; block.isValid() && block.position() < to; block = block.next(), offset = 0) {
        const QString text = block.text();
        qsizetype at = offset;
        while (at + length <= text.size()) {
            // The window ends where a match starting in it would still fit.
            const qsizetype window_end = std::min(text.size(), at + window_chars + length - 1);
            const qsizetype hit = QStringView(text.constData(), window_end).indexOf(needle, at, cs);
            if (hit < 0) {
                at = window_end - length + 1;
                if (deadline && deadline->hasExpired(slice_ms) && at + length <= text.size()) {
                    *stopped_at = block.position() + int(at);
                    return found;
                }
                continue;
            }
            if (!_query.whole_word || whole_word_at(text, hit, length)) {
                found.push_back(block.position() + int(hit));
                at = hit + length;
            } else {
                at = hit + 1;
            }
        }
        if (deadline && deadline->hasExpired(slice_ms)) {
            const QTextBlock next = block.next();
            if (next.isValid() && next.position() < to) {
                *stopped_at = next.position();
                return found;
            }
        }
    }
    return found;
}

// Qt calls this in the middle of its own bookkeeping of the document: only plain reads here, no
// cursor is made.
void NoteFinder::_on_contents_change(int position, int removed, int added)
{
    if (_suspended || _query.text.isEmpty() || !_document)
        return;
    const int delta = added - removed;
    const int end = _document->characterCount();
    // The lines the change touched, in the new text, and where they ended in the old one. Nothing
    // before `position` changed, so the first of them starts where it did.
    const QTextBlock first = _document->findBlock(std::clamp(position, 0, std::max(0, end - 1)));
    const QTextBlock last = _document->findBlock(std::clamp(position + added, 0, std::max(0, end - 1)));
    const int region_start = first.isValid() ? first.position() : 0;
    const int region_end = last.isValid() ? last.position() + last.length() : end;
    const int region_end_old = region_end - delta;

    if (_scanning) {
        if (_scan_pos <= region_start)
            return; // the scan has not got there yet and finds what is there now
        if (_scan_pos < region_end_old) {
            // The scan was inside the changed lines: it goes on from their start.
            _matches.erase(std::lower_bound(_matches.begin(), _matches.end(), region_start), _matches.end());
            _scan_pos = region_start;
            emit changed();
            return;
        }
        _scan_pos += delta;
    }
    if (region_end - region_start > local_limit) {
        restart();
        return;
    }
    const auto lo = std::lower_bound(_matches.begin(), _matches.end(), region_start);
    const auto hi = std::lower_bound(lo, _matches.end(), region_end_old);
    const std::vector<int> fresh = _search(region_start, region_end);
    // A change of formats only (the highlighter's) reports the same text as removed and added.
    if (delta == 0 && std::equal(lo, hi, fresh.begin(), fresh.end()))
        return;
    for (auto it = hi; it != _matches.end(); ++it)
        *it += delta;
    const auto at = _matches.erase(lo, hi);
    _matches.insert(at, fresh.begin(), fresh.end());
    emit changed();
}
