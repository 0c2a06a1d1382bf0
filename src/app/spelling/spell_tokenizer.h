#pragma once

#include <QList>
#include <QString>

// What a line of a note is, for the words worth checking in it. Code lines are never handed over:
// the caller knows them from the highlighter's block states.
enum class LineKind {
    prose,        // ordinary Markdown
    front_matter, // a line of the YAML block at the note's start: its keys are names, not words
};

// A word of a line: its position and length in UTF-16 units.
struct SpellWord {
    int start = 0;
    int length = 0;

    int end() const { return start + length; }
    bool operator==(const SpellWord &other) const = default;
};

// Cuts one line of Markdown into the words a dictionary should judge. Left out are whatever is not
// prose even when it looks like words: code spans, URLs and e-mail addresses, the targets of links
// and wiki links (an alias after "|" is prose), images and embedded files, HTML tags and comments, tags
// ("#idea"), footnote labels, front matter keys, and words of one letter, holding a digit or
// written in capitals only ("x", "mp3", "ONU"), which are names or codes far more often than typos.
//
// A word is a run of letters and combining marks; an apostrophe (' or ’) or a hyphen between two
// letters joins ("don't", "franco-alemán"), so the dictionary sees the whole form.
class SpellTokenizer {
public:
    static QList<SpellWord> words(const QString &line, LineKind kind = LineKind::prose);

    // Whether c joins two letters into one word.
    static bool is_apostrophe(QChar c) { return c == u'\'' || c == u'\u2019'; }
    static bool is_hyphen(QChar c) { return c == u'-' || c == u'\u2010'; }
};
