#include "app/markdown/markdown_code.h"

#include "app/markdown/code_lexer.h"
#include "app/markdown/markdown_ast.h"
#include "app/themes/fixed_colors.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace md_code {

QString language_of(const QString &info)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString word = info.trimmed().section(blanks, 0, 0);
    if (word.startsWith('{'))
        word.remove(0, 1);
    if (word.endsWith('}'))
        word.chop(1);
    if (word.startsWith('.'))
        word.remove(0, 1);
    return word;
}

void prepare_lexers(const QString &markdown)
{
    QSet<QString> seen;
    for (qsizetype line = 0; line < markdown.size();) {
        const qsizetype feed = markdown.indexOf(QLatin1Char('\n'), line);
        const qsizetype end = feed < 0 ? markdown.size() : feed;
        qsizetype p = line;
        while (p < end && (markdown[p] == ' ' || markdown[p] == '\t' || markdown[p] == '>'))
            ++p;
        const QStringView rest = QStringView(markdown).mid(p, end - p);
        if (rest.startsWith(QLatin1String("```")) || rest.startsWith(QLatin1String("~~~"))) {
            qsizetype q = 0;
            while (q < rest.size() && rest[q] == rest[0])
                ++q;
            const QString language = language_of(rest.mid(q).toString());
            if (!language.isEmpty() && !seen.contains(language)) {
                seen.insert(language);
                CodeLexer::find_language(language);
            }
        }
        line = end + 1;
    }
}

QString default_style(const QString &color_key)
{
    // The paper colours of printed code; keywords and class names stand out in bold, comments lean.
    const std::optional<QString> color = fixed_colors().document.code.find(color_key);
    if (!color)
        return QString();
    QString style = QStringLiteral("color: ") + *color;
    if (color_key == QLatin1String("keyword") || color_key == QLatin1String("class"))
        style += QLatin1String("; font-weight: bold");
    else if (color_key == QLatin1String("comment"))
        style += QLatin1String("; font-style: italic");
    return style;
}

namespace {

void append_escaped(QString &html, QStringView text)
{
    qsizetype plain_from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != '&' && c != '<' && c != '>')
            continue;
        html += text.mid(plain_from, i - plain_from);
        html += c == '&' ? QLatin1String("&amp;") : c == '<' ? QLatin1String("&lt;") : QLatin1String("&gt;");
        plain_from = i + 1;
    }
    html += text.mid(plain_from);
}

// The style of each element name, looked up once per block rather than once per token.
class Styles {
public:
    const QString &of(const QString &element)
    {
        auto found = _styles.constFind(element);
        if (found == _styles.constEnd())
            found = _styles.insert(element, default_style(CodeLexer::color_key(element)));
        return *found;
    }

private:
    QHash<QString, QString> _styles;
};

void append_line(QString &html, const QString &line, const std::vector<CodeToken> &tokens, Styles &styles)
{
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
        html += QLatin1String("<span style=\"");
        html += style;
        html += QLatin1String("\">");
        append_escaped(html, QStringView(line).mid(from, to - from));
        html += QLatin1String("</span>");
    };
    for (const CodeToken &token : tokens) {
        const QString &style = styles.of(token.element);
        qsizetype at = std::max<qsizetype>(token.start, written);
        const qsizetype end = token.start + token.length;
        while (at < end) {
            while (next_span < spans.size() && spans[next_span].second <= at)
                ++next_span;
            if (next_span < spans.size() && spans[next_span].first <= at) {
                // Inside a placeholder: out whole and plain, however the lexer cut it.
                const qsizetype stop = spans[next_span].second;
                html += QStringView(line).mid(spans[next_span].first, stop - spans[next_span].first);
                at = stop;
                ++next_span;
                continue;
            }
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
    const auto tokens = CodeLexer::tokenize_lines(language, lines);
    Styles styles;
    QString html = QStringLiteral("<pre><code>");
    html.reserve(code.size() * 4);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        append_line(html, lines[i], tokens[size_t(i)], styles);
        html += '\n';
    }
    html += QLatin1String("</code></pre>\n");
    return html;
}

void highlight_code_blocks(const std::vector<cmark_node *> &code_blocks)
{
    struct Job {
        cmark_node *block;
        QString code;
        QString lexer;
        QString html;
    };
    std::vector<Job> jobs;
    qsizetype total = 0;
    for (cmark_node *block : code_blocks) {
        const char *info = cmark_node_get_fence_info(block);
        if (!info || !*info)
            continue;
        const auto lexer = CodeLexer::find_language(language_of(QString::fromUtf8(info)));
        if (!lexer)
            continue;
        jobs.push_back({block, md_ast::literal(block), *lexer, {}});
        total += jobs.back().code.size();
    }

    // Lexing is most of the work on a note full of code, and the lexer may be used from several
    // threads at once: a large batch is shared among a few short-lived workers. The parse tree
    // itself is only touched here, on the calling thread.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = total < 32 * 1024 || jobs.size() < 16
                               ? 1
                               : std::min<size_t>({4, hardware, jobs.size() / 8});
    std::atomic<size_t> next = 0;
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto work = [&] {
        try {
            for (size_t i = next++; i < jobs.size(); i = next++)
                jobs[i].html = highlight(jobs[i].code, jobs[i].lexer);
        } catch (...) {
            std::lock_guard lock(failure_mutex);
            failure = std::current_exception();
            next = jobs.size();
        }
    };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < workers; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);

    for (Job &job : jobs)
        md_ast::replace(job.block, md_ast::new_html_block(job.html));
}

} // namespace md_code
