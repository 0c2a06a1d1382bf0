#include "app/ui/editors/note_read_view.h"

#include "app/exporters/common/export_html.h"
#include "app/markdown/callout.h"
#include "app/ui/editors/read_view_html.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace {

constexpr qreal kCalloutBar = 4;
constexpr qreal kQuoteBar = 3;
constexpr qreal kRadius = 5;
constexpr qreal kCalloutPad = 6; // the box reaches this far above its first line and below its last
// How far back the paint looks for the first block of a callout that starts above the screen.
constexpr int kMaxLookBack = 2000;

} // namespace

NoteReadView::NoteReadView(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("NoteReadView"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(16);
    connect(this, &QTextBrowser::anchorClicked, this, &NoteReadView::_on_anchor);
}

void NoteReadView::set_sources(const QString &base_dir, ImageResolver resolver, const QStringList &allowed_roots)
{
    _fetcher = std::make_unique<ResourceFetcher>(base_dir, std::move(resolver), allowed_roots);
}

void NoteReadView::apply_theme(const QString &editor_style, const BlockColors &colors, const SyntaxColors &code,
                               const QColor &mark_bg, const QColor &mark_text)
{
    _code = code;
    _mark_bg = mark_bg;
    _mark_text = mark_text;
    QString own = editor_style;
    own.replace(QLatin1String("NoteEditor"), QLatin1String("NoteReadView"));
    setStyleSheet(own);
    ensurePolished();
    _colors = colors;
    document()->setDefaultStyleSheet(read_view_html::stylesheet(editor_style, palette().color(QPalette::Text).name()));
    // The stylesheet counts for HTML set after it: a note on screen is laid out again.
    if (!_markdown.isNull()) {
        const int line = top_line();
        show_markdown(_markdown);
        scroll_to_line(line);
    }
}

void NoteReadView::show_markdown(const QString &markdown)
{
    _markdown = markdown;
    const ResourceFetcher *fetcher = _fetcher.get();
    read_view_html::Page page = read_view_html::page(
        markdown, [fetcher](const QString &src) { return fetcher && fetcher->available(src); },
        {_colors, _mark_bg, _mark_text, _code});
    _headings = std::move(page.headings);
    setHtml(page.html);
    _collect_lines();
    verticalScrollBar()->setValue(0);
}

void NoteReadView::clear_note()
{
    _markdown = QString();
    _lines.clear();
    _headings.clear();
    clear();
}

void NoteReadView::_collect_lines()
{
    _lines.clear();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (const int line = export_html::source_line(block.userState()); line > 0)
            _lines.emplace_back(line, block.position());
}

bool NoteReadView::scroll_to_line(int line)
{
    // The block of the greatest line at or before `line`; footnotes come last whatever their line,
    // so the list is not in line order.
    const std::pair<int, int> *best = nullptr;
    for (const auto &entry : _lines)
        if (entry.first <= line && (!best || entry.first > best->first))
            best = &entry;
    if (!best)
        return false;
    QTextCursor cursor(document());
    cursor.setPosition(best->second);
    const QRectF block = document()->documentLayout()->blockBoundingRect(cursor.block());
    // A block inside a table is placed by its cell; the cursor's rectangle knows where that is.
    const int top = cursor.block().blockFormat().isTableCellFormat() || cursor.currentTable()
                        ? verticalScrollBar()->value() + cursorRect(cursor).top()
                        : int(block.top());
    verticalScrollBar()->setValue(top);
    return true;
}

int NoteReadView::top_line() const
{
    if (_lines.empty())
        return 1;
    const int at = first_block_on_screen(this).position();
    int line = _lines.front().first;
    for (const auto &[entry_line, position] : _lines) {
        if (position > at)
            break;
        line = entry_line;
    }
    return line;
}

QTextBlock NoteReadView::first_block_on_screen(const QTextEdit *edit)
{
    const QTextDocument *doc = edit->document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal top = edit->verticalScrollBar()->value();
    const int at = layout->hitTest(QPointF(doc->documentMargin() + 1, top + 1), Qt::FuzzyHit);
    QTextBlock block = at >= 0 ? doc->findBlock(at) : doc->begin();
    while (block.isValid() && block.next().isValid() && layout->blockBoundingRect(block).bottom() <= top + 1)
        block = block.next();
    return block;
}

void NoteReadView::_on_anchor(const QUrl &url)
{
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
        const auto heading = _headings.constFind(url.fragment(QUrl::FullyDecoded));
        if (heading != _headings.constEnd())
            scroll_to_line(*heading);
        return;
    }
    emit link_activated(url);
}

QVariant NoteReadView::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource || !_fetcher)
        return {};
    const std::optional<QByteArray> bytes = _fetcher->fetch(name.toString());
    if (!bytes)
        return {};
    QImage image;
    if (!image.loadFromData(*bytes))
        return {};
    // A photo is shown whole: never wider than the page.
    const int room = viewport()->width() - 2 * int(document()->documentMargin()) - 8;
    if (room > 0 && image.width() > room)
        image = image.scaledToWidth(room, Qt::SmoothTransformation);
    return image;
}

void NoteReadView::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        _paint_blocks(painter, event->rect());
    }
    QTextBrowser::paintEvent(event);
}

void NoteReadView::_paint_blocks(QPainter &painter, const QRect &area)
{
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF visible = QRectF(area).translated(offset);
    const int at = layout->hitTest(QPointF(0, visible.top()), Qt::FuzzyHit);
    QTextBlock block = at >= 0 ? document()->findBlock(at) : document()->begin();
    // A callout that began above the screen is drawn from its first block.
    for (int i = 0; i < kMaxLookBack && block.previous().isValid() && export_html::quote_depth(block.userState()) > 0; ++i)
        block = block.previous();

    const qreal margin = document()->documentMargin();
    const qreal right = layout->documentSize().width() - margin;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-offset);

    struct Run {
        bool open = false;
        int kind = -1;
        qreal left = 0, top = 0, bottom = 0;
    } run;
    const auto flush = [&] {
        if (!run.open)
            return;
        run.open = false;
        const QRectF rect(run.left, run.top - kCalloutPad, right - run.left, run.bottom - run.top + 2 * kCalloutPad);
        QPainterPath box;
        box.addRoundedRect(rect, kRadius, kRadius);
        const QString kind = callout::kind_name(callout::Kind(run.kind));
        painter.fillPath(box, _colors.callout_fill(kind));
        painter.save();
        painter.setClipPath(box);
        painter.fillRect(QRectF(rect.left(), rect.top(), kCalloutBar, rect.height()), _colors.callout_accent(kind));
        painter.restore();
    };

    for (; block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.top() > visible.bottom() + kCalloutPad)
            break;
        const int state = block.userState();
        const int depth = export_html::quote_depth(state);
        const int kind = export_html::callout_kind(state);
        const bool continues = run.open && kind == run.kind && !export_html::is_callout_title(state);
        if (!continues)
            flush();
        if (kind >= 0) {
            if (continues)
                run.bottom = rect.bottom();
            else
                run = {true, kind, margin, rect.top(), rect.bottom()};
        }
        // A bar for each plain quote level (inside a callout, the levels below its own); it spans
        // the gap above the block so that a quote's bar is one line.
        const int depth_above = block.previous().isValid() ? export_html::quote_depth(block.previous().userState()) : 0;
        for (int level = kind >= 0 ? 2 : 1; level <= depth; ++level) {
            const qreal x = margin + (level - 1) * read_view_html::kQuoteIndent + (level == 1 ? 0 : 4);
            const qreal above = depth_above >= level ? block.blockFormat().topMargin() : 0;
            painter.fillRect(QRectF(x, rect.top() - above, kQuoteBar, rect.height() + above), _colors.quote_bar);
        }
    }
    flush();
}
