#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cmark-gfm.h>
#include <optional>
#include <unordered_map>
#include <vector>

// The block-level features the converter adds to cmark-gfm, each a pass over its parse tree.
namespace md_blocks {

struct Abbreviation {
    QString name;
    QString title;
};

// Removes the "*[NAME]: Title" lines (and paragraphs left empty) and returns their definitions;
// a later definition of a name replaces an earlier one.
std::vector<Abbreviation> take_abbreviations(cmark_node *document);

// A paragraph of term lines followed by lines starting with ": " becomes a <dl>; a paragraph of
// ": " lines after a paragraph of terms (a blank line between) gives definitions in paragraphs.
// Lines after a definition line continue that definition. Neighbouring groups share one <dl>.
void build_definition_lists(cmark_node *document);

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
void take_attribute_lists(cmark_node *document, AttributeMap &attributes);

// Gives every heading an id: its own from an attribute list, else one made from its text,
// unique within the document.
void assign_heading_ids(cmark_node *document, AttributeMap &attributes);
QString slugify(const QString &text);

// Replaces each paragraph holding only "[TOC]" by the nested list of links to the headings.
void insert_table_of_contents(cmark_node *document, AttributeMap &attributes);

// Task list items start with a ballot box, ☑ or ☐, instead of a disabled <input>: the exporters'
// document builders drop form controls, and with them the difference between done and to do.
void write_task_boxes(cmark_node *document);

// Writes headings and paragraphs that carry attributes with them.
void apply_attributes(cmark_node *document, const AttributeMap &attributes);

} // namespace md_blocks
