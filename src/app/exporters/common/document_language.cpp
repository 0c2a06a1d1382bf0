/*
 * Counts a text's letters by script in one pass and names a language when a single script holds
 * more than half of them.
 */
#include "app/exporters/common/document_language.h"

#include <QHash>

DocumentLanguage DocumentLanguage::of(const QString &text)
{
    qsizetype letters = 0;
    QHash<int, qsizetype> by_script;
    bool kana = false, ukrainian = false;
    // Works on code points, not UTF-16 units, so a Han character outside the basic plane counts as
    // one letter.
    for (char32_t c : text.toUcs4()) {
        if (!QChar::isLetter(c))
            continue;
        ++letters;
        QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Hiragana || script == QChar::Script_Katakana) {
            kana = true;
            script = QChar::Script_Han; // Japanese writes kana and kanji together
        }
        // One of these letters anywhere is enough to choose Ukrainian over Russian, provided
        // Cyrillic wins the count.
        if (script == QChar::Script_Cyrillic && QStringView(u"іїєґІЇЄҐ").contains(QChar(char16_t(c))))
            ukrainian = true;
        ++by_script[script];
    }
    if (letters == 0)
        return {};
    // Exactly half is not enough: 5 letters of 10 give 10 > 10, false, while 6 pass. At most one
    // script can pass, so the order of the tests below does not matter.
    auto share = [&](QChar::Script script) { return by_script.value(script) * 2 > letters; };
    if (share(QChar::Script_Han))
        return {kana ? QStringLiteral("ja") : QStringLiteral("zh"), Asian};
    if (share(QChar::Script_Hangul))
        return {QStringLiteral("ko"), Asian};
    if (share(QChar::Script_Arabic))
        return {QStringLiteral("ar"), Complex};
    if (share(QChar::Script_Hebrew))
        return {QStringLiteral("he"), Complex};
    if (share(QChar::Script_Cyrillic))
        return {ukrainian ? QStringLiteral("uk") : QStringLiteral("ru"), Western};
    return {};
}
