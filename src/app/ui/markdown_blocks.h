#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cmark-gfm.h>
#include <optional>
#include <unordered_map>
#include <vector>

// The block-level features the converter adds to cmark-gfm, each a pass over blocks of its parse
// tree found beforehand (md_ast::Index). A pass that frees a block sets its entry to null.
namespace md_blocks {

using Blocks = std::vector<cmark_node *>;

struct Abbreviation {
    QString name;
    QString title;
};

// Removes the "*[NAME]: Title" lines (and paragraphs left empty) and returns their definitions;
// a later definition of a name replaces an earlier one.
std::vector<Abbreviation> take_abbreviations(Blocks &paragraphs);

// A paragraph of term lines followed by lines starting with ": " becomes a <dl>; a paragraph of
// ": " lines after a paragraph of terms (a blank line between) gives definitions in paragraphs.
// Lines after a definition line continue that definition. Neighbouring groups share one <dl>.
// Paragraphs made for definitions are added to `paragraphs`.
void build_definition_lists(Blocks &paragraphs);

struct Attributes {
    QString id;
    QStringList classes;
    QList<QPair<QString, QString>> others;

    QString to_html() const; // " id=\"...\" class=\"...\" key=\"...\"", escaped
};
using AttributeMap = std::unordered_map<cmark_node *, Attributes>;

// The attributes written inside "{: ...}" or "{...}": #id, .class, key=value, key="value" and
// key='value', separated by blanks. No value when anything else stands there.
std::optional<Attributes> parse_attribute_list(const QString &content);

// Takes "{: ...}" lists from the end of headings and from a paragraph's last line of its own.
void take_attribute_lists(const Blocks &headings, const Blocks &paragraphs, AttributeMap &attributes);

// Gives every heading an id: its own from an attribute list, else one made from its text,
// unique within the document.
void assign_heading_ids(const Blocks &headings, AttributeMap &attributes);
QString slugify(const QString &text);

// Replaces each paragraph holding only "[TOC]" by the nested list of links to the headings.
void insert_table_of_contents(const Blocks &headings, Blocks &paragraphs, AttributeMap &attributes);

// Task list items start with a ballot box, ☑ or ☐, instead of a disabled <input>: the exporters'
// document builders drop form controls, and with them the difference between done and to do.
void write_task_boxes(const Blocks &items);

// Writes headings, and paragraphs that carry attributes, with them.
void apply_attributes(const Blocks &headings, const AttributeMap &attributes);

} // namespace md_blocks
