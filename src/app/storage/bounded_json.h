#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>

// Reading JSON that comes from elsewhere (a vault's config.json, a theme file someone sent): bounded
// in size and nesting, and parsed in time linear in its size whatever it holds. The JSON library's
// ordered objects look every key up by a linear search, so a file of a hundred thousand keys would
// take minutes, and deep nesting would overflow the stack on the way out; here members are appended
// as they come, in order, a repeated key replacing the earlier value in its place, as the library
// does.
namespace bounded_json {

constexpr qint64 max_size = qint64(1) << 20; // 1 MiB
constexpr int max_depth = 32;                // the top-level object or array is level 1

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

// Throws Error saying why: larger than max_size, nested deeper than max_depth, or not JSON (where
// and what, without the library's tag).
nlohmann::ordered_json parse(const QByteArray &bytes);

// Reads at most max_size + 1 bytes of the file, never more, and parses them. Throws Error, also
// for a file that cannot be read (the system's message).
nlohmann::ordered_json read_file(const QString &path);

// The document as written back: indented by four spaces, pure ASCII (\u escapes), unless that
// would exceed max_size (a document read back as unreadable helps nobody), then without
// indentation. Throws Error when even that is too large, or a string is not valid UTF-8.
std::string dump(const nlohmann::ordered_json &document);

} // namespace bounded_json
