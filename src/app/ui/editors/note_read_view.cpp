#include "app/ui/editors/note_read_view.h"

#include "app/exporters/common/export_html.h"
#include "app/markdown/callout.h"
#include "app/ui/editors/read_view_build.h"
#include "app/ui/editors/read_view_html.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QThreadPool>

namespace {

constexpr qreal kCalloutBar = 4;
constexpr qreal kQuoteBar = 3;
constexpr qreal kRadius = 5;
constexpr qreal kCalloutPad = 6; // the box reaches this far above its first line and below its last
// How far back the paint looks for the first block of a callout that starts above the screen.
constexpr int kMaxLookBack = 2000;
// The part of a long note shown at once reaches about this many characters below the line.
constexpr qsizetype kExcerptAfter = 12'000;
// How long one turn of the event loop may spend copying pieces in, and how often it looks for them
// while the worker has none ready (with pieces waiting, every turn takes some).
constexpr qint64 kPieceBudgetMs = 12;
constexpr int kPollMs = 4;

} // namespace

NoteReadView::NoteReadView(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("NoteReadView"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(16);
    connect(this, &QTextBrowser::anchorClicked, this, &NoteReadView::_on_anchor);
    connect(&_build_timer, &QTimer::timeout, this, &NoteReadView::_take_pieces);
}

NoteReadView::~NoteReadView()
{
    _cancel_build();
}

void NoteReadView::set_sources(const QString &base_dir, ImageResolver resolver, const QStringList &allowed_roots)
{
    _sources = std::make_shared<Sources>(Sources{base_dir, resolver, allowed_roots});
    _fetcher = std::make_unique<ResourceFetcher>(base_dir, std::move(resolver), allowed_roots);
}

void NoteReadView::apply_theme(const QString &editor_style, const BlockColors &colors, const SyntaxColors &code,
                               const QColor &mark_bg, const QColor &mark_text)
{
    // The place before the new rules lay the page out anew.
    const int line = _markdown.isNull() ? 1 : top_line();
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
    if (!_markdown.isNull())
        show_markdown(_markdown, line);
}

void NoteReadView::show_markdown(const QString &markdown, int line)
{
    _cancel_build();
    _markdown = markdown;
    const ResourceFetcher *fetcher = _fetcher.get();
    const auto available = [fetcher](const QString &src) { return fetcher && fetcher->available(src); };
    const read_view_html::Look look{_colors, _mark_bg, _mark_text, _code};
    if (markdown.size() <= kWholeAtOnce) {
        read_view_html::Page page = read_view_html::page(markdown, available, look);
        _headings = std::move(page.headings);
        _set_page(page.html, line);
        return;
    }
    // The part around the line now, on a view of its own laid over this one; the whole note
    // from the worker, into this view's document, which lays out each piece as it is appended
    // (a change above laid-out text would lay out again all that follows it).
    _preview = new NoteReadView(this);
    _preview->_colors = _colors;
    _preview->_mark_bg = _mark_bg;
    _preview->_mark_text = _mark_text;
    _preview->_code = _code;
    if (_sources)
        _preview->set_sources(_sources->base_dir, _sources->resolver, _sources->roots);
    _preview->setFont(font());
    _preview->document()->setDefaultFont(document()->defaultFont());
    _preview->document()->setDefaultStyleSheet(document()->defaultStyleSheet());
    _preview->setGeometry(rect());
    connect(_preview, &NoteReadView::link_activated, this, &NoteReadView::link_activated);
    // Shown (and so styled and sized) before its page is laid out.
    _preview->show();
    _preview->raise();
    _preview->ensurePolished();
    read_view_html::Page part = read_view_html::page(read_view_html::excerpt(markdown, line, kExcerptAfter), available, look);
    _preview->_headings = std::move(part.headings);
    _preview->_set_page(part.html, line);
    _asked_line = _preview->_place_of(line);
    // Once the reader scrolls, the place is where the reader got to.
    connect(_preview->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { _asked_line = 0; });
    if (hasFocus())
        _preview->setFocus(Qt::OtherFocusReason);
    setFocusProxy(_preview);

    clear();
    _headings.clear();
    _lines_stale = true;
    // Hidden under the part, the page need not be painted as it grows.
    viewport()->setUpdatesEnabled(false);
    _job = std::make_shared<read_view_build::Job>();
    _job->markdown = markdown;
    _job->look = look;
    _job->stylesheet = document()->defaultStyleSheet();
    _job->font = document()->defaultFont();
    _job->gui_thread = thread();
    QThreadPool::globalInstance()->start([job = _job] { read_view_build::run(job); });
    _build_timer.start(kPollMs);
}

void NoteReadView::_set_page(const QString &html, int line)
{
    setHtml(html);
    _lines_stale = true;
    verticalScrollBar()->setValue(0);
    if (line > 1)
        scroll_to_line(line);
}

void NoteReadView::_cancel_build()
{
    _build_timer.stop();
    _drop_preview();
    if (!_job)
        return;
    {
        std::lock_guard lock(_job->mutex);
        _job->cancelled = true;
    }
    _job->answered.notify_all();
    _job.reset();
}

void NoteReadView::_drop_preview()
{
    if (!_preview)
        return;
    const bool focused = _preview->hasFocus();
    setFocusProxy(nullptr);
    delete _preview;
    _preview = nullptr;
    viewport()->setUpdatesEnabled(true);
    if (focused)
        setFocus(Qt::OtherFocusReason);
}

void NoteReadView::_take_pieces()
{
    if (!_job)
        return;
    QElapsedTimer spent;
    spent.start();
    std::unique_lock lock(_job->mutex);
    if (_job->images_asked && !_job->images_shown) {
        // The resolver belongs to this thread; the worker waits for the answer.
        const QStringList asked = *_job->images_asked;
        lock.unlock();
        QSet<QString> shown;
        for (const QString &src : asked)
            if (_fetcher && _fetcher->available(src))
                shown.insert(src);
        lock.lock();
        _job->images_shown = std::move(shown);
        lock.unlock();
        _job->answered.notify_all();
        return;
    }
    while (!_job->ready.empty() && spent.elapsed() < kPieceBudgetMs) {
        read_view_build::Piece piece = std::move(_job->ready.front());
        _job->ready.pop_front();
        lock.unlock();
        _append(piece);
        lock.lock();
    }
    const bool done = _job->finished && _job->ready.empty();
    _build_timer.setInterval(_job->ready.empty() ? kPollMs : 0);
    lock.unlock();
    // The page takes over from the part once it reaches past the reader's place (the block before
    // its empty last one is the latest in).
    const int line = _preview ? top_line() : 0;
    const QTextBlock latest = document()->lastBlock().previous();
    const bool past_place = latest.isValid() && export_html::source_line(latest.userState()) > line;
    lock.lock();
    if (_preview && (done || past_place)) {
        _headings = *_job->headings;
        lock.unlock();
        _drop_preview();
        scroll_to_line(line);
        lock.lock();
    }
    lock.unlock();
    if (!done)
        return;
    // The page ended in an empty block that the pieces went in before: it goes, its last block
    // keeping its state.
    QTextBlock last = document()->lastBlock();
    if (last.isValid() && last.previous().isValid() && last.text().isEmpty()) {
        const int state = last.previous().userState();
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.deletePreviousChar();
        document()->lastBlock().setUserState(state);
    }
    _lines_stale = true;
    _build_timer.stop();
    _job.reset();
    emit page_complete();
}

void NoteReadView::_append(read_view_build::Piece &piece)
{
    QTextDocument *doc = document();
    // The piece goes in before the page's empty last block: a new empty block is split off in
    // front of it and the fragment lands there, so no text of two pieces shares a block.
    const QTextBlock end = doc->lastBlock();
    const int at = end.position();
    const int first_number = end.blockNumber();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(at);
    cursor.insertBlock();
    cursor.setPosition(at);
    cursor.insertFragment(QTextDocumentFragment(piece.doc.get()));
    // The first block took the formats of the block it landed in.
    QTextBlock block = doc->findBlockByNumber(first_number);
    cursor.setPosition(block.position());
    cursor.setBlockFormat(piece.first_block);
    cursor.setBlockCharFormat(piece.first_chars);
    // The block before the seam was laid out as the page's end: it is laid out again with the rest.
    if (first_number > 0) {
        cursor.setPosition(doc->findBlockByNumber(first_number - 1).position());
        cursor.setBlockFormat(cursor.blockFormat());
    }
    cursor.endEditBlock();
    for (const int state : std::as_const(piece.states)) {
        if (!block.isValid())
            break;
        block.setUserState(state);
        block = block.next();
    }
    _lines_stale = true;
}

void NoteReadView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    if (_preview)
        _preview->setGeometry(rect());
}

void NoteReadView::clear_note()
{
    _cancel_build();
    _markdown = QString();
    _lines.clear();
    _lines_stale = false;
    _headings.clear();
    clear();
}

void NoteReadView::_collect_lines() const
{
    _lines_stale = false;
    _lines.clear();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (const int line = export_html::source_line(block.userState()); line > 0)
            _lines.emplace_back(line, block.position());
}

bool NoteReadView::scroll_to_line(int line)
{
    if (_preview) {
        // The part may end before the line: the page goes there once it is in, unless the
        // reader scrolls first.
        _preview->scroll_to_line(line);
        _asked_line = _preview->_place_of(line);
        return true;
    }
    // The block of the greatest line at or before `line`; footnotes come last whatever their line,
    // so the list is not in line order.
    if (_lines_stale)
        _collect_lines();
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

int NoteReadView::_place_of(int line) const
{
    // What top_line() says once `line` is scrolled to: the line of the block shown for it, when
    // this page reaches past it; the line itself, when the page that comes later must find it.
    if (_lines_stale)
        _collect_lines();
    int last = 0;
    for (const auto &entry : _lines)
        last = std::max(last, entry.first);
    return last > line ? top_line() : line;
}

int NoteReadView::top_line() const
{
    if (_preview)
        return _asked_line > 0 ? _asked_line : _preview->top_line();
    if (_lines_stale)
        _collect_lines();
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
