/*
 * Writes small HTML element trees as text and keeps a named set of inline patterns in the order
 * they are to be tried. Registration holds the entries sorted by falling priority with one entry
 * per name, so the listing methods copy them out without sorting. The registry owns the patterns
 * and lends out raw pointers, which dangle once their entry is removed or replaced.
 */
#include "app/markdown/markdown_extension.h"

#include "app/markdown/markdown_converter.h"

#include <algorithm>

namespace {

QString escape_attribute(const QString &value)
{
    return value.toHtmlEscaped(); // & < > and the double quote
}

// Elements the serialiser closes in the start tag.
bool is_void(const QString &tag)
{
    static const QStringList tags{"area", "base", "br", "col", "embed", "hr", "img",
                                  "input", "link", "meta", "source", "track", "wbr"};
    return tags.contains(tag.toLower());
}

} // namespace

QString HtmlElement::to_html() const
{
    QString html = "<" + tag;
    for (const auto &[name, value] : attributes)
        html += " " + name + "=\"" + escape_attribute(value) + "\"";
    // A void element that was given text or children still gets a full start and end tag, so its
    // content is not lost.
    if (is_void(tag) && text.isEmpty() && children.empty())
        return html + " />";
    // The element's own text comes before its children and is escaped here; each child escapes its
    // own.
    html += ">" + text.toHtmlEscaped();
    for (const HtmlElement &child : children)
        html += child.to_html();
    return html + "</" + tag + ">";
}

// With Unicode properties on, \w, \d and \b also follow letters and digits beyond ASCII.
InlinePattern::InlinePattern(const QString &pattern, const QString &required_text)
    : _expression(pattern, QRegularExpression::UseUnicodePropertiesOption),
      _required_text(required_text)
{
}

void InlinePatternRegistry::register_pattern(std::unique_ptr<InlinePattern> pattern,
                                             const QString &name, int priority)
{
    // Must precede the search below, since erasing would invalidate the iterator it finds.
    deregister(name);
    // After every entry of a higher or equal priority, so equal priorities keep their order.
    auto at = std::find_if(_entries.begin(), _entries.end(),
                           [&](const Entry &e) { return e.priority < priority; });
    // With priorities 30, 20, 10, a new 20 lands just before the 10; a new 5 finds no lower entry
    // and goes last.
    _entries.insert(at, Entry{name, priority, std::move(pattern)});
}

void InlinePatternRegistry::deregister(const QString &name)
{
    std::erase_if(_entries, [&](const Entry &e) { return e.name == name; });
}

bool InlinePatternRegistry::contains(const QString &name) const
{
    return get(name) != nullptr;
}

const InlinePattern *InlinePatternRegistry::get(const QString &name) const
{
    for (const Entry &e : _entries)
        if (e.name == name)
            return e.pattern.get();
    return nullptr;
}

std::optional<int> InlinePatternRegistry::priority(const QString &name) const
{
    for (const Entry &e : _entries)
        if (e.name == name)
            return e.priority;
    return std::nullopt;
}

std::vector<const InlinePattern *> InlinePatternRegistry::by_priority() const
{
    std::vector<const InlinePattern *> patterns;
    for (const Entry &e : _entries)
        patterns.push_back(e.pattern.get());
    return patterns;
}

QStringList InlinePatternRegistry::names() const
{
    QStringList names;
    for (const Entry &e : _entries)
        names << e.name;
    return names;
}
