#include "app/ui/editors/markdown_highlighter.h"

#include "app/markdown/code_lexer.h"
#include "app/themes/theme_manager.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/note_editor.h"

#include <QFont>

namespace {

const QStringList &code_families()
{
    static const QStringList families{QStringLiteral("Consolas"), QStringLiteral("Monospace"),
                                      QStringLiteral("JetBrains Mono")};
    return families;
}

const QString fence_marker = QStringLiteral("```");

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
    if (text.size() <= longest_highlighted_line) {
        _highlight_line(text);
        return;
    }
    // The fence rule looks at the whole line (a long line may still be a closing fence with blanks
    // after it); the colours go to its first characters only.
    _highlight_line(text.left(longest_highlighted_line));
    if (block_state::inside_code(previousBlockState()) && text.trimmed() == fence_marker)
        setCurrentBlockState(block_state::closing_fence);
}

void MarkdownHighlighter::_highlight_line(const QString &text)
{
    setCurrentBlockState(block_state::ordinary);
    const int previous = previousBlockState();
    const int inherited = block_state::inside_code(previous) ? previous : block_state::ordinary;
    const int length = int(text.size());

    // Fences and code lines are settled first: their formats cover the whole line and would replace
    // whatever the Markdown rules set there, so those rules are not run on them at all.
    if (text.startsWith(fence_marker) && !block_state::inside_code(previous)) {
        QString language = text.trimmed();
        language.remove(fence_marker);
        language = language.toLower().trimmed();
        setFormat(0, length, _fence_format);
        setCurrentBlockState(language.isEmpty() ? block_state::code_without_language : _language_state(language));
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
    _highlight_markdown(text, _is_active_line());
}

int MarkdownHighlighter::_language_state(const QString &language)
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
            static constexpr qreal sizes[] = {26, 20, 16, 14};
            const int index = std::min(level, 4) - 1;
            QTextCharFormat header;
            header.setFontWeight(QFont::Bold);
            header.setFontPointSize(sizes[index]);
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
