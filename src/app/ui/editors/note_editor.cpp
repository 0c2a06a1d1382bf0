#include "app/ui/editors/note_editor.h"

#include "app/storage/app_settings.h"
#include "app/themes/theme_manager.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/editor_spelling.h"
#include "app/ui/editors/load_highlighter.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/table_handler.h"
#include "app/ui/features/image_handler.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

NoteEditor::NoteEditor(FileManager *file_manager, QWidget *parent)
    : QTextEdit(parent), fm(file_manager), spelling(new EditorSpelling(this))
{
    connect(spelling, &EditorSpelling::selections_changed, this, &NoteEditor::_apply_extra_selections);
    _view_timer = new QTimer(this);
    _view_timer->setSingleShot(true);
    _view_timer->setInterval(0);
    connect(_view_timer, &QTimer::timeout, this, &NoteEditor::_on_view_moved);
    // After a resize of the text column the images are scaled to it again, once it settles.
    _image_resize_timer = new QTimer(this);
    _image_resize_timer->setSingleShot(true);
    _image_resize_timer->setInterval(100);
    connect(_image_resize_timer, &QTimer::timeout, this, [this] {
        if (!_image_positions.isEmpty())
            update_image_sizes();
    });
    add_block_painter(PaintLayer::under_text, [this](QPainter &painter, const QTextBlock &block, const QRectF &rect) {
        _paint_code_background(painter, block, rect);
    });

    // A word wider than the text column (a hash, an address, a minified line) breaks where it must
    // instead of running off the screen.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    connect(this, &QTextEdit::cursorPositionChanged, this, &NoteEditor::update_highlighting);
    connect(document(), &QTextDocument::contentsChange, this, &NoteEditor::on_contents_change);
    // A scroll moves what is on screen at once; a change of the layout (an edit, a re-highlighted
    // line, a step of the background layout of a long note) is looked at once it has settled.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &NoteEditor::_on_view_moved);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this,
            &NoteEditor::_schedule_view_update);
    // QTextEdit puts the endless page back whenever it lays the text out for a new width (a
    // resize, a scroll bar coming or going), and then lays out down to the view at once. The layout
    // reports the new page before that, and a tall note gets its own page back right there.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] { fit_page_height(); });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &NoteEditor::_schedule_view_update);
    connect(this, &QTextEdit::selectionChanged, this, &NoteEditor::_include_whole_references);
    // Another editor's load of an image this one is waiting for.
    connect(ImageHandler::notifier(), &ImageLoadNotifier::image_loaded, this,
            [this](const QString &key, const QImage &image) {
                if (!_waiting_images.contains(key))
                    return;
                const std::optional<QImage> cached = ImageHandler::get_cached_image(key);
                if (!cached)
                    ImageHandler::cache_image(key, image);
                _show_loaded_image(key, image);
            });
    current_font_size = std::max(8, app_settings::text_font_size.read());
    apply_theme(QStringLiteral("Light"));
}

// ---- state -------------------------------------------------------------------------------------

void NoteEditor::_apply_interaction()
{
    QTextEdit::setReadOnly(!accepts_edits());
}

void NoteEditor::setReadOnly(bool flag)
{
    const bool changed = flag != _read_mode;
    _read_mode = flag;
    _apply_interaction();
    // Read mode only changes how the active line looks: every other line is inactive either way.
    // Re-highlighting that one block gives the same result as a full pass, without its cost on a
    // note of megabytes.
    if (changed)
        spelling->schedule();
    if (changed && highlighter) {
        const QTextBlock active =
            !_active_anchor.isNull() && _active_anchor.document() == document() ? _active_anchor.block() : textCursor().block();
        if (active.isValid()) {
            const QSignalBlocker quiet(document());
            highlighter->rehighlightBlock(active);
        }
    }
    if (changed)
        emit read_mode_changed(flag);
}

void NoteEditor::set_loading_state(bool flag)
{
    is_loading = flag;
    _apply_interaction();
    // Every appended chunk changes the scroll range; repainting the bar for each of them costs
    // a good part of a long load. It is drawn once, with its final range, when the load ends.
    verticalScrollBar()->setUpdatesEnabled(!flag);
    // The previous note's buttons go; the load ends with a look at the view of its own.
    if (flag)
        _hide_copy_buttons();
    // Underlines too: the note's words are checked once its text is all in.
    spelling->text_replaced();
    if (flag)
        spelling->refresh();
}

void NoteEditor::set_locked(bool flag)
{
    _locked = flag;
    _apply_interaction();
    spelling->schedule();
}

void NoteEditor::set_write_protected(bool flag)
{
    _write_protected = flag;
    _apply_interaction();
}

void NoteEditor::reset_document_state()
{
    _has_rule_blocks = false;
    _image_positions.clear();
    _waiting_images.clear();
    _embeds.clear();
    _embed_urls.clear();
    _fence_checkpoints.clear();
    _deferred_images = QTextCursor();
    _loaded_lines = 0;
    _hide_copy_buttons();
    _anchor_active_block(document()->begin());
    if (highlighter)
        highlighter->active_block = document()->begin();
    spelling->text_replaced();
}

// ---- view --------------------------------------------------------------------------------------

void NoteEditor::apply_theme(const QString &theme_name, const std::optional<QString> &editor_bg,
                             const QString &text_color, const QString &global_bg)
{
    current_theme = theme_name;
    if (editor_bg)
        current_editor_bg = editor_bg;
    _text_color = text_color;
    _global_bg = global_bg;
    setStyleSheet(ThemeManager::get_editor_style(theme_name, current_editor_bg.value_or(QString()), text_color,
                                                 global_bg));
    code_bg_color = ThemeManager::get_code_bg_color(theme_name);
    QFont f = font();
    f.setPointSize(current_font_size);
    setFont(f);
    // Changes the root frame only when the margin differs, so re-applying a theme adds no undo step.
    document()->setDocumentMargin(0);
    viewport()->setStyleSheet(_copy_button_style());
    spelling->set_color(ThemeManager::get_colors(theme_name).highlighter.misspelt);
    update_extra_selections();
}

void NoteEditor::_adjust_font_size(int delta)
{
    const int before = current_font_size;
    set_font_size(current_font_size + delta);
    if (current_font_size != before)
        emit font_size_changed(current_font_size);
}

void NoteEditor::set_font_size(int points)
{
    points = std::max(8, points);
    if (points == current_font_size)
        return;
    current_font_size = points;
    // The custom colours of the theme shown stay: a zoom is no theme change.
    apply_theme(current_theme, std::nullopt, _text_color, _global_bg);
    // Headings take their size from the text size; only their lines need drawing again, and a
    // line's first character says whether it can be one (a whole pass would cost seconds in a
    // note of megabytes).
    if (highlighter) {
        const QSignalBlocker quiet(document());
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            if (document()->characterAt(block.position()) == u'#')
                highlighter->rehighlightBlock(block);
    }
}

qreal NoteEditor::heading_point_size(int level, int text_size)
{
    static constexpr qreal sizes[] = {26, 20, 16, 14};
    const int index = std::clamp(level, 1, 4) - 1;
    return sizes[index] * text_size / base_font_size;
}

void NoteEditor::textZoomIn() { _adjust_font_size(1); }
void NoteEditor::textZoomOut() { _adjust_font_size(-1); }
void NoteEditor::zoomIn(int) { textZoomIn(); }
void NoteEditor::zoomOut(int) { textZoomOut(); }

void NoteEditor::update_margins()
{
    const int side = width() > 800 ? (width() - 800) / 2 : 30;
    setViewportMargins(side, 20, side, 20);
    // An editor sized while hidden (a tab opened in the background) gets its margins after
    // QTextEdit has laid the text out for the whole width, and is not laid out again: its lines
    // would run under the margin with a horizontal scroll bar.
    if (lineWrapMode() == QTextEdit::WidgetWidth && int(document()->pageSize().width()) != viewport()->width())
        document()->setTextWidth(viewport()->width());
    fit_page_height();
}

namespace {

// Below this many characters a note cannot reach the height where Qt's layout gives up, even in
// a narrow window with a large font; up to it the document keeps the endless page, with which
// Qt leaves drawn tables it passes alone.
constexpr qsizetype tall_note_characters = 1000000;
// As tall as Qt's fixed-point heights allow, with room for one line below it.
constexpr qreal tall_page_height = 32000000;

} // namespace

QSizeF NoteEditor::page_size_for(qreal width, qsizetype characters)
{
    return QSizeF(width, characters > tall_note_characters ? tall_page_height : -1);
}

void NoteEditor::fit_page_height(qsizetype characters)
{
    QTextDocument *doc = document();
    const QSizeF page = doc->pageSize();
    // Without a page size nothing is laid out (a note going in): the load sets the page at its end.
    if (page.isNull())
        return;
    const QSizeF fitting = page_size_for(page.width(), characters < 0 ? doc->characterCount() : characters);
    // A tall page stays while the note is open: going back would lay the whole note out again.
    if (fitting.height() > 0 && page.height() < 0)
        doc->setPageSize(fitting);
}

void NoteEditor::manual_scroll(QWheelEvent *event)
{
    const int amount = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 2;
    verticalScrollBar()->setValue(verticalScrollBar()->value() - amount);
    event->accept();
}

void NoteEditor::update_highlighting()
{
    if (!highlighter)
        return;
    const QTextBlock block = textCursor().block();
    if (highlighter->active_block == block)
        return;
    const QTextBlock previous = !_active_anchor.isNull() && _active_anchor.document() == document() ? _active_anchor.block() : QTextBlock();
    highlighter->active_block = block;
    _anchor_active_block(block);
    // Showing or hiding markers changes formats only; with the document quiet meanwhile, a cursor
    // move is not reported as a change of the text (which would restart the autosave).
    const QSignalBlocker quiet(document());
    if (MarkdownHighlighter::depends_on_active_line(block.userState()))
        highlighter->rehighlightBlock(block);
    if (previous.isValid() && previous != block && MarkdownHighlighter::depends_on_active_line(previous.userState()))
        highlighter->rehighlightBlock(previous);
}

void NoteEditor::_anchor_active_block(const QTextBlock &block)
{
    _active_anchor = QTextCursor(block);
    // Text inserted at the anchor must not carry it along: typing a line and pressing Enter, or
    // a note's first chunk arriving, would move it into another block, and the line it stood for
    // would keep its markers shown after the cursor left it.
    _active_anchor.setKeepPositionOnInsert(true);
}

void NoteEditor::append_chunk(const QString &text, LoadHighlighter *colours)
{
    QTextDocument *doc = document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    if (colours && colours->usable() && highlighter) {
        const int blocks_before = doc->blockCount();
        {
            const QSignalBlocker unseen(doc);
            cursor.insertText(text);
        }
        // The lines the chunk ended; the last one goes on in the next chunk, unless this is the last.
        const int ended = doc->blockCount() - blocks_before;
        const int lines = more_chunks_pending ? ended : ended + 1;
        const QTextBlock first = doc->findBlock(start);
        const int coloured = colours->apply(first, _loaded_lines, lines, *highlighter);
        // Formats only, on text nobody has seen yet: the document reports no change.
        const QSignalBlocker quiet(doc);
        // QTextLayout::setFormats notes the change of each block without passing it on; passed on
        // now, while nothing is laid out, it costs nothing. Left pending, it would reach the layout
        // with the next edit of any kind (an underline pass after the load), as a change of the
        // whole note to be laid out at once.
        if (coloured > 0)
            doc->markContentsDirty(start, doc->characterCount() - 1 - start);
        if (coloured < lines) {
            // Qt's highlighter goes on from the first line left over down to the end of the
            // document, each line's state having changed from "not highlighted".
            QTextBlock from = first;
            for (int i = 0; i < coloured; ++i)
                from = from.next();
            highlighter->rehighlightBlock(from);
        }
        // The cursor's line shows its markers; the worker threads coloured every line as inactive.
        if (_loaded_lines == 0 && coloured > 0)
            highlighter->rehighlightBlock(doc->begin());
        _loaded_lines += ended;
    } else {
        cursor.insertText(text);
    }
    // Into an empty document the text went in where the editor's cursor stood, which moved with it;
    // a loaded note opens with the cursor at its start.
    if (start == 0)
        setTextCursor(QTextCursor(doc));
    const int end = cursor.position();
    // Chunks end at line ends, so a reference or a table row never spans two of them: a chunk
    // without the characters that start one has nothing to draw, and the look over its lines (a
    // walk for the fences around them) is skipped. A line held back by the chunk before, or a
    // table that may have been running up to this chunk, still gets its look.
    if (!_deferred_images.isNull() || text.contains(QLatin1String("![")))
        render_images(start, end);
    if (text.contains(QLatin1Char('|')) || (start > 0 && document()->findBlock(start - 1).text().contains(QLatin1Char('|')))) {
        render_tables(start, document()->characterCount() - 1);
        // The cells of a table drawn here may be blocks the highlighter has not been over (a table
        // in the first chunk of a big note is drawn before Qt tells it of any change); those are
        // coloured as any line is, from the table's first cell on.
        QTextBlock cell = doc->findBlock(start);
        while (cell.previous().isValid() && cell.previous().userState() == block_state::unhighlighted)
            cell = cell.previous();
        const QSignalBlocker quiet(doc);
        for (; cell.isValid(); cell = cell.next()) {
            if (cell.userState() == block_state::unhighlighted && highlighter && QTextCursor(cell).currentTable())
                highlighter->rehighlightBlock(cell);
        }
    }
}


void NoteEditor::render_tables(int start_pos, int end_pos)
{
    TableHandler::render_tables(this, start_pos, end_pos);
}

void NoteEditor::insert_table(int rows, int cols)
{
    if (!accepts_edits())
        return;
    TableHandler::insert_table(this, rows, cols);
}

// ---- events ------------------------------------------------------------------------------------

void NoteEditor::keyPressEvent(QKeyEvent *event)
{
    const bool is_return = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // In a table Tab goes to the next cell and Shift+Tab (Backtab) to the previous one: a tab
    // character in a cell would only end up as stray padding in the pipe row.
    const bool is_tab = event->key() == Qt::Key_Tab && modifiers == Qt::NoModifier;
    const bool is_backtab = event->key() == Qt::Key_Backtab
                            || (event->key() == Qt::Key_Tab && modifiers == Qt::ShiftModifier);
    if ((is_tab || is_backtab) && TableHandler::move_to_cell(this, is_backtab)) {
        event->accept();
        return;
    }
    if (is_return && modifiers == Qt::NoModifier && accepts_edits() && _make_horizontal_rule())
        return;
    const bool is_delete = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (is_delete && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) && accepts_edits()) {
        // What the key would remove: the selection, or the one character beside the cursor.
        QTextCursor range = textCursor();
        if (!range.hasSelection()) {
            if (event->key() == Qt::Key_Backspace && !range.atStart())
                range.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            else if (event->key() == Qt::Key_Delete && !range.atEnd())
                range.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        }
        if (range.hasSelection() && !_confirm_image_deletion(range)) {
            event->accept();
            return;
        }
    }
    if (is_return && modifiers == Qt::ShiftModifier) {
        // QTextEdit would insert U+2028, a soft break that a Markdown file would keep as an odd
        // invisible character; a note's line break is a line feed.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void NoteEditor::wheelEvent(QWheelEvent *event)
{
    // Control+wheel would zoom in QTextEdit; zooming has its own commands, so the wheel does nothing.
    if (event->modifiers() & Qt::ControlModifier) {
        event->accept();
        return;
    }
    manual_scroll(event);
}

void NoteEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    // An attachment link must stay one clickable unit: no word selection inside it.
    if (anchorAt(event->position().toPoint()).startsWith(QStringLiteral("attachment://")))
        return;
    QTextEdit::mouseDoubleClickEvent(event);
}

void NoteEditor::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    update_margins();
    _on_view_moved();
    const qreal column = document()->textWidth();
    if (column != _images_sized_for) {
        _images_sized_for = column;
        _image_resize_timer->start();
    }
}

void NoteEditor::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    update_margins();
}
