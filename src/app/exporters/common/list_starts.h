#pragma once

#include <QList>
#include <QString>
#include <QTextFormat>

class QTextDocument;
class QTextList;

// Qt's HTML importer drops the first number of an ordered list (<ol start="3">, which the converter
// writes for a list that goes on after a paragraph or a code block), and Qt 6.4's lists always
// count from 1. The exporters carry the number on the list's format and honour it themselves.
namespace list_starts {

constexpr int kListStart = QTextFormat::UserProperty + 0x0D72; // first number of an ordered list

// Puts kListStart on every numbered list of `doc`, read from `html`, the text given to setHtml.
// The lists are matched with the HTML's in order, and only when both agree on how many there are
// and which are numbered; otherwise nothing is marked.
void mark(QTextDocument &doc, const QString &html);

// Decimal, letters or roman numerals (not bullets).
bool is_numbered(const QTextListFormat &format);

// The document's lists in the order of their first item.
QList<QTextList *> lists_in_order(const QTextDocument &doc);

// The list's first number: kListStart, or 1.
int start_of(const QTextList &list);

// The marker Qt would draw for item `index` (0-based) of a list counting from `start` in `style`
// with `format`'s prefix and suffix, e.g. "3.".
QString item_text(const QTextListFormat &format, int start, int index);

} // namespace list_starts
