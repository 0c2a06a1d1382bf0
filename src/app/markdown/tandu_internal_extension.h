#pragma once

#include "app/markdown/markdown_extension.h"

// Database-style image references, <img src="image://db/N"/>, shown as a rounded image in a
// spaced block.
class InternalImageProcessor : public InlinePattern {
public:
    InternalImageProcessor();
    HtmlElement handle_match(const QRegularExpressionMatch &match) const override;
};

// The program's own extension: registers InternalImageProcessor as "tandu_image", priority 180.
class TanduInternalExtension : public MarkdownExtension {
public:
    void extend_markdown(MarkdownConverter &md) override;
};
