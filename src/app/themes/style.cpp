#include "app/themes/style.h"

#include <QStringList>

namespace {

struct ButtonColours {
    const char *background;
    const char *text;
    const char *border;
    const char *weight;
    const char *hover;
    const char *pressed; // the whole declaration block of the pressed state
};

ButtonColours button_colours(bool dark, const QString &role)
{
    if (dark) {
        if (role == QLatin1String("primary"))
            return {"#3b82f6", "white", "none", "600", "#2563eb", "background-color: #1d4ed8;"};
        if (role == QLatin1String("danger"))
            return {"#ef4444", "white", "none", "600", "#dc2626", "background-color: #b91c1c;"};
        return {"#27272a", "#e4e4e7", "1px solid #3f3f46", "500", "#3f3f46",
                "background-color: #52525b;"};
    }
    if (role == QLatin1String("primary"))
        return {"#2563eb", "white", "none", "600", "#1d4ed8", "background-color: #1e40af;"};
    if (role == QLatin1String("danger"))
        return {"#dc2626", "white", "none", "600", "#b91c1c", "background-color: #991b1b;"};
    return {"#ffffff", "#18181b", "1px solid #e4e4e7", "500", "#f4f4f5",
            "background-color: #e4e4e7; border-color: #d4d4d8;"};
}

} // namespace

bool is_dark_style_theme(const QString &theme)
{
    static const QStringList dark{"Dark", "Dracula", "AnuPpuccin"};
    return dark.contains(theme);
}

bool is_dark_card_theme(const QString &theme)
{
    return is_dark_style_theme(theme) || theme == QLatin1String("Midnight Gold");
}

QString button_style(const QString &theme, const QString &role)
{
    const ButtonColours c = button_colours(is_dark_style_theme(theme), role);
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
        .arg(QLatin1String(c.background), QLatin1String(c.text), QLatin1String(c.border),
             QLatin1String(c.weight), QLatin1String(c.hover), QLatin1String(c.pressed));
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
    const char *selected = is_dark_style_theme(theme) ? "#3b82f6" : "#2563eb";
    return QStringLiteral("QListWidget::item {\n"
                          "    padding: 10px;\n"
                          "    border-radius: 8px;\n"
                          "}\n"
                          "QListWidget::item:selected {\n"
                          "    background-color: %1;\n"
                          "    color: white;\n"
                          "}\n")
        .arg(QLatin1String(selected));
}
