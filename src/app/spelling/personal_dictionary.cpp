/*
 * Keeps a set of words in memory beside a text file. reload replaces the set with the file's
 * lines, while add puts a word in the set first and then appends one line to the file. Lookups use
 * the set alone, so edits made to the file elsewhere show only after reload.
 */
#include "app/spelling/personal_dictionary.h"

#include "app/storage/app_settings.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

PersonalDictionary::PersonalDictionary(const QString &path) : _path(path)
{
    reload();
}

QString PersonalDictionary::default_path()
{
    return QDir(app_config_folder()).filePath(QStringLiteral("diccionario_personal.txt"));
}

void PersonalDictionary::reload()
{
    _words.clear();
    QFile file(_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        diag(QStringLiteral("Error reading personal dictionary %1: %2").arg(_path, file.errorString()));
        return;
    }
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Trimming also takes the carriage return of Windows line ends; blank lines are skipped.
        const QString word = line.trimmed();
        if (!word.isEmpty())
            _words.insert(word);
    }
}

bool PersonalDictionary::add(const QString &word)
{
    const QString clean = word.trimmed();
    // A line break inside would be read back as two words.
    if (clean.isEmpty() || clean.contains(u'\n'))
        return false;
    if (_words.contains(clean))
        return true;
    _words.insert(clean);
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QFile file(_path);
    // Reading is needed to look at the last byte; Append sends the write to the end, wherever that
    // look leaves the position.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        diag(QStringLiteral("Error saving personal dictionary %1: %2").arg(_path, file.errorString()));
        return false;
    }
    // A file edited by hand may lack its last line break; the new word must not join that line.
    QByteArray line = clean.toUtf8() + '\n';
    // For a file ending in "casa" with no break, adding "perro" writes "\nperro\n". An empty file
    // has no last byte to look at.
    if (file.size() > 0) {
        file.seek(file.size() - 1);
        if (file.read(1) != "\n")
            line.prepend('\n');
    }
    // write may only fill QFile's buffer; flush brings a disk error to light while it can still be
    // reported.
    const bool written = file.write(line) == line.size() && file.flush();
    if (!written)
        diag(QStringLiteral("Error saving personal dictionary %1: %2").arg(_path, file.errorString()));
    return written;
}
