#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// One note that contains the searched text.
struct SearchHit {
    QString path;    // note id
    QString title;   // file name without its last extension
    QString snippet; // "..." + the passage around the first hit, line breaks as spaces + "..."
    bool operator==(const SearchHit &) const = default;
};

// The full-text scan behind FileManager::search_content. Reads plain files only, so it may run on
// any thread. Nothing is indexed: every search reads the notes until enough hits are found.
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
// accent finds either in the notes. Hits come in walk
// order: a folder's files before its sub-folders, entries in directory-listing order, folders whose
// name begins with "." skipped, linked folders followed but never twice (no loops). Returns early,
// with what it has, once stop() says so.
QList<SearchHit> search_vault(const QString &root, const QString &query, int limit = kHitLimit,
                              const StopFn &stop = {});

// The snippet of the first occurrence of lowered_query in the file, or no value when it does not
// occur. Throws std::runtime_error when the file cannot be read. The result does not depend on
// block_size (exposed for tests).
std::optional<QString> scan_file(const QString &abs_path, const QString &lowered_query,
                                 qint64 whole_file_limit = kWholeFileLimit, qint64 block_size = kBlockSize);

// The snippet for the first occurrence in already decoded text (line ends normalised), or no value.
std::optional<QString> find_in_text(const QString &text, const QString &lowered_query);

// Appends the UTF-8 text of bytes to out, dropping every byte that is not part of a valid sequence.
// An incomplete sequence at the end is kept in carry for the next call; pass final = true with the
// last block to drop it.
void decode_utf8_lossy(const char *data, qsizetype size, QByteArray &carry, QString &out, bool final);

} // namespace vault_search
