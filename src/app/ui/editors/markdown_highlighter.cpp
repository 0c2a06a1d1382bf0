#include "app/ui/editors/markdown_highlighter.h"

#include "app/markdown/callout.h"
#include "app/markdown/code_lexer.h"
#include "app/markdown/front_matter.h"
#include "app/themes/theme_manager.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/note_editor.h"

#include <QFont>
#include <QMetaObject>
#include <QSignalBlocker>

namespace {

const QStringList &code_families()
{
    static const QStringList families{QStringLiteral("Consolas"), QStringLiteral("Monospace"),
                                      QStringLiteral("JetBrains Mono")};
    return families;
}

const QString fence_marker = QStringLiteral("```");

// The ">" markers at the start of a quote line: each may follow up to three blanks and may be
// followed by one blank, which belongs to the marker.
struct QuoteMarkers {
    int depth = 0;
    qsizetype end = 0; // past the last marker and its blank
    qsizetype at[block_state::max_quote_depth] = {};
};

QuoteMarkers quote_markers(const QString &text)
{
    QuoteMarkers q;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype j = i;
        while (j < text.size() && j - i < 3 && text[j] == u' ')
            ++j;
        if (j >= text.size() || text[j] != u'>')
            break;
        if (q.depth < block_state::max_quote_depth)
            q.at[q.depth] = j;
        ++q.depth;
        i = j + 1;
        if (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        q.end = i;
    }
    return q;
}

bool decorated(int state)
{
    return block_state::is_quote(state) || block_state::in_front_matter(state);
}

} // namespace

MarkdownHighlighter::MarkdownHighlighter(QTextDocument *document, NoteEditor *editor_arg)
    : QSyntaxHighlighter(document), editor(editor_arg)
{
    // Hidden markers are transparent and take no room. They are set in a 1-point font whose
    // letters advance by 1 % of their width, not in a font of a fraction of a point: below a pixel
    // the font matching falls back to whatever bitmap font it finds (a colour emoji font on many
    // systems), whose glyphs are decoded from PNG on every layout and made loading a note of
    // megabytes several times slower. Either way a hidden "###" is a few hundredths of a pixel wide.
    hidden_format.setForeground(QColor(Qt::transparent));
    hidden_format.setFontPointSize(1);
    hidden_format.setFontLetterSpacingType(QFont::PercentageSpacing);
    hidden_format.setFontLetterSpacing(1);

    code_format.setFontFamilies(
        {QStringLiteral("Consolas"), QStringLiteral("Monospace"), QStringLiteral("Courier New")});

    _fence_format.setFontFamilies(code_families());

    _quote_marker_format.setForeground(QColor(Qt::transparent));

    header_pattern_live.setPattern(QStringLiteral("^(#+)\\s+(.+)"));
    bold_pattern_live.setPattern(QStringLiteral("(\\*\\*)(.*?)(\\*\\*)"));
    italic_pattern_live.setPattern(QStringLiteral("(\\*)(.*?)(\\*)"));
    _image_pattern.setPattern(QStringLiteral("!\\[.*?\\]\\((.*?)\\)"));
    _wiki_image_pattern.setPattern(QStringLiteral("!\\[\\[(.*?)\\]\\]"));
    _inline_code_pattern.setPattern(QStringLiteral("(`)([^`\\n]+)(`)"));
    _highlight_pattern.setPattern(QStringLiteral("(==)(.*?)(==)"));

    set_theme(QStringLiteral("Light"));
}

MarkdownHighlighter::~MarkdownHighlighter() = default;

void MarkdownHighlighter::set_theme(const QString &theme_name)
{
    current_theme = theme_name;
    syntax_colors = ThemeManager::get_syntax_colors(theme_name);
    _colors = ThemeManager::get_colors(theme_name).highlighter;
    _fence_format.setForeground(_colors.fence);

    // Formats that depend on the theme are built once here rather than for every line.
    _inline_code_format = QTextCharFormat();
    _inline_code_format.setFontItalic(true);
    _inline_code_format.setFontFamilies(code_families());
    _inline_code_format.setForeground(get_color(QStringLiteral("inline_code")));
    _highlight_format = QTextCharFormat();
    _highlight_format.setBackground(get_color(QStringLiteral("highlight_bg")));
    _highlight_format.setForeground(get_color(QStringLiteral("highlight_text")));
    _highlight_format.setFontWeight(QFont::Bold);
    _block_colors = ThemeManager::get_colors(theme_name).blocks;
    // Front matter is the note's metadata, kept as written but set back: small, monospace, muted.
    _front_matter_format = QTextCharFormat();
    _front_matter_format.setFontFamilies(code_families());
    _front_matter_format.setFontPointSize(11);
    _front_matter_format.setForeground(_block_colors.front_matter_text);
    // Plain code is a light grey made for the dark code backgrounds; on a light one it would be
    // all but invisible, so there it takes the theme's own text colour for code.
    const bool light_code_background = ThemeManager::get_code_bg_color(theme_name).lightnessF() > 0.5;
    code_format.setForeground(light_code_background ? get_color(QStringLiteral("default")) : _colors.code_on_dark);
    _token_formats.clear();
    for (const char *key : {"keyword", "keyword_pseudo", "string", "comment", "function", "class", "number",
                            "operator", "decorator", "default"}) {
        QTextCharFormat format;
        format.setFontFamilies(code_families());
        format.setForeground(get_color(QLatin1String(key)));
        if (qstrcmp(key, "keyword") == 0)
            format.setFontWeight(QFont::Bold);
        _token_formats.insert(QLatin1String(key), format);
    }
    rehighlight();
}

QColor MarkdownHighlighter::get_color(const QString &key) const
{
    return QColor(syntax_colors.color(key));
}

bool MarkdownHighlighter::depends_on_active_line(int state)
{
    return !block_state::part_of_code(state);
}

bool MarkdownHighlighter::_is_active_line() const
{
    if (editor && editor->isReadOnly())
        return false;
    return active_block.isValid() && currentBlock() == active_block;
}

void MarkdownHighlighter::highlightBlock(const QString &text)
{
    // The state the block had before: -1 for a block not highlighted yet.
    const int before = currentBlock().userState();
    if (text.size() <= longest_highlighted_line) {
        _highlight_line(text);
    } else {
        // The fence rule looks at the whole line (a long line may still be a closing fence with
        // blanks after it); the colours go to its first characters only.
        _highlight_line(text.left(longest_highlighted_line));
        if (block_state::inside_code(previousBlockState()) && text.trimmed() == fence_marker)
            setCurrentBlockState(block_state::closing_fence);
    }
    const int after = currentBlockState();
    if (before != after && (decorated(before) || decorated(after)))
        emit decorations_changed();
}

void MarkdownHighlighter::_highlight_line(const QString &text)
{
    setCurrentBlockState(block_state::ordinary);
    const int previous = previousBlockState();
    const int inherited = block_state::inside_code(previous) ? previous : block_state::ordinary;
    const int length = int(text.size());

    if (_highlight_front_matter(text, previous))
        return;

    // Fences and code lines are settled first: their formats cover the whole line and would replace
    // whatever the Markdown rules set there, so those rules are not run on them at all.
    if (text.startsWith(fence_marker) && !block_state::inside_code(previous)) {
        QString language = text.trimmed();
        language.remove(fence_marker);
        language = language.toLower().trimmed();
        setFormat(0, length, _fence_format);
        setCurrentBlockState(language.isEmpty() ? block_state::code_without_language : language_state(language));
        return;
    }
    if (inherited != block_state::ordinary) {
        if (text.trimmed() == fence_marker) {
            setFormat(0, length, _fence_format);
            setCurrentBlockState(block_state::closing_fence);
            return;
        }
        setFormat(0, length, code_format);
        highlight_code_line(text, inherited);
        setCurrentBlockState(inherited);
        return;
    }
    const bool active = _is_active_line();
    const QuoteMarkers quote = quote_markers(text);
    if (quote.depth == 0) {
        _highlight_markdown(text, active);
        return;
    }

    // A quote line. The first line of a callout names its kind; the "> " lines after it belong to
    // the same box. A plain quote is a quote whatever came before.
    const std::optional<callout::Header> header =
        quote.depth == 1 ? callout::parse(QStringView(text).mid(quote.end)) : std::nullopt;
    int kind = header ? int(header->kind) : -1;
    if (!header && block_state::callout_kind(previous) >= 0)
        kind = block_state::callout_kind(previous);
    setCurrentBlockState(block_state::quote(quote.depth, kind, header.has_value()));

    _highlight_markdown(text, active);
    QTextCharFormat title;
    if (header) {
        title.setFontWeight(QFont::Bold);
        title.setForeground(_block_colors.callout_accent(callout::kind_name(header->kind)));
        // Over what the Markdown rules set, so "*cursiva*" in a title is bold, coloured and italic;
        // the markers those rules hid stay hidden.
        for (int i = int(quote.end + header->title_start); i < text.size(); ++i) {
            QTextCharFormat f = format(i);
            if (f == hidden_format)
                continue;
            f.merge(title);
            setFormat(i, 1, f);
        }
    }

    // The markers keep their room, so the text stands clear of the bar painted where they are.
    QTextCharFormat gray;
    gray.setForeground(_colors.active_marker);
    for (int d = 0; d < std::min(quote.depth, block_state::max_quote_depth); ++d)
        setFormat(int(quote.at[d]), 1, active ? gray : _quote_marker_format);
    if (!header)
        return;
    const int start = int(quote.end);
    const int end = int(quote.end + header->end);
    if (active) {
        setFormat(start, end - start, gray);
    } else if (!header->title.isEmpty()) {
        // The blank before the title goes too, so the title lines up with the lines below it.
        setFormat(start, int(header->title_start), hidden_format);
    } else {
        // No title: the type itself stands for it, without its brackets, as the exports show it.
        const int type_length = int(header->type.size());
        setFormat(start, 2, hidden_format);
        title.setFontCapitalization(QFont::Capitalize);
        setFormat(start + 2, type_length, title);
        setFormat(start + 2 + type_length, end - start - 2 - type_length, hidden_format);
    }
}

// The note's front matter: the first line "---" and the lines down to the closing fence. Whether
// the first line opens a block depends on a closing fence further down, so that line looks ahead
// (at most the front matter's line limit); a closing fence typed or removed later has the first
// line looked at again, and the states then run down the lines as for code fences.
bool MarkdownHighlighter::_highlight_front_matter(const QString &text, int previous)
{
    const QTextBlock block = currentBlock();
    const auto take = [&](int state) {
        setFormat(0, int(text.size()), _front_matter_format);
        setCurrentBlockState(state);
        return true;
    };
    if (!block.previous().isValid()) {
        if (!front_matter::is_opening_fence(text))
            return false;
        int lines = 1;
        for (QTextBlock b = block.next(); b.isValid() && lines < front_matter::max_lines; b = b.next()) {
            ++lines;
            if (front_matter::is_closing_fence(b.text()))
                return take(block_state::front_matter_open);
        }
        return false;
    }
    if (block_state::front_matter_continues(previous)) {
        if (front_matter::is_closing_fence(text))
            return take(block_state::front_matter_close);
        if (!block.next().isValid() || block.blockNumber() >= front_matter::max_lines - 1) {
            // No closing fence is left within reach (it was edited away): the block is gone.
            _recheck_front_matter_later();
            return false;
        }
        return take(block_state::front_matter_line);
    }
    if (front_matter::is_closing_fence(text)) {
        const QTextBlock first = document()->begin();
        if (first.userState() != block_state::front_matter_open && front_matter::is_opening_fence(first.text())
            && block.blockNumber() < front_matter::max_lines)
            _recheck_front_matter_later();
    }
    return false;
}

void MarkdownHighlighter::_recheck_front_matter_later()
{
    // Not from inside highlightBlock: Qt is re-highlighting this document just now.
    if (_front_matter_check_queued)
        return;
    _front_matter_check_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _front_matter_check_queued = false;
            if (!document())
                return;
            // Formats only; the text did not change, so the document reports nothing.
            const QSignalBlocker quiet(document());
            rehighlightBlock(document()->begin());
        },
        Qt::QueuedConnection);
}

QList<int> MarkdownHighlighter::quote_marker_positions(const QString &text)
{
    const QuoteMarkers q = quote_markers(text);
    QList<int> positions;
    for (int d = 0; d < std::min(q.depth, block_state::max_quote_depth); ++d)
        positions << int(q.at[d]);
    return positions;
}

bool MarkdownHighlighter::closes_front_matter(const QTextBlock &block)
{
    if (!block.isValid() || !block.previous().isValid())
        return false;
    const QTextBlock first = block.document()->begin();
    if (!front_matter::is_opening_fence(first.text()))
        return false;
    int lines = 1;
    for (QTextBlock b = first.next(); b.isValid() && lines < front_matter::max_lines; b = b.next()) {
        ++lines;
        if (b == block)
            return true;
        if (front_matter::is_closing_fence(b.text()))
            return false;
    }
    return false;
}

int MarkdownHighlighter::language_state(const QString &language)
{
    qsizetype index = languages.indexOf(language);
    if (index < 0) {
        languages << language;
        index = languages.size() - 1;
    }
    return block_state::for_language(int(index));
}

// The Markdown rules of an ordinary line, in order; each rule replaces the formats an earlier one
// set on its ranges (formats are not merged). The quick character tests only skip rules that could
// not match.
void MarkdownHighlighter::_highlight_markdown(const QString &text, bool active)
{
    const int length = int(text.size());
    const auto hide = [&](const QRegularExpressionMatch &m, int group) {
        if (m.capturedLength(group) > 0)
            setFormat(int(m.capturedStart(group)), int(m.capturedLength(group)), hidden_format);
    };
    const auto mark = [&](const QRegularExpressionMatch &m, int group) {
        if (active) {
            QTextCharFormat shown;
            shown.setForeground(_colors.active_marker);
            setFormat(int(m.capturedStart(group)), int(m.capturedLength(group)), shown);
        } else {
            hide(m, group);
        }
    };

    // 1. Header: the whole line, sized and coloured by level; the hashes hidden off the active line.
    if (text.startsWith(QLatin1Char('#'))) {
        const QRegularExpressionMatch m = header_pattern_live.match(text);
        if (m.hasMatch()) {
            const int level = int(m.capturedLength(1));
            const int index = std::min(level, 4) - 1;
            QTextCharFormat header;
            header.setFontWeight(QFont::Bold);
            // Relative to the editor's text size, so that a zoom keeps headings above body text.
            header.setFontPointSize(NoteEditor::heading_point_size(
                level, editor ? editor->current_font_size : NoteEditor::base_font_size));
            header.setForeground(_colors.headings[size_t(index)]);
            setFormat(0, length, header);
            if (!active)
                hide(m, 1);
        }
    }

    if (text.contains(QLatin1Char('*'))) {
        // 2. Bold.
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        for (auto it = bold_pattern_live.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            setFormat(int(m.capturedStart(0)), int(m.capturedLength(0)), bold);
            if (!active) {
                hide(m, 1);
                hide(m, 3);
            }
        }
        // 3. Italic. The lazy pattern also takes each "**" as an empty italic span, which hides the
        // bold markers too.
        QTextCharFormat italic;
        italic.setFontItalic(true);
        for (auto it = italic_pattern_live.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            setFormat(int(m.capturedStart(0)), int(m.capturedLength(0)), italic);
            if (!active) {
                hide(m, 1);
                hide(m, 3);
            }
        }
    }

    // 4, 5. Image references vanish off the active line; the drawn image after them stays.
    if (!active && text.contains(QLatin1String("!["))) {
        for (const QRegularExpression *pattern : {&_image_pattern, &_wiki_image_pattern}) {
            for (auto it = pattern->globalMatch(text); it.hasNext();)
                hide(it.next(), 0);
        }
    }

    // 6. Links: wiki links, Markdown links and web addresses (markdown_highlighter_links.cpp).
    _highlight_links(text, active);

    // 7. Inline code.
    if (text.contains(QLatin1Char('`'))) {
        for (auto it = _inline_code_pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            setFormat(int(m.capturedStart(2)), int(m.capturedLength(2)), _inline_code_format);
            mark(m, 1);
            mark(m, 3);
        }
    }

    // 8. Highlight.
    if (text.contains(QLatin1String("=="))) {
        for (auto it = _highlight_pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            setFormat(int(m.capturedStart(2)), int(m.capturedLength(2)), _highlight_format);
            mark(m, 1);
            mark(m, 3);
        }
    }
}

std::optional<QString> MarkdownHighlighter::_lexer_for(const QString &language)
{
    const auto cached = lexer_cache.constFind(language);
    if (cached != lexer_cache.constEnd())
        return *cached;
    // A name without a lexer is not cached: it is looked up again on the next line.
    std::optional<QString> lexer = CodeLexer::find_language(language);
    if (lexer)
        lexer_cache.insert(language, *lexer);
    return lexer;
}

// Colours one code line with its language's lexer. The line is lexed on its own, without the lines
// before it, which keeps a keystroke's work to one line.
void MarkdownHighlighter::highlight_code_line(const QString &text, int state)
{
    const std::optional<int> index = block_state::language_index(state);
    if (!index || *index >= languages.size())
        return;
    const std::optional<QString> lexer = _lexer_for(languages.at(*index));
    if (!lexer)
        return;
    const int length = int(text.size());
    for (const CodeToken &token : CodeLexer::tokenize_line(*lexer, text)) {
        if (token.start >= length)
            break;
        const auto format = _token_formats.constFind(CodeLexer::color_key(token.element));
        if (format != _token_formats.constEnd())
            setFormat(token.start, std::min(token.length, length - token.start), *format);
    }
}
