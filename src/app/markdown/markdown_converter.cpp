#include "app/markdown/markdown_converter.h"

#include "app/markdown/markdown_ast.h"
#include "app/markdown/markdown_attributes.h"
#include "app/markdown/markdown_blocks.h"
#include "app/markdown/markdown_callouts.h"
#include "app/markdown/markdown_code.h"
#include "app/markdown/markdown_code_regions.h"
#include "app/markdown/markdown_html_blocks.h"
#include "app/markdown/markdown_inlines.h"
#include "app/markdown/markdown_note_syntax.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Raw HTML passes through (the exporters render notes, not untrusted pages), footnotes are on,
// and every line break inside a paragraph becomes a <br>.
constexpr int cmark_options = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES | CMARK_OPT_HARDBREAKS;

void ensure_extensions_registered()
{
    // The registry of cmark-gfm's extensions is process-wide; fill it once, from whichever
    // thread converts first.
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// Some line, past blanks and block quote markers, starts with ":" and a blank: a definition.
bool has_definition_line(const QString &text)
{
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype p = at;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '>'))
            ++p;
        if (p + 1 < text.size() && text[p] == ':' && (text[p + 1] == ' ' || text[p + 1] == '\t'))
            return true;
        const qsizetype feed = text.indexOf('\n', p);
        if (feed < 0)
            break;
        at = feed + 1;
    }
    return false;
}

// Where `c` stands twice in a row in `text` (overlapping: three in a row count twice).
qsizetype count_doubled(const char *text, size_t size, char c)
{
    qsizetype n = 0;
    for (const char *p = static_cast<const char *>(std::memchr(text, c, size)); p;) {
        const size_t rest = size - size_t(p - text) - 1;
        if (rest > 0 && p[1] == c)
            ++n;
        p = static_cast<const char *>(std::memchr(p + 1, c, rest));
    }
    return n;
}

// `c` twice in a row somewhere outside the code blocks. A code block's line is a line of the
// source less its containers' marks (blanks, ">", list markers: never the characters asked
// about), so each doubled `c` of a code block is one of the source's; when the code blocks hold
// as many as the source, no text holds any. A note of code samples full of "==" then skips the
// walks that look for highlights.
bool doubled_outside_code(const QByteArray &source, const std::vector<cmark_node *> &code_blocks, char c)
{
    qsizetype outside = count_doubled(source.constData(), size_t(source.size()), c);
    for (cmark_node *block : code_blocks) {
        if (outside <= 0)
            break;
        if (const char *code = cmark_node_get_literal(block))
            outside -= count_doubled(code, std::strlen(code), c);
    }
    return outside > 0;
}

std::mutex &parse_mutex()
{
    static std::mutex m;
    return m;
}

// An image alone on its line after a blank line (a sized embed, or an <img> written by hand) is to
// CommonMark a raw HTML block: no paragraph around it. Every layout we export through then pours
// the inline image into the block before it, so the picture lands at the end of the previous
// paragraph. Such a block becomes a paragraph holding the same HTML.
void paragraphs_for_lone_images(std::vector<cmark_node *> &html_blocks)
{
    static const QRegularExpression only_images(QStringLiteral(R"(^\s*(?:<img\b[^<>]*>\s*)+$)"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (cmark_node *&block : html_blocks) {
        if (!block)
            continue;
        const QString html = md_ast::literal(block);
        if (!only_images.match(html).hasMatch())
            continue;
        cmark_node *paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
        cmark_node_append_child(paragraph, md_ast::new_html_inline(html.trimmed()));
        cmark_node_replace(block, paragraph);
        cmark_node_free(block);
        block = nullptr;
    }
}

struct ParserDeleter {
    void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
    void operator()(cmark_node *n) const { cmark_node_free(n); }
};

} // namespace

MarkdownConverter::MarkdownConverter(const std::vector<std::shared_ptr<MarkdownExtension>> &extensions)
{
    for (const auto &extension : extensions)
        extension->extend_markdown(*this);
}

QString MarkdownConverter::convert(const QString &markdown) const
{
    ensure_extensions_registered();
    const int options = cmark_options | (_source_positions ? CMARK_OPT_SOURCEPOS : 0);
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    if (!parser)
        throw MarkdownError("no se pudo preparar el lector de Markdown");
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
        cmark_syntax_extension *extension = cmark_find_syntax_extension(name);
        if (!extension || !cmark_parser_attach_syntax_extension(parser.get(), extension))
            throw MarkdownError(QString("falta la extensión \"%1\" de cmark-gfm").arg(name).toStdString());
    }
    const QString source = md_html_blocks::open_markdown_blocks(markdown);
    const QByteArray utf8 = source.toUtf8();
    // The lexers the code blocks need are compiled while cmark-gfm parses.
    std::thread lexers;
    if (md_code_regions::holds(source, QLatin1String("```")) || md_code_regions::holds(source, QLatin1String("~~~")))
        lexers = std::thread([&source] {
            try {
                md_code::prepare_lexers(source);
            } catch (...) {
                // Only a head start: the blocks find their lexers themselves.
            }
        });
    const auto join_lexers = qScopeGuard([&lexers] {
        if (lexers.joinable())
            lexers.join();
    });
    // The code blocks are lexed while cmark-gfm parses too.
    md_code::CodePrefetch code_prefetch(source);
    std::unique_ptr<cmark_node, NodeDeleter> document;
    {
        // cmark-gfm (0.29.0.gfm.6) marks the extensions' trigger characters in a process-wide
        // table for the length of a parse and clears them at its end: two parses at once lose
        // strikethrough and autolinks at random. Parsing is serialised; the rest runs in parallel.
        std::lock_guard lock(parse_mutex());
        cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
        document.reset(cmark_parser_finish(parser.get()));
    }
    if (!document)
        throw MarkdownError("el lector de Markdown no devolvió ningún documento");
    cmark_node *doc = document.get();

    md_ast::Index blocks = md_ast::index(doc);
    if (blocks.depth > max_nesting)
        throw MarkdownError(QString("el texto anida %1 niveles, más de los %2 permitidos")
                                .arg(blocks.depth)
                                .arg(max_nesting)
                                .toStdString());

    // Counted before any pass moves a code block's text.
    const bool wiki_links = doubled_outside_code(utf8, blocks.code_blocks, '[');
    const bool highlights = doubled_outside_code(utf8, blocks.code_blocks, '=');

    // Each pass runs only where the source can hold what it looks for: on a large note every
    // walk through the tree costs as much as the rest of the work. Callouts go first: their
    // first line is a title, not part of a paragraph the other passes would read.
    if (md_code_regions::holds(source, QLatin1String("[!")))
        md_callouts::build_callouts(blocks.block_quotes, blocks.paragraphs, _source_positions);
    std::vector<md_blocks::Abbreviation> abbreviations;
    if (md_code_regions::holds(source, QLatin1String("*[")))
        abbreviations = md_blocks::take_abbreviations(blocks.paragraphs);
    if (has_definition_line(source))
        md_blocks::build_definition_lists(blocks.paragraphs);
    md_blocks::AttributeMap attributes;
    md_blocks::take_attribute_lists(blocks.headings, blocks.paragraphs, attributes);
    md_blocks::assign_heading_ids(blocks.headings, attributes);
    // Our own inline syntax works on whole texts (it merges cmark's text pieces itself), before
    // the table of contents copies the headings' text.
    const md_note_syntax::Wanted note_syntax{wiki_links, highlights};
    if (wiki_links || highlights) {
        const md_note_syntax::MarkedLines lines(std::string_view(utf8.constData(), size_t(utf8.size())), note_syntax);
        md_note_syntax::apply_note_syntax(doc, note_syntax, blocks.headings, attributes, _note_targets, &lines);
    }
    if (md_code_regions::holds(source, QLatin1String("[TOC]")))
        md_blocks::insert_table_of_contents(blocks.headings, blocks.paragraphs, attributes);
    md_inlines::apply_patterns(doc, blocks.html_blocks, _inline_patterns, source);
    if (!abbreviations.empty())
        md_inlines::wrap_abbreviations(doc, abbreviations);
    if (lexers.joinable())
        lexers.join();
    md_code::highlight_code_blocks(blocks.code_blocks, code_prefetch.finish());
    md_blocks::write_task_boxes(blocks.task_items);
    md_blocks::apply_attributes(blocks.headings, attributes, _source_positions);

    paragraphs_for_lone_images(blocks.html_blocks);

    char *html = cmark_render_html(doc, options, cmark_parser_get_syntax_extensions(parser.get()));
    if (!html)
        throw MarkdownError("no se pudo escribir el HTML");
    const QString result = QString::fromUtf8(html);
    cmark_get_default_mem_allocator()->free(html);
    return result;
}
