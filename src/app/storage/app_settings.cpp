#include "app/storage/app_settings.h"

#include "app/storage/config_manager.h"

#include <QFileInfo>
#include <QSettings>

#include <atomic>

namespace settings_detail {

namespace {
std::atomic<quint64> app_writes{0};
} // namespace

quint64 app_revision()
{
    return app_writes.load();
}

QVariant read_app(const char *key, const QVariant &fallback)
{
    return QSettings().value(QLatin1String(key), fallback);
}

void write_app(const char *key, const QVariant &value)
{
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    // Written through at once: the next start, or a second window, reads the file.
    settings.sync();
    ++app_writes;
}

QVariant read_vault(const ConfigManager &config, const char *key, const QVariant &fallback)
{
    return config.get(QLatin1String(key), fallback);
}

void write_vault(ConfigManager &config, const char *key, const QVariant &value)
{
    config.save_config(QLatin1String(key), value);
}

} // namespace settings_detail

QString app_config_folder()
{
    return QFileInfo(QSettings().fileName()).absolutePath();
}
