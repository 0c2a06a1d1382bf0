/*
 * Converts Markdown to HTML by parsing it with cmark-gfm, rewriting the tree in a fixed series of
 * passes and rendering what results. Extensions get their say once, in the constructor; each
 * convert() call then builds its own parser and tree. Failures it detects are thrown as
 * MarkdownError, with parser and tree released on the way out.
 */
#include "app/ui/markdown_converter.h"

#include "app/ui/markdown_ast.h"
#include "app/ui/markdown_blocks.h"
#include "app/ui/markdown_code.h"
#include "app/ui/markdown_html_blocks.h"
#include "app/ui/markdown_inlines.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <memory>
#include <mutex>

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

struct ParserDeleter {
    void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
    void operator()(cmark_node *n) const { cmark_node_free(n); }
};

} // namespace

MarkdownConverter::MarkdownConverter(const std::vector<std::shared_ptr<MarkdownExtension>> &extensions)
{
    // Extensions are called in list order and receive the converter while its constructor is still
    // running.
    for (const auto &extension : extensions)
        extension->extend_markdown(*this);
}

QString MarkdownConverter::convert(const QString &markdown) const
{
    ensure_extensions_registered();
    // The parser must live until rendering: it owns the extension list passed to
    // cmark_render_html().
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(cmark_options));
    if (!parser)
        throw MarkdownError("the Markdown parser could not be created");
    // Extensions have to be attached before any text is fed, since they take part in the parsing.
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
        cmark_syntax_extension *extension = cmark_find_syntax_extension(name);
        if (!extension || !cmark_parser_attach_syntax_extension(parser.get(), extension))
            throw MarkdownError(QString("the cmark-gfm extension \"%1\" is missing").arg(name).toStdString());
    }
    const QByteArray source = md_html_blocks::open_markdown_blocks(markdown).toUtf8();
    // The length is in UTF-8 bytes, which differs from the QString's length once non-ASCII text
    // occurs.
    cmark_parser_feed(parser.get(), source.constData(), size_t(source.size()));
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document)
        throw MarkdownError("the Markdown parser returned no document");
    cmark_node *doc = document.get();

    // Measured before the passes, so text nested too deeply is refused before they walk it. A
    // depth equal to max_nesting is still accepted.
    const int depth = md_ast::depth(doc);
    if (depth > max_nesting)
        throw MarkdownError(QString("the text nests %1 levels deep, more than the %2 allowed")
                                .arg(depth)
                                .arg(max_nesting)
                                .toStdString());

    // Neighbouring text pieces become one, so that the passes below see whole lines of text.
    cmark_consolidate_text_nodes(doc);
    const auto abbreviations = md_blocks::take_abbreviations(doc);
    md_blocks::build_definition_lists(doc);
    md_blocks::AttributeMap attributes;
    // The order matters: explicit attribute lists come off the headings first, so that a given id
    // wins and the list's text stays out of generated ones. The table of contents needs the
    // finished ids for its links.
    md_blocks::take_attribute_lists(doc, attributes);
    md_blocks::assign_heading_ids(doc, attributes);
    md_blocks::insert_table_of_contents(doc, attributes);
    md_inlines::apply_patterns(doc, _inline_patterns);
    md_inlines::wrap_abbreviations(doc, abbreviations);
    md_code::highlight_code_blocks(doc);
    md_blocks::write_task_boxes(doc);
    // The attributes were kept beside the tree, keyed by node pointer, and are written only now
    // that the other passes are done.
    md_blocks::apply_attributes(doc, attributes);

    // The same options serve parsing and rendering: footnotes take effect in the parser, raw HTML
    // and hard breaks in the renderer.
    char *html = cmark_render_html(doc, cmark_options, cmark_parser_get_syntax_extensions(parser.get()));
    if (!html)
        throw MarkdownError("the HTML could not be written");
    const QString result = QString::fromUtf8(html);
    // The buffer comes from cmark's allocator and must go back to it, after QString has taken its
    // copy.
    cmark_get_default_mem_allocator()->free(html);
    return result;
}
