// "Herramientas → Ortografía": its entries on a machine with the Spanish and English dictionaries
// and on one without any, and that its choices are the checker's settings.
#include "app/spelling/spell_checker.h"
#include "app/storage/app_settings.h"
#include "app/ui/features/spelling_menu.h"
#include "spelling_fixture.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

QStringList entries(const QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions()) {
        QString line = a->isSeparator() ? QStringLiteral("-") : a->text();
        if (a->isCheckable())
            line += a->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
        if (!a->isEnabled())
            line += QStringLiteral(" (off)");
        out << line;
    }
    return out;
}

} // namespace

class TestSpellingMenu : public QObject {
    Q_OBJECT
private slots:
    void init();
    void lists_the_installed_dictionaries();
    void choices_are_settings();
    void no_dictionary_installed();

private:
    QTemporaryDir _dir;
};

void TestSpellingMenu::init()
{
    app_settings::spell_check.write(true);
    app_settings::spell_dictionary.write(QString());
}

void TestSpellingMenu::lists_the_installed_dictionaries()
{
    QVERIFY2(spelling_fixture::real_dictionaries_installed(),
             "hunspell-es and hunspell-en-us must be installed (scripts/setup.sh)");
    // Two dictionaries of a folder of the test's own, plus the machine's.
    const QString folder = _dir.filePath(QStringLiteral("extra"));
    spelling_fixture::write_dictionary(folder, QStringLiteral("de_DE"), {QStringLiteral("Haus")});
    QStringList folders = DictionaryCatalog::default_folders();
    folders.prepend(folder);
    SpellChecker checker(folders, _dir.filePath(QStringLiteral("p.txt")));
    SpellingMenu menu(&checker);
    QCOMPARE(menu.title(), QStringLiteral("Ortografía"));
    const QStringList shown = entries(menu);
    QCOMPARE(shown.mid(0, 2), (QStringList{"Revisar ortografía [x]", "-"}));
    // Every installed dictionary once (the Spanish regions linked to es_ES are not repeated),
    // Spanish chosen by default.
    QVERIFY2(shown.contains(QStringLiteral("Español de España (es_ES) [x]")), qPrintable(shown.join(u'|')));
    QVERIFY2(shown.contains(QStringLiteral("American English (en_US) [ ]")), qPrintable(shown.join(u'|')));
    QVERIFY2(shown.contains(QStringLiteral("Deutsch (de_DE) [ ]")), qPrintable(shown.join(u'|')));
    QCOMPARE(menu.dictionary_actions().size(), checker.dictionaries().size());
    QCOMPARE(shown.filter(QStringLiteral("(es_")).size(), 1);
    QVERIFY(!menu.no_dictionaries_action());
}

void TestSpellingMenu::choices_are_settings()
{
    const QString folder = _dir.filePath(QStringLiteral("two"));
    spelling_fixture::write_dictionary(folder, QStringLiteral("en_US"), {QStringLiteral("house")});
    spelling_fixture::write_dictionary(folder, QStringLiteral("es_ES"), {QStringLiteral("casa")});
    SpellChecker checker({folder}, _dir.filePath(QStringLiteral("p.txt")));
    SpellingMenu menu(&checker);
    QSignalSpy changed(&checker, &SpellChecker::changed);

    menu.check_action()->trigger();
    QCOMPARE(app_settings::spell_check.read(), false);
    QVERIFY(!checker.enabled());
    QCOMPARE(changed.size(), 1);

    menu.dictionary_actions().at(0)->trigger(); // en_US: the list is sorted by name
    QCOMPARE(app_settings::spell_dictionary.read(), QStringLiteral("en_US"));
    QCOMPARE(checker.current_dictionary(), QStringLiteral("en_US"));
    QCOMPARE(entries(menu), (QStringList{"Revisar ortografía [ ]", "-", "American English (en_US) [x]",
                                         "Español de España (es_ES) [ ]"}));

    // Changed elsewhere (another window's menu shares the checker): the menu follows.
    checker.set_enabled(true);
    checker.set_current_dictionary(QStringLiteral("es_ES"));
    QCOMPARE(entries(menu), (QStringList{"Revisar ortografía [x]", "-", "American English (en_US) [ ]",
                                         "Español de España (es_ES) [x]"}));
    // A second menu starts from the stored settings.
    SpellingMenu again(&checker);
    QCOMPARE(entries(again), entries(menu));
}

void TestSpellingMenu::no_dictionary_installed()
{
    SpellChecker checker({_dir.filePath(QStringLiteral("none"))}, _dir.filePath(QStringLiteral("p.txt")));
    SpellingMenu menu(&checker);
    QCOMPARE(entries(menu), QStringList{"No hay diccionarios instalados (off)"});
    QVERIFY(!menu.check_action());
    QVERIFY(menu.dictionary_actions().isEmpty());
    // Nothing else changes: the stored settings stay as they were.
    QCOMPARE(app_settings::spell_check.read(), true);
    QCOMPARE(app_settings::spell_dictionary.read(), QString());
}

TANDU_TEST_MAIN(TestSpellingMenu)
#include "test_spelling_menu.moc"
