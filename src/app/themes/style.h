#pragma once

#include <QString>

// Stylesheet helpers shared by the modern dialogs and the dialogs built on them. Each takes a theme
// name and returns stylesheet text. Their dark group is "Dark", "Dracula" and "AnuPpuccin"; every
// other name, "Midnight Gold" included, takes the light colours (the dialog card groups differently).

// A QPushButton rule for the role "primary", "danger" or "normal" (any other role counts as normal).
QString button_style(const QString &theme, const QString &role = QStringLiteral("normal"));

// A QLineEdit rule: shape only, no colours, so the field follows the application palette.
QString input_style(const QString &theme);

// Rules for the items of a QListWidget, with the selected item in the theme's accent colour.
QString list_style(const QString &theme);

// True for the themes whose buttons and list selection take the dark colours above.
bool is_dark_style_theme(const QString &theme);

// True for the themes whose dialog card (and the controls drawn on it) is dark: the group above
// plus "Midnight Gold", whose card is dark while its buttons are light.
bool is_dark_card_theme(const QString &theme);
