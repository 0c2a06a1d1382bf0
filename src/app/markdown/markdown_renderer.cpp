#include "app/markdown/markdown_renderer.h"

#include "app/markdown/front_matter.h"
#include "app/markdown/markdown_code_regions.h"
#include "app/markdown/markdown_converter.h"
#include "app/markdown/markdown_prepare.h"
#include "app/markdown/tandu_internal_extension.h"
#include "app/utils/diagnostics.h"

#include <exception>

QString MarkdownRenderer::process_markdown_content(const QString &text)
{
    return _render(text, false);
}

QString MarkdownRenderer::render_with_source_lines(const QString &text)
{
    return _render(text, true);
}

QString MarkdownRenderer::_render(const QString &text, bool source_lines)
{
    // The front matter gives way to as many empty lines: they render as nothing, and every line
    // after it keeps its number.
    QString note = text;
    if (const std::optional<front_matter::Block> block = front_matter::find(text))
        note = QString(block->line_count, QLatin1Char('\n')) + text.mid(block->end);
    // Each step leaves code spans and fenced code alone: a sample is printed as written. The
    // regions are found again after the repairs, which can turn an escaped fence into a real one.
    // A step whose mark is nowhere in the note would only copy it piece by piece: it is skipped.
    using md_code_regions::map_outside;
    QString prepared = md_prepare::escape_code_bars_in_tables(note);
    if (prepared.contains(QLatin1Char('\\')))
        prepared = map_outside(prepared, md_prepare::repair_escapes, {QLatin1String("\\")});
    using md_code_regions::holds;
    if (holds(prepared, QLatin1String("[[")))
        prepared = map_outside(prepared, [](const QString &part) {
            return md_prepare::escape_wiki_link_bars(md_prepare::rewrite_wiki_embeds(part));
        }, {QLatin1String("[[")});
    // Attachment links, paperclip spans and "&nbsp;" must reach the output exactly as written,
    // where the converter would escape them: they travel as opaque tokens.
    md_prepare::PlaceholderMap placeholders;
    if (holds(prepared, QLatin1String("<a href=\"attachment://")) || holds(prepared, QLatin1String("<span"))
        || holds(prepared, QLatin1String("&nbsp;")))
        prepared = map_outside(prepared, [&placeholders](const QString &part) {
            return md_prepare::shield_raw_html(part, placeholders);
        }, {QLatin1String("<a href=\"attachment://"), QLatin1String("<span"), QLatin1String("&nbsp;")});

    QString html;
    try {
        MarkdownConverter converter({std::make_shared<TanduInternalExtension>()});
        converter.set_source_positions(source_lines);
        converter.set_note_targets(source_lines); // read mode opens notes; documents cannot
        html = converter.convert(prepared);
    } catch (const std::exception &e) {
        diag(QString("Markdown Error: %1").arg(QString::fromUtf8(e.what())));
        // Shown as text: the exporters load the result as HTML, where raw Markdown would run its
        // lines together and lose whatever follows a "<". The tokens survive the escaping.
        html = "<pre>" + prepared.toHtmlEscaped() + "</pre>";
    }
    return md_prepare::restore(html, placeholders);
}
