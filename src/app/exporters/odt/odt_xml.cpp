#include "app/exporters/odt/odt_xml.h"

#include "app/exporters/common/export_error.h"
#include "app/exporters/odt/odt_styles.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace odt_xml {
namespace {

// Element and attribute names with the package's canonical prefix, whatever prefix the XML
// declared; a document has few distinct names, so each is made once and then shared.
class Names {
public:
    template <typename Item> QString operator()(const Item &item)
    {
        const QStringView uri = item.namespaceUri();
        const QStringView qname = item.qualifiedName();
        for (const Known &k : _known)
            if (k.qualified == qname && k.uri == uri)
                return k.name;
        const QString prefix = odt_styles::prefix_of(uri);
        Known k{qname.toString(), uri.toString(),
                prefix.isEmpty() ? qname.toString() : prefix + QLatin1Char(':') + item.name().toString()};
        _known.push_back(k);
        return k.name;
    }

private:
    struct Known {
        QString qualified, uri, name;
    };
    std::vector<Known> _known;
};

// XML 1.0 allows no control characters but tab, line feed and carriage return, and Qt's writer
// passes them through from the note; their bytes never occur inside a UTF-8 sequence.
QByteArray without_control_characters(const QByteArray &xml)
{
    auto invalid = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
    };
    if (std::none_of(xml.cbegin(), xml.cend(), invalid))
        return xml;
    QByteArray out = xml;
    out.erase(std::remove_if(out.begin(), out.end(), invalid), out.end());
    return out;
}

} // namespace

Node element(const QString &name)
{
    Node n;
    n.name = name;
    return n;
}

void append_text(std::vector<Node> &out, const QString &text)
{
    if (!out.empty() && out.back().is_text())
        out.back().text += text;
    else {
        Node t;
        t.text = text;
        out.push_back(std::move(t));
    }
}

void append_all(std::vector<Node> &out, std::vector<Node> &&nodes)
{
    for (Node &n : nodes) {
        if (n.is_text())
            append_text(out, n.text);
        else
            out.push_back(std::move(n));
    }
}

Node parse_body(const QByteArray &content_xml)
{
    QXmlStreamReader r(without_control_characters(content_xml));
    Names qualified;
    Node root;
    std::vector<Node *> stack;
    bool done = false;
    while (!r.atEnd() && !done) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = qualified(r);
            if (stack.empty()) {
                if (name == QLatin1String("office:text")) {
                    root.name = name;
                    stack.push_back(&root);
                }
                break;
            }
            // Only the innermost open element gains children, so the pointers on the stack stay valid.
            Node &n = stack.back()->children.emplace_back();
            n.name = name;
            for (const QXmlStreamAttribute &a : r.attributes())
                n.attrs.push_back({qualified(a), a.value().toString()});
            stack.push_back(&n);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!stack.empty()) {
                stack.pop_back();
                done = stack.empty();
            }
            break;
        case QXmlStreamReader::Characters:
            // The writer indents its XML, and inside a paragraph that indentation would be read as
            // spaces. The text itself never holds a line feed (those become blocks and
            // text:line-break), so any white space with one is the indentation.
            if (!stack.empty() && !(r.isWhitespace() && r.text().contains(QLatin1Char('\n'))))
                append_text(stack.back()->children, r.text().toString());
            break;
        default:
            break;
        }
    }
    if (r.hasError())
        throw ExportError(QStringLiteral("No se pudo leer el contenido del documento: %1").arg(r.errorString()));
    if (root.name.isEmpty())
        throw ExportError(QStringLiteral("El documento generado no tiene contenido"));
    return root;
}

void write_node(QXmlStreamWriter &w, const Node &n)
{
    if (n.is_text()) {
        w.writeCharacters(n.text);
        return;
    }
    if (n.children.empty())
        w.writeEmptyElement(n.name);
    else
        w.writeStartElement(n.name);
    for (const auto &[k, v] : n.attrs)
        w.writeAttribute(k, v);
    for (const Node &c : n.children)
        write_node(w, c);
    if (!n.children.empty())
        w.writeEndElement();
}

} // namespace odt_xml
