#pragma once

#include "app/themes/base_theme.h"
#include "app/themes/block_colors.h"

#include <QColor>
#include <QString>

// The colours that stay the same under every theme: the surfaces shown before a theme applies (the
// splash and the first-run dialogs), the paper of the exported documents, and the colours that frame
// a colour the user picked. Stylesheet values are colour text, painted ones QColors, as in
// theme_colors.h.

// The splash window.
struct SplashColors {
    QString background;
    QString border;
    QString text;
    QString status_text;
    QString logo_text; // the letter shown when the logo file is missing
    QString bar;       // the progress bar's groove
    QString bar_chunk;
    QColor shadow;
};

// The first-run dialog and the dialog that creates a vault from it.
struct SetupColors {
    QString background;
    QString text;
    QString label;
    QString title;
    QString subtitle;
    QString version;
    QString choice;        // the first-run dialog's three large choice buttons
    QString choice_border;
    QString choice_text;
    QString choice_hover;
    QString choice_hover_border;
    QString choice_pressed;
    QString field;         // text fields of the create dialog
    QString field_border;
    QString field_text;
    QString action;        // the create dialog's buttons
    QString action_text;
    QString action_hover;
    QString secondary_action; // its "Examinar..." and "Cancelar"
};

// The theme dialog's colour buttons, which show the colour the user picked.
struct SwatchColors {
    QString border;
    QString text_on_light; // the colour's own text when the colour is light
    QString text_on_dark;
    QColor initial_background; // what the colour picker opens on when no colour is set
    QColor initial_text;
};

// The exported documents, on white paper whatever the theme.
struct DocumentColors {
    QString table_border;
    QString code_border;
    QString code_background;
    QString inline_code;
    QString link;
    QString quote_border;
    QString quote_text;
    QString mark;            // behind highlighted text (==texto==)
    QString page_background; // the PDF page when its stylesheet names no colours
    QString page_text;
    SyntaxColors code;       // highlighted code, by the lexer's colour keys; keys without a colour are plain
    BlockColors blocks;      // callout boxes: the light theme's, made for white paper
};

// The tints of the comparison of two versions of a note, see-through so that they read on the
// background of every theme.
struct ComparisonColors {
    QColor changed;   // a line that differs on both sides
    QColor removed;   // on the left, a line only the left side has
    QColor added;     // on the right, a line only the right side has
    QColor elsewhere; // the gap facing the other side's line, and the folded runs of equal lines
};

struct FixedColors {
    SplashColors splash;
    SetupColors setup;
    SwatchColors swatch;
    QColor unthemed_code_background; // code in an editor no theme has been applied to yet
    DocumentColors document;
    ComparisonColors comparison;
};

// Built on first use, never changed afterwards: safe from any thread.
const FixedColors &fixed_colors();
