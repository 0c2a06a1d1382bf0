#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One installed Hunspell dictionary: an .aff and a .dic file of one name ("es_ES", "en_US").
struct DictionaryInfo {
    QString name;
    // Other names the same files are installed under (Debian links es_MX, es_AR... to es_ES), so
    // that a note asking for "es-MX" finds the Spanish dictionary.
    QStringList aliases;
    QString aff_path;
    QString dic_path;

    // The language part of the name, lower case: "es" for "es_ES".
    QString language() const;
    // What the menu shows: the language in its own words and the name, "Español de España (es_ES)".
    QString display_name() const;
    // Whether a locale tag ("en_US", "en-us") is this dictionary's name or one of its aliases.
    bool answers_to(const QString &tag) const;
};

// The Hunspell dictionaries installed on the machine.
class DictionaryCatalog {
public:
    // Where Hunspell dictionaries live: the folders of $DICPATH, then "hunspell", "myspell" and
    // "myspell/dicts" below each of the user's and the system's data folders (/usr/share/hunspell
    // on Debian).
    static QStringList default_folders();

    // Every dictionary of the folders, sorted by name. A pair of files installed under several
    // names is one dictionary: it keeps the name whose files are not links (es_ES), the rest become
    // its aliases. An earlier folder wins over a later one for the same name.
    static QList<DictionaryInfo> scan(const QStringList &folders);
};
