#pragma once

#include <QString>

// The order in which people expect names listed: runs of digits compare by their value ("v0.2"
// before "v0.10", "Capítulo 9" before "Capítulo 10"), letters without regard to case or accents
// ("árbol" between "arco" and "azul"). No locale is consulted, so every machine of a synced vault
// lists the same folder the same way.
namespace natural_order {

// The text the comparison works on: accents and other combining marks removed, case folded.
// Callers sorting many names compute it once per name.
QString key(const QString &text);

// Compares two keys made by key(): negative, zero or positive. Digit runs compare by value, and on
// equal value the run with fewer leading zeros first; everything else by code point.
int compare_keys(const QString &a, const QString &b);

// A strict order on the names themselves: by their keys, and names whose keys are equal ("Plan"
// and "plan") by code point, so the order never depends on the order of the input.
bool less(const QString &a, const QString &b);

// Code-point order of two texts (QString's own comparison orders UTF-16 units, which puts the
// characters beyond U+FFFF before U+E000..U+FFFF).
int compare_code_points(const QString &a, const QString &b);

} // namespace natural_order
