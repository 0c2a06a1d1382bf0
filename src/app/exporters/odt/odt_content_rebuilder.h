#pragma once

// The rebuild of content.xml (odt_content.h), shared by its companion files: blocks, lists and
// tables in odt_content.cpp, text runs and images in odt_content_inline.cpp.
#include "app/exporters/odt/odt_auto_styles.h"
#include "app/exporters/odt/odt_content.h"
#include "app/exporters/odt/odt_xml.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTextFormat>

class ExportImages;
class QTextDocument;

namespace odt_content {

using odt_xml::Node;

// The format index in a style name Qt's writer made ("p12" -> 12), or -1.
inline int format_index(const QString &style, QLatin1String prefix)
{
    if (!style.startsWith(prefix))
        return -1;
    bool ok = false;
    const int index = QStringView(style).mid(prefix.size()).toInt(&ok);
    return ok ? index : -1;
}

enum class CellRole { None, Header, Body };

struct BlockContext {
    bool in_list = false;
    CellRole cell = CellRole::None;
    int list_depth = 0;
};

// Levels a list style defines; deeper items stay on the last one.
constexpr int kMaxListDepth = 10;
// Quote levels that indent further; deeper quotes keep this indent.
constexpr int kMaxQuoteIndent = 8;

struct InlineContext {
    bool heading = false;
    bool code = false;
    bool link = false;
};

// Reads Qt's body and writes the finished content.xml; one per document.
class Rebuilder {
public:
    Rebuilder(const QTextDocument &doc, const ExportImages &images, const QHash<QString, QByteArray> &qt_parts);

    Content run(const QByteArray &qt_content);

private:
    QTextFormat _format(const QString &style, QLatin1String prefix) const;
    QTextFormat _cell_format(const QString &style) const;

    struct ParagraphStyle {
        QString name;
        int heading;
        bool code;
    };
    ParagraphStyle _paragraph_style(int format_index, const BlockContext &ctx);
    bool _is_blank(const Node &p) const;
    std::vector<Node> _blocks(std::vector<Node> &&in, const BlockContext &ctx);
    Node _paragraph(Node &&p, const BlockContext &ctx);
    Node _list(Node &&list, const BlockContext &ctx);
    int _quote_depth_of(const Node &list) const;
    Node _table(Node &&table);
    void _inlines(std::vector<Node> &&in, std::vector<Node> &out, const InlineContext &ctx);
    void _span(Node &&span, std::vector<Node> &out, const InlineContext &ctx);
    void _frame(Node &&frame, std::vector<Node> &out);
    QString _text_style(const QTextCharFormat &cf, const InlineContext &ctx);
    QString _picture(const QString &name, const QString &qt_href);

    QList<QTextFormat> _formats;
    const ExportImages &_images;
    const QHash<QString, QByteArray> &_qt_parts;
    OdtAutoStyles _styles;
    QList<Picture> _pictures;
    QHash<QString, QString> _picture_paths;       // image name -> package path
    QHash<int, ParagraphStyle> _paragraph_styles; // by format index and context
    QHash<int, QString> _text_styles;             // by format index and context
    QSet<int> _lists_seen;
    QSet<QString> _bookmarks;
    int _tables = 0;
    int _sections = 0;
    int _frames = 0;
};

} // namespace odt_content
