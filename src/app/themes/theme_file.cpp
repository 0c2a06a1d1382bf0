/*
 * Turns a theme choice into JSON text and back, and filters custom colours as they come out of the
 * settings stores. Writing runs from ThemeValues through theme_file_bytes to an atomic write.
 * Reading stops at the parsed object, so its caller still has to pass the colours in it through
 * checked_custom_color. Storage failures in both directions come out as ThemeFileError with the
 * path appended.
 */
#include "app/themes/theme_file.h"

#include "app/storage/atomic_write.h"
#include "app/storage/bounded_json.h"
#include "app/utils/diagnostics.h"

#include <QColor>

using nlohmann::ordered_json;

const QStringList &theme_setting_keys()
{
    static const QStringList keys = [] {
        QStringList names;
        for (const AppSetting<QString> &setting : app_settings::theme_keys)
            names << setting.name();
        return names;
    }();
    return keys;
}

const QStringList &custom_color_keys()
{
    // Drops the first key, the theme name, which holds as long as app_settings::theme_keys lists
    // the theme first.
    static const QStringList keys = theme_setting_keys().mid(1);
    return keys;
}

bool is_valid_custom_color(const QString &value)
{
    // QColor treats empty text as invalid, so "use the theme's own colour" needs its own test.
    return value.isEmpty() || QColor(value).isValid();
}

QString checked_custom_color(const QString &key, const QVariant &value)
{
    if (value.isNull())
        return {};
    const QString text = value.toString();
    if (value.typeId() == QMetaType::QString && is_valid_custom_color(text))
        return text;
    // A value with no text form, such as a list, is reported by its type name so the message is
    // not left blank.
    diag(QStringLiteral("WARNING: ignored invalid colour %1: %2")
             .arg(key, text.isEmpty() ? QString("<%1>").arg(QLatin1String(value.typeName())) : text));
    return {};
}

QString app_custom_color(const AppSetting<QString> &setting)
{
    return checked_custom_color(setting.name(), setting.stored());
}

QString config_custom_color(const ConfigManager &config, const VaultSetting<QString> &setting)
{
    return checked_custom_color(setting.name(), setting.stored(config));
}

ThemeFileError::ThemeFileError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString ThemeFileError::message() const
{
    return QString::fromStdString(what());
}

QByteArray theme_file_bytes(const ThemeValues &values)
{
    // Same order as theme_setting_keys(), because the loop pairs the two by index; a new key needs
    // its text here too.
    const QString texts[] = {values.theme, values.editor_bg, values.sidebar_bg, values.text_color, values.global_bg};
    ordered_json doc = ordered_json::object();
    for (int i = 0; i < theme_setting_keys().size(); ++i)
        doc[theme_setting_keys()[i].toStdString()] = texts[i].toStdString();
    // ensure_ascii: every character outside ASCII becomes a \u escape of its UTF-16 units.
    return QByteArray::fromStdString(doc.dump(4, ' ', true));
}

void write_theme_file(const QString &path, const ThemeValues &values)
{
    const atomic_write::Result written = atomic_write::write_file(path, theme_file_bytes(values));
    if (!written.ok())
        throw ThemeFileError(written.error + ": " + path);
}

ordered_json read_theme_file(const QString &path)
{
    ordered_json doc;
    try {
        doc = bounded_json::read_file(path);
    } catch (const bounded_json::Error &e) {
        throw ThemeFileError(e.message() + ": " + path);
    }
    if (!doc.is_object())
        throw ThemeFileError(QStringLiteral("el archivo no contiene un objeto JSON"));
    return doc;
}
