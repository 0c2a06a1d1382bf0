// The checker against the machine's real dictionaries (Spanish and American English, which the
// setup installs), and its own rules: which dictionary a note gets, the personal word list, the
// words ignored for a session, dictionaries in old encodings, and a machine without any.
#include "app/spelling/hunspell_dictionary.h"
#include "app/spelling/spell_checker.h"
#include "app/storage/app_settings.h"
#include "spelling_fixture.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// "right", "wrong" or "unjudged", so a table row reads as the verdict it expects.
QString verdict(const std::optional<bool> &v)
{
    // Presence is tested before the value: an optional that holds false is "wrong", and only an
    // empty one is "unjudged". Testing *v first would read an empty optional, which is undefined.
    return !v ? QStringLiteral("unjudged") : *v ? QStringLiteral("right") : QStringLiteral("wrong");
}

} // namespace

// The slots share one temporary folder and one settings store, and init() clears between them only
// what would leak. Most tests build a fresh SpellChecker, start a load with preload() or a first
// check(), call wait_for_loads(), and only then expect a verdict. A new test that writes
// dictionaries needs a subfolder name of its own, since those files stay until the object is
// destroyed.
class TestSpellChecker : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds this slot by its name and runs it before every test function and every data
    // row. When it fails, the test it precedes is not run.
    void init();
    void real_dictionaries_judge_words_data();
    void real_dictionaries_judge_words();
    void suggestions_offer_the_correction();
    void dictionary_for_a_note_language_data();
    void dictionary_for_a_note_language();
    void chosen_dictionary_is_a_setting();
    void catalog_merges_linked_names();
    void personal_word_list_round_trip();
    void personal_word_list_edited_by_hand();
    void ignored_words_last_one_session();
    void legacy_encoding_dictionary();
    void no_dictionary_installed();
    void unreadable_dictionary_is_reported();
    void verdict_arrives_after_the_dictionary_is_read();

private:
    // Made once with the test object, not once per test, and deleted with its contents when the
    // object goes.
    QTemporaryDir _dir;
    QString personal_path() const { return _dir.filePath(QStringLiteral("personal.txt")); }
};

void TestSpellChecker::init()
{
    // Checked first, because without these packages the verdict tables would fail row by row with
    // nothing pointing at the cause.
    QVERIFY2(spelling_fixture::real_dictionaries_installed(),
             "hunspell-es and hunspell-en-us must be installed (scripts/setup.sh)");
    // Both settings outlive the checker that wrote them. chosen_dictionary_is_a_setting() leaves a
    // name that is not installed and checking switched off, which later tests would otherwise
    // start from.
    app_settings::spell_dictionary.write(QString());
    app_settings::spell_check.write(true);
    // The result is ignored on purpose: there is often no file to remove, and remove() then just
    // returns false. A list left behind would turn "blorpito" from wrong to right in the next test
    // that reads it.
    QFile::remove(personal_path());
}

// The rows mostly come in pairs that differ by one letter, accent or capital, so a failure shows
// which distinction was lost. The expected column holds the texts that verdict() returns.
void TestSpellChecker::real_dictionaries_judge_words_data()
{
    // Column names and types must match the QFETCH calls of the test function, or the fetch aborts
    // at run time. Plain literals such as "right" are stored by Qt Test as QString.
    QTest::addColumn<QString>("dictionary");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("expected");
    const QString es = QStringLiteral("es_ES");
    const QString en = QStringLiteral("en_US");

    QTest::newRow("es: plain word") << es << u"prueba"_qs << "right";
    QTest::newRow("es: typo") << es << u"prueva"_qs << "wrong";
    QTest::newRow("es: accent") << es << u"camión"_qs << "right";
    QTest::newRow("es: missing accent") << es << u"camion"_qs << "wrong";
    QTest::newRow("es: ñ") << es << u"mañana"_qs << "right";
    QTest::newRow("es: n for ñ") << es << u"manana"_qs << "wrong";
    QTest::newRow("es: diaeresis") << es << u"cigüeña"_qs << "right";
    QTest::newRow("es: diaeresis missing") << es << u"cigueña"_qs << "wrong";
    // Capitals are forgiven in one direction only: "mañana" may be written "Mañana", but "España"
    // may not be written "españa" two rows below.
    QTest::newRow("es: capital at sentence start") << es << u"Mañana"_qs << "right";
    QTest::newRow("es: proper noun") << es << u"España"_qs << "right";
    QTest::newRow("es: proper noun in lower case") << es << u"españa"_qs << "wrong";
    QTest::newRow("es: hyphenated, both parts right") << es << u"franco-alemán"_qs << "right";
    // One letter differs from the row above, n against m at the end. A correct first part must not
    // carry a wrong second part through.
    QTest::newRow("es: hyphenated, one part wrong") << es << u"franco-alemam"_qs << "wrong";
    // Here "unjudged" is the final answer, not a load in progress, since the test compares it
    // after wait_for_loads(). A foreign script must not be underlined as a spelling mistake.
    QTest::newRow("es: Hebrew word is not judged") << es << u"שלום"_qs << "unjudged";
    QTest::newRow("es: Chinese word is not judged") << es << u"你好"_qs << "unjudged";
    QTest::newRow("en: apostrophe") << en << u"don't"_qs << "right";
    // The same word as the row above with U+2019 in place of the ASCII apostrophe; both must get
    // the same verdict.
    QTest::newRow("en: typographic apostrophe") << en << u"don’t"_qs << "right";
    QTest::newRow("en: apostrophe left out") << en << u"dont"_qs << "wrong";
    QTest::newRow("en: American spelling") << en << u"color"_qs << "right";
    QTest::newRow("en: typo") << en << u"speling"_qs << "wrong";
    QTest::newRow("en: hyphenated") << en << u"well-known"_qs << "right";
    // The Spanish rows accept this very word, so the verdict depends on the dictionary passed in
    // and not on the word alone.
    QTest::newRow("en: Spanish word") << en << u"camión"_qs << "wrong";
}

void TestSpellChecker::real_dictionaries_judge_words()
{
    QFETCH(QString, dictionary);
    QFETCH(QString, word);
    QFETCH(QString, expected);
    SpellChecker checker(DictionaryCatalog::default_folders(), personal_path());
    // This call does two jobs: it asserts that no verdict is given yet, and, as nothing here calls
    // preload(), it is what starts the load that the next line waits for.
    QCOMPARE(verdict(checker.check(dictionary, word)), QStringLiteral("unjudged")); // being read
    checker.wait_for_loads();
    QCOMPARE(verdict(checker.check(dictionary, word)), expected);
}

void TestSpellChecker::suggestions_offer_the_correction()
{
    SpellChecker checker(DictionaryCatalog::default_folders(), personal_path());
    // Starts the load without asking about any word. suggestions() is called only after the wait,
    // when there is a dictionary to take them from.
    checker.preload(QStringLiteral("es_ES"));
    checker.wait_for_loads();
    const QStringList found = checker.suggestions(QStringLiteral("es_ES"), QStringLiteral("prueva"));
    // Looks for the word anywhere in the list, because its rank depends on the installed
    // dictionary. On failure the message prints what was offered instead.
    QVERIFY2(found.contains(QStringLiteral("prueba")), qPrintable(found.join(u", ")));
    QVERIFY(found.size() <= SpellChecker::max_suggestions);
    QVERIFY(!found.contains(QStringLiteral("prueva")));
}

void TestSpellChecker::dictionary_for_a_note_language_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected"); // empty: none

    // With no language in the note the chosen dictionary decides, and init() has cleared that
    // choice, so this row shows the built-in default.
    QTest::newRow("no lang: Spanish by default") << QString() << "es_ES";
    QTest::newRow("language only") << "en" << "en_US";
    QTest::newRow("exact name, any case and separator") << "EN-us" << "en_US";
    // The answer is the name of the real dictionary, not the alias that matched. Regions linked to
    // the same files thus share one loaded dictionary name.
    QTest::newRow("a name installed as a link to Spanish") << "es-MX" << "es_ES";
    // This row assumes that the machine has no British dictionary. With one installed, its premise
    // and its expected fallback to en_US no longer hold.
    QTest::newRow("a region not installed: same language") << "en_GB" << "en_US";
    QTest::newRow("a language not installed") << "xq" << "";
}

void TestSpellChecker::dictionary_for_a_note_language()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    SpellChecker checker(DictionaryCatalog::default_folders(), personal_path());
    // value_or() turns "no dictionary" into an empty string, to match the blank in the last row.
    // No load is awaited, since choosing a name needs no words.
    QCOMPARE(checker.dictionary_for(language).value_or(QString()), expected);
}

void TestSpellChecker::chosen_dictionary_is_a_setting()
{
    SpellChecker checker(DictionaryCatalog::default_folders(), personal_path());
    // Counts the signals from here on, so the single one expected below belongs to the switch to
    // en_US.
    QSignalSpy changed(&checker, &SpellChecker::changed);
    QCOMPARE(checker.current_dictionary(), QStringLiteral("es_ES"));
    checker.set_current_dictionary(QStringLiteral("en_US"));
    QCOMPARE(app_settings::spell_dictionary.read(), QStringLiteral("en_US"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(checker.dictionary_for(QString()).value_or(QString()), QStringLiteral("en_US"));
    // A note that names its language keeps it whatever the menu says.
    QCOMPARE(checker.dictionary_for(QStringLiteral("es")).value_or(QString()), QStringLiteral("es_ES"));

    // A dictionary that is not installed is refused; a stored one that went away falls back.
    checker.set_current_dictionary(QStringLiteral("zz_ZZ"));
    // The stored name is still the earlier valid choice: a refused name neither replaces nor
    // clears it.
    QCOMPARE(app_settings::spell_dictionary.read(), QStringLiteral("en_US"));
    // Written straight to the setting, past the refusal just tested, to stand for a dictionary
    // that was uninstalled after being chosen.
    app_settings::spell_dictionary.write(QStringLiteral("zz_ZZ"));
    // A second checker is built so that the bad name is met at start-up, where the fallback to
    // Spanish applies.
    QCOMPARE(SpellChecker(DictionaryCatalog::default_folders(), personal_path()).current_dictionary(),
             QStringLiteral("es_ES"));

    checker.set_enabled(false);
    QCOMPARE(app_settings::spell_check.read(), false);
    QVERIFY(!checker.enabled());
}

void TestSpellChecker::catalog_merges_linked_names()
{
    const QString first = _dir.filePath(QStringLiteral("first"));
    const QString second = _dir.filePath(QStringLiteral("second"));
    spelling_fixture::write_dictionary(first, QStringLiteral("xx_AA"), {QStringLiteral("hola")});
    // Linked under other names, as Debian installs the Spanish regions.
    for (const char *name : {"xx_BB", "aa_CC"}) {
        // The link target is a bare file name, which resolves inside the link's own folder. Both
        // files of the pair need a link, because a .dic without its .aff does not count as a
        // dictionary.
        for (const char *ext : {".aff", ".dic"})
            QVERIFY(QFile::link(QStringLiteral("xx_AA") + QLatin1String(ext), first + u'/' + QLatin1String(name) + QLatin1String(ext)));
    }
    // Not dictionaries: hyphenation patterns, and a .dic without its .aff.
    spelling_fixture::write_dictionary(first, QStringLiteral("hyph_xx"), {QStringLiteral("a")});
    // The leading 1 is the word count that the Hunspell format puts on the first line, so the file
    // is sound and is left out only for want of its .aff.
    test_support::write_file(first, QStringLiteral("yy_YY.dic"), "1\nhola\n");
    // The same name in a later folder is the earlier one's.
    spelling_fixture::write_dictionary(second, QStringLiteral("xx_AA"), {QStringLiteral("otro")});
    // A new name in the second folder, which shows that the later folder is still read and only
    // its duplicate of xx_AA is dropped.
    spelling_fixture::write_dictionary(second, QStringLiteral("zz_ZZ"), {QStringLiteral("otro")});

    // The third folder does not exist. It has to count as empty rather than spoil the scan of the
    // other two.
    const QList<DictionaryInfo> found = DictionaryCatalog::scan({first, second, _dir.filePath(QStringLiteral("missing"))});
    QStringList names;
    for (const DictionaryInfo &info : found)
        names << info.name + u'[' + info.aliases.join(u',') + u']';
    // The aliases come out sorted, aa_CC before xx_BB, although the links were made in the other
    // order. hyph_xx and yy_YY are absent, and xx_AA appears once for its two folders.
    QCOMPARE(names, (QStringList{"xx_AA[aa_CC,xx_BB]", "zz_ZZ[]"}));
    QCOMPARE(found.first().dic_path, first + QStringLiteral("/xx_AA.dic"));
    // An alias is matched as loosely as a real name: "xx-bb" finds "xx_BB" despite its case and
    // separator.
    QVERIFY(found.first().answers_to(QStringLiteral("xx-bb")));
}

void TestSpellChecker::personal_word_list_round_trip()
{
    const QString es = QStringLiteral("es_ES");
    {
        SpellChecker checker(DictionaryCatalog::default_folders(), personal_path());
        checker.preload(es);
        checker.wait_for_loads();
        // These two checks also make the checker remember both words as wrong, which the checks
        // after add_to_personal() rely on.
        QCOMPARE(verdict(checker.check(es, QStringLiteral("blorpito"))), QStringLiteral("wrong"));
        QCOMPARE(verdict(checker.check(es, QStringLiteral("Blorpito"))), QStringLiteral("wrong"));
        // Created after the load has finished, because finishing a load emits changed() as well
        // and would upset the count below.
        QSignalSpy changed(&checker, &SpellChecker::changed);
        checker.add_to_personal(QStringLiteral("blorpito"));
        checker.add_to_personal(QStringLiteral("Ñandutí"));
        checker.add_to_personal(QStringLiteral("blorpito")); // once in the file
        // One signal for each call, the repeated word included, even though the repeat adds no
        // line to the file.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(verdict(checker.check(es, QStringLiteral("blorpito"))), QStringLiteral("right"));
        // Judged wrong before the word was added: the remembered verdict must not stick.
        QCOMPARE(verdict(checker.check(es, QStringLiteral("Blorpito"))), QStringLiteral("right"));
        // A dictionary read after the word was added takes it too, with its capitalised forms.
        checker.preload(QStringLiteral("en_US"));
        // Needed because en_US is loaded here for the first time, after the words were added;
        // before this the check would be unjudged.
        checker.wait_for_loads();
        QCOMPARE(verdict(checker.check(QStringLiteral("en_US"), QStringLiteral("Blorpito"))), QStringLiteral("right"));
    }
    // One word per line in UTF-8, in the order added, with a closing line break. The first checker
    // is gone by now, so the next one can know these words only from this file.
    QCOMPARE(QString::fromUtf8(test_support::read_file(personal_path())), u"blorpito\nÑandutí\n"_qs);
    SpellChecker next(DictionaryCatalog::default_folders(), personal_path());
    next.preload(es);
    next.wait_for_loads();
    QCOMPARE(verdict(next.check(es, QStringLiteral("blorpito"))), QStringLiteral("right"));
    // A lower-case entry also covers the word in full capitals.
    QCOMPARE(verdict(next.check(es, QStringLiteral("BLORPITO"))), QStringLiteral("right"));
    QCOMPARE(verdict(next.check(es, QStringLiteral("Ñandutí"))), QStringLiteral("right"));
}

void TestSpellChecker::personal_word_list_edited_by_hand()
{
    // Blank lines and blanks around words are dropped; a last line without its line break does
    // not swallow the next word added.
    test_support::write_file(_dir.path(), QStringLiteral("personal.txt"), "  uno \n\ndos");
    PersonalDictionary personal(personal_path());
    // From "  uno \n\ndos" the blanks around uno go and the empty line yields no word, leaving two
    // entries.
    QCOMPARE(personal.words(), (QSet<QString>{"uno", "dos"}));
    QVERIFY(personal.add(QStringLiteral("tres")));
    // The text typed by hand stays byte for byte, blanks included. Only a line break after "dos"
    // and the new word are added; without that break the file would end in "dostres".
    QCOMPARE(test_support::read_file(personal_path()), QByteArray("  uno \n\ndos\ntres\n"));

    // A list that cannot be written still takes the word for the session, and says so.
    test_support::DiagCapture diag;
    // The path runs through personal.txt, which is a regular file, so nothing can be created below
    // it. This fails for any user, whereas file permissions would not stop root.
    PersonalDictionary unwritable(_dir.filePath(QStringLiteral("personal.txt/below")));
    QVERIFY(!unwritable.add(QStringLiteral("cuatro")));
    QVERIFY(unwritable.contains(QStringLiteral("cuatro")));
    QVERIFY(diag.contains(QStringLiteral("Error saving personal dictionary")));
}

void TestSpellChecker::ignored_words_last_one_session()
{
    const QString es = QStringLiteral("es_ES");
    {
        SpellChecker checker(DictionaryCatalog::default_folders(), personal_path());
        checker.preload(es);
        checker.wait_for_loads();
        QCOMPARE(verdict(checker.check(es, QStringLiteral("prueva"))), QStringLiteral("wrong"));
        checker.ignore_for_session(QStringLiteral("prueva"));
        QCOMPARE(verdict(checker.check(es, QStringLiteral("prueva"))), QStringLiteral("right"));
    }
    // init() removed the file before this test, so its absence proves that ignoring a word writes
    // nothing to disk.
    QVERIFY(!QFile::exists(personal_path()));
    SpellChecker next(DictionaryCatalog::default_folders(), personal_path());
    next.preload(es);
    next.wait_for_loads();
    QCOMPARE(verdict(next.check(es, QStringLiteral("prueva"))), QStringLiteral("wrong"));
}

void TestSpellChecker::legacy_encoding_dictionary()
{
    const QString folder = _dir.filePath(QStringLiteral("latin1"));
    // In ISO 8859-1 the letter ó is one byte, in UTF-8 two. The words below match only if they are
    // converted to the encoding that the dictionary declares.
    spelling_fixture::write_dictionary(folder, QStringLiteral("xx_LA"), {QStringLiteral("canción"), QStringLiteral("año")},
                                       "ISO8859-1", QStringLiteral("aeiouñó"));
    SpellChecker checker({folder}, personal_path());
    // No setting is stored and Spanish is not in this folder, so the only dictionary found becomes
    // the current one.
    QCOMPARE(checker.current_dictionary(), QStringLiteral("xx_LA"));
    checker.preload(QStringLiteral("xx_LA"));
    checker.wait_for_loads();
    QCOMPARE(verdict(checker.check(QStringLiteral("xx_LA"), QStringLiteral("canción"))), QStringLiteral("right"));
    QCOMPARE(verdict(checker.check(QStringLiteral("xx_LA"), QStringLiteral("año"))), QStringLiteral("right"));
    QCOMPARE(verdict(checker.check(QStringLiteral("xx_LA"), QStringLiteral("cancion"))), QStringLiteral("wrong"));
    // A letter Latin-1 cannot write: no word of this dictionary can hold it.
    QCOMPARE(verdict(checker.check(QStringLiteral("xx_LA"), QStringLiteral("cancioń"))), QStringLiteral("unjudged"));
    // Tests the way back: the suggestion has to be decoded from Latin-1, or its ó would not
    // compare equal.
    QVERIFY(checker.suggestions(QStringLiteral("xx_LA"), QStringLiteral("cancion")).contains(QStringLiteral("canción")));
}

void TestSpellChecker::no_dictionary_installed()
{
    SpellChecker checker({_dir.filePath(QStringLiteral("empty"))}, personal_path());
    QVERIFY(!checker.has_dictionaries());
    QVERIFY(!checker.enabled()); // whatever the setting says
    QCOMPARE(checker.current_dictionary(), QString());
    QVERIFY(!checker.dictionary_for(QString()).has_value());
    QCOMPARE(verdict(checker.check(QStringLiteral("es_ES"), QStringLiteral("prueva"))), QStringLiteral("unjudged"));
    checker.wait_for_loads();
    // Asked again after waiting, to show that the missing verdict is final and not that of a
    // dictionary still being read. The wait itself must return although there was nothing to load.
    QCOMPARE(verdict(checker.check(QStringLiteral("es_ES"), QStringLiteral("prueva"))), QStringLiteral("unjudged"));
}

void TestSpellChecker::unreadable_dictionary_is_reported()
{
    const QString folder = _dir.filePath(QStringLiteral("odd"));
    // The .aff names an encoding that does not exist, so the pair looks complete to the catalog
    // and fails only when it is loaded.
    test_support::write_file(folder, QStringLiteral("xx_ZZ.aff"), "SET X-NO-SUCH-ENCODING\n");
    test_support::write_file(folder, QStringLiteral("xx_ZZ.dic"), "1\nhola\n");
    SpellChecker checker({folder}, personal_path());
    QCOMPARE(checker.current_dictionary(), QStringLiteral("xx_ZZ"));
    // Capture and spy are both in place before preload(), so that neither the message nor the
    // signal can be missed.
    test_support::DiagCapture diag;
    QSignalSpy changed(&checker, &SpellChecker::changed);
    checker.preload(QStringLiteral("xx_ZZ"));
    checker.wait_for_loads();
    QVERIFY2(diag.contains(QStringLiteral("Error loading dictionary xx_ZZ: ")), qPrintable(diag.lines().join(u'\n')));
    QVERIFY(checker.is_ready(QStringLiteral("xx_ZZ"))); // read once, not again for every word
    // A failed load signals once just like a good one, so whoever waits for changed() is not left
    // waiting.
    QCOMPARE(changed.size(), 1);
    // The word is in the .dic, yet gets no verdict: a dictionary that failed to load must not mark
    // a whole note as wrong.
    QCOMPARE(verdict(checker.check(QStringLiteral("xx_ZZ"), QStringLiteral("hola"))), QStringLiteral("unjudged"));
    QVERIFY(checker.suggestions(QStringLiteral("xx_ZZ"), QStringLiteral("hola")).isEmpty());
}

void TestSpellChecker::verdict_arrives_after_the_dictionary_is_read()
{
    SpellChecker checker(DictionaryCatalog::default_folders(), personal_path());
    QSignalSpy changed(&checker, &SpellChecker::changed);
    // The first check() starts the load, so the spy has to exist before it.
    QVERIFY(!checker.check(QStringLiteral("en_US"), QStringLiteral("tset")).has_value());
    // Still not ready, however fast the other thread is: the result is delivered through the event
    // loop, which does not run between these lines.
    QVERIFY(!checker.is_ready(QStringLiteral("en_US")));
    // Read on another thread and handed over through the event loop.
    QTRY_COMPARE(changed.size(), 1);
    // Reached once QTRY_COMPARE has let the event loop run. This is the path of the running
    // application, where nobody calls wait_for_loads().
    QVERIFY(checker.is_ready(QStringLiteral("en_US")));
    QCOMPARE(verdict(checker.check(QStringLiteral("en_US"), QStringLiteral("tset"))), QStringLiteral("wrong"));
}

// The .moc include that follows is required because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code is missing at link time.
TANDU_TEST_MAIN(TestSpellChecker)
#include "test_spell_checker.moc"
