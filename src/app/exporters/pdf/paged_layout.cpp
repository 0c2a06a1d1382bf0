#include "app/exporters/pdf/paged_layout.h"

#include "app/exporters/common/export_html.h"
#include "app/exporters/common/export_images.h"
#include "app/markdown/callout.h"
#include "app/themes/fixed_colors.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QtMath>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Block properties the layer leaves on the formats it adjusted, read back after layout.
constexpr int kCodeFill = QTextFormat::UserProperty + 0x5401;      // QColor behind a code block
constexpr int kOriginalLeft = QTextFormat::UserProperty + 0x5402;  // left margin Qt gave the block

// The print rule that holds a callout kind's bar (its left border) and box (its background).
QString callout_selector(int kind)
{
    return QStringLiteral("blockquote.callout-") + callout::kind_name(callout::Kind(kind));
}

// How far a callout's box reaches above its first line and below its last.
constexpr qreal kCalloutPad = 6.0;
constexpr qreal kCalloutRadius = 4.0;

// Clip allowance above a page's first line, so that a table border lying on the break is drawn whole
// on the page that continues the table.
constexpr qreal kEdge = 1.0;

// Draws the export's decoded images, never touching the disk, with the stylesheet's rounded corners.
class ExportImageHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    ExportImageHandler(const ExportImages &images, qreal radius) : _images(images), _radius(radius) {}

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        return {image.width(), image.height()};
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        const ExportImage *image = _images.find(format.toImageFormat().name());
        if (!image)
            return;
        painter->save();
        // The stylesheet's corner radius suits a photo; an icon a few pixels wide would come out
        // as a disc, so the corners never take more than a sixth of the smaller side.
        const qreal radius = std::min(_radius, std::min(rect.width(), rect.height()) / 6);
        if (radius > 0) {
            QPainterPath path;
            path.addRoundedRect(rect, radius, radius);
            painter->setClipPath(path, Qt::IntersectClip);
        }
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect, image->image);
        painter->restore();
    }

private:
    const ExportImages &_images;
    qreal _radius;
};

QSizeF named_page_size(const QString &name)
{
    const QString n = name.toLower();
    auto mm = [](qreal w, qreal h) { return QSizeF(w / 25.4 * 96.0, h / 25.4 * 96.0); };
    if (n == "a3")
        return mm(297, 420);
    if (n == "a5")
        return mm(148, 210);
    if (n == "letter")
        return QSizeF(8.5 * 96, 11 * 96);
    if (n == "legal")
        return QSizeF(8.5 * 96, 14 * 96);
    return mm(210, 297); // A4
}

QStringList families_of(const QString &list)
{
    QStringList out;
    for (QString family : list.split(',')) {
        family = family.trimmed();
        family.remove('"');
        family.remove('\'');
        if (!family.isEmpty())
            out << family;
    }
    return out;
}

qreal line_top(const QTextBlock &block, const QRectF &block_rect, int line)
{
    const QTextLayout *layout = block.layout();
    return block_rect.top() + layout->lineAt(line).y() - layout->boundingRect().top();
}

// Qt multiplies lengths given in pixels (block margins, absolute line heights) by the paint
// device's DPI over the screen's, which is 1 for the PDF on the usual screens. Measured rather
// than assumed, as which screen Qt asks is its own business.
qreal fixed_length_scale(QPaintDevice *device)
{
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.documentLayout()->setPaintDevice(device);
    QTextCursor cursor(&probe);
    QTextBlockFormat format;
    format.setLineHeight(100, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(format);
    cursor.insertText(QStringLiteral("x"));
    const qreal height = probe.documentLayout()->documentSize().height();
    return height > 0 ? height / 100 : 1.0;
}

// Height of a line of plain text in `font` on `device`, measured as Qt's layout measures it.
qreal text_line_height(const QFont &font, QPaintDevice *device)
{
    QTextLayout layout(QStringLiteral("x"), font, device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    return qCeil(line.ascent() + line.descent() + line.leading());
}

// Where a block's last line ends in the flow. Qt advances past each line by the line height the
// block asks for (line-height: 1.6), which the block's bounding rect, the union of its glyph lines,
// leaves out. A minimum line height sets the line at the bottom of its height; fixed ones (which
// no print rule gives) are left at the glyph line.
qreal flow_bottom(const QTextBlock &block, const QRectF &block_rect, qreal scale)
{
    const QTextLayout *layout = block.layout();
    const int lines = layout->lineCount();
    const QTextBlockFormat format = block.blockFormat();
    const int type = format.lineHeightType();
    if (lines == 0 || type == QTextBlockFormat::FixedHeight || type == QTextBlockFormat::MinimumHeight)
        return block_rect.bottom();
    const QTextLine last = layout->lineAt(lines - 1);
    const qreal raw = qCeil(last.ascent() + last.descent() + last.leading());
    return std::max(block_rect.bottom(), line_top(block, block_rect, lines - 1) + format.lineHeight(raw, scale));
}

// A quoted paragraph laid out from the right (code inside a quote stays left to right).
bool mirrored_quote(const QTextBlock &block)
{
    return block.blockFormat().layoutDirection() == Qt::RightToLeft && !export_html::is_code(block.userState());
}

bool holds_image(const QTextBlock &block)
{
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            return true;
    return false;
}

} // namespace

PagedLayout::PagedLayout(QTextDocument &doc, const QString &stylesheet, const ExportImages &images)
    : _doc(doc), _css(stylesheet), _images(images)
{
    _read_page_box();
}

PagedLayout::~PagedLayout() = default;

void PagedLayout::_read_page_box()
{
    _page_size = named_page_size(QStringLiteral("A4"));
    if (const auto size = _css.value("@page", "size")) {
        const QStringList parts = size->split(' ', Qt::SkipEmptyParts);
        const auto w = parts.isEmpty() ? std::nullopt : CssRules::length_px(parts.first());
        const auto h = parts.size() < 2 ? std::nullopt : CssRules::length_px(parts.at(1));
        if (w && h)
            _page_size = QSizeF(*w, *h);
        else if (!parts.isEmpty())
            _page_size = named_page_size(parts.first());
        if (parts.contains(QLatin1String("landscape")))
            _page_size.transpose();
    }
    qreal margins[4] = {0, 0, 0, 0};
    if (const auto m = _css.value("@page", "margin")) {
        QList<qreal> v;
        for (const QString &part : m->split(' ', Qt::SkipEmptyParts))
            if (const auto px = CssRules::length_px(part))
                v << *px;
        if (v.size() == 1)
            v = {v[0], v[0], v[0], v[0]};
        else if (v.size() == 2)
            v = {v[0], v[1], v[0], v[1]};
        else if (v.size() == 3)
            v = {v[0], v[1], v[2], v[1]};
        for (int i = 0; i < 4 && i < v.size(); ++i)
            margins[i] = v[i];
    }
    _margin_top = margins[0];
    _margin_right = margins[1];
    _margin_bottom = margins[2];
    _margin_left = margins[3];

    const DocumentColors &paper = fixed_colors().document;
    _background = QColor::fromString(_css.value("body", "background-color").value_or(paper.page_background));
    _text = QColor::fromString(_css.value("body", "color").value_or(paper.page_text));

    const QString box = QStringLiteral("@page @bottom-center");
    static const QRegularExpression token(R"re("([^"]*)"|counter\(\s*(pages?)\s*\))re");
    auto it = token.globalMatch(_css.value(box, "content").value_or(QString()));
    while (it.hasNext()) {
        const auto m = it.next();
        _footer_parts << (m.captured(2).isEmpty() ? m.captured(1) : QStringLiteral("\x01") + m.captured(2));
    }
    _footer_font = QFont();
    _footer_font.setStyleHint(QFont::SansSerif);
    _footer_font.setFamilies(families_of(_css.value(box, "font-family").value_or("sans-serif")));
    _footer_font.setPixelSize(qRound(_css.length(box, "font-size").value_or(12)));
    _footer_color = QColor::fromString(_css.value(box, "color").value_or(_text.name()));
}

QSizeF PagedLayout::text_area() const
{
    return {_page_size.width() - _margin_left - _margin_right, _page_size.height() - _margin_top - _margin_bottom};
}

QString PagedLayout::footer_text(int page_number, int page_count) const
{
    QString text;
    for (const QString &part : _footer_parts) {
        if (part == QLatin1String("\x01page"))
            text += QString::number(page_number);
        else if (part == QLatin1String("\x01pages"))
            text += QString::number(page_count);
        else
            text += part;
    }
    return text;
}

void PagedLayout::layout(QPaintDevice *device)
{
    _adjust_formats();
    _adjust_tables();
    _list_markers.take(_doc);

    QAbstractTextDocumentLayout *layout = _doc.documentLayout();
    layout->setPaintDevice(device);
    _image_handler = std::make_unique<ExportImageHandler>(_images, _css.length("img", "border-radius").value_or(0));
    layout->registerHandler(QTextFormat::ImageObject, _image_handler.get());
    _length_scale = fixed_length_scale(device);
    _space_image_lines(device);
    _doc.setDocumentMargin(0);
    _doc.setTextWidth(text_area().width());
    QTextFrameFormat root = _doc.rootFrame()->frameFormat();
    root.clearBackground();
    _doc.rootFrame()->setFrameFormat(root);

    _shrink_wide_tables();
    _list_markers.place(_doc, device, _text);
    _collect_units();
    _pages = break_pages(_units, text_area().height());
}

void PagedLayout::_space_image_lines(QPaintDevice *device)
{
    // Qt scales a proportional line height (the body's line-height: 1.6) by the tallest thing in
    // the line, so a line holding a 300 px image would take 480 px and leave a gap below it. A
    // block with images gets its text's leading as a fixed distance added below each line
    // instead: its text lines come out exactly as before, its image lines as tall as the image
    // plus that leading.
    QTextCursor cursor(&_doc);
    cursor.beginEditBlock();
    for (QTextBlock block = _doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() != QTextBlockFormat::ProportionalHeight || !holds_image(block))
            continue;
        const QFont font = block.charFormat().font().resolve(_doc.defaultFont());
        const qreal leading = (format.lineHeight() / 100.0 - 1.0) * text_line_height(font, device);
        format.setLineHeight(leading / _length_scale, QTextBlockFormat::LineDistanceHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

constexpr int kLongestWord = 20;

// True when some cell of `table` wraps a line inside a word ("dat" / "o"): Qt breaks anywhere
// when a word is wider than its column, which in Arabic also cuts the letters' joins.
bool breaks_inside_words(const QTextTable *table)
{
    for (QTextBlock block = table->firstCursorPosition().block(); block.isValid() && block.position() < table->lastPosition();
         block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QString text = block.text();
        for (int i = 1; layout && i < layout->lineCount(); ++i) {
            const int at = layout->lineAt(i).textStart();
            if (at <= 0 || at >= text.size() || !text.at(at - 1).isLetterOrNumber() || !text.at(at).isLetterOrNumber())
                continue;
            // Only words: a long token (a web address, a hash) is cut wherever the type size.
            int from = at, to = at;
            while (from > 0 && text.at(from - 1).isLetterOrNumber())
                --from;
            while (to < text.size() && text.at(to).isLetterOrNumber())
                ++to;
            if (to - from <= kLongestWord)
                return true;
        }
    }
    return false;
}

void PagedLayout::_shrink_wide_tables()
{
    // A table whose columns cannot fit the column (fifty of them, say) would run off the page, and
    // one whose words are wider than its columns would have them cut: its type and padding are
    // made smaller until it fits, down to a floor that stays legible.
    const qreal width = text_area().width();
    for (int round = 0; round < 8; ++round) {
        bool shrunk = false;
        for (QTextFrame *frame : _doc.rootFrame()->childFrames()) {
            auto *table = qobject_cast<QTextTable *>(frame);
            if (!table)
                continue;
            const qreal table_width = _doc.documentLayout()->frameBoundingRect(table).width();
            const bool too_wide = table_width > width + 0.5;
            if (!too_wide && !breaks_inside_words(table))
                continue;
            const qreal factor = too_wide ? std::max(0.3, width / table_width * 0.97) : 0.85;
            QTextCursor cursor(&_doc);
            cursor.setPosition(table->firstPosition());
            cursor.setPosition(table->lastPosition(), QTextCursor::KeepAnchor);
            const QTextCharFormat first = table->cellAt(0, 0).firstCursorPosition().charFormat();
            const qreal size = first.fontPointSize() > 0 ? first.fontPointSize() : 11.0;
            const qreal new_size = std::max(4.0, size * factor);
            if (new_size >= size - 0.01)
                continue;
            QTextCharFormat smaller;
            smaller.setFontPointSize(new_size);
            cursor.mergeCharFormat(smaller);
            QTextTableFormat format = table->format();
            format.setCellPadding(std::max(1.0, format.cellPadding() * factor));
            table->setFormat(format);
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c)
                        continue;
                    QTextTableCellFormat cf = cell.format().toTableCellFormat();
                    cf.setPadding(format.cellPadding());
                    cell.setFormat(cf);
                }
            shrunk = true;
        }
        if (!shrunk)
            break;
    }
}

void PagedLayout::_adjust_formats()
{
    const qreal text_width = text_area().width();
    const qreal code_pad = _css.length("pre", "padding").value_or(0);
    const qreal code_border = _css.border("pre", "left").value_or(CssRules::Border{}).width;
    const qreal quote_pad = _css.length("blockquote", "padding-left").value_or(0);
    const qreal quote_border = _css.border("blockquote", "left").value_or(CssRules::Border{}).width;
    const qreal cell_pad = _css.length("td", "padding").value_or(0);

    QTextCursor cursor(&_doc);
    cursor.beginEditBlock();
    for (QTextBlock block = _doc.begin(); block.isValid(); block = block.next()) {
        const int state = block.userState();
        QTextBlockFormat format = block.blockFormat();
        bool changed = false;
        if (export_html::is_code(state)) {
            const QBrush fill = format.background();
            format.setProperty(kCodeFill, fill.style() == Qt::NoBrush ? QColor(Qt::transparent) : fill.color());
            format.clearBackground();
            format.setProperty(kOriginalLeft, format.leftMargin());
            const qreal inset = code_pad + code_border;
            format.setLeftMargin(format.leftMargin() + inset);
            format.setRightMargin(format.rightMargin() + inset);
            format.setTopMargin(format.topMargin() + inset);
            format.setBottomMargin(format.bottomMargin() + inset);
            changed = true;
        }
        if (const int depth = export_html::quote_depth(state)) {
            if (!format.hasProperty(kOriginalLeft))
                format.setProperty(kOriginalLeft, format.leftMargin());
            if (mirrored_quote(block)) {
                // A right-to-left quote is indented from the right, where its rule stands.
                const qreal left = format.leftMargin();
                format.setLeftMargin(format.rightMargin());
                format.setRightMargin(left + depth * (quote_border + quote_pad));
            } else {
                format.setLeftMargin(format.leftMargin() + depth * (quote_border + quote_pad));
            }
            changed = true;
        }
        if (const int kind = export_html::callout_kind(state); kind >= 0) {
            // Room inside the box on the right too; the title takes the kind's colour.
            format.setRightMargin(format.rightMargin() + quote_pad);
            changed = true;
            const std::optional<CssRules::Border> bar = _css.border(callout_selector(kind), QStringLiteral("left"));
            if (export_html::is_callout_title(state) && bar) {
                QTextCursor title(block);
                title.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                QTextCharFormat accent;
                accent.setForeground(bar->color);
                title.mergeCharFormat(accent);
            }
        }
        if (export_html::is_title(state)) {
            const QTextCharFormat chars = block.charFormat();
            const qreal em = chars.hasProperty(QTextFormat::FontPointSize) ? chars.fontPointSize() * 96 / 72 : 32;
            const qreal pad = _css.length("h1.doc-title", "padding-bottom", em).value_or(0);
            const qreal rule = _css.border("h1.doc-title", "bottom").value_or(CssRules::Border{}).width;
            format.setBottomMargin(format.bottomMargin() + pad + rule);
            changed = true;
        }
        // Deeply nested quotes and lists would push the text off the page: the indent stops at
        // half the column.
        const qreal max_indent = text_width / 2;
        const qreal list_indent = block.textList() ? block.textList()->format().indent() * _doc.indentWidth() : 0;
        if (list_indent > max_indent) {
            QTextListFormat list_format = block.textList()->format();
            list_format.setIndent(int(max_indent / _doc.indentWidth()));
            block.textList()->setFormat(list_format);
        }
        const qreal indent = format.leftMargin() + std::min(list_indent, max_indent) + format.indent() * _doc.indentWidth();
        if (indent > max_indent) {
            format.setLeftMargin(std::max<qreal>(0, format.leftMargin() - (indent - max_indent)));
            changed = true;
        }
        if (changed) {
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }

        // Images never wider than the column they stand in.
        qreal available = text_width - format.leftMargin() - format.rightMargin() - format.textIndent() -
                          (format.indent() + (block.textList() ? block.textList()->format().indent() : 0)) *
                              _doc.indentWidth();
        cursor.setPosition(block.position());
        if (QTextTable *table = cursor.currentTable())
            available = std::min(available, text_width / std::max(1, table->columns()) - 2 * cell_pad - 2);
        available = std::max<qreal>(available, 16);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            if (image.width() <= available)
                continue;
            image.setHeight(image.height() * available / image.width());
            image.setWidth(available);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
    cursor.endEditBlock();
}

void PagedLayout::_adjust_tables()
{
    const CssRules::Border border = _css.border("td", "top").value_or(CssRules::Border{1, _text});
    const qreal pad = _css.length("td", "padding").value_or(0);
    const bool full_width = _css.value("table", "width").value_or(QString()) == QLatin1String("100%");
    const bool collapse = _css.value("table", "border-collapse").value_or(QString()) == QLatin1String("collapse");

    std::vector<QTextFrame *> frames{_doc.rootFrame()};
    while (!frames.empty()) {
        QTextFrame *frame = frames.back();
        frames.pop_back();
        for (QTextFrame *child : frame->childFrames())
            frames.push_back(child);
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        if (full_width)
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        format.setBorderCollapse(collapse);
        if (collapse)
            format.setCellSpacing(0);
        format.setBorder(border.width);
        format.setBorderBrush(border.color);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setCellPadding(pad);
        table->setFormat(format);
        for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue;
                QTextTableCellFormat cf = cell.format().toTableCellFormat();
                cf.setBorder(border.width);
                cf.setBorderBrush(border.color);
                cf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                cf.setPadding(pad);
                cell.setFormat(cf);
            }
        }
    }
}

void PagedLayout::_collect_units()
{
    _units.clear();
    _decorations.clear();
    _table_breaks.clear();
    QAbstractTextDocumentLayout *layout = _doc.documentLayout();
    const qreal text_width = text_area().width();

    const qreal code_pad = _css.length("pre", "padding").value_or(0);
    const CssRules::Border code_border = _css.border("pre", "left").value_or(CssRules::Border{});
    const qreal code_radius = _css.length("pre", "border-radius").value_or(0);
    const CssRules::Border quote_border = _css.border("blockquote", "left").value_or(CssRules::Border{});
    const qreal quote_pad = _css.length("blockquote", "padding-left").value_or(0);
    const CssRules::Border title_rule = _css.border("h1.doc-title", "bottom").value_or(CssRules::Border{});

    // Block quotes: one unit per run of quoted blocks (per callout); an open rule per nesting level.
    bool in_quote = false;
    int unit_kind = -1; // the callout kind of the open unit
    struct OpenBar {
        bool open = false;
        qreal x = 0, top = 0, bottom = 0;
    };
    OpenBar bars[16];
    auto close_bars_from = [&](int level) {
        for (int j = level; j < 16; ++j) {
            if (!bars[j].open)
                continue;
            _decorations.push_back({Decoration::Bar, QRectF(bars[j].x, bars[j].top, quote_border.width,
                                                            bars[j].bottom - bars[j].top),
                                    quote_border.color, QColor(), 0, 0});
            bars[j].open = false;
        }
    };
    // A callout: a box and a bar in its kind's colours instead of its quote's first rule. Both are
    // placed when it opens, so that what lies inside it (a code block) is drawn over its box.
    struct OpenCallout {
        bool open = false;
        int kind = -1;
        size_t box = 0; // indexes into _decorations
        qreal top = 0;
    } callout;
    auto close_callout = [&] { callout.open = false; };
    auto extend_callout = [&](int kind, bool title, qreal x, qreal top, qreal bottom) {
        if (!callout.open || callout.kind != kind || title) {
            const QString selector = callout_selector(kind);
            const CssRules::Border bar = _css.border(selector, QStringLiteral("left")).value_or(quote_border);
            const QColor fill(_css.value(selector, QStringLiteral("background-color")).value_or(QString()));
            callout = {true, kind, _decorations.size(), top - kCalloutPad};
            _decorations.push_back({Decoration::Box, QRectF(), fill, QColor(), 0, kCalloutRadius});
            _decorations.push_back({Decoration::Bar, QRectF(x, 0, bar.width, 0), bar.color, QColor(), 0, 0});
        }
        const qreal height = bottom + kCalloutPad - callout.top;
        _decorations[callout.box].rect = QRectF(x, callout.top, text_width - x, height);
        QRectF &bar = _decorations[callout.box + 1].rect;
        bar = QRectF(bar.x(), callout.top, bar.width(), height);
    };
    auto end_quote = [&] {
        close_bars_from(1);
        close_callout();
        in_quote = false;
    };

    const qreal eps = 0.01;
    for (auto it = _doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *frame = it.currentFrame()) {
            end_quote();
            const QRectF r = layout->frameBoundingRect(frame);
            BreakUnit unit{r.top(), r.bottom(), false, true, {}};
            if (auto *table = qobject_cast<QTextTable *>(frame)) {
                const qreal pad = table->format().cellPadding();
                const qreal border = table->format().border();
                // Qt's bounding rect of a table is offset by its first cell's position and holds
                // its margins: the table itself runs from its first row's top border to its last
                // row's bottom border.
                unit.top = std::numeric_limits<qreal>::max();
                unit.bottom = std::numeric_limits<qreal>::lowest();
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell top_cell = table->cellAt(0, c);
                    const QTextBlock first_block = top_cell.firstCursorPosition().block();
                    unit.top = std::min(unit.top, layout->blockBoundingRect(first_block).top() - pad - border);
                    const QTextTableCell bottom_cell = table->cellAt(table->rows() - 1, c);
                    const QTextBlock last_block = bottom_cell.lastCursorPosition().block();
                    unit.bottom = std::max(unit.bottom, flow_bottom(last_block, layout->blockBoundingRect(last_block),
                                                                    _length_scale) +
                                                            pad + border);
                }
                // The table's own sides, from its first and last cells of the first row.
                const QTextBlock first = table->cellAt(0, 0).firstCursorPosition().block();
                const QTextBlock last = table->cellAt(0, table->columns() - 1).firstCursorPosition().block();
                const qreal left = layout->blockBoundingRect(first).left() - pad - border;
                const QRectF last_rect = layout->blockBoundingRect(last);
                const qreal right = last_rect.left() +
                                    (last.layout()->lineCount() ? last.layout()->lineAt(0).width() : last_rect.width()) +
                                    pad + border;
                // Header rows go on every page the table reaches, and never alone at a page's end.
                const int header_rows = std::clamp(table->format().headerRowCount(), 0, table->rows());
                for (int row = 1; row < table->rows(); ++row) {
                    qreal top = r.bottom();
                    bool spanned = false;
                    for (int c = 0; c < table->columns(); ++c) {
                        const QTextTableCell cell = table->cellAt(row, c);
                        if (cell.row() != row) {
                            spanned = true;
                            break;
                        }
                        const QRectF b = layout->blockBoundingRect(cell.firstCursorPosition().block());
                        top = std::min(top, b.top() - pad - border);
                    }
                    if (row == header_rows && header_rows > 0 && !spanned) {
                        unit.repeat_top = unit.top;
                        unit.repeat_height = top - unit.top;
                    }
                    if (row <= header_rows)
                        continue;
                    if (!spanned && top > r.top() + eps && top < r.bottom() - eps) {
                        unit.inner_breaks.push_back(top);
                        _table_breaks.push_back({top, left, right, border, table->format().borderBrush().color()});
                    }
                }
                std::sort(unit.inner_breaks.begin(), unit.inner_breaks.end());
            }
            _units.push_back(std::move(unit));
            continue;
        }
        const QTextBlock block = it.currentBlock();
        if (!block.isValid() || !block.layout())
            continue;
        const QRectF r = layout->blockBoundingRect(block);
        const int state = block.userState();
        const QTextBlockFormat format = block.blockFormat();
        const int lines = block.layout()->lineCount();
        std::vector<qreal> inner;
        for (int i = 1; i < lines; ++i) {
            const qreal y = line_top(block, r, i);
            if (y > r.top() + eps && y < r.bottom() - eps)
                inner.push_back(y);
        }

        QRectF extent = r; // the block with what the layer draws around it
        if (export_html::is_code(state)) {
            const qreal inset = code_pad + code_border.width;
            const qreal left = format.property(kOriginalLeft).toReal() +
                               export_html::quote_depth(state) * (quote_border.width + quote_pad);
            const qreal right = text_width - (format.rightMargin() - inset);
            _decorations.push_back({Decoration::Box,
                                    QRectF(left, r.top() - inset, right - left, r.height() + 2 * inset),
                                    format.property(kCodeFill).value<QColor>(), code_border.color,
                                    code_border.width, code_radius});
            extent.adjust(0, -inset, 0, inset);
        }
        if (export_html::is_title(state) && title_rule.width > 0) {
            const QTextCharFormat chars = block.charFormat();
            const qreal em = chars.hasProperty(QTextFormat::FontPointSize) ? chars.fontPointSize() * 96 / 72 : 32;
            const qreal pad = _css.length("h1.doc-title", "padding-bottom", em).value_or(0);
            _decorations.push_back({Decoration::Rule, QRectF(0, r.bottom() + pad, text_width, title_rule.width),
                                    title_rule.color, QColor(), 0, 0});
            extent.setBottom(r.bottom() + pad + title_rule.width);
        }

        const int depth = export_html::quote_depth(state);
        if (depth > 0) {
            const qreal per_level = format.property(kOriginalLeft).toReal() / depth;
            const int kind = export_html::callout_kind(state);
            if (kind >= 0)
                extend_callout(kind, export_html::is_callout_title(state), per_level, r.top(), r.bottom());
            else
                close_callout();
            for (int j = kind >= 0 ? 2 : 1; j <= depth && j < 16; ++j) {
                OpenBar &bar = bars[j];
                if (!bar.open) {
                    qreal x = j * per_level + (j - 1) * (quote_border.width + quote_pad);
                    if (mirrored_quote(block))
                        x = text_width - x - quote_border.width;
                    bar = {true, x, r.top(), r.bottom()};
                }
                bar.bottom = r.bottom();
            }
            close_bars_from(depth + 1);
            // Callouts side by side are boxes of their own, each kept whole on its page.
            const bool new_box = kind >= 0 && (export_html::is_callout_title(state) || kind != unit_kind);
            unit_kind = kind;
            if (in_quote && !new_box) {
                BreakUnit &unit = _units.back();
                unit.inner_breaks.push_back(extent.top());
                unit.inner_breaks.insert(unit.inner_breaks.end(), inner.begin(), inner.end());
                unit.bottom = std::max(unit.bottom, extent.bottom());
            } else {
                _units.push_back({extent.top(), extent.bottom(), false, true, inner});
                in_quote = true;
            }
            continue;
        }
        end_quote();
        const bool heading = format.headingLevel() > 0 || export_html::is_title(state);
        _units.push_back({extent.top(), extent.bottom(), heading, export_html::is_code(state), inner});
    }
    end_quote();
}

PdfNavigation PagedLayout::navigation() const
{
    PdfNavigation nav;
    QAbstractTextDocumentLayout *layout = _doc.documentLayout();
    auto place = [&](qreal y) {
        PdfNavigation::Place p;
        for (size_t i = 0; i < _pages.size(); ++i) {
            p.page = int(i);
            if (y < _pages[i].bottom)
                break;
        }
        const PageSlice &slice = _pages[size_t(p.page)];
        p.y = _margin_top + slice.repeat_height + std::max<qreal>(0, y - slice.top);
        return p;
    };
    for (QTextBlock block = _doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *text = block.layout();
        if (!text || text->lineCount() == 0)
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        const int level = block.blockFormat().headingLevel();
        if (level > 0 && !export_html::is_title(block.userState())) {
            const QString title = block.text().simplified();
            if (!title.isEmpty())
                nav.headings.push_back({level, title, place(line_top(block, rect, 0))});
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QStringList names = fragment.charFormat().anchorNames();
            if (names.isEmpty())
                continue;
            const QTextLine line = text->lineForTextPosition(fragment.position() - block.position());
            const qreal y = line.isValid() ? rect.top() + line.y() - text->boundingRect().top() : rect.top();
            for (const QString &name : names)
                if (!name.isEmpty() && !nav.anchors.contains(name))
                    nav.anchors.insert(name, place(y));
        }
    }
    return nav;
}

void PagedLayout::_paint_range(QPainter &painter, qreal top, qreal bottom, qreal page_y, bool close_tables) const
{
    painter.save();
    painter.translate(_margin_left, page_y - top);
    // One pixel is kept back at the bottom: an image or box that starts the next page may lie a
    // fraction of a pixel above its line and would show as a hairline here.
    const QRectF clip(-_margin_left, top - kEdge, _page_size.width(), bottom - top + kEdge - 1);
    painter.setClipRect(clip);
    for (const Decoration &d : _decorations) {
        if (!d.rect.intersects(clip))
            continue;
        switch (d.kind) {
        case Decoration::Box: {
            const qreal half = d.border_width / 2;
            painter.setPen(d.border_width > 0 ? QPen(d.border, d.border_width) : QPen(Qt::NoPen));
            painter.setBrush(d.fill);
            painter.drawRoundedRect(d.rect.adjusted(half, half, -half, -half), d.radius, d.radius);
            break;
        }
        case Decoration::Bar:
        case Decoration::Rule:
            painter.fillRect(d.rect, d.fill);
            break;
        }
    }
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, _text);
    _doc.documentLayout()->draw(&painter, context);
    _list_markers.paint(painter, clip);
    // A table that goes on on the next page is closed by its border on this one.
    for (const TableBreak &b : _table_breaks) {
        if (close_tables && qAbs(b.y - bottom) < 0.01) {
            painter.setClipping(false);
            painter.fillRect(QRectF(b.left, b.y - b.width, b.right - b.left, b.width), b.color);
        }
    }
    painter.restore();
}

void PagedLayout::paint(QPainter &painter, int index) const
{
    if (index < 0 || index >= page_count())
        return;
    const PageSlice &slice = _pages[size_t(index)];
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A little past the page: the PDF page is rounded to whole points.
    painter.fillRect(QRectF(QPointF(-2, -2), _page_size + QSizeF(4, 4)), _background);

    // A table continued from the page before shows its header rows again first.
    if (slice.repeat_height > 0)
        _paint_range(painter, slice.repeat_top, slice.repeat_top + slice.repeat_height + 1, _margin_top, false);
    _paint_range(painter, slice.top, slice.bottom, _margin_top + slice.repeat_height, true);

    painter.setFont(_footer_font);
    painter.setPen(_footer_color);
    painter.drawText(QRectF(0, _page_size.height() - _margin_bottom, _page_size.width(), _margin_bottom),
                     Qt::AlignCenter, footer_text(index + 1, page_count()));
    painter.restore();
}

#include "paged_layout.moc"
