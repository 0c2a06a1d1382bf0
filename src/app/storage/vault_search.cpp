// The full-text scan of the vault (FileManager::search_content and the pieces it is made of).
#include "app/storage/vault_search.h"

#include "app/storage/file_manager.h"
#include "app/storage/vault_fs.h"
#include "app/storage/vault_walk.h"
#include "app/utils/diagnostics.h"
#include "app/utils/natural_order.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vault_search {
namespace {

// ---- UTF-8 ----------------------------------------------------------------------------------

// Length of the valid sequence starting at p (1 to 4), 0 when the bytes there start no valid
// sequence, or -k when the k bytes up to end are a valid but unfinished start of one.
int utf8_sequence(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int len;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    for (int k = 1; k < len; ++k) {
        if (p + k >= end)
            return -k;
        const unsigned char b = p[k];
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
            return -1000 - k; // invalid after k bytes: those k bytes are the maximal bad subpart
    }
    return len;
}

bool all_ascii(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    unsigned char acc = 0;
    for (qsizetype i = 0; i < size; ++i)
        acc |= p[i];
    return acc < 0x80;
}

enum class ByteClass { Ascii, Utf8, Other };

// Ascii or valid UTF-8 without the characters that become ASCII once lower-cased or put in canonical
// form while they are not ASCII themselves (U+0130, the Kelvin sign U+212A, U+037E, U+1FEF): for
// such text an ASCII needle occurs in the lower-cased, composed text only if it occurs in the bytes,
// ignoring ASCII case (composing only ever turns ASCII letters into others, never the reverse).
ByteClass classify(const char *data, qsizetype size)
{
    if (all_ascii(data, size))
        return ByteClass::Ascii;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int len = utf8_sequence(p, end);
        if (len <= 0)
            return ByteClass::Other;
        if ((len == 2 && p[0] == 0xC4 && p[1] == 0xB0) || (len == 3 && p[0] == 0xE2 && p[1] == 0x84 && p[2] == 0xAA))
            return ByteClass::Other;
        // The two characters whose canonical form is ASCII: U+037E (";") and U+1FEF ("`").
        if ((len == 2 && p[0] == 0xCD && p[1] == 0xBE) || (len == 3 && p[0] == 0xE1 && p[1] == 0xBF && p[2] == 0xAF))
            return ByteClass::Other;
        p += len;
    }
    return ByteClass::Utf8;
}

// ---- line ends ------------------------------------------------------------------------------

// CR LF and lone CR become LF. pending_cr carries a CR that ended the previous block, whose LF
// may start this one.
void normalise_line_ends(QString &text, bool &pending_cr)
{
    if (pending_cr && text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    if (text.isEmpty())
        return; // pending_cr stays: the LF may still come in the next block
    const bool ends_with_cr = text.endsWith(QLatin1Char('\r'));
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    pending_cr = ends_with_cr;
}

// ---- finding ----------------------------------------------------------------------------------

struct Span {
    qsizetype start; // in the text as read
    qsizetype end;
};

// Longer than any real grapheme cluster (an emoji family with skin tones takes about 20 units).
constexpr qsizetype kMaxComposedCluster = 64;

// Whether composing could change the text: it holds a character with a canonical decomposition, or
// one that may join the character before it (a combining mark, a Hangul vowel or final consonant).
// A linear look at each character; Qt's own normalisation of a long text that needs work takes time
// that grows with the square of its length (45 s for 5 MB written decomposed), so a note is never
// normalised whole.
bool may_need_composing(const QString &text)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = p + text.size();
    for (; p < end; ++p) {
        char32_t c = *p;
        if (c < 0x300)
            continue;
        if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1]))
            c = QChar::surrogateToUcs4(char16_t(c), *++p);
        if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF))
            return true;
        if (QChar::decompositionTag(c) == QChar::Canonical || QChar::combiningClass(c) != 0)
            return true;
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            return true;
    }
    return false;
}

// The text as it is compared: lower-cased and in canonical composed form (NFC), so that a note
// holding "é" as one character and a query typed as "e" and a combining accent (or the reverse)
// still meet. When that changes the text's length (lower-casing "İ" gives "i" and a combining dot,
// composing shortens), it is built one grapheme cluster at a time (canonical forms never reach
// across clusters) and each unit remembers the cluster of the text as read that it came from.
struct Comparable {
    QString text;
    std::vector<Span> source; // empty: positions are those of the text as read
};

Comparable comparable(const QString &text, const QString &lowered)
{
    if (lowered.size() == text.size() && !may_need_composing(lowered))
        return {lowered, {}}; // nearly every note: composed already
    Comparable c;
    c.text.reserve(lowered.size());
    c.source.reserve(size_t(lowered.size()));
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = clusters.toNextBoundary();
        if (end <= start)
            end = text.size();
        if (end == start + 1 && !text.at(start).isSurrogate() && text.at(start).unicode() != 0x130) {
            // Most clusters are one character: its simple lower case is its full one (U+0130 aside),
            // and one without a canonical decomposition is its own composed form. Taken as it is,
            // without the two conversions below, which allocate for every character.
            const QChar low = text.at(start).toLower();
            if (low.decompositionTag() != QChar::Canonical) {
                c.text += low;
                c.source.push_back(Span{start, end});
                start = end;
                continue;
            }
        }
        // A cluster of hundreds of marks is no writing but a way to make normalisation slow (its
        // reordering grows with the square of the marks): past a bound it is compared as it stands.
        QString piece = text.mid(start, end - start).toLower();
        if (piece.size() <= kMaxComposedCluster)
            piece = piece.normalized(QString::NormalizationForm_C);
        c.text += piece;
        for (qsizetype k = 0; k < piece.size(); ++k)
            c.source.push_back(Span{start, end});
        start = end;
    }
    return c;
}

// Where lowered_query (composed) first occurs in the comparable form of the text, as a range of the
// text as read.
std::optional<Span> find_span(const QString &text, const Comparable &c, const QString &lowered_query)
{
    const qsizetype i = c.text.indexOf(lowered_query);
    if (i < 0)
        return std::nullopt;
    if (c.source.empty())
        return Span{i, i + lowered_query.size()};
    if (lowered_query.isEmpty()) {
        const qsizetype at = i < qsizetype(c.source.size()) ? c.source[size_t(i)].start : text.size();
        return Span{at, at};
    }
    return Span{c.source[size_t(i)].start, c.source[size_t(i + lowered_query.size() - 1)].end};
}

// Counts the occurrences of a query in comparable text that arrives in pieces, left to right and
// without overlaps, as one pass over the whole text would. Lower-casing and composing work within a
// character's cluster, so the pieces made comparable one by one make the text comparable whole
// (but for a cluster cut in two by a block's border, which a note written in decomposed form may
// see once a megabyte).
class MatchCounter {
public:
    explicit MatchCounter(const QString &lowered_query) : _query(lowered_query) {}

    void feed(const QString &lowered_piece)
    {
        if (_query.isEmpty()) {
            _count = 1; // the empty query occurs once, at the start
            return;
        }
        _pending += lowered_piece;
        qsizetype from = 0;
        for (qsizetype at; (at = _pending.indexOf(_query, from)) >= 0;) {
            ++_count;
            from = at + _query.size();
        }
        // What may still begin a match that ends in the next piece, and nothing already matched.
        _pending.remove(0, std::max(from, _pending.size() - (_query.size() - 1)));
    }
    int count() const { return _count; }

private:
    QString _query;
    QString _pending;
    int _count = 0;
};

NoteMatch make_match(const QString &text, const Span &span)
{
    const qsizetype start = std::max<qsizetype>(0, span.start - kSnippetMargin);
    const qsizetype end = std::min<qsizetype>(text.size(), span.end + kSnippetMargin);
    QString passage = text.mid(start, end - start);
    passage.replace(QLatin1Char('\n'), QLatin1Char(' '));
    NoteMatch match;
    match.snippet = QStringLiteral("...") + passage + QStringLiteral("...");
    match.snippet_match_start = 3 + span.start - start;
    match.snippet_match_length = span.end - span.start;
    return match;
}

// The lower-cased query with the longest stretch of it that is plain ASCII (no line breaks): when
// a note lacks that stretch, ignoring ASCII case, it cannot contain the query.
struct Query {
    QString lowered;
    std::string ascii_needle;
};

Query make_query(const QString &lowered_query)
{
    // The query in the form the text is compared in: typed or pasted, it may come decomposed.
    const QString lowered = lowered_query.normalized(QString::NormalizationForm_C);
    Query q{lowered, {}};
    std::string run;
    for (QChar c : lowered) {
        const char16_t u = c.unicode();
        if (u < 0x80 && u != '\r' && u != '\n') {
            run.push_back(char(u));
        } else {
            if (run.size() > q.ascii_needle.size())
                q.ascii_needle = run;
            run.clear();
        }
    }
    if (run.size() > q.ascii_needle.size())
        q.ascii_needle = run;
    return q;
}

bool contains_ascii_ignoring_case(const QByteArray &bytes, const std::string &needle)
{
    thread_local std::string lowered;
    lowered.resize(size_t(bytes.size()));
    const char *src = bytes.constData();
    char *dst = lowered.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(src[i]);
        dst[i] = char(unsigned(c) - unsigned('A') < 26u ? c | 0x20 : c);
    }
    return std::string_view(lowered).find(needle) != std::string_view::npos;
}

std::optional<NoteMatch> scan_whole(const QByteArray &bytes, const Query &q)
{
    if (!q.ascii_needle.empty() && classify(bytes.constData(), bytes.size()) != ByteClass::Other
        && !contains_ascii_ignoring_case(bytes, q.ascii_needle))
        return std::nullopt;
    QByteArray carry;
    QString text;
    decode_utf8_lossy(bytes.constData(), bytes.size(), carry, text, true);
    bool pending_cr = false;
    normalise_line_ends(text, pending_cr);
    return find_in_text(text, q.lowered);
}

// Reads the file block by block. The snippet comes from a window of the new block behind a tail of
// the previous one long enough for a hit that straddles the border and for its leading context;
// the count goes on to the end of the file.
std::optional<NoteMatch> scan_blocks(QFile &file, const Query &q, qint64 block_size, const StopFn *stop)
{
    const qsizetype tail_keep = q.lowered.size() + kSnippetMargin + 1;
    QByteArray carry;
    bool pending_cr = false;
    QString window;
    QByteArray block;
    bool at_end = false;
    MatchCounter counter(q.lowered);
    QString count_carry; // the end of the text read that the counter has not seen yet
    std::optional<Span> span;        // the first hit, once the window holds it
    std::optional<NoteMatch> match;  // its snippet, once the window holds the context after it

    auto read_more = [&]() {
        block.resize(qsizetype(block_size));
        const qint64 n = file.read(block.data(), block_size);
        if (n < 0)
            throw std::runtime_error(file.errorString().toStdString());
        at_end = n < block_size && file.atEnd();
        if (n == 0)
            at_end = true;
        QString decoded;
        decode_utf8_lossy(block.constData(), qsizetype(n), carry, decoded, at_end);
        normalise_line_ends(decoded, pending_cr);
        // A cluster cut by the block's border ("o" here, its accent in the next block) is counted
        // once whole: the last cluster waits for the next block, unless it is past all reason long.
        QString countable = count_carry + decoded;
        count_carry.clear();
        if (!at_end && !countable.isEmpty()) {
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, countable);
            clusters.toEnd();
            const qsizetype last = std::max<qsizetype>(0, clusters.toPreviousBoundary());
            if (countable.size() - last <= kMaxComposedCluster) {
                count_carry = countable.mid(last);
                countable.truncate(last);
            }
        }
        counter.feed(comparable(countable, countable.toLower()).text);
        if (!match)
            window += decoded;
    };

    while (!at_end) {
        if (stop && *stop && (*stop)())
            return std::nullopt; // superseded: a huge note must not hold up the next search
        read_more();
        if (match)
            continue;
        if (!span)
            span = find_span(window, comparable(window, window.toLower()), q.lowered);
        if (span) {
            if (at_end || window.size() >= span->end + kSnippetMargin) {
                match = make_match(window, *span);
                window.clear();
            }
            continue;
        }
        if (window.size() > tail_keep) {
            qsizetype cut = window.size() - tail_keep;
            if (window.at(cut).isLowSurrogate())
                --cut; // never split a surrogate pair
            window.remove(0, cut);
        }
    }
    if (span && !match)
        match = make_match(window, *span);
    if (match)
        match->match_count = counter.count();
    return match;
}

std::optional<NoteMatch> scan_file_query(const QString &abs_path, const Query &q, qint64 whole_file_limit,
                                       qint64 block_size, const StopFn *stop = nullptr)
{
    // Pipes and devices named like notes would block or never end; only plain files are read.
    const QFileInfo info(abs_path);
    if (info.exists() && !info.isFile())
        throw std::runtime_error("not a regular file");
    QFile file(abs_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw std::runtime_error(file.errorString().toStdString());
    const qint64 size = file.size();
    if (size <= whole_file_limit) {
        const QByteArray bytes = file.readAll();
        if (bytes.size() < size && file.error() != QFileDevice::NoError)
            throw std::runtime_error(file.errorString().toStdString());
        return scan_whole(bytes, q);
    }
    return scan_blocks(file, q, block_size, stop);
}

// ---- the walk -----------------------------------------------------------------------------

struct Candidate {
    QString abs_path;
    QString id;
    QString name;
};

QString note_title(const QString &name)
{
    // The last extension is ".md"; names made only of dots before it (".md") have none.
    const QString base = name.left(name.size() - 3);
    for (QChar c : base)
        if (c != QLatin1Char('.'))
            return base;
    return name;
}

std::vector<Candidate> collect_notes(const QString &root)
{
    std::vector<Candidate> notes;
    walk_vault(root, WalkOptions{}, [&](const WalkFolder &folder) {
        for (const vault_fs::DirEntry &e : folder.entries) {
            if (e.is_dir || !e.name.endsWith(QLatin1String(".md")))
                continue;
            notes.push_back({vault_fs::join(folder.path, e.name),
                             QDir::toNativeSeparators(folder.id.isEmpty() ? e.name : folder.id + u'/' + e.name),
                             e.name});
        }
        return true;
    });
    return notes;
}

} // namespace

void decode_utf8_lossy(const char *data, qsizetype size, QByteArray &carry, QString &out, bool final)
{
    QByteArray joined;
    if (!carry.isEmpty()) {
        joined = carry + QByteArray::fromRawData(data, size);
        data = joined.constData();
        size = joined.size();
        carry.clear();
    }
    const auto *begin = reinterpret_cast<const unsigned char *>(data);
    const auto *end = begin + size;
    const auto *p = begin;
    // Copy runs of valid text; only invalid bytes break a run.
    QByteArray clean;
    const unsigned char *run_start = begin;
    bool dirty = false;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int len = utf8_sequence(p, end);
        if (len > 0) {
            p += len;
            continue;
        }
        if (len < 0 && len > -1000 && !final) {
            // An unfinished sequence at the very end: keep it for the next block.
            clean.append(reinterpret_cast<const char *>(run_start), p - run_start);
            carry = QByteArray(reinterpret_cast<const char *>(p), end - p);
            out += QString::fromUtf8(clean);
            return;
        }
        dirty = true;
        clean.append(reinterpret_cast<const char *>(run_start), p - run_start);
        const int bad = len == 0 ? 1 : (len <= -1000 ? -len - 1000 : int(end - p));
        p += bad;
        run_start = p;
    }
    if (!dirty) {
        out += QString::fromUtf8(data, size);
        return;
    }
    clean.append(reinterpret_cast<const char *>(run_start), end - run_start);
    out += QString::fromUtf8(clean);
}

std::optional<NoteMatch> find_in_text(const QString &text, const QString &lowered_query_as_typed)
{
    const QString lowered_query = lowered_query_as_typed.normalized(QString::NormalizationForm_C);
    const Comparable c = comparable(text, text.toLower());
    const auto span = find_span(text, c, lowered_query);
    if (!span)
        return std::nullopt;
    NoteMatch match = make_match(text, *span);
    MatchCounter counter(lowered_query);
    counter.feed(c.text);
    match.match_count = counter.count();
    return match;
}

std::optional<NoteMatch> scan_file(const QString &abs_path, const QString &lowered_query, qint64 whole_file_limit,
                                   qint64 block_size)
{
    return scan_file_query(abs_path, make_query(lowered_query), whole_file_limit, std::max<qint64>(1, block_size));
}

SearchResults search_vault(const QString &root, const QString &query, int limit, const StopFn &stop)
{
    const Query q = make_query(query.toLower());
    const std::vector<Candidate> notes = collect_notes(root);
    const qsizetype n = qsizetype(notes.size());
    std::vector<std::optional<NoteMatch>> found(notes.size());
    std::atomic<qsizetype> next{0};

    // Every note is read: the best hits can be anywhere, and the count of all of them tells the
    // user that the list was cut.
    auto work = [&]() {
        while (!(stop && stop())) {
            const qsizetype i = next.fetch_add(1);
            if (i >= n)
                return;
            try {
                found[size_t(i)] = scan_file_query(notes[size_t(i)].abs_path, q, kWholeFileLimit, kBlockSize, &stop);
            } catch (const std::exception &e) {
                diag(QStringLiteral("Error searching %1: %2").arg(notes[size_t(i)].id, QString::fromUtf8(e.what())));
            }
        }
    };

    const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    if (threads == 1 || n < 64) {
        work();
    } else {
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        for (int t = 0; t < threads; ++t)
            pool.start(work);
        pool.waitForDone();
    }

    struct Ranked {
        qsizetype note;
        int count;
        QString key; // the id's natural-order key
    };
    std::vector<Ranked> ranked;
    for (qsizetype i = 0; i < n; ++i)
        if (found[size_t(i)])
            ranked.push_back({i, found[size_t(i)]->match_count, natural_order::key(notes[size_t(i)].id)});
    const auto better = [&](const Ranked &a, const Ranked &b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (const int by_key = natural_order::compare_keys(a.key, b.key))
            return by_key < 0;
        return natural_order::compare_code_points(notes[size_t(a.note)].id, notes[size_t(b.note)].id) < 0;
    };
    const size_t kept = std::min(ranked.size(), size_t(std::max(0, limit)));
    std::partial_sort(ranked.begin(), ranked.begin() + qsizetype(kept), ranked.end(), better);

    SearchResults results;
    results.total = qsizetype(ranked.size());
    for (size_t r = 0; r < kept; ++r) {
        const Candidate &note = notes[size_t(ranked[r].note)];
        const NoteMatch &m = *found[size_t(ranked[r].note)];
        results.hits.append({note.id, note_title(note.name), m.snippet, m.snippet_match_start,
                             m.snippet_match_length, m.match_count});
    }
    return results;
}

} // namespace vault_search

SearchResults FileManager::search_content(const QString &query, const std::function<bool()> &stop) const
{
    return vault_search::search_vault(root_path, query, vault_search::kHitLimit, stop);
}
