#pragma once

#include "app/themes/base_theme.h"
#include "app/themes/block_colors.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <optional>

class NoteEditor;

// Gives the plain Markdown of a note its live look. The text itself never changes: markers are
// hidden with a character format on every line except the active one (the line holding the cursor),
// and on every line in read mode. Block states (block_states.h) mark fenced code blocks; the code
// lines inside them are coloured by the source-code lexer, one line at a time. Front matter and
// block quotes (callouts among them) get states of their own too, from which the editor paints
// their blocks, for the lines on screen only.
class MarkdownHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit MarkdownHighlighter(QTextDocument *document, NoteEditor *editor = nullptr);
    ~MarkdownHighlighter() override;

    QPointer<NoteEditor> editor;
    QTextBlock active_block;
    QTextCharFormat hidden_format;
    QTextCharFormat code_format;
    QRegularExpression header_pattern_live;
    QRegularExpression bold_pattern_live;
    QRegularExpression italic_pattern_live;
    // Languages met in opening fences, in order of first appearance; only grows, so a language keeps
    // its block state for the highlighter's whole life.
    QStringList languages;
    // Lexers found so far: language name to the lexer's id. Names without a lexer are not kept.
    QHash<QString, QString> lexer_cache;
    QString current_theme;
    SyntaxColors syntax_colors;

    // Whether a block with this state is drawn differently as the active line. Fences and code lines
    // are not (their formats cover the whole line, with no marker to show), so moving the cursor into
    // or out of one re-highlights nothing there: in a long note each re-highlight relays out the
    // text below it.
    static bool depends_on_active_line(int state);

    // Of a line longer than this only the first characters are coloured (and lexed); the rest is
    // drawn plain. A line of a megabyte would otherwise be matched and lexed whole on every key.
    static constexpr int longest_highlighted_line = 5000;

    void set_theme(const QString &theme_name);
    // The state of an opening fence or code line in `language` (lower case, trimmed); a language not
    // met before joins languages.
    int language_state(const QString &language);
    QColor get_color(const QString &key) const;
    void highlight_code_line(const QString &text, int state);
    const BlockColors &block_colors() const { return _block_colors; }

    // Whether `block` would close the note's front matter: the note opens with "---" and no
    // closing fence lies between that line and this one, within the front matter's line limit.
    static bool closes_front_matter(const QTextBlock &block);
    // Positions of the ">" markers that open a quote line, outermost first (empty: no quote).
    static QList<int> quote_marker_positions(const QString &text);

signals:
    // A line became, or stopped being, part of a quote, callout or front matter, or changed its
    // kind: the boxes painted behind those lines are out of date.
    void decorations_changed();

protected:
    void highlightBlock(const QString &text) override;

private:
    bool _is_active_line() const;
    void _highlight_line(const QString &text);
    void _highlight_markdown(const QString &text, bool active);
    bool _highlight_front_matter(const QString &text, int previous);
    void _recheck_front_matter_later();
    // Links drawn as links: the alias, the link text or the target in the link colour, underlined;
    // brackets, targets behind an alias or text, and the destination hidden off the active line.
    void _highlight_links(const QString &text, bool active);
    std::optional<QString> _lexer_for(const QString &language);

    HighlighterColors _colors; // the theme's, for the formats the syntax colour map does not give
    QTextCharFormat _fence_format;
    QTextCharFormat _inline_code_format;
    QTextCharFormat _highlight_format;
    QTextCharFormat _front_matter_format;
    QTextCharFormat _quote_marker_format; // transparent: the bar is painted where the ">" stands
    BlockColors _block_colors;
    bool _front_matter_check_queued = false;
    QHash<QString, QTextCharFormat> _token_formats; // by colour key
    QRegularExpression _image_pattern;
    QRegularExpression _wiki_image_pattern;
    QRegularExpression _inline_code_pattern;
    QRegularExpression _highlight_pattern;
};
