/*
 * Builds stylesheet text for buttons, inputs and lists, and fills named slots in text a caller
 * brings. button_style and list_style look up the theme's colours by name on each call and keep
 * nothing, so after a theme change the caller has to ask again and set the new text.
 */
#include "app/themes/style.h"

#include "app/themes/theme_manager.h"

namespace {

// The result refers into buttons, which must outlive it. Roles match exactly and by case, so
// "Primary" or an unknown role gets the normal colours.
const ButtonColors &role_colours(const DialogButtonColors &buttons, const QString &role)
{
    if (role == QLatin1String("primary"))
        return buttons.primary;
    if (role == QLatin1String("danger"))
        return buttons.danger;
    return buttons.normal;
}

} // namespace

QString button_style(const QString &theme, const QString &role)
{
    const ButtonColors &c = role_colours(ThemeManager::get_colors(theme).buttons, role);
    const bool accepting = role == QLatin1String("primary") || role == QLatin1String("danger");
    // An empty border colour means no border: the zinc primary buttons get "none", the light
    // normal one "1px solid #e4e4e7".
    const QString border = c.border.isEmpty() ? QStringLiteral("none") : QStringLiteral("1px solid ") + c.border;
    QString pressed = QStringLiteral("background-color: %1;").arg(c.pressed);
    // Without a pressed border the normal one stays; the light normal button adds #d4d4d8.
    if (!c.pressed_border.isEmpty())
        pressed += QStringLiteral(" border-color: %1;").arg(c.pressed_border);
    return QStringLiteral("QPushButton {\n"
                          "    background-color: %1;\n"
                          "    color: %2;\n"
                          "    border: %3;\n"
                          "    border-radius: 10px;\n"
                          "    padding: 0 18px;\n"
                          "    min-height: 36px;\n"
                          "    font-weight: %4;\n"
                          "}\n"
                          "QPushButton:hover {\n"
                          "    background-color: %5;\n"
                          "}\n"
                          "QPushButton:pressed {\n"
                          "    %6\n"
                          "}\n")
        .arg(c.background, c.text, border, accepting ? QStringLiteral("600") : QStringLiteral("500"), c.hover,
             pressed);
}

QString input_style(const QString &)
{
    return QStringLiteral("QLineEdit {\n"
                          "    border-radius: 10px;\n"
                          "    padding: 10px;\n"
                          "    font-size: 14px;\n"
                          "    outline: none;\n"
                          "}\n");
}

QString list_style(const QString &theme)
{
    const ThemeColors &c = ThemeManager::get_colors(theme);
    return QStringLiteral("QListWidget::item {\n"
                          "    padding: 10px;\n"
                          "    border-radius: 8px;\n"
                          "}\n"
                          "QListWidget::item:selected {\n"
                          "    background-color: %1;\n"
                          "    color: %2;\n"
                          "}\n")
        .arg(c.accent, c.accent_text);
}

QString fill_slots(QString css, std::initializer_list<std::pair<const char *, QString>> values)
{
    // Replaces each {name} in the text, one pair after another, so a value that itself contains a
    // later pair's {name} is filled too. A slot without a pair stays as it is. With the pair text
    // and #18181b, "color: {text};" becomes "color: #18181b;".
    for (const auto &[name, value] : values)
        css.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), value);
    return css;
}
