/*
 * Replaces each matched database image tag with a styled img inside a div that adds vertical
 * space. The extension only registers the pattern; the converter's inline patterns then own the
 * processor.
 */
#include "app/markdown/tandu_internal_extension.h"

#include "app/markdown/markdown_converter.h"

InternalImageProcessor::InternalImageProcessor()
    : InlinePattern(R"re((<img\s+src="image://db/(\d+)"\s*/>))re", "image://db/")
{
}

HtmlElement InternalImageProcessor::handle_match(const QRegularExpressionMatch &match) const
{
    // Group 1 is the whole tag and group 2 the digits, so the address is rebuilt from the number
    // alone.
    HtmlElement image{"img",
                      {{"src", "image://db/" + match.captured(2)},
                       {"style", "max-width: 600px; border-radius: 12px; margin-top: 15px; "
                                 "margin-bottom: 15px;"}},
                      {},
                      {}};
    HtmlElement block{"div", {{"style", "margin: 10px 0;"}}, {}, {}};
    block.children.push_back(std::move(image));
    return block;
}

void TanduInternalExtension::extend_markdown(MarkdownConverter &md)
{
    md.inline_patterns().register_pattern(std::make_unique<InternalImageProcessor>(), "tandu_image",
                                          180);
}
