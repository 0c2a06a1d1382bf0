/*
 * Accepts a custom colour only when QColor can parse it; otherwise the theme's own text is
 * returned unchecked, so it may be rgba() notation.
 */
#include "app/themes/base_theme.h"

namespace {

bool usable(const QString &custom)
{
    return !custom.isEmpty() && QColor(custom).isValid();
}

} // namespace

QString BaseTheme::_custom_or(const QString &custom, const QString &own)
{
    return usable(custom) ? custom : own;
}

QString BaseTheme::_custom_or(const QString &custom, const QString &second_choice, const QString &own)
{
    return usable(custom) ? custom : _custom_or(second_choice, own);
}
