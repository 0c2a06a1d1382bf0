#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

class ConfigManager;

// Every key of the two settings stores, each with its default and typed reader and writer. Whatever
// reads or writes a setting goes through the declarations below, so a key's spelling and default
// live in one line.
//
// - Application settings: QSettings under organisation "TanduApp", application "Tandu" (on Linux
//   the INI file TanduApp/Tandu.conf). Each read or write uses a fresh QSettings; a write is synced
//   at once.
// - Vault settings: "config.json" in the vault root, through the vault's ConfigManager.
//
// The value type of a declaration is the type the store keeps: QString values are written as text,
// bool and int ones as what QSettings or the JSON writer make of them. Other tools and older vaults
// read these files, so a key's name, type and default never change once released.
//
// To add a setting, declare it in its namespace below, with a line on what it holds and who reads it.

namespace settings_detail {

// The value as a QString default: declarations hold their defaults as constant text.
template <typename T>
struct Default {
    using type = T;
    static T value(type fallback) { return fallback; }
};
template <>
struct Default<QString> {
    using type = const char *;
    static QString value(type fallback) { return QString::fromUtf8(fallback); }
};

QVariant read_app(const char *key, const QVariant &fallback);
void write_app(const char *key, const QVariant &value);
// Counts the writes of application settings, so a reader on a hot path (the embed resolver, once
// per reference) can keep a value until it changes instead of opening the settings each time.
quint64 app_revision();
QVariant read_vault(const ConfigManager &config, const char *key, const QVariant &fallback);
void write_vault(ConfigManager &config, const char *key, const QVariant &value);

} // namespace settings_detail

// One key of the application settings.
template <typename T>
struct AppSetting {
    const char *key;
    typename settings_detail::Default<T>::type fallback;

    QString name() const { return QString::fromLatin1(key); }
    T default_value() const { return settings_detail::Default<T>::value(fallback); }
    // The value as stored, in whatever type the file gives back, or the default when absent. For
    // readers that check a value from a hand-edited file before they trust it.
    QVariant stored() const { return settings_detail::read_app(key, QVariant::fromValue(default_value())); }
    T read() const { return stored().template value<T>(); }
    void write(const T &value) const { settings_detail::write_app(key, QVariant::fromValue(value)); }
};

// One key of a vault's config.json.
template <typename T>
struct VaultSetting {
    const char *key;
    typename settings_detail::Default<T>::type fallback;

    QString name() const { return QString::fromLatin1(key); }
    T default_value() const { return settings_detail::Default<T>::value(fallback); }
    // The cached value as the file holds it (a JSON null is a null QVariant), or the default when the
    // key is absent.
    QVariant stored(const ConfigManager &config) const
    {
        return settings_detail::read_vault(config, key, QVariant::fromValue(default_value()));
    }
    T read(const ConfigManager &config) const { return stored(config).template value<T>(); }
    // Sets the key and rewrites the file.
    void write(ConfigManager &config, const T &value) const
    {
        settings_detail::write_vault(config, key, QVariant::fromValue(value));
    }
    // The key and value as one entry of ConfigManager::save_config(items), for several keys in one write.
    std::pair<QString, QVariant> item(const T &value) const { return {name(), QVariant::fromValue(value)}; }
};

// One open tab of a vault's window: the note (or folder) it shows and where the user was in it.
struct SessionTab {
    QString note_id;
    bool is_folder = false;
    int cursor = 0; // a position in the editor's document
    int top = 0;    // the position of the text at the top of the view: the scroll, at any width
    friend bool operator==(const SessionTab &, const SessionTab &) = default;
};

// What a vault's window showed when it last closed, for the next start to come back to.
struct VaultSession {
    QList<SessionTab> tabs; // in tab order
    int current = 0;        // index into tabs
    int sidebar_width = 0;  // pixels; 0 when none was recorded
    friend bool operator==(const VaultSession &, const VaultSession &) = default;
};

// The sessions of every vault, in the application settings, one entry per vault root. They belong
// to this machine (its screen, what its user had open), so they stay out of config.json, which the
// machines of a synced vault share. Each entry is one JSON text under "<group>/<hash of the root>",
// holding the root itself as well, so the file says which vault an entry is for.
struct SessionSetting {
    const char *group;

    // The settings key of a vault's entry.
    QString key_for(const QString &vault_root) const;
    // No value when nothing was recorded for the vault, or the entry cannot be read.
    std::optional<VaultSession> read(const QString &vault_root) const;
    void write(const QString &vault_root, const VaultSession &session) const;
};
// The folder of the application settings file (~/.config/TanduApp on Linux): files of the
// application's own that every vault shares, such as the personal word list, live beside it.
QString app_config_folder();

// The theme both stores fall back on.
inline constexpr char kDefaultTheme[] = "Dark";

namespace app_settings {

// The theme name; start-up, the modern dialogs and a newly built editor area go by it.
inline constexpr AppSetting<QString> theme{"theme", kDefaultTheme};
// The four custom colours: colour text, or empty for the theme's own colour.
inline constexpr AppSetting<QString> theme_custom_editor_bg{"theme_custom_editor_bg", ""};
inline constexpr AppSetting<QString> theme_custom_sidebar_bg{"theme_custom_sidebar_bg", ""};
inline constexpr AppSetting<QString> theme_custom_text_color{"theme_custom_text_color", ""};
inline constexpr AppSetting<QString> theme_custom_global_bg{"theme_custom_global_bg", ""};
// The vault opened at start-up; never a draft vault.
inline constexpr AppSetting<QString> last_vault_path{"last_vault_path", ""};
// The folder, relative to the vault root, that pasted images are saved in; "/" is the root itself.
inline constexpr AppSetting<QString> attachment_folder{"attachment_folder", "/"};
// The text size of every note editor in points (Ctrl++ / Ctrl+-): one for the whole application,
// whichever vault is open; headings scale with it.
inline constexpr AppSetting<int> text_font_size{"text_font_size", 14};
// Each vault's open tabs, their cursors and scroll positions, and the sidebar width.
inline constexpr SessionSetting vault_session{"vault_sessions"};
// "Herramientas → Ortografía": whether the editors underline misspelt words, and the dictionary
// (a Hunspell name such as "es_ES") notes without a `lang` of their own are checked with; empty,
// or a dictionary no longer installed, means Spanish when installed, else the first one.
inline constexpr AppSetting<bool> spell_check{"spell_check", true};
inline constexpr AppSetting<QString> spell_dictionary{"spell_dictionary", ""};

// The theme and its four colours, in the order theme files and "Guardar y Aplicar" write them.
inline constexpr AppSetting<QString> theme_keys[] = {theme, theme_custom_editor_bg, theme_custom_sidebar_bg,
                                                     theme_custom_text_color, theme_custom_global_bg};

} // namespace app_settings

namespace vault_settings {

// The vault's theme, applied when its window is built.
inline constexpr VaultSetting<QString> theme{"theme", kDefaultTheme};
inline constexpr VaultSetting<QString> theme_custom_editor_bg{"theme_custom_editor_bg", ""};
inline constexpr VaultSetting<QString> theme_custom_sidebar_bg{"theme_custom_sidebar_bg", ""};
inline constexpr VaultSetting<QString> theme_custom_text_color{"theme_custom_text_color", ""};
inline constexpr VaultSetting<QString> theme_custom_global_bg{"theme_custom_global_bg", ""};
// The note id last shown; ConfigManager::last_opened_note() gives it only when it is safe to open.
inline constexpr VaultSetting<QString> last_opened_note{"last_opened_note", ""};
// QWidget::saveGeometry and QMainWindow::saveState as lower-case hexadecimal text.
inline constexpr VaultSetting<QString> window_geometry{"window_geometry", ""};
inline constexpr VaultSetting<QString> window_state{"window_state", ""};

// The same order as app_settings::theme_keys.
inline constexpr VaultSetting<QString> theme_keys[] = {theme, theme_custom_editor_bg, theme_custom_sidebar_bg,
                                                       theme_custom_text_color, theme_custom_global_bg};

} // namespace vault_settings
