/*
 * Recovers the first numbers of ordered lists from HTML text, stores them on the lists of an
 * already built QTextDocument, and later turns them into marker text. mark() compares what
 * html_list_starts() reads from the tags with what lists_in_order() finds in the document, and
 * writes kListStart only when both agree. start_of() reads that property back, and item_text()
 * adds the item's index to it and formats the sum, using letters() and roman() for the non-decimal
 * styles.
 */
#include "app/exporters/common/list_starts.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <optional>

namespace list_starts {
namespace {

// One entry per <ol>/<ul> that has items, in the order of their first item (the order in which
// Qt's importer creates the document's lists): the first number of an ordered list, nothing for
// bullets.
QList<std::optional<int>> html_list_starts(const QString &html)
{
    // The \b keeps <link> from being read as <li>; the third group holds the attributes, where
    // start_re looks for the number.
    static const QRegularExpression tag_re(R"(<(/?)(ol|ul|li)\b([^>]*)>)", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression start_re(R"re(\bstart\s*=\s*"?(-?\d+))re",
                                             QRegularExpression::CaseInsensitiveOption);
    // An open list on the stack. `counted` is set at its first item, so a list is reported once
    // and one without items is not reported.
    struct Open {
        std::optional<int> start;
        bool counted;
    };
    QList<Open> open;
    QList<std::optional<int>> starts;
    // For <ol start="3"><li>a<ul><li>b</ul></ol> the result is {3, nothing}: the outer list meets
    // its first item before the inner one does.
    auto it = tag_re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        const bool closing = !m.capturedView(1).isEmpty();
        const QString name = m.captured(2).toLower();
        if (name == QLatin1String("li")) {
            if (!closing && !open.isEmpty() && !open.last().counted) {
                open.last().counted = true;
                starts.push_back(open.last().start);
            }
        } else if (closing) {
            // A closing tag pops the innermost list whatever its name; a stray one on an empty
            // stack is ignored.
            if (!open.isEmpty())
                open.pop_back();
        } else {
            std::optional<int> start;
            if (name == QLatin1String("ol")) {
                const auto s = start_re.match(m.captured(3));
                start = s.hasMatch() ? s.captured(1).toInt() : 1;
            }
            open.push_back({start, false});
        }
    }
    return starts;
}

// Base 26 without a zero digit, hence the n - 1: 28 gives 'b' (27 % 26 = 1), then n = 1 gives 'a',
// so "ab". Returns an empty text for n <= 0.
QString letters(int n, char a)
{
    QString text;
    while (n > 0) {
        text.prepend(QChar(a + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return text;
}

QString roman(int n)
{
    // Must stay in descending order with the subtractive pairs included, since the loop takes the
    // largest value that fits: 1994 becomes m, cm, xc, iv.
    static const struct {
        int value;
        const char *digits;
    } table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                 {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QString text;
    for (const auto &t : table)
        for (; n >= t.value; n -= t.value)
            text += QLatin1String(t.digits);
    return text;
}

} // namespace

bool is_numbered(const QTextListFormat &format)
{
    // Qt's list styles are negative and run downwards from ListDecimal to ListUpperRoman, so the
    // upper bound is the decimal style.
    return format.style() <= QTextListFormat::ListDecimal && format.style() >= QTextListFormat::ListUpperRoman;
}

QList<QTextList *> lists_in_order(const QTextDocument &doc)
{
    QList<QTextList *> lists;
    // A list can resume after a nested one, so its blocks need not be adjacent.
    QSet<QTextList *> seen;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (QTextList *list = block.textList(); list && !seen.contains(list)) {
            seen.insert(list);
            lists.push_back(list);
        }
    }
    return lists;
}

void mark(QTextDocument &doc, const QString &html)
{
    const QList<QTextList *> lists = lists_in_order(doc);
    const QList<std::optional<int>> starts = html_list_starts(html);
    if (starts.size() != lists.size())
        return;
    // All lists are compared before the first one is changed, so a mismatch leaves the document
    // untouched.
    for (qsizetype i = 0; i < lists.size(); ++i)
        if (is_numbered(lists[i]->format()) != starts[i].has_value())
            return;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        if (!starts[i])
            continue;
        QTextListFormat format = lists[i]->format();
        // Negative starts are raised to 0: start="-2" is stored as 0.
        format.setProperty(kListStart, std::max(0, *starts[i]));
        lists[i]->setFormat(format);
    }
}

int start_of(const QTextList &list)
{
    const QTextListFormat format = list.format();
    return format.hasProperty(kListStart) ? format.intProperty(kListStart) : 1;
}

QString item_text(const QTextListFormat &format, int start, int index)
{
    const int n = start + index;
    QString number;
    switch (format.style()) {
    case QTextListFormat::ListLowerAlpha:
        number = n > 0 ? letters(n, 'a') : QString::number(n);
        break;
    case QTextListFormat::ListUpperAlpha:
        number = n > 0 ? letters(n, 'A') : QString::number(n);
        break;
    case QTextListFormat::ListLowerRoman:
        // Roman numerals stop at 4999, as thousands are written as repeated m's; zero and larger
        // numbers fall back to decimal.
        number = n > 0 && n < 5000 ? roman(n) : QString::number(n);
        break;
    case QTextListFormat::ListUpperRoman:
        number = n > 0 && n < 5000 ? roman(n).toUpper() : QString::number(n);
        break;
    default:
        number = QString::number(n);
        break;
    }
    const QString prefix = format.hasProperty(QTextFormat::ListNumberPrefix) ? format.numberPrefix() : QString();
    // Only an unset suffix becomes "."; one set to an empty text stays empty.
    const QString suffix = format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral(".");
    return prefix + number + suffix;
}

} // namespace list_starts
