#pragma once

#include "app/themes/block_colors.h"

#include <QColor>
#include <QString>

#include <array>

// A theme's named colours for the surfaces its stylesheets do not reach: the modern dialogs and the
// controls drawn on their card, the title bar's own buttons, the tabs' close buttons, the editor's
// loading and placeholder pages, the highlighter's fixed formats and the PDF page. Each theme fills
// one ThemeColors (ThemeManager::get_colors); widgets take their colours from it instead of keeping a
// light and a dark set of their own.
//
// Values that go into stylesheets are colour text as a stylesheet takes it ("#18181b", "white",
// "rgba(0, 0, 0, 0.1)"); values that are painted directly are QColors.

// The members a set may leave out have an empty default, so designated initialisers can skip them.
struct ButtonColors {
    QString background;
    QString text;
    QString border{};         // a border colour, or empty for no border at all
    QString hover;            // background under the pointer
    QString pressed{};        // background while pressed
    QString pressed_border{}; // border colour while pressed, or empty to keep the border as it is
};

// The three button roles of the modern dialogs (button_style).
struct DialogButtonColors {
    ButtonColors primary;
    ButtonColors danger;
    ButtonColors normal;
};

// The card of the modern dialogs.
struct CardColors {
    QString background;
    QString border;
    QString title;   // the title and the labels on the card
    QString message; // the grey message under the title
    QColor shadow;
};

// Drop-down lists, text fields, plain buttons and progress bars drawn on the card (the backup and
// theme settings dialogs and the backup's progress window).
struct ControlColors {
    QString background;
    QString text;
    QString border;
    QString hover;
    QString groove;            // the empty part of a progress bar
    ButtonColors file_button;  // the theme dialog's "Importar Tema" and "Exportar Tema"
    QString hint;              // small explanatory text under a field (the options dialog)
};

// The custom title bar's own buttons and its search box before a theme styles it.
struct TitleBarColors {
    QString window_button_hover;   // minimize and maximize
    QString window_button_pressed;
    QString close_hover;
    QString close_pressed;
    QString close_text;            // the close button's cross while hovered or pressed
    QString small_button_hover;    // the menu, sidebar and search buttons
    QColor icon{};                 // the line icons of those buttons and of the mode button
    QString search_border;
    QString search_background;
    QString search_focus_border;
    QString search_focus_background;
};

// The close button on each tab.
struct TabColors {
    QString close_text;
    QString close_hover_background;
    QString close_hover_text;
    QString close_pressed_background;
};

// Pages and pictures the editor shows in place of a note, and its code blocks' copy buttons.
struct EditorColors {
    QString status_text;            // "Cargando...", an unreadable note
    QString folder_text;            // the page of a folder chosen in the tree
    QColor image_placeholder;       // the picture shown while an image loads
    QColor image_placeholder_text;
    QString copy_button_text;       // on a dark code background (a light one keeps the editor's own)
    QColor rule{};                  // a horizontal rule typed as "---"
    // Find in the note: every match in view, and the current one. See-through, so the text and
    // the code backgrounds under them stay readable on light and dark themes alike.
    QColor find_match;
    QColor find_current;
};

// The highlighter's formats that do not come from the syntax colour map.
struct HighlighterColors {
    std::array<QColor, 4> headings; // levels 1, 2, 3, and 4 and deeper
    QColor header_link;             // the target of an internal link "[[#...]]"
    QColor active_marker;           // Markdown markers shown on the line being edited
    QColor fence;                   // the ``` lines
    QColor code_on_dark;            // code lines on a dark code background
    QColor misspelt;                // the wavy underline under a misspelt word
};

// The page of an exported PDF.
struct PdfPageColors {
    QString background;
    QString text;
    QString border;
};

struct ThemeColors {
    CardColors card;
    DialogButtonColors buttons;
    QString accent;      // the selected row of a dialog's list, a progress bar's filled part
    QString accent_text; // text on the accent colour
    ControlColors controls;
    TitleBarColors title_bar;
    TabColors tabs;
    EditorColors editor;
    HighlighterColors highlighter;
    BlockColors blocks;             // quote bars, callout boxes, front matter
    PdfPageColors pdf_page;
};
