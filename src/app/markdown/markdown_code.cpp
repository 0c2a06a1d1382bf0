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
#include <system_error>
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

namespace {

// Below these a note's code is lexed after the parse, on the calling thread or a few workers.
constexpr qsizetype min_parallel_code = 32 * 1024;
constexpr size_t min_parallel_blocks = 16;

size_t worker_count(qsizetype code_size, size_t blocks)
{
    if (code_size < min_parallel_code || blocks < min_parallel_blocks)
        return 1;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::min<size_t>({4, hardware, blocks / 8});
}

} // namespace

CodePrefetch::CodePrefetch(const QString &markdown)
{
    // Fences at the start of a line: the code cmark-gfm gives such a block is its lines as written,
    // each with its line feed, up to a closing fence of the same mark (at most three blanks before
    // it, at least as long, nothing but blanks after it) or the end of the text.
    qsizetype total = 0;
    Job *open = nullptr;
    QChar mark;
    qsizetype mark_length = 0;
    for (qsizetype line = 0; line < markdown.size();) {
        const qsizetype feed = markdown.indexOf(QLatin1Char('\n'), line);
        const qsizetype end = feed < 0 ? markdown.size() : feed;
        const QStringView text = QStringView(markdown).mid(line, end - line);
        if (!open) {
            if (text.startsWith(QLatin1String("```")) || text.startsWith(QLatin1String("~~~"))) {
                qsizetype n = 0;
                while (n < text.size() && text[n] == text[0])
                    ++n;
                const QStringView info = text.mid(n);
                const QString language = language_of(info.toString());
                if (!(text[0] == '`' && info.contains(QLatin1Char('`'))) && !language.isEmpty()) {
                    _jobs.push_back({language, {}, {}, {}});
                    open = &_jobs.back();
                    mark = text[0];
                    mark_length = n;
                }
            }
        } else {
            qsizetype p = 0;
            while (p < 3 && p < text.size() && text[p] == ' ')
                ++p;
            qsizetype q = p;
            while (q < text.size() && text[q] == mark)
                ++q;
            bool closes = q - p >= mark_length;
            for (qsizetype k = q; closes && k < text.size(); ++k)
                closes = text[k] == ' ' || text[k] == '\t';
            if (closes) {
                total += open->code.size();
                open = nullptr;
            } else {
                open->code += text;
                open->code += QLatin1Char('\n');
            }
        }
        line = end + 1;
    }
    if (open)
        total += open->code.size();
    const size_t workers = worker_count(total, _jobs.size());
    if (workers <= 1) {
        _jobs.clear();
        return;
    }
    try {
        for (size_t i = 0; i < workers; ++i)
            _workers.emplace_back([this] { _work(); });
    } catch (const std::system_error &) {
        // Fewer helpers than hoped for: finish() lends a hand all the same.
    }
}

CodePrefetch::~CodePrefetch()
{
    _next = _jobs.size();
    for (std::thread &worker : _workers)
        worker.join();
}

QString CodePrefetch::key(const QString &lexer, const QString &code)
{
    return lexer + QChar(0) + code;
}

void CodePrefetch::_work()
{
    for (size_t i = _next++; i < _jobs.size(); i = _next++) {
        Job &job = _jobs[i];
        try {
            const auto lexer = CodeLexer::find_language(job.language);
            if (!lexer)
                continue;
            job.html = highlight(job.code, *lexer);
            job.key = key(*lexer, job.code);
        } catch (...) {
            // Left to the blocks of the tree, which meet the same failure where it is reported.
        }
    }
}

const QHash<QString, QString> &CodePrefetch::finish()
{
    _work();
    for (std::thread &worker : _workers)
        worker.join();
    _workers.clear();
    for (Job &job : _jobs)
        if (!job.key.isEmpty())
            _html.insert(job.key, std::move(job.html));
    _jobs.clear();
    return _html;
}

void highlight_code_blocks(const std::vector<cmark_node *> &code_blocks, const QHash<QString, QString> &prefetched)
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
        QString code = md_ast::literal(block);
        if (!prefetched.isEmpty()) {
            const auto ready = prefetched.constFind(CodePrefetch::key(*lexer, code));
            if (ready != prefetched.constEnd()) {
                md_ast::replace(block, md_ast::new_html_block(*ready));
                continue;
            }
        }
        jobs.push_back({block, std::move(code), *lexer, {}});
        total += jobs.back().code.size();
    }

    // Lexing is most of the work on a note full of code, and the lexer may be used from several
    // threads at once: a large batch is shared among a few short-lived workers. The parse tree
    // itself is only touched here, on the calling thread.
    const size_t workers = worker_count(total, jobs.size());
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
