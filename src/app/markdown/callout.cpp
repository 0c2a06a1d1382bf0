/*
 * Recognises the "[!type]" opening of a quote line in one left-to-right scan, then classifies the
 * type against a fixed table of names.
 */
#include "app/markdown/callout.h"

namespace callout {

namespace {

// Indexed by Kind's value, so the order here must match the enum's.
const char *const kNames[kind_count] = {"note", "info", "tip", "warning", "danger", "example", "quote"};

bool is_type_char(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_';
}

} // namespace

QString kind_name(Kind kind)
{
    return QLatin1String(kNames[int(kind)]);
}

Kind kind_of(QStringView type)
{
    for (int i = 0; i < kind_count; ++i)
        if (type.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0)
            return Kind(i);
    return Kind::note;
}

std::optional<Header> parse(QStringView text)
{
    if (!text.startsWith(QLatin1String("[!")))
        return std::nullopt;
    qsizetype i = 2;
    while (i < text.size() && is_type_char(text[i]))
        ++i;
    // i == 2 means an empty type, "[!]"; the size check must come before text[i] is read.
    if (i == 2 || i >= text.size() || text[i] != u']')
        return std::nullopt;
    Header header;
    header.type = text.mid(2, i - 2).toString();
    header.kind = kind_of(header.type);
    ++i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // For "[!warning]- Antes" the scan stops at the bracket, 9; the marker takes end to 11 and the
    // blank takes title_start to 12.
    header.end = i;
    while (i < text.size() && text[i].isSpace())
        ++i;
    header.title_start = i;
    header.title = text.mid(i).trimmed().toString();
    return header;
}

QString shown_title(const Header &header)
{
    if (!header.title.isEmpty())
        return header.title;
    QString type = header.type;
    if (!type.isEmpty())
        type[0] = type[0].toUpper();
    return type;
}

} // namespace callout
