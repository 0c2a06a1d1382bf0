#pragma once

#include <QString>
#include <utility>
#include <vector>

// The steps MarkdownRenderer takes around the converter.
namespace md_prepare {

// Token -> the text it stands for, in the order the tokens were made.
using PlaceholderMap = std::vector<std::pair<QString, QString>>;

// "\```" -> "```", "!\[" -> "![", "\]" -> "]", each everywhere, in this order.
QString repair_escapes(const QString &text);

// Each "![[name]]" or "![[name|width...]]" on one line becomes a standard image whose alternative
// text and source are both the name (up to the first "|"). A name with blanks or brackets is
// written so that the converter still takes all of it as the source.
QString rewrite_wiki_embeds(const QString &text);

// The bar of a wiki link ("[[Nota|alias]]", on one line) written as "\|", so that a table row does
// not take it for a cell border; the converter gives the plain bar back.
QString escape_wiki_link_bars(const QString &text);

// In the rows of a pipe table, the bars inside code spans written as "\|": vault apps (and the
// editor) read `a|b` in a cell as one cell holding code, while the table extension would end the
// cell at the bar; inside a table it gives the plain bar back. Code spans outside tables and fenced
// code stay as written.
QString escape_code_bars_in_tables(const QString &text);

// "HTML-PLACEHOLDER-{32 hex digits of a new random UUID}-END".
QString new_token();

// Swaps attachment links (on one line), spans holding only the paperclip and every "&nbsp;" for
// new tokens, in that order, recording each in `map`.
QString shield_raw_html(const QString &text, PlaceholderMap &map);

// Every occurrence of each token replaced by its text.
QString restore(const QString &text, const PlaceholderMap &map);

} // namespace md_prepare
