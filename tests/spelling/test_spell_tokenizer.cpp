// Which words of a Markdown line go to the dictionary: every prose word whole (accents, ñ, marks,
// apostrophes and hyphens inside a word), and nothing of what is not prose.
#include "app/spelling/spell_tokenizer.h"
#include "test_support.h"

// Lets LineKind travel in a QVariant, which is how Qt Test stores table columns. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(LineKind)

namespace {

// The tokenizer returns positions, not text. Cutting them out of the line again lets the table
// list plain words, and a wrong start or length shows up as a wrong word.
QStringList words_of(const QString &line, LineKind kind)
{
    QStringList out;
    for (const SpellWord &w : SpellTokenizer::words(line, kind))
        out << line.mid(w.start, w.length);
    return out;
}

} // namespace

// The table covers which words are found, through words_of(), while the last test compares raw
// positions.
class TestSpellTokenizer : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void positions_are_utf16_offsets();
};

void TestSpellTokenizer::words_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<LineKind>("kind");
    QTest::addColumn<QStringList>("expected");
    const LineKind prose = LineKind::prose;

    QTest::newRow("accents and ñ stay in the word")
        << u"El niño comió pingüinos, ¿sí?"_qs << prose << QStringList{"El", "niño", "comió", "pingüinos", "sí"};
    // The é is written as e plus U+0301, so the expected word has five UTF-16 units. It must come
    // back unchanged, neither cut at the mark nor composed into one character.
    QTest::newRow("combining accent is part of the letter")
        << u"cafe\u0301 listo"_qs << prose << QStringList{u"cafe\u0301"_qs, "listo"};
    QTest::newRow("apostrophes inside a word join it, at its ends they do not")
        << u"don't ’tis rock’n’roll 'hola'"_qs << prose << QStringList{"don't", "tis", u"rock’n’roll"_qs, "hola"};
    QTest::newRow("hyphen between letters joins, dashes around words do not")
        << u"franco-alemán - bien -- mal-"_qs << prose << QStringList{u"franco-alemán"_qs, "bien", "mal"};
    // Of nine pieces two remain. mp3, H2O and 2024 hold digits, ONU and OTAN are all capitals, and
    // B and y are single letters.
    QTest::newRow("words with digits, all-capital and one-letter words are skipped")
        << u"mp3 H2O ONU OTAN plan B y Ñandú 2024"_qs << prose << QStringList{"plan", u"Ñandú"_qs};
    // The "y" and "o" between the marked words are missing from the result because they have one
    // letter, not because of the markers.
    QTest::newRow("emphasis markers are not letters")
        << u"**negrita** y *cursiva* o ==resaltado=="_qs << prose << QStringList{"negrita", "cursiva", "resaltado"};
    QTest::newRow("code span")
        << u"usa `printf formato` aquí"_qs << prose << QStringList{"usa", u"aquí"_qs};
    // The single backticks around b do not close a span opened by two, so a, b and c are all
    // skipped.
    QTest::newRow("double-backtick code span")
        << u"ver ``a `b` c`` fin"_qs << prose << QStringList{"ver", "fin"};
    QTest::newRow("URL with path and query")
        << u"mira https://ejemplo.com/rutaa/cosa?q=palabr ya"_qs << prose << QStringList{"mira", "ya"};
    QTest::newRow("www address") << u"en www.sitioo.es hoy"_qs << prose << QStringList{"en", "hoy"};
    QTest::newRow("e-mail address")
        << u"escribe a juan.perezz@correo.es pronto"_qs << prose << QStringList{"escribe", "pronto"};
    QTest::newRow("inline link: text checked, target not")
        << u"[el enlace](notas/archivoo.md \"titulo\") sigue"_qs << prose << QStringList{"el", "enlace", "sigue"};
    QTest::newRow("reference definition: label and target")
        << u"[ref]: https://x.org/paginaa"_qs << prose << QStringList{};
    QTest::newRow("wiki link: target skipped, alias checked")
        << u"ver [[Carpetaa/Notaa|la nota]] y [[Otraa]]"_qs << prose << QStringList{"ver", "la", "nota"};
    // The same character plays two parts: inside the brackets the bar separates target from alias,
    // outside them it separates cells.
    QTest::newRow("wiki link in a table cell")
        << u"| [[destinoo|Alias]] | celda |"_qs << prose << QStringList{"Alias", "celda"};
    QTest::newRow("image reference, alt text included")
        << u"antes ![una capturaa](imagenes/capturaa.png) despues"_qs << prose << QStringList{"antes", "despues"};
    // A link still being typed: its target is skipped to the end of the line, so it is not marked
    // as misspelt before the brackets are closed.
    QTest::newRow("wiki link target without its closing brackets")
        << u"[[Carpetaa/Notaa"_qs << prose << QStringList{};
    QTest::newRow("embedded image with fragment and size")
        << u"![[capturaa.png#fragmentoo|100]] pie"_qs << prose << QStringList{"pie"};
    QTest::newRow("HTML tag and comment")
        << u"<span class=\"rojoo\">texto</span> <!-- notaa --> fin"_qs << prose << QStringList{"texto", "fin"};
    QTest::newRow("tag and footnote label")
        << u"idea #proyectoo[^notaa] final"_qs << prose << QStringList{"idea", "final"};
    // A tag needs its name right after the hash. Here another hash or a blank follows, so the
    // title is checked as prose.
    QTest::newRow("header hashes are not a tag")
        << u"## Título bonito"_qs << prose << QStringList{u"Título"_qs, "bonito"};
    QTest::newRow("front matter key skipped, value checked")
        << u"titulo_largo: Mi primera nota"_qs << LineKind::front_matter << QStringList{"Mi", "primera", "nota"};
    QTest::newRow("front matter list item key")
        << u"- autorr: Ana"_qs << LineKind::front_matter << QStringList{"Ana"};
    // "Nota:" has the shape of a front matter key. Only the LineKind passed in decides whether the
    // word before the colon is dropped.
    QTest::newRow("the same line as prose keeps its first word")
        << u"Nota: esto vale"_qs << prose << QStringList{"Nota", "esto", "vale"};
    // The tokenizer does not filter by script. Leaving such words unjudged is up to the dictionary
    // that receives them.
    QTest::newRow("right-to-left and CJK letters are words")
        << u"שלום עולם 你好"_qs << prose << QStringList{u"שלום"_qs, u"עולם"_qs, u"你好"_qs};
}

void TestSpellTokenizer::words()
{
    QFETCH(QString, line);
    QFETCH(LineKind, kind);
    QFETCH(QStringList, expected);
    QCOMPARE(words_of(line, kind), expected);
}

void TestSpellTokenizer::positions_are_utf16_offsets()
{
    // An emoji is two UTF-16 units: the words after it must start where the document has them.
    const QString line = u"😀 día 😀😀 fin"_qs;
    const QList<SpellWord> found = SpellTokenizer::words(line);
    // The first emoji takes units 0 and 1 and the blank 2, so "día" starts at 3. The blank 6, two
    // emojis in 7 to 10 and the blank 11 put "fin" at 12.
    QCOMPARE(found, (QList<SpellWord>{{3, 3}, {12, 3}}));
}

TANDU_TEST_MAIN(TestSpellTokenizer)
#include "test_spell_tokenizer.moc"
