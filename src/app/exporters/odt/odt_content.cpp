/*
 * Turns the content.xml of Qt's OpenDocument writer into a new one: the body is parsed into a tree
 * of nodes, the tree is rebuilt from the top down, and the result is written out with its styles.
 * _blocks sorts the nodes by element name and hands them to _paragraph, _list and _table, and the
 * last two call _blocks again for their contents with a changed BlockContext. What a node becomes
 * is decided mostly by the QTextFormat that its style name points at, not by the writer's own
 * styles. Automatic styles, section and table numbers and the lists already seen gather in the
 * Rebuilder on the way, so the whole body must be rebuilt before the styles are written.
 */
#include "app/exporters/odt/odt_content.h"

#include "app/exporters/common/export_html.h"
#include "app/exporters/odt/odt_content_rebuilder.h"
#include "app/exporters/odt/odt_styles.h"
#include "app/themes/fixed_colors.h"

#include <QTextDocument>
#include <QXmlStreamWriter>
#include <algorithm>

using namespace odt_styles;
using namespace odt_xml;

namespace odt_content {
namespace {

// The mask drops the vertical flags first, so AlignRight | AlignVCenter gives "end". Left
// alignment and no horizontal flag at all both end as "start".
QString alignment_value(Qt::Alignment alignment)
{
    const Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (h & Qt::AlignJustify)
        return QStringLiteral("justify");
    if (h & (Qt::AlignRight | Qt::AlignTrailing))
        return QStringLiteral("end");
    return QStringLiteral("start");
}

} // namespace

// The style names in Qt's XML are indexes into this format list, so the document must hold the
// same formats, in the same order, as when Qt's writer ran on it.
Rebuilder::Rebuilder(const QTextDocument &doc, const ExportImages &images, const QHash<QString, QByteArray> &qt_parts)
    : _formats(doc.allFormats()), _images(images), _qt_parts(qt_parts)
{
}

// Good for one call per Rebuilder: the pictures are moved out at the end, and the counters and the
// set of seen lists are not reset.
Content Rebuilder::run(const QByteArray &qt_content)
{
    Node text = parse_body(qt_content);
    // This has to come before _styles.write below: rebuilding the blocks is what asks for the
    // automatic styles, and one made later would be named in the body but missing from the XML.
    text.children = _blocks(std::move(text.children), {});
    text.attrs.clear();

    Content out;
    QXmlStreamWriter w(&out.xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("office:document-content"));
    declare_namespaces(w);
    w.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.2"));
    write_font_faces(w);
    // ODF wants the automatic styles ahead of office:body, which is why the body waits as a tree
    // instead of being written while it is rebuilt.
    _styles.write(w);
    w.writeStartElement(QStringLiteral("office:body"));
    write_node(w, text);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    out.pictures = std::move(_pictures);
    return out;
}

QTextFormat Rebuilder::_format(const QString &style, QLatin1String prefix) const
{
    // A name without a usable index gives an empty format. It has no properties, so the
    // hasProperty checks of the callers fail and they go on with their defaults.
    const int index = format_index(style, prefix);
    return index >= 0 && index < _formats.size() ? _formats.at(index) : QTextFormat();
}

// Qt's writer names a cell's style "TB<table format>.<cell format>" (older writers "T<cell format>").
QTextFormat Rebuilder::_cell_format(const QString &style) const
{
    // "TB" has to be tested before the plain "T" that it also starts with. For "TB3.12" the dot is
    // at 3 and the cell format is 12; without a dot or a number after it the result is an empty
    // format.
    if (style.startsWith(QLatin1String("TB"))) {
        const qsizetype dot = style.indexOf(QLatin1Char('.'));
        bool ok = false;
        const int index = dot < 0 ? -1 : QStringView(style).mid(dot + 1).toInt(&ok);
        return ok && index >= 0 && index < _formats.size() ? _formats.at(index) : QTextFormat();
    }
    return _format(style, QLatin1String("T"));
}

// A body paragraph with nothing to show: the empty block a QTextDocument keeps after every table,
// or one whose images could not be loaded. In the document it would be a blank line.
bool Rebuilder::_is_blank(const Node &p) const
{
    // A heading, a block with a marked state or a horizontal rule means something even without
    // text, so it is never taken for blank.
    const QTextBlockFormat f = _format(p.attr(QLatin1String("text:style-name")), QLatin1String("p")).toBlockFormat();
    if (f.headingLevel() > 0 || f.hasProperty(kBlockState) ||
        f.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
        return false;
    // Looks through nested spans with a stack of its own. The order of the visit does not matter,
    // since one visible thing is enough to settle the answer.
    std::vector<const Node *> pending{&p};
    while (!pending.empty()) {
        const Node *n = pending.back();
        pending.pop_back();
        for (const Node &c : n->children) {
            if (c.is_text()) {
                // Only the ordinary space counts as nothing; a non-breaking space is content and
                // keeps the paragraph.
                if (std::any_of(c.text.cbegin(), c.text.cend(), [](QChar ch) { return ch != QLatin1Char(' '); }))
                    return false;
            } else if (c.name == QLatin1String("text:span")) {
                pending.push_back(&c);
            } else if (c.name != QLatin1String("text:s")) {
                // Any element other than a span or text:s, such as a line break or a tab, counts
                // as something to show.
                return false;
            }
        }
    }
    return true;
}

// Takes the nodes over and moves them out one by one, so the caller must not read the old list
// afterwards. One input node may give no output, one node, or several when a list that is too deep
// is flattened.
std::vector<Node> Rebuilder::_blocks(std::vector<Node> &&in, const BlockContext &ctx)
{
    std::vector<Node> out;
    out.reserve(in.size());
    for (Node &n : in) {
        if (n.is_text())
            continue; // nothing but the writer's own spacing between blocks
        if (n.name == QLatin1String("text:p") || n.name == QLatin1String("text:h")) {
            // Marked separators go wherever they stand, also in lists and cells, unlike the blank
            // paragraphs of the next check.
            if (_format(n.attr(QLatin1String("text:style-name")), QLatin1String("p")).hasProperty(kSeparator))
                continue;
            // Blank paragraphs are dropped only in the body: in a list item or a cell an empty
            // paragraph may be all the content there is.
            if (!ctx.in_list && ctx.cell == CellRole::None && _is_blank(n))
                continue;
            out.push_back(_paragraph(std::move(n), ctx));
        } else if (n.name == QLatin1String("text:list") && ctx.list_depth >= kMaxListDepth) {
            // Word processors know ten levels; deeper items go on as paragraphs of the last one.
            for (Node &item : n.children)
                append_all(out, _blocks(std::move(item.children), ctx));
        } else if (n.name == QLatin1String("text:list")) {
            out.push_back(_list(std::move(n), ctx));
        } else if (n.name == QLatin1String("table:table")) {
            out.push_back(_table(std::move(n)));
        } else if (n.name == QLatin1String("text:section")) {
            // The number is taken before the children are rebuilt, so an outer section has a lower
            // one than the sections inside it.
            n.set(QStringLiteral("text:name"), QStringLiteral("Sección %1").arg(++_sections));
            n.children = _blocks(std::move(n.children), ctx);
            out.push_back(std::move(n));
        } else {
            // Other elements pass through as they are, and their children are not rebuilt.
            out.push_back(std::move(n));
        }
    }
    return out;
}

Node Rebuilder::_paragraph(Node &&p, const BlockContext &ctx)
{
    const int index = format_index(p.attr(QLatin1String("text:style-name")), QLatin1String("p"));
    // The key packs all that _paragraph_style depends on: format 12 in a list, with a cell role of
    // value 1, gives 12 * 8 + 4 + 1 = 101. The role must stay below 4 or keys would collide, and
    // anything more that _paragraph_style reads from the context, such as the list depth, must go
    // into the key too.
    const int key = index * 8 + (ctx.in_list ? 4 : 0) + int(ctx.cell);
    auto known = _paragraph_styles.constFind(key);
    if (known == _paragraph_styles.constEnd())
        known = _paragraph_styles.insert(key, _paragraph_style(index, ctx));
    const ParagraphStyle &style = known.value();

    Node out = element(style.heading ? QStringLiteral("text:h") : QStringLiteral("text:p"));
    out.set(QStringLiteral("text:style-name"), style.name);
    if (style.heading)
        out.set(QStringLiteral("text:outline-level"), QString::number(style.heading));
    _inlines(std::move(p.children), out.children, {style.heading > 0, style.code, false});
    return out;
}

// Picks one common style as parent, then collects only the properties in which this paragraph
// differs from it. Without differences the parent's own name comes back, which _list relies on
// when it looks for plain list paragraphs.
Rebuilder::ParagraphStyle Rebuilder::_paragraph_style(int index, const BlockContext &ctx)
{
    const QTextBlockFormat f =
        index >= 0 && index < _formats.size() ? _formats.at(index).toBlockFormat() : QTextBlockFormat();
    const int state = f.hasProperty(kBlockState) ? f.intProperty(kBlockState) : 0;
    const bool code = export_html::is_code(state);
    const int depth = export_html::quote_depth(state);
    // Inside a table cell a heading level is ignored, so the paragraph takes the cell's style and
    // is written as text:p.
    const int heading = ctx.cell == CellRole::None ? std::clamp(f.headingLevel(), 0, 6) : 0;
    const bool rule = f.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);

    // The first match wins, so the order matters: code in a quoted list item takes the code style,
    // and a list item in a cell takes the cell's style, not the list's.
    QString parent;
    if (heading)
        parent = heading_style(heading);
    else if (code)
        parent = QLatin1String(kCodeStyle);
    else if (ctx.cell == CellRole::Header)
        parent = QLatin1String(kTableHeadingStyle);
    else if (ctx.cell == CellRole::Body)
        parent = QLatin1String(kTableContentsStyle);
    else if (rule)
        parent = QLatin1String(kRuleStyle);
    else if (ctx.in_list && depth)
        parent = QLatin1String(kQuoteStyle); // the quote's rule and type go on beside its list items
    else if (ctx.in_list)
        parent = QLatin1String(kListStyle);
    else if (depth && export_html::callout_kind(state) >= 0)
        parent = callout_style(export_html::callout_kind(state), export_html::is_callout_title(state));
    else if (depth)
        parent = QLatin1String(kQuoteStyle);
    else
        parent = QLatin1String(kBodyStyle);

    OdtAutoStyles::Props props;
    // Right to left, and aligned to the right: word processors read an alignment left unsaid
    // as "left" whatever the direction, and take "end" for the right side.
    const bool rtl = f.layoutDirection() == Qt::RightToLeft;
    if (rtl)
        props.push_back({QStringLiteral("style:writing-mode"), QStringLiteral("rl-tb")});
    // A right-to-left quote has its rule on the right, where its lines start.
    if (rtl && depth && (parent == QLatin1String(kQuoteStyle) || ctx.in_list)) {
        // The left side is cleared explicitly because a property left out is inherited from the
        // parent style; setting only the right side could leave a rule on both.
        props.push_back({QStringLiteral("fo:border-left"), QStringLiteral("none")});
        props.push_back({QStringLiteral("fo:border-right"),
                         QStringLiteral("2.25pt solid %1").arg(fixed_colors().document.quote_border)});
        props.push_back({QStringLiteral("fo:padding-left"), QStringLiteral("0cm")});
        props.push_back({QStringLiteral("fo:padding-right"), QStringLiteral("0.3cm")});
    }
    // Quotes indent by level; the quote style holds the first level (a callout's too, which derives
    // from it), code inside a quote all.
    const bool quote_style = parent == QLatin1String(kQuoteStyle) || parent.startsWith(QLatin1String("Callout_20_"));
    // The margin replaces the parent's instead of adding to it, so it is counted from the page
    // edge of the text: a quote at depth 1 needs none, one at depth 2 gets 2 * kQuoteIndentCm, and
    // code at depth 1 gets 1 * kQuoteIndentCm. Paragraphs in lists are left out, since their list
    // style carries the offset.
    const int own_indent = quote_style ? 1 : 0;
    if (depth > own_indent && !ctx.in_list && ctx.cell == CellRole::None && !heading)
        props.push_back({QStringLiteral("fo:margin-left"),
                         QStringLiteral("%1cm").arg(std::min(depth, kMaxQuoteIndent) * kQuoteIndentCm)});
    // The alignment to expect from the parent. Only a different one is written: a centred header
    // cell adds nothing, while one set to the left gets "start".
    const QString natural =
        parent == QLatin1String(kTableHeadingStyle) ? QStringLiteral("center") : QStringLiteral("start");
    QString align = f.hasProperty(QTextFormat::BlockAlignment) ? alignment_value(f.alignment()) : natural;
    // A right-to-left paragraph without an alignment of its own starts as "start", becomes "end"
    // here and so differs from the natural value, which makes it explicit.
    if (rtl && align == QLatin1String("start"))
        align = QStringLiteral("end");
    if (align != natural)
        props.push_back({QStringLiteral("fo:text-align"), align});
    return {_styles.paragraph(parent, props), heading, code};
}

// The quote nesting of a list's first paragraph.
int Rebuilder::_quote_depth_of(const Node &list) const
{
    // Walks in document order: children are pushed last to first, so the first child is popped
    // next. The first paragraph or heading found decides for the whole list, and a list without
    // one counts as depth 0.
    std::vector<const Node *> pending{&list};
    while (!pending.empty()) {
        const Node *n = pending.back();
        pending.pop_back();
        if (n->name == QLatin1String("text:p") || n->name == QLatin1String("text:h")) {
            const QTextBlockFormat f =
                _format(n->attr(QLatin1String("text:style-name")), QLatin1String("p")).toBlockFormat();
            return f.hasProperty(kBlockState) ? export_html::quote_depth(f.intProperty(kBlockState)) : 0;
        }
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            if (!it->is_text())
                pending.push_back(&*it);
    }
    return 0;
}

Node Rebuilder::_list(Node &&list, const BlockContext &ctx)
{
    Node out = element(QStringLiteral("text:list"));
    const QString style = list.attr(QLatin1String("text:style-name"));
    const int index = format_index(style, QLatin1String("L"));
    const QTextListFormat f = _format(style, QLatin1String("L")).toListFormat();
    int start = 1;
    bool continued = false;
    if (f.isValid()) {
        start = f.hasProperty(kListStart) ? f.intProperty(kListStart) : 1;
        // The style can only count from 1 up ("0." lists are the first item's business).
        const int depth = std::min(_quote_depth_of(list), kMaxQuoteIndent);
        // With a start of 0 the style still counts from 1; the first item gets the real number
        // further down.
        out.set(QStringLiteral("text:style-name"), _styles.list(index, f, std::max(1, start), depth * kQuoteIndentCm));
        // Qt's writer closes a list when a block outside it comes between its items and opens it
        // again after; the numbers go on from where they were.
        const int id = f.intProperty(kListId);
        // An unmarked list has id 0 and is never taken for the continuation of another.
        if (id > 0) {
            // The lookup has to come before the insert, or the first piece of each list would
            // already count as continued.
            continued = _lists_seen.contains(id);
            if (continued)
                out.set(QStringLiteral("text:continue-numbering"), QStringLiteral("true"));
            _lists_seen.insert(id);
        }
    }
    BlockContext inner = ctx;
    inner.in_list = true;
    ++inner.list_depth;
    for (Node &item : list.children) {
        if (item.name != QLatin1String("text:list-item"))
            continue;
        // The writer puts a nested list in an item of its own, after the item it belongs to;
        // readers then see an item without text. It goes back inside its parent item.
        const Node *first = item.first_element();
        // Must be read before the item's children are moved away on the next line; first points
        // into them.
        const bool only_sublist = first && first->name == QLatin1String("text:list");
        std::vector<Node> contents = _blocks(std::move(item.children), inner);
        // With no earlier item to join, a sublist at the very start keeps an item of its own.
        if (only_sublist && !out.children.empty()) {
            append_all(out.children.back().children, std::move(contents));
            continue;
        }
        Node rebuilt = element(QStringLiteral("text:list-item"));
        // A list starting at 0 has its first item set to 0. A continued piece is left alone, as a
        // start value would restart its numbers.
        if (start < 1 && out.children.empty() && !continued)
            rebuilt.set(QStringLiteral("text:start-value"), QString::number(start));
        rebuilt.children = std::move(contents);
        out.children.push_back(std::move(rebuilt));
    }
    // List items sit close together; the last one of a whole list keeps the distance of a
    // paragraph from what follows.
    if (!ctx.in_list) {
        // Follows the last element at each level, from list to item to paragraph, and gives up
        // when it meets anything else, such as a heading or a table.
        Node *last = &out;
        while (last && last->name != QLatin1String("text:p")) {
            Node *next = nullptr;
            for (auto it = last->children.rbegin(); it != last->children.rend() && !next; ++it)
                if (!it->is_text())
                    next = &*it;
            last = next && (next->name == QLatin1String("text:p") || next->name == QLatin1String("text:list") ||
                            next->name == QLatin1String("text:list-item"))
                       ? next
                       : nullptr;
        }
        // Only a paragraph in the plain list style is changed. One with an automatic style, or in
        // the code or quote style, keeps it, because the new style would drop its other
        // properties.
        if (last && last->attr(QLatin1String("text:style-name")) == QLatin1String(kListStyle))
            last->set(QStringLiteral("text:style-name"),
                      _styles.paragraph(QLatin1String(kListStyle),
                                        {{QStringLiteral("fo:margin-bottom"), QStringLiteral("0.25cm")}}));
    }
    return out;
}

// Works in two passes: the first gathers the cells of each row, merges the split ones and finds
// the number of columns; the second writes the rows with every grid position filled.
Node Rebuilder::_table(Node &&table)
{
    const QTextTableFormat tf =
        _format(table.attr(QLatin1String("table:style-name")), QLatin1String("Table")).toTableFormat();

    struct Cell {
        Node node;
        int row, column, row_span, column_span;
    };
    std::vector<std::vector<Cell>> rows;
    int widest = 0;
    for (Node &row : table.children) {
        if (row.name != QLatin1String("table:table-row"))
            continue;
        std::vector<Cell> &cells = rows.emplace_back();
        int width = 0;
        for (Node &cell : row.children) {
            if (cell.name != QLatin1String("table:table-cell"))
                continue;
            const QTextFormat cf = _cell_format(cell.attr(QLatin1String("table:style-name")));
            // -1 stands for a cell without a marked position; such cells are not merged and are
            // placed by counting.
            const int r = cf.hasProperty(kCellRow) ? cf.intProperty(kCellRow) : -1;
            const int c = cf.hasProperty(kCellColumn) ? cf.intProperty(kCellColumn) : -1;
            // The writer makes a cell of every block, so a cell of two paragraphs comes as two.
            if (r >= 0 && !cells.empty() && cells.back().row == r && cells.back().column == c) {
                append_all(cells.back().node.children, std::move(cell.children));
                continue;
            }
            // A missing span attribute reads as 0 and becomes 1. Both spans are read before the
            // cell node is moved into the list.
            const int row_span = std::max(1, cell.attr(QLatin1String("table:number-rows-spanned")).toInt());
            const int column_span = std::max(1, cell.attr(QLatin1String("table:number-columns-spanned")).toInt());
            cells.push_back({std::move(cell), r, c, row_span, column_span});
            width += column_span;
        }
        widest = std::max(widest, width);
    }
    // A row may hold more than the format says, so the widest one counts too; at least one column
    // is always written.
    const int columns = std::max({1, tf.columns(), widest});
    const int header_rows = tf.headerRowCount();

    Node out = element(QStringLiteral("table:table"));
    out.set(QStringLiteral("table:name"), QStringLiteral("Tabla %1").arg(++_tables));
    out.set(QStringLiteral("table:style-name"), _styles.table());
    Node column = element(QStringLiteral("table:table-column"));
    column.set(QStringLiteral("table:style-name"), _styles.column(columns));
    if (columns > 1)
        column.set(QStringLiteral("table:number-columns-repeated"), QString::number(columns));
    out.children.push_back(std::move(column));

    // ODF wants every grid position in a row: the ones a spanning cell covers are written as
    // covered cells, which Qt's writer leaves out.
    std::vector<int> covered(size_t(columns), 0); // rows still covered below, per column
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<Cell> &cells = rows[r];
        // The header test uses the marked row of the first cell, and falls back on the position in
        // the XML for rows without cells or marks.
        const int row_index = !cells.empty() && cells.front().row >= 0 ? cells.front().row : int(r);
        const bool head = row_index < header_rows;
        Node row = element(QStringLiteral("table:table-row"));
        int col = 0;
        // Moves col up to `until` and leaves no gap: a position covered from above uses up one of
        // its rows, any other gets an empty cell with a paragraph in it.
        auto fill_to = [&](int until) {
            for (; col < until && col < columns; ++col) {
                if (covered[size_t(col)] > 0) {
                    --covered[size_t(col)];
                    row.children.push_back(element(QStringLiteral("table:covered-table-cell")));
                } else {
                    Node empty = element(QStringLiteral("table:table-cell"));
                    empty.set(QStringLiteral("table:style-name"), _styles.cell(head));
                    empty.children.push_back(element(QStringLiteral("text:p")));
                    row.children.push_back(std::move(empty));
                }
            }
        };
        for (Cell &cell : cells) {
            if (cell.column >= 0) {
                fill_to(cell.column);
            } else {
                // An unmarked cell goes to the next column that no cell from above still covers.
                while (col < columns && covered[size_t(col)] > 0) {
                    --covered[size_t(col)];
                    row.children.push_back(element(QStringLiteral("table:covered-table-cell")));
                    ++col;
                }
            }
            Node out_cell = element(QStringLiteral("table:table-cell"));
            out_cell.set(QStringLiteral("table:style-name"), _styles.cell(head));
            out_cell.set(QStringLiteral("office:value-type"), QStringLiteral("string"));
            if (cell.column_span > 1)
                out_cell.set(QStringLiteral("table:number-columns-spanned"), QString::number(cell.column_span));
            if (cell.row_span > 1)
                out_cell.set(QStringLiteral("table:number-rows-spanned"), QString::number(cell.row_span));
            // The contents start outside any list, even when the table itself stands in one; the
            // cell role then steers the paragraph styles.
            out_cell.children =
                _blocks(std::move(cell.node.children), {false, head ? CellRole::Header : CellRole::Body});
            // Dropped separators can leave nothing behind, and the cell still gets a paragraph.
            if (out_cell.children.empty())
                out_cell.children.push_back(element(QStringLiteral("text:p")));
            row.children.push_back(std::move(out_cell));
            // A cell at column 1 spanning 2 columns and 3 rows sets covered[1] and covered[2] to 2
            // and writes one covered cell, for column 2, in this row. Spans that run past the last
            // column are cut off there.
            for (int k = col; k < col + cell.column_span && k < columns; ++k) {
                if (cell.row_span > 1)
                    covered[size_t(k)] = cell.row_span - 1;
                if (k > col)
                    row.children.push_back(element(QStringLiteral("table:covered-table-cell")));
            }
            col += cell.column_span;
        }
        // Also needed when the row's own cells are done: columns to the right that are covered
        // from above must be counted down here, or the next rows would see them covered for too
        // long.
        fill_to(columns);
        // Header rows stay ordinary rows (bold, shaded): in table:table-header-rows pandoc would
        // drop them.
        out.children.push_back(std::move(row));
    }
    return out;
}

// Uses a fresh Rebuilder each time, so section, table and style numbers start again with every
// export.
Content rebuild(const QByteArray &qt_content, const QHash<QString, QByteArray> &qt_parts, const QTextDocument &doc,
                const ExportImages &images)
{
    return Rebuilder(doc, images, qt_parts).run(qt_content);
}

} // namespace odt_content
