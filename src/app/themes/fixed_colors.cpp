/*
 * Gathers the colours that do not follow the chosen theme into one constant table, filled on the
 * first call to fixed_colors() and shared afterwards. Nearly all are literals written here, so
 * editing a theme leaves them alone. The exception is the callout boxes of exported documents,
 * which are copied from the Light theme during that first build.
 */
#include "app/themes/fixed_colors.h"

#include "app/themes/theme_manager.h"

using namespace Qt::StringLiterals;

namespace {

FixedColors build()
{
    FixedColors c;
    // The splash keeps the AnuPpuccin card whatever theme the user chose.
    c.splash = {
        .background = u"#1e1e2e"_s,
        .border = u"#313244"_s,
        .text = u"#cdd6f4"_s,
        .status_text = u"#a6adc8"_s,
        .logo_text = u"#cba6f7"_s,
        .bar = u"#313244"_s,
        .bar_chunk = u"#cba6f7"_s,
        .shadow = QColor(0, 0, 0, 80),
    };
    c.setup = {
        .background = u"#2b2b2b"_s,
        .text = u"#ffffff"_s,
        .label = u"#ddd"_s,
        .title = u"#fff"_s,
        .subtitle = u"#aaa"_s,
        .version = u"#666"_s,
        .choice = u"#3d3d3d"_s,
        .choice_border = u"#555"_s,
        .choice_text = u"white"_s,
        .choice_hover = u"#4d4d4d"_s,
        .choice_hover_border = u"#777"_s,
        .choice_pressed = u"#222"_s,
        .field = u"#3d3d3d"_s,
        .field_border = u"#555"_s,
        .field_text = u"white"_s,
        .action = u"#007acc"_s,
        .action_text = u"white"_s,
        .action_hover = u"#0098ff"_s,
        .secondary_action = u"#444"_s,
    };
    c.swatch = {
        .border = u"#555555"_s,
        .text_on_light = u"black"_s,
        .text_on_dark = u"white"_s,
        .initial_background = QColor(Qt::white),
        .initial_text = QColor(Qt::black),
    };
    c.unthemed_code_background = QColor(u"#EEF1F4"_s);
    // The blocks are read through ThemeManager, so nothing that get_colors() runs may call
    // fixed_colors(): re-entering a local static while it is being initialised is undefined
    // behaviour. The code map has no "default" entry, so color() returns empty text for a key it
    // lacks, such as "inline_code".
    c.document = {
        .table_border = u"#a1a1aa"_s,
        .code_border = u"#d4d4d8"_s,
        .code_background = u"#f4f4f5"_s,
        .inline_code = u"#c2410c"_s,
        .link = u"#2563eb"_s,
        .quote_border = u"#2563eb"_s,
        .quote_text = u"#52525b"_s,
        .mark = u"#fef08a"_s,
        .page_background = u"#ffffff"_s,
        .page_text = u"#000000"_s,
        // In the manner of the usual defaults of code highlighters, readable on paper.
        .code = {{"keyword", "#008000"}, {"keyword_pseudo", "#008000"}, {"string", "#BA2121"},
                 {"comment", "#3D7B7B"}, {"function", "#0000FF"},       {"class", "#0000FF"},
                 {"number", "#666666"},  {"operator", "#666666"},       {"decorator", "#AA22FF"}},
        .blocks = ThemeManager::get_colors(u"Light"_s).blocks,
    };
    // The last number is alpha out of 255: 70 mixes in about 27 percent of the tint and 40 about
    // 16 percent, leaving the note's text and background visible.
    c.comparison = {
        .changed = QColor(234, 179, 8, 70),
        .removed = QColor(239, 68, 68, 70),
        .added = QColor(34, 197, 94, 70),
        .elsewhere = QColor(128, 128, 128, 40),
    };
    return c;
}

} // namespace

const FixedColors &fixed_colors()
{
    static const FixedColors colors = build();
    return colors;
}
