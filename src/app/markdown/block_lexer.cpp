#include "app/markdown/block_lexer.h"

#include <srchilite/highlightrule.h>
#include <srchilite/highlightstate.h>
#include <srchilite/highlighttoken.h>
#include <srchilite/matchingparameters.h>

#include <map>
#include <mutex>
#include <stack>
#include <string>

using srchilite::HighlightStatePtr;

namespace {

// Copies of states made for rules with back-references (a here-document's delimiter, a raw
// string's fence) bump source-highlight's global state counter and compile new expressions; they
// are the only writes to shared library state while lexing, so they take a lock of their own.
std::mutex &state_copy_mutex()
{
    static std::mutex m;
    return m;
}

// UTF-8 text of a line with the UTF-16 offset of every byte (a byte inside a multi-byte sequence
// maps to its character's offset), plus one entry for the end.
struct Utf8Line {
    std::string bytes;
    std::vector<int> utf16_at;

    explicit Utf8Line(const QString &line)
    {
        bytes.reserve(size_t(line.size()) + 8);
        utf16_at.reserve(size_t(line.size()) + 9);
        const int n = int(line.size());
        for (int i = 0; i < n; ++i) {
            const int at = i;
            char32_t cp = line.at(i).unicode();
            if (QChar::isHighSurrogate(cp) && i + 1 < n && line.at(i + 1).isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(line.at(i).unicode(), line.at(i + 1).unicode());
                ++i;
            } else if (QChar::isSurrogate(cp)) {
                cp = 0xFFFD;
            }
            char buf[4];
            int len;
            if (cp < 0x80) {
                buf[0] = char(cp);
                len = 1;
            } else if (cp < 0x800) {
                buf[0] = char(0xC0 | (cp >> 6));
                buf[1] = char(0x80 | (cp & 0x3F));
                len = 2;
            } else if (cp < 0x10000) {
                buf[0] = char(0xE0 | (cp >> 12));
                buf[1] = char(0x80 | ((cp >> 6) & 0x3F));
                buf[2] = char(0x80 | (cp & 0x3F));
                len = 3;
            } else {
                buf[0] = char(0xF0 | (cp >> 18));
                buf[1] = char(0x80 | ((cp >> 12) & 0x3F));
                buf[2] = char(0x80 | ((cp >> 6) & 0x3F));
                buf[3] = char(0x80 | (cp & 0x3F));
                len = 4;
            }
            bytes.append(buf, size_t(len));
            for (int k = 0; k < len; ++k)
                utf16_at.push_back(at);
        }
        utf16_at.push_back(n);
    }
};

struct ByteRun {
    size_t start;
    size_t length;
    std::string element;
};

// Lexes lines with a compiled source-highlight lexer. It walks the lexer's states the way the
// library's own line highlighter does (best rule per position: the smallest prefix, then the
// longest match, the first rule matching after blanks only wins outright), but it remembers each
// rule's next match on the line instead of searching the rest of the line again for every rule
// at every token, which the library does and which made a typical line cost tens of microseconds.
// It reads the shared states only, so several threads may lex with the same lexer at once.
class LineLexer {
public:
    explicit LineLexer(HighlightStatePtr main) : _main(std::move(main)), _state(_main) {}

    // Lexes one line, continuing in the state the previous line left (reset() to start afresh).
    // Throws what the library's expressions throw (boost's complexity limit on pathological input).
    std::vector<ByteRun> lex(const std::string &line)
    {
        _start_line();
        std::vector<ByteRun> runs;
        srchilite::MatchingParameters params;
        size_t pos = 0;
        int idle_rounds = 0; // rounds that consumed nothing: a definition looping on empty matches
        while (true) {
            const Best best = _find_best(line, pos, params);
            if (!best.token) {
                if (pos < line.size())
                    runs.push_back({pos, line.size() - pos, _state->getDefaultElement()});
                break;
            }
            const size_t prefix = best.match_at - pos;
            if (prefix > 0)
                runs.push_back({pos, prefix, _state->getDefaultElement()});
            size_t at = best.match_at;
            for (const auto &[element, text] : best.token->matched) {
                if (!text.empty())
                    runs.push_back({at, text.size(), element});
                at += text.size();
            }
            const size_t matched = best.token->matchedSize;
            if (matched)
                params.beginningOfLine = false;
            _follow(*best.token, best.rule);
            pos = best.match_at + matched;
            if (prefix == 0 && matched == 0) {
                if (++idle_rounds > 32)
                    break;
            } else {
                idle_rounds = 0;
            }
            if (pos > line.size())
                break;
        }
        return runs;
    }

    void reset()
    {
        _state = _main;
        _stack = {};
    }

private:
    struct Memo {
        bool searched = false;
        size_t searched_from = 0;
        bool found = false;
        size_t match_at = 0;
        srchilite::HighlightToken token;
    };
    struct StateMemos {
        HighlightStatePtr keep_alive; // a state copied for back-references lives only on this stack
        std::vector<Memo> rules;
    };

    // Forgets the last line's matches but keeps the memo storage (and the capacity of its
    // strings) for the states that last: most lines of a block visit the same few states.
    void _start_line()
    {
        for (auto it = _memos.begin(); it != _memos.end();) {
            if (it->second.keep_alive->getOriginalState()) {
                it = _memos.erase(it); // a copy made for one match: not met again
                continue;
            }
            for (Memo &memo : it->second.rules)
                memo.searched = false;
            ++it;
        }
    }
    struct Best {
        const srchilite::HighlightToken *token = nullptr;
        const srchilite::HighlightRule *rule = nullptr;
        size_t match_at = 0;
    };

    Best _find_best(const std::string &line, size_t pos, const srchilite::MatchingParameters &params)
    {
        StateMemos &memos = _memos[_state.get()];
        const srchilite::RuleList &rules = _state->getRuleList();
        if (!memos.keep_alive) {
            memos.keep_alive = _state;
            memos.rules.resize(rules.size());
        }
        Best best;
        size_t best_prefix = 0;
        for (size_t i = 0; i < rules.size(); ++i) {
            Memo &memo = memos.rules[i];
            // A rule's first match after an earlier search position is still its first match from
            // here, as long as we have not gone past it.
            const bool stale = !memo.searched || memo.searched_from > pos
                               || (memo.found && memo.match_at < pos);
            if (stale) {
                memo.token.clearMatched();
                memo.token.matchedSubExps.clear();
                memo.searched = true;
                memo.searched_from = pos;
                memo.found = rules[i]->tryToMatch(line.cbegin() + long(pos), line.cend(), memo.token,
                                                  params);
                memo.match_at = memo.found ? pos + memo.token.prefix.size() : 0;
            }
            if (!memo.found)
                continue;
            const size_t prefix = memo.match_at - pos;
            const bool better = !best.token || prefix < best_prefix
                                || (prefix == best_prefix
                                    && memo.token.matchedSize > best.token->matchedSize);
            if (!better)
                continue;
            best = {&memo.token, rules[i].get(), memo.match_at};
            best_prefix = prefix;
            bool blanks_only = true;
            for (size_t k = pos; k < memo.match_at && blanks_only; ++k)
                blanks_only = line[k] == ' ' || line[k] == '\t';
            if (blanks_only)
                break;
        }
        return best;
    }

    // Enters or leaves states as the matched rule asks.
    void _follow(const srchilite::HighlightToken &token, const srchilite::HighlightRule *rule)
    {
        HighlightStatePtr next = rule->getNextState();
        if (rule->isNested())
            next = _state;
        if (next && next->getNeedsReferenceReplacement()) {
            if (next->getOriginalState())
                next = next->getOriginalState();
            std::lock_guard lock(state_copy_mutex());
            HighlightStatePtr copy(new srchilite::HighlightState(*next));
            copy->setOriginalState(next);
            copy->replaceReferences(token.matchedSubExps);
            next = copy;
        }
        if (next) {
            _stack.push(_state);
            _state = next;
            return;
        }
        const int level = rule->getExitLevel();
        if (level < 0) {
            reset();
        } else if (level > 0) {
            for (int l = 1; l < level && !_stack.empty(); ++l)
                _stack.pop();
            if (_stack.empty()) {
                reset();
            } else {
                _state = _stack.top();
                _stack.pop();
            }
        }
    }

    HighlightStatePtr _main;
    HighlightStatePtr _state;
    std::stack<HighlightStatePtr> _stack;
    std::map<const srchilite::HighlightState *, StateMemos> _memos;
};

// Element names as QStrings, converted once per lexer rather than once per token.
class ElementNames {
public:
    const QString &of(const std::string &element)
    {
        auto found = _names.find(element);
        if (found == _names.end())
            found = _names.emplace(element, QString::fromStdString(element)).first;
        return found->second;
    }

private:
    std::map<std::string, QString> _names;
};

std::vector<CodeToken> to_tokens(const std::vector<ByteRun> &runs, const Utf8Line &line,
                                 ElementNames &names)
{
    std::vector<CodeToken> tokens;
    const size_t size = line.bytes.size();
    size_t cursor = 0; // bytes before it are covered
    auto push = [&](size_t from, size_t to, const QString &element) {
        const int start = line.utf16_at[from];
        const int stop = line.utf16_at[to];
        if (stop <= start)
            return;
        if (!tokens.empty() && tokens.back().element == element
            && tokens.back().start + tokens.back().length == start) {
            tokens.back().length += stop - start;
            return;
        }
        tokens.push_back({start, stop - start, element});
    };
    for (const ByteRun &run : runs) {
        size_t from = std::max(run.start, cursor);
        const size_t to = std::min(run.start + run.length, size);
        if (from >= to)
            continue;
        if (from > cursor)
            push(cursor, from, QStringLiteral("normal"));
        push(from, to, names.of(run.element));
        cursor = to;
    }
    if (cursor < size)
        push(cursor, size, QStringLiteral("normal"));
    return tokens;
}

std::vector<CodeToken> plain(const QString &line)
{
    if (line.isEmpty())
        return {};
    return {CodeToken{0, int(line.size()), QStringLiteral("normal")}};
}

std::vector<CodeToken> lex_with(LineLexer &lexer, const QString &line, ElementNames &names)
{
    if (line.isEmpty())
        return {};
    if (line.size() > CodeLexer::max_line_length) {
        lexer.reset();
        return plain(line);
    }
    const Utf8Line utf8(line);
    try {
        return to_tokens(lexer.lex(utf8.bytes), utf8, names);
    } catch (...) {
        lexer.reset();
        return plain(line);
    }
}

} // namespace

struct BlockLexer::Impl {
    explicit Impl(HighlightStatePtr main) : lexer(std::move(main)) {}
    LineLexer lexer;
    ElementNames names;
};

BlockLexer::BlockLexer(srchilite::HighlightStatePtr main) : _impl(std::make_unique<Impl>(std::move(main)))
{
}

BlockLexer::~BlockLexer() = default;

std::vector<CodeToken> BlockLexer::next_line(const QString &line)
{
    return lex_with(_impl->lexer, line, _impl->names);
}
