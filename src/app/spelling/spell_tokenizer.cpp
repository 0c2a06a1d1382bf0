#include "app/spelling/spell_tokenizer.h"

#include <QRegularExpression>

#include <vector>

namespace {

bool is_word_char(QChar c) { return c.isLetter() || c.isMark() || c.isNumber(); }

// The parts of a line that are not prose, as a mask over its characters. Each rule runs only when
// the character that must open its match is on the line, so a line of plain prose costs a few
// scans for single characters.
class SkipMask {
public:
    explicit SkipMask(const QString &line) : _line(line) {}

    void add(qsizetype from, qsizetype length)
    {
        if (length <= 0)
            return;
        if (_mask.empty())
            _mask.assign(size_t(_line.size()), false);
        const qsizetype to = std::min(from + length, _line.size());
        for (qsizetype i = std::max<qsizetype>(from, 0); i < to; ++i)
            _mask[size_t(i)] = true;
    }
    void add_matches(const QRegularExpression &pattern, int group = 0)
    {
        for (auto it = pattern.globalMatch(_line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            add(m.capturedStart(group), m.capturedLength(group));
        }
    }
    bool touches(qsizetype from, qsizetype to) const
    {
        if (_mask.empty())
            return false;
        for (qsizetype i = from; i < to; ++i)
            if (_mask[size_t(i)])
                return true;
        return false;
    }

private:
    const QString &_line;
    std::vector<bool> _mask; // empty while nothing is skipped
};

void mask_non_prose(const QString &line, LineKind kind, SkipMask &mask)
{
    // A key is the name before the first ": " of a line (or a list item's "- key:").
    static const QRegularExpression front_matter_key(QStringLiteral(R"(^\s*(?:-\s+)?[^\s:#][^:]*:(?=\s|$))"));
    // A code span: a run of backticks, its text, the same run again.
    static const QRegularExpression code_span(QStringLiteral("(`+)(?:.+?)\\1"));
    static const QRegularExpression html(QStringLiteral("<!--.*?(?:-->|$)|</?[A-Za-z][^<>]*>"));
    static const QRegularExpression url(
        QStringLiteral(R"((?:\b[A-Za-z][A-Za-z0-9+.-]*://|\bwww\.|\bmailto:)[^\s<>()\[\]]*(?:\([^\s()]*\)[^\s<>()\[\]]*)*)"));
    static const QRegularExpression email(QStringLiteral(R"([\w.%+-]+@[\w-]+(?:\.[\w-]+)+)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // The target of an inline link or image "](target "title")", a reference "][label]", a
    // reference definition "[label]: target" and a footnote label "[^nota]".
    static const QRegularExpression link_target(QStringLiteral(R"(\]\((?:[^()]|\([^()]*\))*\)|\]\[[^\]]*\])"));
    static const QRegularExpression reference_definition(QStringLiteral(R"(^\s{0,3}\[[^\]]+\]:\s*\S+)"));
    static const QRegularExpression footnote(QStringLiteral(R"(\[\^[^\]]*\])"));
    // An embedded file "![[imagen.png|100]]" is all name; a wiki link's target ends at "|", where
    // the alias the reader sees begins.
    static const QRegularExpression embed(QStringLiteral(R"(!\[\[[^\]]*\]\])"));
    // An image reference "![alt](file.png)": the editor hides it off the line being edited and
    // draws the image instead, so an underline there would float beside the picture.
    static const QRegularExpression image(QStringLiteral(R"(!\[[^\]]*\]\([^)]*\))"));
    static const QRegularExpression wiki_target(QStringLiteral(R"(\[\[[^\]|]*)"));
    // "#etiqueta", not the "# " of a header nor an HTML character reference "&#161;".
    static const QRegularExpression tag(QStringLiteral(R"((?<![\w&/#])#[\w/-]*[^\W\d_][\w/-]*)"),
                                        QRegularExpression::UseUnicodePropertiesOption);

    if (kind == LineKind::front_matter)
        mask.add_matches(front_matter_key);
    if (line.contains(u'`'))
        mask.add_matches(code_span);
    if (line.contains(u'<'))
        mask.add_matches(html);
    if (line.contains(QLatin1String("://")) || line.contains(QLatin1String("www.")) || line.contains(QLatin1String("mailto:")))
        mask.add_matches(url);
    if (line.contains(u'@'))
        mask.add_matches(email);
    if (line.contains(u']')) {
        if (line.contains(QLatin1String("![")))
            mask.add_matches(image);
        mask.add_matches(link_target);
        mask.add_matches(reference_definition);
        if (line.contains(QLatin1String("[^")))
            mask.add_matches(footnote);
        if (line.contains(QLatin1String("![[")))
            mask.add_matches(embed);
    }
    // Without its closing brackets too: a drawn table cuts "[[nota|alias]]" at the "|" into two
    // cells, the first holding only "[[nota".
    if (line.contains(QLatin1String("[[")))
        mask.add_matches(wiki_target);
    if (line.contains(u'#'))
        mask.add_matches(tag);
}

} // namespace

QList<SpellWord> SpellTokenizer::words(const QString &line, LineKind kind)
{
    QList<SpellWord> found;
    SkipMask mask(line);
    mask_non_prose(line, kind, mask);

    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        if (!is_word_char(line.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool digit = false;
        int upper = 0;
        int lower = 0;
        int letters = 0;
        while (i < n) {
            const QChar c = line.at(i);
            if (is_word_char(c)) {
                digit = digit || c.isNumber();
                letters += c.isLetter() ? 1 : 0;
                upper += c.isUpper() ? 1 : 0;
                lower += c.isLower() ? 1 : 0;
                ++i;
            } else if ((is_apostrophe(c) || is_hyphen(c)) && i + 1 < n && is_word_char(line.at(i + 1))) {
                ++i; // joins the letters on both sides
            } else {
                break;
            }
        }
        if (digit || letters < 2 || (upper >= 2 && lower == 0) || mask.touches(start, i))
            continue;
        found.append({int(start), int(i - start)});
    }
    return found;
}
