#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <vector>

class QXmlStreamWriter;

// A small element tree of an ODT's body. The content rebuild moves list items and table cells
// around and looks ahead (a tab before a line break), which a single pass over the stream cannot.
namespace odt_xml {

struct Node {
    QString name; // qualified with the canonical prefix; empty for text
    QList<QPair<QString, QString>> attrs;
    QString text;
    std::vector<Node> children;

    bool is_text() const { return name.isEmpty(); }
    QString attr(QLatin1String key) const
    {
        for (const auto &[k, v] : attrs)
            if (k == key)
                return v;
        return QString();
    }
    void set(const QString &key, const QString &value)
    {
        for (auto &[k, v] : attrs)
            if (k == key) {
                v = value;
                return;
            }
        attrs.push_back({key, value});
    }
    const Node *first_element() const
    {
        for (const Node &c : children)
            if (!c.is_text())
                return &c;
        return nullptr;
    }
};

Node element(const QString &name);
// Appends text, merged with a text node that ends `out`.
void append_text(std::vector<Node> &out, const QString &text);
void append_all(std::vector<Node> &out, std::vector<Node> &&nodes);

// The office:text element of a content.xml, names with the package's canonical prefixes, without
// the writer's indentation. Throws ExportError when the XML cannot be read.
Node parse_body(const QByteArray &content_xml);

void write_node(QXmlStreamWriter &w, const Node &n);

} // namespace odt_xml
