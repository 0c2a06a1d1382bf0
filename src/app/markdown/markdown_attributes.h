#pragma once

#include "app/markdown/markdown_blocks.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cmark-gfm.h>
#include <optional>
#include <unordered_map>

// Attribute lists, heading ids and the table of contents: the passes that decide what the
// converter writes into the start tags of headings and paragraphs.
namespace md_blocks {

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

// Writes headings, and paragraphs that carry attributes, with them.
void apply_attributes(const Blocks &headings, const AttributeMap &attributes, bool source_positions = false);

// data-sourcepos="line:column-line:column" of a node as cmark-gfm writes it, with a leading blank,
// for the blocks the converter writes itself.
QString source_position(cmark_node *node);

} // namespace md_blocks
