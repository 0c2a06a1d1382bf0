#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

// Stylesheet helpers shared by the modern dialogs and the dialogs built on them. Each takes a theme
// name and returns stylesheet text; the colours are the theme's (ThemeColors::buttons and accent).

// A QPushButton rule for the role "primary", "danger" or "normal" (any other role counts as normal).
QString button_style(const QString &theme, const QString &role = QStringLiteral("normal"));

// A QLineEdit rule: shape only, no colours, so the field follows the application palette.
QString input_style(const QString &theme);

// Rules for the items of a QListWidget, with the selected item in the theme's accent colour.
QString list_style(const QString &theme);

// The stylesheet text with each "{name}" replaced by its value, for stylesheets written out whole
// with named colour slots: fill_slots("QLabel { color: {text}; }", {{"text", colors.text}}).
QString fill_slots(QString css, std::initializer_list<std::pair<const char *, QString>> values);
