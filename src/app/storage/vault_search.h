#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// Where and how often the searched text occurs in one note.
struct NoteMatch {
    QString snippet;                  // "..." + the passage around the first hit, line breaks as spaces + "..."
    qsizetype snippet_match_start = 0; // the first hit inside snippet
    qsizetype snippet_match_length = 0;
    int match_count = 0; // occurrences in the whole note, counted left to right without overlaps
    bool operator==(const NoteMatch &) const = default;
};

// One note that contains the searched text.
struct SearchHit {
    QString path;  // note id
    QString title; // file name without its last extension
    QString snippet;
    qsizetype snippet_match_start = 0;
    qsizetype snippet_match_length = 0;
    int match_count = 0;
    bool operator==(const SearchHit &) const = default;
};

// The hits of one search, best first, and how many notes matched in all: more than hits.size()
// when the list was cut at the limit.
struct SearchResults {
    QList<SearchHit> hits;
    qsizetype total = 0;
    bool truncated() const { return total > hits.size(); }
};

// The full-text scan behind FileManager::search_content. Reads plain files only, so it may run on
// any thread. Nothing is indexed: every search reads every note, to rank them all.
namespace vault_search {

constexpr int kHitLimit = 50;
constexpr int kSnippetMargin = 40; // characters of context on each side of the hit
// Files above this size are scanned block by block instead of being read whole, so a huge ".md"
// file (a log) never has to fit in memory.
constexpr qint64 kWholeFileLimit = qint64(4) << 20;
constexpr qint64 kBlockSize = qint64(1) << 20;

using StopFn = std::function<bool()>;

// Searches the notes below root for query (lower-cased here; blanks are kept). Text and query are
// compared in canonical composed form, so "é" typed as one character or as "e" plus a combining
// accent finds either in the notes. Every note is read:
// a folder's files before its sub-folders, folders whose name begins with "." skipped, linked
// folders followed but never twice (no loops). The hits come ordered by their number of matches,
// most first, then by note id in natural order; at most limit of them, with the count of all
// matching notes beside. Returns early, with what it has, once stop() says so.
SearchResults search_vault(const QString &root, const QString &query, int limit = kHitLimit,
                           const StopFn &stop = {});

// The match of lowered_query in the file, or no value when it does not occur. Throws
// std::runtime_error when the file cannot be read. The result does not depend on block_size
// (exposed for tests).
std::optional<NoteMatch> scan_file(const QString &abs_path, const QString &lowered_query,
                                   qint64 whole_file_limit = kWholeFileLimit, qint64 block_size = kBlockSize);

// The match in already decoded text (line ends normalised), or no value.
std::optional<NoteMatch> find_in_text(const QString &text, const QString &lowered_query);

// Appends the UTF-8 text of bytes to out, dropping every byte that is not part of a valid sequence.
// An incomplete sequence at the end is kept in carry for the next call; pass final = true with the
// last block to drop it.
void decode_utf8_lossy(const char *data, qsizetype size, QByteArray &carry, QString &out, bool final);

} // namespace vault_search
