#pragma once

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class MarkdownConverter;

// A small element tree that an inline pattern builds for its match; the converter serialises it
// as raw HTML in place of the matched text. Attribute values and text are escaped on output.
struct HtmlElement {
    QString tag;
    QList<QPair<QString, QString>> attributes; // in output order
    QString text;                              // escaped text before the children
    std::vector<HtmlElement> children;

    QString to_html() const;
};

// An inline pattern: a regular expression looked for in the inline text of the note (the text
// and raw inline HTML between code spans, links and the other inline constructs, with plain text
// seen HTML-escaped), whose matches handle_match turns into an element tree. Text inside code
// spans and code blocks is never offered to a pattern.
class InlinePattern {
public:
    // required_text, when given, is text every match contains: a note without it is not searched.
    explicit InlinePattern(const QString &pattern, const QString &required_text = {});
    virtual ~InlinePattern() = default;

    const QRegularExpression &expression() const { return _expression; }
    const QString &required_text() const { return _required_text; }
    virtual HtmlElement handle_match(const QRegularExpressionMatch &match) const = 0;

private:
    QRegularExpression _expression;
    QString _required_text;
};

// The converter's inline patterns by name; patterns with a higher priority run first, equal
// priorities in the order they were registered. Registering a name again replaces its pattern.
class InlinePatternRegistry {
public:
    void register_pattern(std::unique_ptr<InlinePattern> pattern, const QString &name, int priority);
    void deregister(const QString &name);
    bool contains(const QString &name) const;
    const InlinePattern *get(const QString &name) const;
    std::optional<int> priority(const QString &name) const;
    // Highest priority first.
    std::vector<const InlinePattern *> by_priority() const;
    QStringList names() const; // highest priority first

private:
    struct Entry {
        QString name;
        int priority;
        std::unique_ptr<InlinePattern> pattern;
    };
    std::vector<Entry> _entries; // kept sorted: priority descending, then registration order
};

// An extension of the converter: asked once, when the converter is built, to add its patterns.
// A failure it throws makes building the converter fail.
class MarkdownExtension {
public:
    virtual ~MarkdownExtension() = default;
    virtual void extend_markdown(MarkdownConverter &md) = 0;
};
