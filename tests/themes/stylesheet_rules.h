#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

// Reads a Qt stylesheet into its rules, so tests compare what a stylesheet says (selectors and
// declarations, in order) and not how it is laid out: comments, line breaks and indentation are
// free to change.
namespace stylesheet_rules {

using Declaration = std::pair<QString, QString>; // property, value

struct Rule {
    QString selector; // selector list as "a, b", inner whitespace collapsed
    QList<Declaration> declarations;
    friend bool operator==(const Rule &, const Rule &) = default;
};
using Rules = QList<Rule>;

struct Parsed {
    Rules rules;
    QString error; // empty when the text is well formed
};

// Every declaration must be "property: value;", every rule "selector { ... }"; anything else is
// reported in Parsed::error.
Parsed parse(const QString &sheet);

Rule rule(const QString &selector, std::initializer_list<Declaration> declarations);

// One line per rule, "selector { property: value; ... }", for QCOMPARE: a failure then names the
// first rule that differs.
QStringList lines(const Rules &rules);

} // namespace stylesheet_rules
