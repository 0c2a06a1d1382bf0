#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The user's own words, accepted in every language and every vault: a UTF-8 text file of one word
// per line in the application's configuration folder, beside the settings file, so that it is
// easy to edit by hand and to carry to another machine.
class PersonalDictionary {
public:
    explicit PersonalDictionary(const QString &path);

    // "diccionario_personal.txt" in the folder of the application settings (~/.config/TanduApp).
    static QString default_path();

    QString path() const { return _path; }
    // Reads the file again; a missing file is an empty list.
    void reload();
    const QSet<QString> &words() const { return _words; }
    bool contains(const QString &word) const { return _words.contains(word); }
    // Adds the word and appends it to the file (created with its folder when missing). Appending,
    // rather than writing the whole list, keeps words another running copy added meanwhile. False
    // when the file cannot be written; the word is still accepted for this session.
    bool add(const QString &word);

private:
    QString _path;
    QSet<QString> _words;
};
