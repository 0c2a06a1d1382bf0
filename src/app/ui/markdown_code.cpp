/*
 * Replaces fenced code blocks in a known language by HTML with inline colour styles.
 * highlight_code_blocks() picks the blocks, highlight() splits and tokenizes the code, and
 * append_line() writes each line's tokens while leaving placeholders intact. Blocks without an
 * info string or a matching lexer stay in the tree as they are.
 */
#include "app/ui/markdown_code.h"

#include "app/ui/markdown_ast.h"
#include "app/utils/code_lexer.h"

#include <QHash>
#include <algorithm>

namespace md_code {

QString language_of(const QString &info)
{
    // Only the first word counts: "{.python linenos}" gives "{.python", then ".python", then
    // "python". A blank right after the brace leaves an empty name.
    QString word = info.trimmed().section(QRegularExpression("\\s+"), 0, 0);
    if (word.startsWith('{'))
        word.remove(0, 1);
    if (word.endsWith('}'))
        word.chop(1);
    if (word.startsWith('.'))
        word.remove(0, 1);
    return word;
}

QString default_style(const QString &color_key)
{
    // A light style in the manner of the usual defaults of code highlighters, readable on paper.
    static const QHash<QString, QString> styles = {
        {"keyword", "color: #008000; font-weight: bold"},
        {"keyword_pseudo", "color: #008000"},
        {"string", "color: #BA2121"},
        {"comment", "color: #3D7B7B; font-style: italic"},
        {"function", "color: #0000FF"},
        {"class", "color: #0000FF; font-weight: bold"},
        {"number", "color: #666666"},
        {"operator", "color: #666666"},
        {"decorator", "color: #AA22FF"},
    };
    // An unlisted key gives an empty string, which append_line() takes as "no span".
    return styles.value(color_key);
}

namespace {

void append_escaped(QString &html, QStringView text)
{
    // Quotes need no escaping because this text goes between tags, not into attribute values.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': html += QLatin1String("&amp;"); break;
        case '<': html += QLatin1String("&lt;"); break;
        case '>': html += QLatin1String("&gt;"); break;
        default: html += c;
        }
    }
}

void append_line(QString &html, const QString &line, const std::vector<CodeToken> &tokens)
{
    // Tokens and placeholders are walked together. With tokens 0-4 and 4-10 and a placeholder at
    // 2-7, the first token styles 0-2 and writes 2-7 whole; the second then starts at 7, not 4,
    // and styles 7-10. Without `written`, characters 4-7 would appear twice.
    const auto spans = md_ast::placeholder_spans(line);
    size_t next_span = 0;
    qsizetype written = 0; // a placeholder may run past the lexer token it starts in
    auto styled = [&](qsizetype from, qsizetype to, const QString &style) {
        if (from >= to)
            return;
        if (style.isEmpty()) {
            append_escaped(html, QStringView(line).mid(from, to - from));
            return;
        }
        html += "<span style=\"" + style + "\">";
        append_escaped(html, QStringView(line).mid(from, to - from));
        html += QLatin1String("</span>");
    };
    for (const CodeToken &token : tokens) {
        const QString style = default_style(CodeLexer::color_key(token.element));
        qsizetype at = std::max<qsizetype>(token.start, written);
        const qsizetype end = token.start + token.length;
        while (at < end) {
            while (next_span < spans.size() && spans[next_span].second <= at)
                ++next_span;
            if (next_span < spans.size() && spans[next_span].first <= at) {
                // Inside a placeholder: out whole and plain, however the lexer cut it.
                const qsizetype stop = spans[next_span].second;
                // Copied without escaping, and from the placeholder's start even if the token
                // begins inside it, so that its characters stay exactly as they were.
                html += line.mid(spans[next_span].first, stop - spans[next_span].first);
                at = stop;
                ++next_span;
                continue;
            }
            // Styled text stops at the next placeholder, so one token can yield several spans
            // around it.
            const qsizetype stop = next_span < spans.size() ? std::min(end, spans[next_span].first) : end;
            styled(at, stop, style);
            at = stop;
        }
        written = std::max(written, at);
    }
    // Tokens cover the line; a line the lexer left out (none) is written plain.
    if (tokens.empty())
        append_escaped(html, line);
}

} // namespace

QString highlight(const QString &code, const QString &language)
{
    QStringList lines = code.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the block's final line break
    // The result is indexed by line number below, so it must hold an entry for each line,
    // including blank ones.
    const auto tokens = CodeLexer::tokenize_lines(language, lines);
    QString html = QStringLiteral("<pre><code>");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        append_line(html, lines[i], tokens[size_t(i)]);
        html += '\n';
    }
    html += QLatin1String("</code></pre>\n");
    return html;
}

void highlight_code_blocks(cmark_node *document)
{
    for (cmark_node *block : md_ast::collect_type(document, CMARK_NODE_CODE_BLOCK)) {
        // Indented code blocks have no info string and are passed over here.
        const char *info = cmark_node_get_fence_info(block);
        if (!info || !*info)
            continue;
        // The lexer name found here, not the word written in the note, goes on to highlight().
        const auto lexer = CodeLexer::find_language(language_of(QString::fromUtf8(info)));
        if (!lexer)
            continue;
        // The renderer writes an HTML block's content unchanged only under CMARK_OPT_UNSAFE, which
        // the converter sets; otherwise the coloured code would be left out.
        md_ast::replace(block, md_ast::new_html_block(highlight(md_ast::literal(block), *lexer)));
    }
}

} // namespace md_code
