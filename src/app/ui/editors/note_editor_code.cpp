// NoteEditor: fenced code blocks (their background, the pool of "Copiar" buttons, inserting a block),
// the table of contents and the header links that scroll to their header.
#include "app/ui/editors/note_editor.h"

#include "app/themes/theme_manager.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/editor_spelling.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/table_handler.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

namespace {

const QString fence_marker = QStringLiteral("```");

bool is_opening_fence(const QTextBlock &block)
{
    return block_state::inside_code(block.userState()) && block.text().trimmed().startsWith(fence_marker);
}

} // namespace

// The copy buttons take their look from the editor's style sheet, whose grey button text is made
// for the light code background: on the dark ones it all but vanishes (on Dark's own code background
// it is the very same grey). There the viewport, their parent, gives them the theme's light grey.
QString NoteEditor::_copy_button_style() const
{
    if (code_bg_color.lightnessF() > 0.5)
        return QString();
    const QString hover = ThemeManager::get_syntax_colors(current_theme).color(QStringLiteral("default"));
    return QStringLiteral("QToolButton { color: %1; } QToolButton:hover { color: %2; }")
        .arg(ThemeManager::get_colors(current_theme).editor.copy_button_text, hover);
}

void NoteEditor::insert_code_block(const QString &language)
{
    if (!accepts_edits())
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    const int start = cursor.selectionStart();
    cursor.insertText(fence_marker + language + QStringLiteral("\n\n") + fence_marker);
    TableHandler::keep_apart_from_tables(cursor, start);
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::PreviousBlock);
    setTextCursor(cursor);
    _rehighlight_line_at(start);
    setFocus();
}

void NoteEditor::on_contents_change(int position, int removed, int added)
{
    // While a note loads nothing is recomputed; the load ends with one pass over the whole note.
    if (is_loading)
        return;
    // Plain positions: no cursor may be made or dropped here, as Qt calls this in the middle of
    // its own bookkeeping of the document's cursors (when the document is cleared, for one).
    if (_edit_from < 0) {
        _edit_from = position;
        _edit_to = position + added;
    } else {
        if (_edit_to > position)
            _edit_to = std::max(position, _edit_to + added - removed);
        _edit_from = std::min(_edit_from, position);
        _edit_to = std::max(_edit_to, position + added);
    }
    _extra_selections_timer->start();
}

// After the edits of one turn of the event loop. The fences and the backgrounds can only have
// changed when lines came or went, when the highlighter moved a line into or out of a code block,
// or when the edits touched a code line (a code line may become fence-like); otherwise the
// backgrounds' cursors have followed the text already and only the buttons move.
void NoteEditor::_on_code_timer()
{
    bool structure = document()->blockCount() != _code_block_count
                     || (highlighter && highlighter->code_structure_revision != _code_revision);
    if (!structure && _edit_from >= 0) {
        const int end = document()->characterCount() - 1;
        const QTextBlock last = document()->findBlock(std::min(_edit_to, end));
        for (QTextBlock b = document()->findBlock(std::min(_edit_from, end)); b.isValid(); b = b.next()) {
            if (block_state::part_of_code(b.userState())) {
                structure = true;
                break;
            }
            if (b == last)
                break;
        }
    }
    _edit_from = -1;
    _edit_to = -1;
    if (structure)
        update_extra_selections();
    else
        update_copy_buttons_position();
}

bool NoteEditor::_is_laid_out(const QTextBlock &block) const
{
    // Without a page size nothing is laid out and asking for a place costs nothing.
    return document()->pageSize().isNull() || block.layout()->lineCount() > 0;
}

void NoteEditor::update_extra_selections()
{
    _code_selections.clear();
    _fence_cursors.clear();
    _code_pending = QTextCursor();
    // Cursors made inside an edit block skip working out their x position on the line, which would
    // shape the line's text: for thousands of code lines that is the whole cost of the pass. The
    // block changes nothing, but closing it reports a change: the document is kept quiet meanwhile.
    QSignalBlocker silent(document());
    QTextCursor quiet(document());
    quiet.beginEditBlock();
    QTextBlock first_code;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (!block_state::part_of_code(block.userState()))
            continue;
        if (!first_code.isValid())
            first_code = block;
        if (is_opening_fence(block))
            _fence_cursors.emplace_back(block);
    }
    quiet.endEditBlock();
    silent.unblock();
    _code_block_count = document()->blockCount();
    _code_revision = highlighter ? highlighter->code_structure_revision : 0;
    if (first_code.isValid())
        _add_code_backgrounds(first_code);
    else
        _apply_extra_selections();
    update_copy_buttons();
}

// Appends the backgrounds of the code blocks from `from` on, stopping at a block the layout has not
// reached (asking for its place would lay the note out up to it at once) or after a batch, so that
// a note with thousands of code lines gets them over a few turns of the event loop, never in one
// long stall. The rest follows from _code_pending.
void NoteEditor::_add_code_backgrounds(QTextBlock block)
{
    constexpr int batch = 1000;
    QTextCharFormat format;
    format.setBackground(code_bg_color);
    format.setProperty(QTextFormat::FullWidthSelection, true);
    const int last_position = document()->characterCount() - 1;
    _code_pending = QTextCursor();
    bool waiting_for_layout = false;
    int added = 0;
    QSignalBlocker silent(document()); // see update_extra_selections
    QTextCursor quiet(document());
    quiet.beginEditBlock();
    for (; block.isValid(); block = block.next()) {
        if (!block_state::part_of_code(block.userState()))
            continue;
        waiting_for_layout = !_is_laid_out(block);
        if (waiting_for_layout || added == batch) {
            _code_pending = QTextCursor(block);
            break;
        }
        QTextEdit::ExtraSelection selection;
        selection.format = format;
        selection.cursor = QTextCursor(block);
        selection.cursor.setPosition(std::min(block.position() + block.length(), last_position), QTextCursor::KeepAnchor);
        _code_selections << selection;
        ++added;
    }
    quiet.endEditBlock();
    silent.unblock();
    _apply_extra_selections();
    if (!_code_pending.isNull()) {
        _code_extend_timer->setInterval(waiting_for_layout ? 50 : 0);
        _code_extend_timer->start();
    }
}

void NoteEditor::_apply_extra_selections()
{
    const QList<QTextEdit::ExtraSelection> &words = spelling->selections();
    if (words.isEmpty()) {
        setExtraSelections(_code_selections);
        return;
    }
    // The underlines come last, so they are drawn over a code background they may touch.
    QList<QTextEdit::ExtraSelection> all;
    all.reserve(_code_selections.size() + words.size());
    all << _code_selections << words;
    setExtraSelections(all);
}

void NoteEditor::_extend_code_backgrounds()
{
    if (_code_pending.isNull())
        return;
    _add_code_backgrounds(document()->findBlock(_code_pending.position()));
}

void NoteEditor::_forget_code_blocks()
{
    _fence_cursors.clear();
    _code_pending = QTextCursor();
    _code_block_count = -1;
    if (!_code_selections.isEmpty()) {
        _code_selections.clear();
        _apply_extra_selections();
    }
    for (QToolButton *button : std::as_const(copy_buttons))
        button->hide();
}

void NoteEditor::update_copy_buttons()
{
    // Appending a chunk changes the text too; the load's closing pass places the buttons once.
    if (is_loading)
        return;
    // A note with thousands of code blocks gets its buttons over a few turns of the event loop,
    // a batch at a time, so that making them never stalls the window.
    constexpr qsizetype batch = 100;
    qsizetype made = 0;
    while (copy_buttons.size() < qsizetype(_fence_cursors.size()) && made < batch) {
        auto *button = new QToolButton(viewport());
        button->setText(QStringLiteral("Copiar"));
        button->setCursor(Qt::PointingHandCursor);
        button->resize(40, 20);
        connect(button, &QToolButton::clicked, this, &NoteEditor::copy_code_block);
        copy_buttons << button;
        ++made;
    }
    if (copy_buttons.size() < qsizetype(_fence_cursors.size()))
        QTimer::singleShot(0, this, &NoteEditor::update_copy_buttons);
    for (qsizetype i = 0; i < copy_buttons.size(); ++i) {
        QToolButton *button = copy_buttons.at(i);
        const bool used = i < qsizetype(_fence_cursors.size());
        if (used && button->isHidden())
            button->show();
        else if (!used && !button->isHidden())
            button->hide();
    }
    update_copy_buttons_position();
}

void NoteEditor::_place_copy_button(QToolButton *button, const QTextBlock &fence)
{
    const QVariant position = fence.position();
    if (button->property("block_position") != position)
        button->setProperty("block_position", position);
    // 40 pixels wide, or wider while its text would not fit, with its right edge in place.
    button->ensurePolished();
    const int width = std::max(40, button->fontMetrics().horizontalAdvance(button->text()) + 8);
    if (button->size() != QSize(width, 20))
        button->resize(width, 20);
    const int x = viewport()->width() - width - 15;
    // A block the layout has not reached yet cannot be on screen; asking for its place would lay
    // out the whole note up to it at once. Its button waits above the view until then.
    if (!_is_laid_out(fence)) {
        button->move(x, -2 * button->height());
        return;
    }
    // The place cursorRect gives for the fence's first position, worked out without a cursor.
    const QTextLine line = fence.layout()->lineAt(0);
    const QRectF block_rect = document()->documentLayout()->blockBoundingRect(fence);
    QRect rect = QRectF(block_rect.left(), block_rect.top() + (line.isValid() ? line.y() : 0), 1,
                        line.isValid() ? line.height() : 10)
                     .toRect();
    rect.translate(0, -verticalScrollBar()->value());
    button->move(x, rect.top() + (rect.height() - 20) / 2);
}

void NoteEditor::update_copy_buttons_position()
{
    if (copy_buttons.isEmpty())
        return;
    // The fences as the last pass found them; their cursors have followed the text since.
    for (size_t i = 0; i < _fence_cursors.size() && qsizetype(i) < copy_buttons.size(); ++i)
        _place_copy_button(copy_buttons.at(qsizetype(i)), _fence_cursors.at(i).block());
}

void NoteEditor::copy_code_block()
{
    auto *button = qobject_cast<QToolButton *>(sender());
    if (!button)
        return;
    bool ok = false;
    const int position = button->property("block_position").toInt(&ok);
    if (!ok || position < 0 || position >= document()->characterCount())
        return;
    const QTextBlock fence = document()->findBlock(position);
    if (!fence.isValid())
        return;
    QStringList lines;
    for (QTextBlock block = fence.next(); block.isValid(); block = block.next()) {
        const int state = block.userState();
        if (block.text().trimmed() == fence_marker || state == block_state::closing_fence || state == block_state::ordinary)
            break;
        lines << QString(block.text()).remove(QChar::ObjectReplacementCharacter);
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    button->setText(QStringLiteral("¡Copiado!"));
    _place_copy_button(button, fence);
    const QPointer<QToolButton> guard(button);
    QTimer::singleShot(2000, button, [this, guard] {
        if (!guard)
            return;
        guard->setText(QStringLiteral("Copiar"));
        update_copy_buttons_position();
    });
}

// ---- table of contents and header links --------------------------------------------------------

void NoteEditor::generate_toc()
{
    if (!accepts_edits())
        return;
    static const QRegularExpression header(QStringLiteral("^(#+)\\s+(.*)"));
    QStringList lines{QStringLiteral("## Índice")};
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text().trimmed();
        if (!text.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch m = header.match(text);
        if (!m.hasMatch())
            continue;
        const QString title = m.captured(2).trimmed();
        if (title.toLower() == QStringLiteral("índice"))
            continue; // an earlier table of contents
        lines << QStringLiteral("  ").repeated(int(m.capturedLength(1)) - 1) + QStringLiteral("* [[#") + title
                     + QStringLiteral("]]");
    }
    if (lines.size() == 1)
        return;
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    cursor.insertText(lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n"));
    setTextCursor(cursor);
    _rehighlight_line_at(start);
}

// Text inserted at the start of the line being edited lands in that line's block, which the
// highlighter drew as the active line (markers shown); the cursor ends on another line, so that
// block is drawn again as an ordinary one.
void NoteEditor::_rehighlight_line_at(int position)
{
    if (!highlighter)
        return;
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || block == textCursor().block())
        return;
    const QSignalBlocker quiet(document());
    highlighter->rehighlightBlock(block);
}

void NoteEditor::scroll_to_header(const QString &header_target)
{
    static const QRegularExpression leading_hashes(QStringLiteral("^#+"));
    static const QRegularExpression header_prefix(QStringLiteral("^#+\\s*"));
    const QString wanted = QString(header_target).remove(leading_hashes).trimmed().toLower();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text().trimmed();
        if (!text.startsWith(QLatin1Char('#')))
            continue;
        if (QString(text).remove(header_prefix).toLower().trimmed() != wanted)
            continue;
        const QTextCursor cursor(block);
        setTextCursor(cursor);
        ensureCursorVisible();
        // The header goes to the top of the view, where the reader expects what a link leads to.
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + cursorRect(cursor).top());
        return;
    }
}
