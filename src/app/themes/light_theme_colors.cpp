#include "app/themes/light_theme.h"

using namespace Qt::StringLiterals;

// The zinc greys with blue accents that the light theme and, in their dark form, most other themes
// use for the surfaces of theme_colors.h. A theme starts from one of the two sets and changes what
// it draws differently.

namespace {

// What both sets share: the title bar's buttons (but their icons' colour), the tabs' close buttons,
// the editor's pages and the highlighter's own formats look the same under every theme, and the
// placeholder picture and the PDF page are light.
ThemeColors common_colors()
{
    ThemeColors c;
    c.accent_text = u"white"_s;
    c.controls.file_button = {.background = u"#52525b"_s, .text = u"white"_s, .hover = u"#71717a"_s};
    c.controls.hint = u"gray"_s;
    c.title_bar = {
        .window_button_hover = u"#e5e5e5"_s,
        .window_button_pressed = u"#cccccc"_s,
        .close_hover = u"#c42b1c"_s,
        .close_pressed = u"#a52313"_s,
        .close_text = u"white"_s,
        .small_button_hover = u"rgba(0, 0, 0, 0.1)"_s,
        .search_border = u"rgba(128, 128, 128, 0.3)"_s,
        .search_background = u"rgba(255, 255, 255, 0.1)"_s,
        .search_focus_border = u"#3b82f6"_s,
        .search_focus_background = u"rgba(255, 255, 255, 0.2)"_s,
    };
    c.tabs = {
        .close_text = u"#888"_s,
        .close_hover_background = u"rgba(239, 68, 68, 0.2)"_s,
        .close_hover_text = u"#ef4444"_s,
        .close_pressed_background = u"rgba(239, 68, 68, 0.3)"_s,
    };
    c.editor = {
        .status_text = u"#888"_s,
        .folder_text = u"gray"_s,
        .image_placeholder = QColor(u"#f4f4f5"_s),
        .image_placeholder_text = QColor(u"#a1a1aa"_s),
        .copy_button_text = u"#d4d4d8"_s,
        .find_match = QColor(250, 204, 21, 110),
        .find_current = QColor(249, 115, 22, 170),
    };
    c.highlighter = {
        .headings = {QColor(u"#3b82f6"_s), QColor(u"#60a5fa"_s), QColor(u"#93c5fd"_s), QColor(u"#a1a1aa"_s)},
        .header_link = QColor(u"#4A90E2"_s),
        .active_marker = QColor(u"gray"_s),
        .fence = QColor(u"#808080"_s),
        .code_on_dark = QColor(u"#D0D0D0"_s),
        .misspelt = QColor(u"#dc2626"_s),
    };
    c.pdf_page = {.background = u"#FAFAFA"_s, .text = u"#202020"_s, .border = u"#C0C0C0"_s};
    return c;
}

} // namespace

ThemeColors LightTheme::_zinc_light_colors()
{
    ThemeColors c = common_colors();
    c.card = {.background = u"#ffffff"_s, .border = u"#e4e4e7"_s, .title = u"#18181b"_s,
              .message = u"#52525b"_s, .shadow = QColor(0, 0, 0, 40)};
    c.buttons = {
        .primary = {.background = u"#2563eb"_s, .text = u"white"_s, .hover = u"#1d4ed8"_s, .pressed = u"#1e40af"_s},
        .danger = {.background = u"#dc2626"_s, .text = u"white"_s, .hover = u"#b91c1c"_s, .pressed = u"#991b1b"_s},
        .normal = {.background = u"#ffffff"_s, .text = u"#18181b"_s, .border = u"#e4e4e7"_s,
                   .hover = u"#f4f4f5"_s, .pressed = u"#e4e4e7"_s, .pressed_border = u"#d4d4d8"_s},
    };
    c.accent = u"#2563eb"_s;
    c.controls.background = u"#ffffff"_s;
    c.controls.text = u"#18181b"_s;
    c.controls.border = u"#e4e4e7"_s;
    c.controls.hover = u"#f4f4f5"_s;
    c.controls.groove = u"#f4f4f5"_s;
    // Each theme's callout accents come from its own palette, so a callout reads as part of it.
    c.blocks = {
        .quote_bar = QColor(u"#d4d4d8"_s),
        .front_matter_text = QColor(u"#71717a"_s),
        .front_matter_fill = QColor(u"#f4f4f5"_s),
        .callouts = {QColor(u"#2563eb"_s), QColor(u"#0891b2"_s), QColor(u"#16a34a"_s), QColor(u"#d97706"_s),
                     QColor(u"#dc2626"_s), QColor(u"#7c3aed"_s), QColor(u"#71717a"_s)},
        .callout_fill_alpha = 0.08,
    };
    // Contrast of at least 3:1 on the #f4f4f5 bar and the white page.
    c.title_bar.icon = QColor(u"#52525b"_s);
    c.editor.rule = QColor(u"#71717a"_s);
    return c;
}

ThemeColors LightTheme::_zinc_dark_colors()
{
    ThemeColors c = common_colors();
    c.card = {.background = u"#18181b"_s, .border = u"#3f3f46"_s, .title = u"#e4e4e7"_s,
              .message = u"#a1a1aa"_s, .shadow = QColor(0, 0, 0, 100)};
    c.buttons = {
        .primary = {.background = u"#3b82f6"_s, .text = u"white"_s, .hover = u"#2563eb"_s, .pressed = u"#1d4ed8"_s},
        .danger = {.background = u"#ef4444"_s, .text = u"white"_s, .hover = u"#dc2626"_s, .pressed = u"#b91c1c"_s},
        .normal = {.background = u"#27272a"_s, .text = u"#e4e4e7"_s, .border = u"#3f3f46"_s,
                   .hover = u"#3f3f46"_s, .pressed = u"#52525b"_s},
    };
    c.accent = u"#3b82f6"_s;
    c.controls.background = u"#27272a"_s;
    c.controls.text = u"#e4e4e7"_s;
    c.controls.border = u"#3f3f46"_s;
    c.controls.hover = u"#3f3f46"_s;
    c.controls.groove = u"#27272a"_s;
    c.blocks = {
        .quote_bar = QColor(u"#52525b"_s),
        .front_matter_text = QColor(u"#a1a1aa"_s),
        .front_matter_fill = QColor(u"#18181b"_s),
        .callouts = {QColor(u"#60a5fa"_s), QColor(u"#22d3ee"_s), QColor(u"#4ade80"_s), QColor(u"#fbbf24"_s),
                     QColor(u"#f87171"_s), QColor(u"#c084fc"_s), QColor(u"#a1a1aa"_s)},
        .callout_fill_alpha = 0.12,
    };
    // A brighter red: the light one sinks into dark pages.
    c.highlighter.misspelt = QColor(u"#f87171"_s);
    // The light grey fills would hide the light glyphs of the window buttons on a dark bar.
    c.title_bar.window_button_hover = u"#3f3f46"_s;
    c.title_bar.window_button_pressed = u"#52525b"_s;
    c.title_bar.icon = QColor(u"#a1a1aa"_s);
    c.editor.rule = QColor(u"#71717a"_s);
    return c;
}

const ThemeColors &LightTheme::get_colors() const
{
    static const ThemeColors colors = _zinc_light_colors();
    return colors;
}
