// MarkdownHighlighter: the links between notes and to the web.
#include "app/markdown/note_links.h"
#include "app/ui/editors/markdown_highlighter.h"

void MarkdownHighlighter::_highlight_links(const QString &text, bool active)
{
    if (!text.contains(QLatin1String("[[")) && !text.contains(QLatin1String("](")) && !text.contains(QLatin1String("://")))
        return;
    QTextCharFormat link;
    link.setForeground(_colors.header_link);
    link.setFontUnderline(true);
    QTextCharFormat marker;
    if (active)
        marker.setForeground(_colors.active_marker);
    const auto markers = [&](qsizetype from, qsizetype to) {
        if (to > from)
            setFormat(int(from), int(to - from), active ? marker : hidden_format);
    };
    for (const NoteLink &l : note_links::in_line(text)) {
        // Embeds are drawn in place (and hidden as references by the image rules).
        if (l.embed)
            continue;
        setFormat(int(l.label_start), int(l.label_end - l.label_start), link);
        markers(l.start, l.label_start);
        markers(l.label_end, l.end);
    }
}
