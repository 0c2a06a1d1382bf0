/*
 * Answers spelling questions on the GUI thread while pool threads read the dictionaries. A first
 * question reaches preload through _ready; the pool job leaves its result in _finished and queues
 * _deliver_finished_loads, which moves it to _loaded and emits changed so that callers ask again.
 * An installed dictionary's name is in neither set at first, then in _loading, then in _loaded for
 * good, even after a failed read. Only _finished is touched by both sides, under _finished_lock.
 */
#include "app/spelling/spell_checker.h"

#include "app/spelling/hunspell_dictionary.h"
#include "app/storage/app_settings.h"
#include "app/utils/diagnostics.h"

#include <QCoreApplication>
#include <QMutexLocker>

SpellChecker::SpellChecker(const QStringList &folders, const QString &personal_path, QObject *parent)
    : QObject(parent), _dictionaries(DictionaryCatalog::scan(folders)), _enabled(app_settings::spell_check.read()),
      _chosen(app_settings::spell_dictionary.read()), _personal(personal_path)
{
    // Reading is mostly disk and parsing; two at a time is plenty for a note and its neighbour tab.
    _pool.setMaxThreadCount(2);
}

SpellChecker::~SpellChecker()
{
    // A reading thread must not hand its dictionary to a checker that is gone.
    _pool.waitForDone();
}

SpellChecker *SpellChecker::shared()
{
    static SpellChecker *checker = [] {
        auto *made = new SpellChecker();
        // Owned by the application object, so it goes before the application's threads do.
        if (QCoreApplication::instance())
            made->setParent(QCoreApplication::instance());
        return made;
    }();
    return checker;
}

bool SpellChecker::enabled() const
{
    return has_dictionaries() && _enabled;
}

void SpellChecker::set_enabled(bool on)
{
    if (on == _enabled)
        return;
    _enabled = on;
    app_settings::spell_check.write(on);
    emit changed();
}

// The pointer leads into _dictionaries, which is filled in the constructor and not changed
// afterwards, so it stays valid. Names must match exactly, aliases not included.
const DictionaryInfo *SpellChecker::_info(const QString &name) const
{
    for (const DictionaryInfo &info : _dictionaries) {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

QString SpellChecker::current_dictionary() const
{
    // A chosen dictionary that is no longer installed is passed over but stays in _chosen, so it
    // counts again once a later start finds it.
    if (!_chosen.isEmpty() && _info(_chosen))
        return _chosen;
    if (_info(QStringLiteral("es_ES")))
        return QStringLiteral("es_ES");
    for (const DictionaryInfo &info : _dictionaries) {
        if (info.language() == QLatin1String("es"))
            return info.name;
    }
    return _dictionaries.isEmpty() ? QString() : _dictionaries.first().name;
}

void SpellChecker::set_current_dictionary(const QString &name)
{
    // Compared with the dictionary in effect, not with _chosen: picking the one a fallback already
    // gives writes no setting and emits nothing.
    if (!_info(name) || name == current_dictionary())
        return;
    _chosen = name;
    app_settings::spell_dictionary.write(name);
    emit changed();
}

std::optional<QString> SpellChecker::dictionary_for(const QString &language) const
{
    const QString current = current_dictionary();
    if (current.isEmpty())
        return std::nullopt;
    const QString tag = language.trimmed();
    if (tag.isEmpty())
        return current;
    for (const DictionaryInfo &info : _dictionaries) {
        if (info.answers_to(tag))
            return info.name;
    }
    // The same cut as DictionaryInfo::language, so the two can be compared. With es_ES current and
    // en_US installed, "en-GB" has no exact match and becomes "en"; the current dictionary is
    // "es", so the last loop returns en_US.
    const QString wanted = tag.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    // Without this step "es-CL" would get es_AR, which sorts first, although the user works with
    // es_ES.
    if (const DictionaryInfo *info = _info(current); info && info->language() == wanted)
        return current;
    for (const DictionaryInfo &info : _dictionaries) {
        if (info.language() == wanted)
            return info.name;
    }
    return std::nullopt;
}

bool SpellChecker::is_ready(const QString &dictionary) const
{
    return _loaded.contains(dictionary);
}

void SpellChecker::preload(const QString &dictionary)
{
    // A failed read is in _loaded too, so it is not tried again at every word.
    if (_loaded.contains(dictionary) || _loading.contains(dictionary))
        return;
    const DictionaryInfo *info = _info(dictionary);
    if (!info)
        return;
    _loading.insert(dictionary);
    // The job gets its own copies and does not reach into _dictionaries from another thread.
    const QString name = info->name;
    const QString aff = info->aff_path;
    const QString dic = info->dic_path;
    _pool.start([this, name, aff, dic] {
        QString error;
        std::shared_ptr<HunspellDictionary> loaded(HunspellDictionary::load(aff, dic, &error).release());
        {
            QMutexLocker lock(&_finished_lock);
            _finished.append({name, loaded, error});
        }
        // Queued, so the call runs on this object's thread when its event loop gets to it, not on
        // the pool thread.
        QMetaObject::invokeMethod(this, &SpellChecker::_deliver_finished_loads, Qt::QueuedConnection);
    });
}

void SpellChecker::_deliver_finished_loads()
{
    QList<Finished> finished;
    {
        QMutexLocker lock(&_finished_lock);
        // Taking the whole list keeps the lock short: adding the personal words below does not
        // hold up a reading thread.
        finished.swap(_finished);
    }
    // One call may take the results of several jobs; the calls those jobs queued then find nothing
    // and emit no signal.
    if (finished.isEmpty())
        return;
    for (auto &[name, dictionary, error] : finished) {
        // Said here rather than on the reading thread: diagnostics belong to the GUI thread.
        if (!dictionary)
            diag(QStringLiteral("Error loading dictionary %1: %2").arg(name, error));
        // The thread that read it is done with it: from here on only this thread uses it.
        if (dictionary) {
            // add_to_personal reaches only dictionaries already in _loaded; words added while this
            // one was being read come in here.
            for (const QString &word : _personal.words())
                dictionary->add(word);
        }
        _loading.remove(name);
        _loaded.insert(name, Loaded{dictionary, {}});
    }
    emit changed();
}

void SpellChecker::wait_for_loads()
{
    _pool.waitForDone();
    // Delivered directly, without waiting for the event loop. The call still queued finds an empty
    // list later.
    _deliver_finished_loads();
}

// Gives the entry, or null while it is being read, after a failed read or for an unknown name. The
// pointer leads into _loaded and must not be kept across an insertion there.
SpellChecker::Loaded *SpellChecker::_ready(const QString &name)
{
    const auto found = _loaded.find(name);
    if (found == _loaded.end()) {
        preload(name);
        return nullptr;
    }
    return found->dictionary ? &*found : nullptr;
}

std::optional<bool> SpellChecker::check(const QString &dictionary, const QString &word)
{
    // Looked up before the dictionary, so these words have an answer even while it is being read.
    // The match is by exact case; other capitalisations are left to Hunspell.
    if (_ignored.contains(word) || _personal.contains(word))
        return true;
    Loaded *loaded = _ready(dictionary);
    if (!loaded)
        return std::nullopt;
    const auto known = loaded->verdicts.constFind(word);
    if (known != loaded->verdicts.constEnd())
        return *known;
    const std::optional<bool> verdict = loaded->dictionary->spell(word);
    // A missing verdict is not remembered; such a word goes to spell again next time.
    if (verdict)
        loaded->verdicts.insert(word, *verdict);
    return verdict;
}

QStringList SpellChecker::suggestions(const QString &dictionary, const QString &word)
{
    Loaded *loaded = _ready(dictionary);
    if (!loaded)
        return {};
    QStringList found = loaded->dictionary->suggest(word);
    found.removeDuplicates();
    // Cleaned before the cut, so that repeats and the word itself do not use up places among the
    // six.
    found.removeAll(word);
    return found.mid(0, max_suggestions);
}

void SpellChecker::add_to_personal(const QString &word)
{
    const QString clean = word.trimmed();
    if (clean.isEmpty())
        return;
    // A failed write does not stop this: the word is in the set by then, and the loaded
    // dictionaries take it for the session.
    _personal.add(clean);
    for (Loaded &loaded : _loaded) {
        if (loaded.dictionary)
            loaded.dictionary->add(clean);
        // Hunspell now also takes the word's other capitalisations, which may have been judged.
        loaded.verdicts.clear();
    }
    emit changed();
}

void SpellChecker::ignore_for_session(const QString &word)
{
    if (word.isEmpty() || _ignored.contains(word))
        return;
    // Hunspell is not told, so only this exact form is accepted. Stored verdicts can stay, since
    // check looks at _ignored first.
    _ignored.insert(word);
    emit changed();
}
