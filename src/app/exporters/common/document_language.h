#pragma once

#include <QString>

// The language a word-processor file declares. A note says nothing about its language, so the
// export names one only where the writing makes it plain: Chinese, Japanese or Korean letters,
// Arabic, Hebrew or Cyrillic ones making most of the text. Anything else (Latin letters could be
// Spanish, English or Catalan) declares none, and the reader's own default applies: a wrong tag
// would spell-check the whole document against the wrong dictionary.
struct DocumentLanguage {
    enum Kind { Western, Asian, Complex }; // which of the word processors' three script groups
    // A language without a country ("ru", "zh", "ar"): the script tells the one, never the other.
    // Empty for none.
    QString tag;
    Kind kind = Western;

    // From the document's text: the script of more than half of its letters.
    static DocumentLanguage of(const QString &text);
};
