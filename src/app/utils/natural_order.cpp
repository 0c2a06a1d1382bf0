#include "app/utils/natural_order.h"

namespace natural_order {
namespace {

// Decimal digit value of the code point at i, or -1. Every script's digits count (Arabic-Indic
// digits in a name compare by value as ASCII ones do).
int digit_at(const QString &s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c.isSurrogate())
        return -1;
    return c.category() == QChar::Number_DecimalDigit ? c.digitValue() : -1;
}

char32_t code_point_at(const QString &s, qsizetype i, qsizetype *len)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        *len = 2;
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    }
    *len = 1;
    return c.unicode();
}

// Code point by code point; with `by_number`, runs of digits on both sides compare by their value.
int compare(const QString &a, const QString &b, bool by_number)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (by_number && digit_at(a, i) >= 0 && digit_at(b, j) >= 0) {
            // Leading zeros carry no value; what remains compares by length, then digit by digit.
            const qsizetype start_a = i, start_b = j;
            while (i < a.size() && digit_at(a, i) == 0)
                ++i;
            while (j < b.size() && digit_at(b, j) == 0)
                ++j;
            const qsizetype sig_a = i, sig_b = j;
            while (i < a.size() && digit_at(a, i) >= 0)
                ++i;
            while (j < b.size() && digit_at(b, j) >= 0)
                ++j;
            const qsizetype len_a = i - sig_a, len_b = j - sig_b;
            if (len_a != len_b)
                return len_a < len_b ? -1 : 1;
            for (qsizetype k = 0; k < len_a; ++k) {
                const int da = digit_at(a, sig_a + k), db = digit_at(b, sig_b + k);
                if (da != db)
                    return da < db ? -1 : 1;
            }
            const qsizetype zeros_a = sig_a - start_a, zeros_b = sig_b - start_b;
            if (zeros_a != zeros_b)
                return zeros_a < zeros_b ? -1 : 1;
            continue;
        }
        qsizetype la = 0, lb = 0;
        const char32_t x = code_point_at(a, i, &la);
        const char32_t y = code_point_at(b, j, &lb);
        if (x != y)
            return x < y ? -1 : 1;
        i += la;
        j += lb;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

QString key(const QString &text)
{
    // NFD splits "á" into "a" and a combining accent; compatibility forms (fullwidth letters,
    // ligatures) are left alone, they are different names to the eye.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        const QChar::Category cat = c.category();
        if (!c.isSurrogate() && (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing))
            continue;
        stripped.append(c);
    }
    return stripped.toCaseFolded();
}

int compare_code_points(const QString &a, const QString &b)
{
    return compare(a, b, false);
}

int compare_keys(const QString &a, const QString &b)
{
    return compare(a, b, true);
}

bool less(const QString &a, const QString &b)
{
    const int by_key = compare_keys(key(a), key(b));
    if (by_key != 0)
        return by_key < 0;
    return compare_code_points(a, b) < 0;
}

} // namespace natural_order
