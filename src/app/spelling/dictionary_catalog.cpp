/*
 * Finds installed dictionaries by file name and path, without opening one. default_folders gives
 * the usual places and scan walks a folder list in order, merging pairs that lead to the same .dic
 * file into one entry with aliases. The entries are plain values: answers_to matches a tag against
 * name and aliases, while language and display_name are worked out from the name at each call.
 */
#include "app/spelling/dictionary_catalog.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Reduces a tag to one spelling for comparing: " es-MX " becomes "es_mx". Stored names keep their
// own case.
QString normalised_tag(const QString &tag)
{
    QString out = tag.trimmed();
    out.replace(u'-', u'_');
    return out.toLower();
}

} // namespace

QString DictionaryInfo::language() const
{
    // Two cuts, as either separator may occur: "en-US" has no underscore, so the first leaves it
    // whole and the second gives "en".
    return name.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
}

QString DictionaryInfo::display_name() const
{
    const QLocale locale(name);
    // QLocale falls back to C for a name it does not know; the plain name is shown then.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return name;
    QString language_name = locale.nativeLanguageName();
    if (language_name.isEmpty())
        return name;
    language_name[0] = language_name.at(0).toUpper();
    return QStringLiteral("%1 (%2)").arg(language_name, name);
}

bool DictionaryInfo::answers_to(const QString &tag) const
{
    const QString wanted = normalised_tag(tag);
    if (normalised_tag(name) == wanted)
        return true;
    return std::any_of(aliases.cbegin(), aliases.cend(),
                       [&](const QString &alias) { return normalised_tag(alias) == wanted; });
}

QStringList DictionaryCatalog::default_folders()
{
    QStringList folders;
    const QString dicpath = qEnvironmentVariable("DICPATH");
    for (const QString &folder : dicpath.split(u':', Qt::SkipEmptyParts))
        folders << folder;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char *sub : {"hunspell", "myspell", "myspell/dicts"})
            folders << QDir(data).filePath(QLatin1String(sub));
    }
    // The first of two equal folders stays, so $DICPATH keeps its precedence in scan.
    folders.removeDuplicates();
    return folders;
}

QList<DictionaryInfo> DictionaryCatalog::scan(const QStringList &folders)
{
    QList<DictionaryInfo> found;
    // Indexes rather than pointers, since append may move the entries of found.
    QHash<QString, qsizetype> by_files; // canonical .dic path -> index in found
    QSet<QString> names;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.dic")}, QDir::Files, QDir::Name);
        for (const QFileInfo &dic : entries) {
            const QString name = dic.completeBaseName();
            // Hyphenation patterns and thesauri share the folders and the extension.
            if (name.startsWith(QLatin1String("hyph_")) || name.startsWith(QLatin1String("th_")) || names.contains(name))
                continue;
            const QFileInfo aff(dir.filePath(name + QStringLiteral(".aff")));
            if (!aff.isFile() || !aff.isReadable() || !dic.isReadable())
                continue;
            // Noted only once the .aff has been found: a lone .dic in an early folder does not
            // hide a complete pair of that name in a later one.
            names.insert(name);
            const QString key = dic.canonicalFilePath();
            const auto same = by_files.constFind(key);
            if (same == by_files.constEnd()) {
                by_files.insert(key, found.size());
                found.append({name, {}, aff.filePath(), dic.filePath()});
                continue;
            }
            DictionaryInfo &known = found[*same];
            // With es_AR.dic linked to es_ES.dic, es_AR is met first and makes the entry. es_ES
            // then has the same key, is no link, and the entry's path differs from the key, so
            // es_ES takes over and es_AR becomes an alias. A later link es_MX goes to the other
            // branch.
            if (known.dic_path != key && !dic.isSymLink()) {
                // The real files' own name is the one to show; the linked one becomes an alias.
                known.aliases << known.name;
                known.name = name;
                known.aff_path = aff.filePath();
                known.dic_path = dic.filePath();
            } else {
                known.aliases << name;
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const DictionaryInfo &a, const DictionaryInfo &b) { return a.name < b.name; });
    return found;
}
