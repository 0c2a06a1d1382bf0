/*
 * Turns stylesheet text into an ordered list of rules, and such a list back into lines of text.
 * parse first blanks the comments in its own copy, then goes from one opening brace to the next
 * and returns at the first fault with the rules read so far still in the result, so a caller must
 * look at error before using them. rule takes its texts as they are, so expected values have to be
 * written in the collapsed form that parse yields.
 */
#include "stylesheet_rules.h"

namespace stylesheet_rules {

namespace {

QString collapsed(const QString &text)
{
    return text.simplified();
}

QString normal_selector(const QString &text)
{
    QStringList parts = text.split(u',');
    for (QString &part : parts)
        part = collapsed(part);
    return parts.join(QStringLiteral(", "));
}

} // namespace

Parsed parse(const QString &sheet)
{
    Parsed result;
    QString text = sheet;

    // Comments first: they may hold braces or semicolons.
    for (qsizetype start = text.indexOf(u"/*"); start >= 0; start = text.indexOf(u"/*", start)) {
        // Looks from behind the opening mark, whose star could otherwise serve as the start of the
        // closing one.
        const qsizetype end = text.indexOf(u"*/", start + 2);
        if (end < 0) {
            result.error = QStringLiteral("unterminated comment");
            return result;
        }
        // A space takes the comment's place so that the words on either side of it stay apart.
        text.replace(start, end + 2 - start, u' ');
    }

    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'{', pos);
        const QString before = text.mid(pos, open < 0 ? -1 : open - pos);
        if (open < 0) {
            if (!before.trimmed().isEmpty())
                result.error = QStringLiteral("text after the last rule: ") + before.trimmed();
            return result;
        }
        if (before.contains(u'}') || before.contains(u';')) {
            result.error = QStringLiteral("stray text before rule: ") + before.trimmed();
            return result;
        }
        const QString selector = normal_selector(before);
        if (selector.isEmpty()) {
            result.error = QStringLiteral("rule without selector");
            return result;
        }
        const qsizetype close = text.indexOf(u'}', open + 1);
        if (close < 0) {
            result.error = QStringLiteral("unclosed rule: ") + selector;
            return result;
        }
        const QString body = text.mid(open + 1, close - open - 1);
        if (body.contains(u'{')) {
            result.error = QStringLiteral("nested brace in rule: ") + selector;
            return result;
        }

        Rule parsed{selector, {}};
        const QStringList pieces = body.split(u';');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QString piece = pieces[i].trimmed();
            // Splitting "x: 1; y: 2;" gives a blank third piece, so text in the last piece means a
            // missing semicolon. A blank body is a single blank piece and makes a rule without
            // declarations.
            if (i == pieces.size() - 1) {
                if (!piece.isEmpty()) {
                    result.error = QStringLiteral("declaration without semicolon in %1: %2").arg(selector, piece);
                    return result;
                }
                break;
            }
            // Only the first colon divides, so "image: url(:/a.png)" keeps its second one in the
            // value. A result of -1 means no colon, as between doubled semicolons, and 0 an empty
            // property.
            const qsizetype colon = piece.indexOf(u':');
            if (colon <= 0) {
                result.error = QStringLiteral("not a declaration in %1: '%2'").arg(selector, piece);
                return result;
            }
            parsed.declarations.append({collapsed(piece.left(colon)), collapsed(piece.mid(colon + 1))});
        }
        result.rules.append(parsed);
        pos = close + 1;
    }
}

Rule rule(const QString &selector, std::initializer_list<Declaration> declarations)
{
    return Rule{selector, QList<Declaration>(declarations)};
}

QStringList lines(const Rules &rules)
{
    QStringList result;
    for (const Rule &r : rules) {
        QString line = r.selector + QStringLiteral(" {");
        for (const Declaration &d : r.declarations)
            line += QStringLiteral(" %1: %2;").arg(d.first, d.second);
        result << line + QStringLiteral(" }");
    }
    return result;
}

} // namespace stylesheet_rules
