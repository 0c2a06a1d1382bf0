#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class Hunspell;

// One Hunspell dictionary (an .aff and a .dic file). Hunspell takes and gives words in the
// encoding the .aff file names with SET (UTF-8 for today's dictionaries, ISO8859-1, KOI8-R and
// others for older ones): this class converts both ways, so the rest of the program deals in
// QString only. An instance is not thread-safe; each thread that checks uses its own.
class HunspellDictionary {
public:
    // Reads the dictionary; none when a file cannot be read or its encoding is one this build
    // cannot convert (error, when given, says which).
    static std::unique_ptr<HunspellDictionary> load(const QString &aff_path, const QString &dic_path,
                                                    QString *error = nullptr);
    ~HunspellDictionary();
    HunspellDictionary(const HunspellDictionary &) = delete;
    HunspellDictionary &operator=(const HunspellDictionary &) = delete;

    // The encoding as the .aff file names it ("UTF-8", "ISO8859-1"...).
    QString encoding() const { return _encoding; }

    // Whether the dictionary knows the word; none when the word holds a character the dictionary's
    // encoding cannot write, or a letter of a script the dictionary is not written in (Hebrew or
    // Chinese words in a Spanish note), so it cannot be in it and cannot be judged either.
    std::optional<bool> spell(const QString &word);
    // Hunspell's suggestions, best first.
    QStringList suggest(const QString &word);
    // Accepts the word from now on, with the capitalised forms Hunspell derives from it ("tandu"
    // also accepts "Tandu" and "TANDU"); for the personal word list. Kept in memory only.
    void add(const QString &word);

    // The name QStringConverter knows an encoding by, for the names Hunspell's files use
    // ("ISO8859-15" is "ISO-8859-15", "microsoft-cp1251" is "windows-1251").
    static QString converter_name(const QString &hunspell_encoding);
    // Whether words can be converted to and from the encoding.
    static bool can_convert(const QString &hunspell_encoding);

private:
    HunspellDictionary() = default;
    std::optional<std::string> _encode(const QString &word) const;
    QString _decode(const std::string &bytes) const;
    static QSet<int> _try_scripts(const QString &aff_path, const HunspellDictionary &dictionary);

    std::unique_ptr<Hunspell> _hunspell;
    QString _encoding;
    QString _converter; // empty for UTF-8, which needs no converter
    // The scripts of the letters the .aff file's TRY line lists (the letters suggestions are made
    // of); empty when it has none, and then every word is judged.
    QSet<int> _scripts;
};
