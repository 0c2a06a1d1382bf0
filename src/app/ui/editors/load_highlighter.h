#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

class MarkdownHighlighter;

// Colours a note that is being loaded, on worker threads, while the editor takes its text in.
//
// Colouring costs more than putting the text in (regular expressions and the source-code lexer on
// every line), and the highlighter goes from line to line, each line starting from the state of the
// one before. The note is therefore cut into pieces at blank lines outside code, where the state
// before the line is known to be the ordinary one whatever came earlier; each piece is coloured by a
// MarkdownHighlighter of its own on a document of its own, several pieces at a time. The editor then
// copies the colours and states of each line onto its own blocks as the chunks arrive: the look is
// the one its own highlighter would have given, for a fraction of the time on the window's thread.
//
// A piece whose guess was wrong (a fence inside the front matter, say, so the line before its first
// was in fact code) is not used: apply() stops at its first line, and the editor's highlighter
// colours from there on itself.
class LoadHighlighter {
public:
    // Starts colouring `text` (the note as it will be inserted, chunk after chunk) in the theme and
    // with the languages `like` has. The first piece is small, so the first chunk waits little.
    LoadHighlighter(const QString &text, const MarkdownHighlighter &like);
    // Pieces still being coloured finish on their own; their colours are dropped.
    ~LoadHighlighter();
    LoadHighlighter(const LoadHighlighter &) = delete;
    LoadHighlighter &operator=(const LoadHighlighter &) = delete;

    // Whether the colours of the text up to the character `end` (an offset into the text given to
    // the constructor) are ready.
    bool ready_through(qsizetype end) const;
    // Waits until they are (for loads that do not return to the event loop meanwhile).
    void wait_through(qsizetype end) const;

    // Gives the `count` lines from line `first_line` of the note (lines as the document splits them)
    // the states and formats worked out for them, `block` being the block of the first. The language
    // of a code line is named to `target`, whose states number the languages its own way. Returns
    // how many lines it coloured: fewer than `count` from the first line of a piece it cannot vouch
    // for, and none ever again after that. The colours must be ready (ready_through).
    int apply(QTextBlock block, int first_line, int count, MarkdownHighlighter &target);

    // Whether a note of `size` characters is better coloured this way: a short one is coloured by
    // the editor's highlighter within a turn or two of the event loop, for less than starting the
    // threads costs.
    static bool worth_it(qsizetype size) { return size > 64 * 1024; }
    // False once a piece could not be used (or when the note could not be cut into short enough
    // pieces): the editor's highlighter colours the rest of the load.
    bool usable() const { return !_unusable; }

    // The number of pieces the note was cut into (one for a note without a blank line to cut at).
    int piece_count() const;

    // Pieces are at least this long (in characters), the first one excepted, and at most
    // largest_piece; each is half as long again as the one before it, so the pieces the editor
    // needs first are ready first.
    static constexpr qsizetype first_piece = 16 * 1024;
    static constexpr qsizetype largest_piece = 256 * 1024;
    // A note that cannot be cut into pieces this long at most is not coloured this way: usable() is
    // false at once and nothing is started.
    static constexpr qsizetype longest_usable_piece = 2 * largest_piece;

    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
    // Where apply() is: the piece, and the note's line its first line is.
    int _piece = 0;
    int _piece_first_line = 0;
    std::vector<int> _state_map; // the piece's language states to the target's
    bool _unusable = false;
};
