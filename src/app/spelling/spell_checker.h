#pragma once

#include "app/spelling/dictionary_catalog.h"
#include "app/spelling/personal_dictionary.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <memory>
#include <optional>

class HunspellDictionary;

// The spelling service every editor of the process shares: the installed dictionaries, the one
// chosen in "Herramientas → Ortografía", the personal word list and the words ignored for the
// session. A dictionary is read on a thread of its own the first time a note needs it (reading the
// Spanish one takes a noticeable fraction of a second), so asking about a word never stalls the
// window: until it is ready the answer is "not known yet", and `changed` follows once it is.
// Lives on the GUI thread; checked words are remembered per dictionary, so scrolling back over text
// costs a lookup per word.
class SpellChecker : public QObject {
    Q_OBJECT
public:
    // folders: where to look for dictionaries; personal_path: the personal word list.
    explicit SpellChecker(const QStringList &folders = DictionaryCatalog::default_folders(),
                          const QString &personal_path = PersonalDictionary::default_path(),
                          QObject *parent = nullptr);
    ~SpellChecker() override;

    // The process's checker, made on first use with the machine's dictionaries.
    static SpellChecker *shared();

    // Suggestions a context menu offers at most.
    static constexpr int max_suggestions = 6;

    const QList<DictionaryInfo> &dictionaries() const { return _dictionaries; }
    bool has_dictionaries() const { return !_dictionaries.isEmpty(); }

    // "Revisar ortografía": on unless the user turned it off (and never with no dictionary).
    bool enabled() const;
    void set_enabled(bool on);

    // The dictionary notes are checked with: the one chosen and still installed, else Spanish
    // (es_ES first) when installed, else the first installed; empty with none.
    QString current_dictionary() const;
    void set_current_dictionary(const QString &name);

    // The dictionary for a note whose front matter says `lang: {language}` ("en", "es-MX",
    // "en_GB"); the current one when language is empty. An exact name comes first, then the current
    // dictionary when it is of that language, then the first of that language. None when no
    // dictionary has the language: such a note is not checked rather than marked all over.
    std::optional<QString> dictionary_for(const QString &language) const;

    // Whether the word is spelt right in the dictionary: personal and ignored words always are.
    // None while the dictionary is still being read (its reading starts here), when it could not
    // be read, or when it cannot judge the word (a letter its encoding lacks).
    std::optional<bool> check(const QString &dictionary, const QString &word);
    // Up to max_suggestions corrections, best first; empty while the dictionary is not ready.
    QStringList suggestions(const QString &dictionary, const QString &word);

    // "Añadir al diccionario": the word is right from now on, in every dictionary, and is kept in
    // the personal list.
    void add_to_personal(const QString &word);
    // "Ignorar en esta sesión": right until the program ends.
    void ignore_for_session(const QString &word);
    const PersonalDictionary &personal() const { return _personal; }

    // Whether the dictionary has been read (successfully or not).
    bool is_ready(const QString &dictionary) const;
    // Starts reading the dictionary when it is not read or being read.
    void preload(const QString &dictionary);
    // Blocks until every dictionary being read is in (for tests, benchmarks and start-up paths
    // that want the answer now).
    void wait_for_loads();

signals:
    // Which words are wrong may have changed: a dictionary came in, a word was added or ignored,
    // checking was turned on or off, or the current dictionary changed.
    void changed();

private:
    struct Loaded {
        std::shared_ptr<HunspellDictionary> dictionary; // empty when it could not be read
        QHash<QString, bool> verdicts;                  // words checked so far
    };
    const DictionaryInfo *_info(const QString &name) const;
    Loaded *_ready(const QString &name);
    // Takes the dictionaries the reading threads finished into use (on the GUI thread).
    void _deliver_finished_loads();

    QList<DictionaryInfo> _dictionaries;
    // The two settings, read once: every pass over the screen asks for them, and reading the
    // settings file each time would cost more than the pass.
    bool _enabled = true;
    QString _chosen;
    PersonalDictionary _personal;
    QSet<QString> _ignored;
    QHash<QString, Loaded> _loaded;
    QSet<QString> _loading;
    // Handed over from the reading threads.
    struct Finished {
        QString name;
        std::shared_ptr<HunspellDictionary> dictionary; // none when it could not be read
        QString error;
    };
    QMutex _finished_lock;
    QList<Finished> _finished;
    QThreadPool _pool;
};
