#include "app/storage/bounded_json.h"

#include <QFile>
#include <QFileInfo>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using nlohmann::ordered_json;

namespace bounded_json {

namespace {

QString library_message(const std::exception &e)
{
    // Drop the library's "[json.exception.parse_error.101] " tag; keep where and why.
    QString text = QString::fromUtf8(e.what());
    const qsizetype tag_end = text.indexOf(QLatin1String("] "));
    if (text.startsWith(u'[') && tag_end > 0)
        text = text.mid(tag_end + 2);
    return text;
}

QString too_deep_message()
{
    return QStringLiteral("nested deeper than %1 levels").arg(max_depth);
}

// Builds the document from the parser's events. Each open container keeps an index of its keys,
// so a repeated key is found without searching the members.
class Builder {
public:
    using number_integer_t = ordered_json::number_integer_t;
    using number_unsigned_t = ordered_json::number_unsigned_t;
    using number_float_t = ordered_json::number_float_t;
    using string_t = ordered_json::string_t;
    using binary_t = ordered_json::binary_t;

    ordered_json root;
    QString error;

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(number_integer_t value) { return put(value); }
    bool number_unsigned(number_unsigned_t value) { return put(value); }
    bool number_float(number_float_t value, const string_t &) { return put(value); }
    bool string(string_t &value) { return put(std::move(value)); }
    bool binary(binary_t &value) { return put(ordered_json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(ordered_json::object()); }
    bool key(string_t &name)
    {
        _frames.back().key = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(ordered_json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        error = library_message(e);
        return false;
    }

private:
    struct Frame {
        ordered_json *container;
        std::unordered_map<std::string, std::size_t> keys; // objects only: key -> member index
        std::string key;                                    // the key whose value comes next
    };

    // Places a value in the open container (or as the document) and returns where it now lives.
    ordered_json *place(ordered_json value)
    {
        if (_frames.empty()) {
            root = std::move(value);
            return &root;
        }
        Frame &frame = _frames.back();
        if (frame.container->is_array()) {
            auto &array = frame.container->get_ref<ordered_json::array_t &>();
            array.push_back(std::move(value));
            return &array.back();
        }
        // The vector below the ordered map: appending and indexing without its linear lookups.
        auto &members = static_cast<ordered_json::object_t::Container &>(frame.container->get_ref<ordered_json::object_t &>());
        const auto [it, inserted] = frame.keys.try_emplace(frame.key, members.size());
        if (!inserted) {
            members[it->second].second = std::move(value);
            return &members[it->second].second;
        }
        members.emplace_back(frame.key, std::move(value));
        return &members.back().second;
    }

    bool put(ordered_json value)
    {
        place(std::move(value));
        return true;
    }

    bool open(ordered_json container)
    {
        if (int(_frames.size()) >= max_depth) {
            error = too_deep_message();
            return false;
        }
        // The parent is not touched again until this container is closed, so the pointer holds.
        ordered_json *placed = place(std::move(container));
        _frames.push_back(Frame{placed, {}, {}});
        return true;
    }

    bool close()
    {
        _frames.pop_back();
        return true;
    }

    std::vector<Frame> _frames;
};

} // namespace

ordered_json parse(const QByteArray &bytes)
{
    if (bytes.size() > max_size)
        throw Error(QStringLiteral("larger than 1 MiB (%1 bytes)").arg(bytes.size()));
    Builder builder;
    bool ok = false;
    try {
        ok = ordered_json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder);
    } catch (const std::exception &e) {
        throw Error(library_message(e));
    }
    if (!ok)
        throw Error(builder.error.isEmpty() ? QStringLiteral("not JSON") : builder.error);
    return std::move(builder.root);
}

ordered_json read_file(const QString &path)
{
    // A pipe or a device named like the file would block the reader or never end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw Error(info.isDir() ? QStringLiteral("a folder, not a file") : QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(file.errorString());
    if (file.size() > max_size)
        throw Error(QStringLiteral("larger than 1 MiB (%1 bytes)").arg(file.size()));
    // At most one byte over the limit is read: enough to tell a file that grew meanwhile.
    const QByteArray bytes = file.read(max_size + 1);
    if (file.error() != QFileDevice::NoError)
        throw Error(file.errorString());
    return parse(bytes);
}

std::string dump(const ordered_json &document)
{
    try {
        std::string text = document.dump(4, ' ', true);
        if (qint64(text.size()) <= max_size)
            return text;
        text = document.dump(-1, ' ', true);
        if (qint64(text.size()) <= max_size)
            return text;
    } catch (const std::exception &e) {
        throw Error(library_message(e));
    }
    throw Error(QStringLiteral("the settings would take more than 1 MiB"));
}

} // namespace bounded_json
