#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>

// The title bar's line icons are drawn in one colour chosen by the theme: the SVG files keep a single
// grey that cannot suit a light bar and a dark one alike. The icon is rendered at size (and twice
// that, for high-density screens) and every painted pixel takes the colour, keeping its coverage,
// so antialiased edges stay smooth. Qt derives the disabled look from the result as usual.
QIcon tinted_icon(const QIcon &source, const QSize &size, const QColor &color);
