#pragma once

#include "app/storage/app_settings.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <stdexcept>

class ConfigManager;

// The theme choice as the two settings stores and theme files hold it: a theme name and four
// custom colours, each colour text or empty for the theme's own colour.
struct ThemeValues {
    QString theme = app_settings::theme.default_value();
    QString editor_bg;
    QString sidebar_bg;
    QString text_color;
    QString global_bg;
};

// The five keys, in the order theme files and "Guardar y Aplicar" write them (the names of
// app_settings::theme_keys, which both settings stores use too).
const QStringList &theme_setting_keys();
// The four colour keys ("theme_custom_editor_bg", "theme_custom_sidebar_bg", "theme_custom_text_color",
// "theme_custom_global_bg").
const QStringList &custom_color_keys();

// Custom colours are pasted into widget stylesheets, so a value that is not a colour could rewrite
// the whole window's look ("#fff; } QWidget { ... }"). Whatever reads one from a store or a file
// passes it through here: empty and valid colours (as QColor reads them) come back as written; an
// invalid value prints "WARNING: ignored invalid colour {key}: {value}" and counts as empty.
QString checked_custom_color(const QString &key, const QVariant &value);
// A custom colour from the application settings, checked.
QString app_custom_color(const AppSetting<QString> &setting);
// A custom colour from a vault's config.json (which may have come from elsewhere), checked.
QString config_custom_color(const ConfigManager &config, const VaultSetting<QString> &setting);
bool is_valid_custom_color(const QString &value);

class ThemeFileError : public std::runtime_error {
public:
    explicit ThemeFileError(const QString &message);
    QString message() const;
};

// The theme file: one JSON object with the five keys in order, every value a string, indented by
// four spaces, pure ASCII (\u escapes), no final line break.
QByteArray theme_file_bytes(const ThemeValues &values);
// Writes exactly to path (no extension added), replacing it only once complete (the shared atomic
// write of notes: a failure keeps the old file). Throws ThemeFileError.
void write_theme_file(const QString &path, const ThemeValues &values);
// Reads any JSON object, bounded as config.json is (1 MiB, 32 levels); throws ThemeFileError when
// the file is unreadable, too large or deep, not JSON or not an object.
nlohmann::ordered_json read_theme_file(const QString &path);
