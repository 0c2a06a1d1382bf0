#include "app/ui/features/note_matcher.h"

#include <QDir>
#include <algorithm>

namespace {

// Points of one alignment of the query in a name. A run of letters side by side counts for more
// than a start of word, so "cion" marks the "ción" of "Canción" rather than its "C".
constexpr int kPerLetter = 16;
constexpr int kAtStart = 24;       // the name's first letter
constexpr int kAtWord = 16;        // the first letter of a word
constexpr int kConsecutive = 24;   // right after the previous matched letter
constexpr int kGapOpen = 5;        // a run of skipped letters between two matched ones...
constexpr int kGapLetterMax = 10;  // ...and one point per skipped letter, up to this many
constexpr int kLeadMax = 15;       // a point per letter before the first match, up to this many
constexpr int kPrefix = 40;        // the name starts with the whole query
constexpr int kWhole = 100;        // the name is the query

bool is_separator(QChar c)
{
    return c.isSpace() || c == u'-' || c == u'_' || c == u'.' || c == u'/' || c == u'(' || c == u')'
           || c == u'[' || c == u']' || c == u',' || c == u'\\';
}

void mark_boundaries(const QString &original, std::vector<bool> &out)
{
    for (qsizetype i = 0; i < original.size(); ++i) {
        bool boundary = i == 0;
        if (!boundary) {
            const QChar before = original.at(i - 1);
            const QChar c = original.at(i);
            boundary = (is_separator(before) && !is_separator(c)) || (before.isLower() && c.isUpper())
                       || (before.isLetter() && c.isDigit()) || (before.isDigit() && c.isLetter());
        }
        out.push_back(boundary);
    }
}

struct Scored {
    int score = 0;
    int first = -1; // -1: no match
};

// The letters of the query taken in order from `from` on, each at its first place; no value when
// they do not all appear.
Scored align_from(const char16_t *text, int length, int from, const std::vector<bool>::const_iterator boundary,
                  const std::u16string &query, int *positions)
{
    const int m = int(query.size());
    Scored result;
    int previous = -2;
    int k = 0;
    for (int i = from; i < length && k < m; ++i) {
        if (text[i] != query[size_t(k)])
            continue;
        positions[k++] = i;
        int points = kPerLetter;
        if (i == 0)
            points += kAtStart;
        else if (boundary[i])
            points += kAtWord;
        if (i == previous + 1)
            points += kConsecutive;
        else if (previous >= 0)
            points -= kGapOpen + std::min(i - previous - 1, kGapLetterMax);
        result.score += points;
        previous = i;
    }
    if (k < m)
        return {};
    result.first = positions[0];
    result.score -= std::min(result.first, kLeadMax);
    return result;
}

// Two alignments are weighed: the letters each at their first place, and the shortest window
// that still holds them, found by going back from where the first alignment ended. Searching all
// alignments would cost a pass per letter; these two find the compact matches a person means when
// typing a few letters of a name.
Scored score_in(const char16_t *text, int length, const std::vector<bool>::const_iterator boundary,
                const std::u16string &query, int *positions, int *scratch)
{
    const int m = int(query.size());
    Scored best = align_from(text, length, 0, boundary, query, positions);
    if (best.first < 0)
        return best;
    int start = positions[m - 1];
    for (int i = positions[m - 1], k = m - 1; i >= 0; --i) {
        if (text[i] == query[size_t(k)] && --k < 0) {
            start = i;
            break;
        }
    }
    if (start > best.first) {
        const Scored narrowed = align_from(text, length, start, boundary, query, scratch);
        if (narrowed.score > best.score) {
            best = narrowed;
            std::copy(scratch, scratch + m, positions);
        }
    }
    if (length >= m && std::u16string_view(text, size_t(m)) == query)
        best.score += length == m ? kWhole : kPrefix;
    // Among equal alignments the shorter name is the likelier one.
    best.score -= length / 8;
    return best;
}

} // namespace

QString NoteMatcher::fold(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            out += c.unicode() >= u'A' && c.unicode() <= u'Z' ? QChar(c.unicode() + 32) : c;
            continue;
        }
        QChar base = c;
        if (c.decompositionTag() == QChar::Canonical) {
            const QString parts = c.decomposition();
            if (!parts.isEmpty() && !parts.front().isHighSurrogate())
                base = parts.front();
        }
        out += base.toLower();
    }
    return out;
}

void NoteMatcher::set_notes(const QStringList &note_ids)
{
    _ids.clear();
    _names.clear();
    _folders.clear();
    _name_text.clear();
    _path_text.clear();
    _name_start.assign(1, 0);
    _path_start.assign(1, 0);
    _name_boundary.clear();
    _path_boundary.clear();
    for (const QString &id : note_ids) {
        QString path = QDir::fromNativeSeparators(id);
        if (path.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
            path.chop(3);
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString name = path.mid(slash + 1);
        _ids.push_back(id);
        _names.push_back(name);
        _folders.push_back(slash < 0 ? QString() : path.left(slash));
        const QString folded_name = fold(name);
        const QString folded_path = fold(path);
        _name_text.append(reinterpret_cast<const char16_t *>(folded_name.utf16()), size_t(folded_name.size()));
        _path_text.append(reinterpret_cast<const char16_t *>(folded_path.utf16()), size_t(folded_path.size()));
        _name_start.push_back(int(_name_text.size()));
        _path_start.push_back(int(_path_text.size()));
        mark_boundaries(name, _name_boundary);
        mark_boundaries(path, _path_boundary);
    }
}

QList<NoteMatcher::Match> NoteMatcher::filter(const QString &query, int limit) const
{
    QList<Match> result;
    if (limit <= 0)
        return result;
    const QString folded = fold(query.trimmed());
    if (folded.isEmpty()) {
        for (int i = 0; i < size() && i < limit; ++i)
            result.append({i, 0, {}});
        return result;
    }
    const std::u16string needle(reinterpret_cast<const char16_t *>(folded.utf16()), size_t(folded.size()));
    const bool by_path = folded.contains(u'/');
    const std::u16string &text = by_path ? _path_text : _name_text;
    const std::vector<int> &starts = by_path ? _path_start : _name_start;
    const std::vector<bool> &boundaries = by_path ? _path_boundary : _name_boundary;

    struct Hit {
        int index;
        int score;
    };
    std::vector<Hit> hits;
    std::vector<int> positions(needle.size());
    std::vector<int> scratch(needle.size());
    for (int i = 0; i < size(); ++i) {
        const int start = starts[size_t(i)];
        const int length = starts[size_t(i) + 1] - start;
        if (length < int(needle.size()))
            continue;
        const Scored s = score_in(text.data() + start, length, boundaries.begin() + start, needle, positions.data(), scratch.data());
        if (s.first >= 0)
            hits.push_back({i, s.score});
    }
    // Best first; equal scores in list order. Only the rows shown are sorted in full.
    const auto better = [](const Hit &a, const Hit &b) { return a.score != b.score ? a.score > b.score : a.index < b.index; };
    const size_t shown = std::min(hits.size(), size_t(limit));
    std::partial_sort(hits.begin(), hits.begin() + qsizetype(shown), hits.end(), better);

    for (size_t h = 0; h < shown; ++h) {
        const int i = hits[h].index;
        const int start = starts[size_t(i)];
        const int length = starts[size_t(i) + 1] - start;
        score_in(text.data() + start, length, boundaries.begin() + start, needle, positions.data(), scratch.data());
        Match match{i, hits[h].score, {}};
        // A path match marks letters of the name only: the folder is drawn apart.
        const int name_offset = by_path ? length - int(_names[size_t(i)].size()) : 0;
        for (const int p : positions)
            if (p >= name_offset)
                match.positions.append(p - name_offset);
        result.append(std::move(match));
    }
    return result;
}
