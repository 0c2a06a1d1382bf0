#include "app/storage/app_settings.h"

#include "app/storage/config_manager.h"
#include "app/utils/diagnostics.h"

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
    // The file is written to a temporary file beside it and renamed over it, never rewritten in
    // place, so a failed write (a full disk) keeps the old settings whole.
    settings.setAtomicSyncRequired(true);
    settings.setValue(QLatin1String(key), value);
    // Written through at once: the next start, or a second window, reads the file.
    settings.sync();
    ++app_writes;
    if (settings.status() != QSettings::NoError)
        diag(QStringLiteral("Error saving settings %1: the file could not be written (full disk or no permission); "
                            "it keeps its previous contents")
                 .arg(settings.fileName()));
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
