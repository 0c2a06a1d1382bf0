#pragma once

// Small Hunspell dictionaries written into a test's folder, and the machine's real ones.

#include "app/spelling/dictionary_catalog.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QStringConverter>
#include <QStringList>

namespace spelling_fixture {

// name.aff and name.dic in folder: the .aff names the encoding (SET) and the letters (TRY), the
// .dic lists the words, both written in that encoding.
inline void write_dictionary(const QString &folder, const QString &name, const QStringList &words,
                             const QByteArray &encoding = "UTF-8", const QString &letters = QStringLiteral("aeiou"))
{
    QDir().mkpath(folder);
    QStringEncoder encoder(encoding.constData());
    QVERIFY2(encoder.isValid(), encoding.constData());
    const QByteArray aff = "SET " + encoding + "\nTRY " + encoder(letters) + "\n";
    test_support::write_file(folder, name + QStringLiteral(".aff"), aff);
    QByteArray dic = QByteArray::number(words.size()) + '\n';
    for (const QString &w : words)
        dic += QByteArray(encoder(w)) + '\n';
    test_support::write_file(folder, name + QStringLiteral(".dic"), dic);
}

// The Spanish and American English dictionaries the setup installs, from the usual folders.
inline bool real_dictionaries_installed()
{
    int found = 0;
    for (const DictionaryInfo &info : DictionaryCatalog::scan(DictionaryCatalog::default_folders()))
        found += info.name == QLatin1String("es_ES") || info.name == QLatin1String("en_US");
    return found == 2;
}

} // namespace spelling_fixture
