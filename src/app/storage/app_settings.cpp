#include "app/storage/app_settings.h"

#include "app/storage/config_manager.h"
#include "app/utils/diagnostics.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>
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

// ---- vault sessions -----------------------------------------------------------------------------

QString SessionSetting::key_for(const QString &vault_root) const
{
    // A path holds the separators QSettings reads as groups; its hash is one flat, stable name.
    const QByteArray hash = QCryptographicHash::hash(vault_root.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QLatin1String(group) + u'/' + QString::fromLatin1(hash);
}

std::optional<VaultSession> SessionSetting::read(const QString &vault_root) const
{
    const QString text = QSettings().value(key_for(vault_root)).toString();
    if (text.isEmpty())
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject root = json.object();
    // An entry for another root under the same hash, or one edited by hand into something else,
    // is not this vault's session.
    if (!json.isObject() || root.value(QLatin1String("vault")).toString() != vault_root)
        return std::nullopt;
    VaultSession session;
    for (const QJsonValue &value : root.value(QLatin1String("tabs")).toArray()) {
        const QJsonObject tab = value.toObject();
        const QString id = tab.value(QLatin1String("note")).toString();
        if (id.isEmpty())
            continue;
        session.tabs.append({id, tab.value(QLatin1String("folder")).toBool(),
                             std::max(0, tab.value(QLatin1String("cursor")).toInt()),
                             std::max(0, tab.value(QLatin1String("top")).toInt())});
    }
    session.current = std::clamp(root.value(QLatin1String("current")).toInt(), 0,
                                 std::max(0, int(session.tabs.size()) - 1));
    session.sidebar_width = std::max(0, root.value(QLatin1String("sidebar_width")).toInt());
    return session;
}

void SessionSetting::write(const QString &vault_root, const VaultSession &session) const
{
    QJsonArray tabs;
    for (const SessionTab &tab : session.tabs) {
        QJsonObject entry{{QLatin1String("note"), tab.note_id},
                          {QLatin1String("cursor"), tab.cursor},
                          {QLatin1String("top"), tab.top}};
        if (tab.is_folder)
            entry.insert(QLatin1String("folder"), true);
        tabs.append(entry);
    }
    const QJsonObject root{{QLatin1String("vault"), vault_root},
                           {QLatin1String("tabs"), tabs},
                           {QLatin1String("current"), session.current},
                           {QLatin1String("sidebar_width"), session.sidebar_width}};
    QSettings settings;
    settings.setValue(key_for(vault_root), QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
    settings.sync();
}

QString app_config_folder()
{
    return QFileInfo(QSettings().fileName()).absolutePath();
}
