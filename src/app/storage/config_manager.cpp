#include "app/storage/config_manager.h"

#include "app/storage/app_settings.h"
#include "app/storage/atomic_write.h"
#include "app/storage/bounded_json.h"
#include "app/storage/vault_error.h"
#include "app/storage/vault_fs.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using nlohmann::ordered_json;

namespace {

const QString kLastOpenedNote = vault_settings::last_opened_note.name();

std::string to_utf8(const QString &text)
{
    return text.toStdString();
}

ordered_json to_json(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return value.toULongLong();
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        ordered_json array = ordered_json::array();
        for (const QVariant &item : value.toList())
            array.push_back(to_json(item));
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        ordered_json object = ordered_json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[to_utf8(it.key())] = to_json(it.value());
        return object;
    }
    case QMetaType::QByteArray:
        // Byte arrays only reach here as text (UTF-8); invalid sequences become U+FFFD.
        return to_utf8(QString::fromUtf8(value.toByteArray()));
    default:
        return to_utf8(value.toString());
    }
}

QVariant to_variant(const ordered_json &value)
{
    switch (value.type()) {
    case ordered_json::value_t::null:
    case ordered_json::value_t::discarded:
        return QVariant();
    case ordered_json::value_t::boolean:
        return value.get<bool>();
    case ordered_json::value_t::number_integer:
        return qlonglong(value.get<std::int64_t>());
    case ordered_json::value_t::number_unsigned:
        return qulonglong(value.get<std::uint64_t>());
    case ordered_json::value_t::number_float:
        return value.get<double>();
    case ordered_json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case ordered_json::value_t::array: {
        QVariantList list;
        for (const auto &item : value)
            list << to_variant(item);
        return list;
    }
    case ordered_json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), to_variant(it.value()));
        return map;
    }
    case ordered_json::value_t::binary:
        break;
    }
    return QVariant();
}

// "No note" may always be written: it names no file.
bool clears_note(const QVariant &value)
{
    return !value.isValid() || value.isNull() || value.toString().isEmpty();
}

} // namespace

ConfigManager::ConfigManager(const QString &vault_root)
    : vault_root(vault_root), config_file(QDir(vault_root).filePath("config.json"))
{
    load_config();
}

const ordered_json &ConfigManager::load_config()
{
    _config_cache = ordered_json::object();
    _file_unparsable = false;
    _unparsable_stamp.reset();
    const QFileInfo info(config_file);
    if (!info.exists() && !info.isSymLink())
        return _config_cache;
    try {
        if (info.isDir())
            throw std::runtime_error("config.json is a folder");
        // Bounded: a hostile file (a megabyte of keys, deep nesting) is unreadable like a broken one.
        ordered_json parsed = bounded_json::read_file(config_file);
        if (!parsed.is_object())
            throw std::runtime_error("the file does not hold a JSON object");
        _config_cache = std::move(parsed);
    } catch (const std::exception &e) {
        diag(QStringLiteral("Error loading config: %1").arg(QString::fromUtf8(e.what())));
        _config_cache = ordered_json::object();
        // A folder of that name is the user's, not a damaged file: it is never moved.
        _file_unparsable = !info.isDir();
        _unparsable_stamp = _stamp();
    }
    // A foreign file may name any path as the last note: forget such a value, as if it were absent.
    const auto it = _config_cache.find(to_utf8(kLastOpenedNote));
    if (it != _config_cache.end() && !clears_note(to_variant(*it)) && !is_safe_note_id(to_variant(*it).toString())) {
        diag(QStringLiteral("WARNING: config.json names \"%1\" as last opened note, which is not a note of "
                            "this vault; it is ignored.")
                 .arg(to_variant(*it).toString()));
        _config_cache.erase(it);
    }
    return _config_cache;
}

QVariant ConfigManager::get(const QString &key, const QVariant &default_value) const
{
    const auto it = _config_cache.find(to_utf8(key));
    if (it == _config_cache.end())
        return default_value;
    return to_variant(*it);
}

void ConfigManager::save_config()
{
    _write();
}

void ConfigManager::save_config(const QString &key, const QVariant &value)
{
    _set(key, value);
    _write();
}

void ConfigManager::save_config(const QList<std::pair<QString, QVariant>> &items)
{
    for (const auto &[key, value] : items)
        _set(key, value);
    _write();
}

void ConfigManager::set_window_state(const QByteArray &geometry, const QByteArray &state)
{
    save_config({vault_settings::window_geometry.item(QString::fromLatin1(geometry.toHex())),
                 vault_settings::window_state.item(QString::fromLatin1(state.toHex()))});
}

QByteArray ConfigManager::get_window_geometry() const
{
    return QByteArray::fromHex(vault_settings::window_geometry.read(*this).toLatin1());
}

QByteArray ConfigManager::get_window_state() const
{
    return QByteArray::fromHex(vault_settings::window_state.read(*this).toLatin1());
}

std::optional<QString> ConfigManager::last_opened_note() const
{
    const QString id = vault_settings::last_opened_note.read(*this);
    if (!is_safe_note_id(id))
        return std::nullopt;
    return id;
}

bool ConfigManager::is_safe_note_id(const QString &id)
{
    if (id.isEmpty() || !id.endsWith(QLatin1String(".md")) || id.contains(QChar(0)))
        return false;
    if (QDir::isAbsolutePath(id) || id.startsWith('/') || id.startsWith(QDir::separator()))
        return false;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(id));
    return clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

void ConfigManager::_set(const QString &key, const QVariant &value)
{
    if (key == kLastOpenedNote && !clears_note(value) && !is_safe_note_id(value.toString())) {
        diag(QStringLiteral("WARNING: \"%1\" is not a note of this vault; last opened note not recorded.")
                 .arg(value.toString()));
        return;
    }
    _config_cache[to_utf8(key)] = to_json(value);
}

std::optional<ConfigManager::FileStamp> ConfigManager::_stamp() const
{
    struct stat st {};
    if (::lstat(QFile::encodeName(config_file).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                     qint64(st.st_mtim.tv_nsec)};
}

// Keeps the unparsable file under the first free "config.json.bak", "config.json.bak.1", ... name,
// unless it is no longer the file that was read: another instance on this vault may have kept it
// and written a good one meanwhile, which must not be moved away in its turn. A regular file gets
// its second name as a hard link, so config.json stays until the write that replaces it succeeds;
// a symbolic link (whose target the write would change), or a file system without hard links, is
// moved aside instead. Returns the name kept, empty when nothing needed keeping; throws on failure.
ConfigManager::KeptFile ConfigManager::_keep_unparsable_file()
{
    const std::optional<FileStamp> now = _stamp();
    if (!now || now != _unparsable_stamp)
        return {}; // gone or replaced meanwhile: nothing to keep
    QString target = config_file + QStringLiteral(".bak");
    for (int n = 1; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++n)
        target = config_file + QStringLiteral(".bak.%1").arg(n);
    const QByteArray from = QFile::encodeName(config_file);
    const QByteArray to = QFile::encodeName(target);
    if (!QFileInfo(config_file).isSymLink() && ::link(from.constData(), to.constData()) == 0)
        return {target, true};
    if (!QFile::rename(config_file, target))
        throw std::runtime_error("cannot move the unreadable config.json aside");
    return {target, false};
}

void ConfigManager::_write()
{
    try {
        // config.json may be a link, like any file of a vault that came from elsewhere: it is
        // written only when what it reaches lies inside the vault.
        if (!vault_fs::reaches_inside(QDir::cleanPath(QFileInfo(config_file).absoluteFilePath()),
                                      QDir::cleanPath(QFileInfo(vault_root).absoluteFilePath()), true, false))
            throw std::runtime_error(outside_vault_message().toStdString());
        // Dumped first: a cache that cannot be written (invalid text) leaves the old file in place.
        const std::string text = bounded_json::dump(_config_cache);
        const KeptFile kept = _file_unparsable ? _keep_unparsable_file() : KeptFile{};
        const atomic_write::Result written =
            atomic_write::write_file(config_file, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
        if (!written.ok() && kept.as_second_name) {
            // Nothing changed after all: the unreadable file is still config.json, kept at the next try.
            ::unlink(QFile::encodeName(kept.path).constData());
            throw std::runtime_error(written.error.toStdString());
        }
        if (!kept.path.isEmpty())
            diag(QStringLiteral("WARNING: config.json could not be read; the old file is kept as %1.").arg(kept.path));
        _file_unparsable = false;
        if (!written.ok())
            throw std::runtime_error(written.error.toStdString());
    } catch (const std::exception &e) {
        diag(QStringLiteral("Error saving config: %1").arg(QString::fromUtf8(e.what())));
    }
}
