/*
 * Searches source text for colours written in place and for direct access to settings, one line at
 * a time. scan() walks a folder, blanks the comments of each file it reads and hands the lines to
 * a rule, which returns the pieces of text that break it. colour_literals() and settings_access()
 * have the shape of such rules. Blanking keeps the line breaks, so a finding can be reported with
 * its real line number. An empty result means that the rule was kept.
 */
#include "source_rules.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace source_rules {

namespace {

// True when the R at `at` opens a raw string: it stands alone or after an encoding prefix (u8R"(...)").
bool starts_raw_string(const QString &text, qsizetype at)
{
    const QStringView before = QStringView(text).left(at);
    // The empty prefix matches any text and comes last, for an R that stands alone. In u8R"(x)"
    // the prefix u8 is found with nothing wordlike before it. In FOOR"(x)" only the empty one
    // matches, the letter O stands before the R, and the quote opens an ordinary string.
    for (const char *prefix : {"u8", "u", "U", "L", ""}) {
        const QLatin1String p(prefix);
        if (!before.endsWith(p))
            continue;
        const qsizetype start = before.size() - p.size();
        if (start == 0 || !(before[start - 1].isLetterOrNumber() || before[start - 1] == '_'))
            return true;
    }
    return false;
}

// The names are kept in lower case, so callers must lower the word they look up.
QSet<QString> colour_names()
{
    QSet<QString> names;
    for (const QString &name : QColor::colorNames())
        names.insert(name.toLower());
    // Not a colour but the absence of one: hiding a marker or clearing a picture is no look to theme.
    names.remove(QStringLiteral("transparent"));
    return names;
}

} // namespace

// Comments become blanks of the same length, and strings are stepped over so that a "//" in a URL
// does not start a comment. Positions are read from text and written to out, which stay equally
// long.
QString without_comments(const QString &text)
{
    QString out = text;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k) {
            if (out[k] != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
        }
    };
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (c == '/' && next == '/') {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            blank(i, end < 0 ? n : end);
            i = end < 0 ? n : end;
        } else if (c == '/' && next == '*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            blank(i, end < 0 ? n : end + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == 'R' && next == '"' && starts_raw_string(text, i)) {
            const qsizetype open = text.indexOf(QLatin1Char('('), i + 2);
            if (open < 0)
                return out;
            // A raw string ends only at its own delimiter: one opened with R"re( ends at )re", and
            // quotes or backslashes before that mean nothing.
            const QString close = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype end = text.indexOf(close, open + 1);
            // A quote after a digit is a separator, as in 1'000, and opens no character literal.
            // Otherwise the text up to the next quote would be skipped, with any comment in it.
            i = end < 0 ? n : end + close.size();
        } else if (c == '"' || (c == '\'' && !(i > 0 && text[i - 1].isDigit()))) {
            qsizetype k = i + 1;
            // A backslash takes the next character with it, so \" does not end the string.
            // Stopping at the line break keeps an unpaired quote from swallowing the rest of the
            // file.
            while (k < n && text[k] != c && text[k] != '\n')
                k += text[k] == '\\' ? 2 : 1;
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

QStringList colour_literals(const QString &line)
{
    static const QSet<QString> names = colour_names();
    // "#" and 3, 4, 6 or 8 hex digits standing alone: not "#include", not an object name selector
    // ("QLabel#Title"), not an HTML character reference ("&#160;").
    static const QRegularExpression hex(
        QStringLiteral(R"((?<![\w&#])#(?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3,4})(?!\w))"));
    // A digit must follow the bracket, so rgba(0, 0, 0) is found while rgba(%1), filled in from
    // elsewhere, is not.
    static const QRegularExpression functions(QStringLiteral(R"(\b(?:rgba?|hsla?|hsva?)\s*\(\s*\d)"));
    static const QRegularExpression numbers(
        QStringLiteral(R"(\bQColor\s*[({]\s*\d|\bQColor::from(?:Rgb|Hsl|Hsv|Cmyk)\w*\s*\(|\bqRgba?\s*\()"));
    static const QRegularExpression global(QStringLiteral(
        R"(\bQt::(?:white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|darkMagenta|)"
        R"(yellow|darkYellow|gray|darkGray|lightGray|color0|color1)\b)"));
    // WordprocessingML writes colours as six hex digits without "#".
    static const QRegularExpression word(
        QStringLiteral(R"((?:w:color\s+w:val|w:color|w:fill)\s*=\s*\\?"[0-9A-Fa-f]{6}\\?")"));
    static const QRegularExpression literal(QString::fromLatin1(R"re("((?:[^"\\]|\\.)*)")re"));
    // Captures the whole value up to a semicolon, quote or brace, as the colour need not come
    // first: "border: 1px solid red;" gives "1px solid red", of which only "red" is a colour name.
    static const QRegularExpression property(QStringLiteral(
        R"((?:^|[\s;{'"])(?:color|background(?:-color)?|border(?:-(?:top|right|bottom|left))?(?:-color)?|)"
        R"(outline(?:-color)?|selection-(?:background-)?color|alternate-background-color|gridline-color)"
        R"()\s*:\s*([^;'"}]*))"));
    static const QRegularExpression word_pattern(QStringLiteral(R"([A-Za-z]+)"));

    QStringList found;
    for (const QRegularExpression *pattern : {&hex, &functions, &numbers, &global, &word}) {
        for (auto it = pattern->globalMatch(line); it.hasNext();)
            found << it.next().captured(0);
    }
    // A literal that is a colour name and nothing else (QColor("gray"), "white" as a stylesheet
    // value), or six hex digits with a digit among them, as WordprocessingML attributes take colours.
    static const QRegularExpression bare_hex(QStringLiteral("^(?=.*\\d)[0-9A-Fa-f]{6}$"));
    for (auto it = literal.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString text = m.captured(1).trimmed();
        if (names.contains(text.toLower()) || bare_hex.match(text).hasMatch())
            found << m.captured(0);
    }
    // A colour name as the value of a colour property of a stylesheet or an inline style.
    for (auto it = property.globalMatch(line); it.hasNext();) {
        const QString value = it.next().captured(1);
        for (auto w = word_pattern.globalMatch(value); w.hasNext();) {
            const QString name = w.next().captured(0);
            if (names.contains(name.toLower()))
                found << name;
        }
    }
    return found;
}

QStringList settings_access(const QString &line)
{
    static const QRegularExpression own_settings(QStringLiteral(R"(\bQSettings\b)"));
    // Finds a key spelt out at the call: x->get("theme") matches, x->get(kTheme) does not. The
    // wrappers QStringLiteral and QLatin1String and the prefixes u and u8 are allowed for before
    // the quote.
    static const QRegularExpression spelt_key(QStringLiteral(
        R"((?:->|\.)\s*(?:get|save_config)\s*\(\s*(?:QStringLiteral\s*\(\s*|QLatin1String\s*\(\s*|u8?)?")"));
    QStringList found;
    for (const QRegularExpression *pattern : {&own_settings, &spelt_key}) {
        for (auto it = pattern->globalMatch(line); it.hasNext();)
            found << it.next().captured(0);
    }
    return found;
}

// The rule sees single lines, so a construct broken over two lines can escape it. Findings come in
// the order of the directory walk, which is not sorted.
QStringList scan(const QString &src_dir, Rule rule, const QStringList &exempt)
{
    const QDir src(src_dir);
    QStringList findings;
    QDirIterator it(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = src.relativeFilePath(path);
        // Exemptions are plain prefixes of the path below src_dir: "ui/theme" covers
        // "ui/theme.cpp" and also "ui/theme_list.h". Exempt files do not count towards the minimum
        // checked at the end.
        if (std::any_of(exempt.begin(), exempt.end(), [&](const QString &p) { return relative.startsWith(p); }))
            continue;
        ++files;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // A file that cannot be opened is a finding of its own, so that it does not pass
            // unread.
            findings << QStringLiteral("%1: cannot be read").arg(relative);
            continue;
        }
        const QStringList lines = without_comments(QString::fromUtf8(file.readAll())).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            for (const QString &match : rule(lines[i]))
                findings << QStringLiteral("%1:%2: %3").arg(relative).arg(i + 1).arg(match);
        }
    }
    // A wrong source folder would find nothing and pass.
    if (files < 50)
        findings << QStringLiteral("only %1 source files found below %2").arg(files).arg(src.path());
    return findings;
}

} // namespace source_rules
