// NoteEditor: fenced code blocks (their background, the pool of "Copiar" buttons, inserting a block),
// the table of contents and the header links that scroll to their header.
#include "app/ui/editors/note_editor.h"

#include "app/themes/theme_manager.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/editor_spelling.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/table_handler.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

namespace {

// A change of more characters than this goes in unlaid out (see on_contents_change).
constexpr int bulk_change_characters = 200000;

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

void NoteEditor::on_contents_change(int, int removed, int added)
{
    // While a note loads nothing is looked at; the load ends with one look at the view.
    if (is_loading)
        return;
    // Qt lays out every line of the change as soon as this returns, at once: for an undo of a
    // replace-all over a long note, seconds of text mostly out of view. Without a page it only
    // forgets their layout, and the note is laid out again on the next turn, from the view.
    if (std::max(removed, added) > bulk_change_characters && !_bulk_unlaid && !document()->pageSize().isNull()) {
        _bulk_unlaid = true;
        _bulk_page = document()->pageSize();
        document()->setPageSize(QSizeF(0, 0));
        QTimer::singleShot(0, this, &NoteEditor::_lay_out_after_bulk_change);
    }
    // No cursor may be made or dropped here, as Qt calls this in the middle of its own bookkeeping
    // of the document's cursors (when the document is cleared, for one); the look comes later.
    _schedule_view_update();
}

// A block of a fenced code block (its fences included) gets the theme's code colour across the whole
// width of the text column, as a line of its own; the highlighter's state says which blocks are code.
void NoteEditor::_paint_code_background(QPainter &painter, const QTextBlock &block, const QRectF &rect) const
{
    if (!block_state::part_of_code(block.userState()))
        return;
    // Aligned outwards, so that the lines of a block join without a seam between them.
    painter.fillRect(QRectF(0, rect.top(), viewport()->width(), rect.height()).toAlignedRect(), code_bg_color);
}

void NoteEditor::update_extra_selections()
{
    // The backgrounds are drawn with every paint from the block states; a new colour or a new text
    // only needs a paint. The buttons follow the fences on screen.
    viewport()->update();
    update_copy_buttons();
}

// The extra selections are the spelling underlines and the find marks: the code backgrounds are painted.
void NoteEditor::_apply_extra_selections()
{
    // The find marks come first: a selection with a background covers what the ones before it drew
    // on its characters, and a misspelt word among the matches keeps its underline.
    if (_find_selections.isEmpty())
        setExtraSelections(spelling->selections());
    else
        setExtraSelections(_find_selections + spelling->selections());
}

void NoteEditor::set_find_selections(const QList<QTextEdit::ExtraSelection> &selections)
{
    _find_selections = selections;
    _apply_extra_selections();
}

void NoteEditor::_hide_copy_buttons()
{
    for (QToolButton *button : std::as_const(copy_buttons))
        button->hide();
    _button_fences.clear();
}

// Only the opening fences on screen have a button: a note with thousands of code blocks costs what
// the few in view cost, and an edit that moves the text moves only the buttons in view.
void NoteEditor::update_copy_buttons()
{
    QList<VisibleBlock> fences;
    if (!is_loading) {
        for (const VisibleBlock &visible : visible_blocks()) {
            if (is_opening_fence(visible.block))
                fences << visible;
        }
    }
    // A button keeps the fence it stood at while that fence stays in view; the others are free.
    std::vector<QToolButton *> assigned(size_t(fences.size()), nullptr);
    QList<QToolButton *> free;
    for (QToolButton *button : std::as_const(copy_buttons)) {
        const auto tracked = _button_fences.constFind(button);
        qsizetype match = -1;
        if (tracked != _button_fences.constEnd() && !tracked->isNull()) {
            const QTextBlock at = tracked->block();
            for (qsizetype i = 0; i < fences.size(); ++i) {
                if (!assigned[size_t(i)] && fences.at(i).block == at) {
                    match = i;
                    break;
                }
            }
        }
        if (match >= 0)
            assigned[size_t(match)] = button;
        else
            free << button;
    }
    for (qsizetype i = 0; i < fences.size(); ++i) {
        QToolButton *&button = assigned[size_t(i)];
        if (button)
            continue;
        if (!free.isEmpty()) {
            button = free.takeFirst();
        } else {
            button = new QToolButton(viewport());
            button->setText(QStringLiteral("Copiar"));
            button->setCursor(Qt::PointingHandCursor);
            button->resize(40, 20);
            connect(button, &QToolButton::clicked, this, &NoteEditor::copy_code_block);
            copy_buttons << button;
        }
        // A button that comes to another fence starts afresh there.
        if (button->text() != QLatin1String("Copiar"))
            button->setText(QStringLiteral("Copiar"));
        _button_fences.insert(button, QTextCursor(fences.at(i).block));
    }
    for (qsizetype i = 0; i < fences.size(); ++i) {
        QToolButton *button = assigned[size_t(i)];
        _place_copy_button(button, fences.at(i).block, fences.at(i).rect);
        if (button->isHidden())
            button->show();
    }
    for (QToolButton *button : std::as_const(free)) {
        _button_fences.remove(button);
        if (!button->isHidden())
            button->hide();
    }
}

void NoteEditor::_place_copy_button(QToolButton *button, const QTextBlock &fence, const QRectF &rect)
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
    // Where the text cursor at the fence's first position is drawn: its first line, centred on it.
    const QTextLine line = fence.layout()->lineAt(0);
    const QRect at = QRectF(rect.left(), rect.top() + (line.isValid() ? line.y() : 0), 1,
                            line.isValid() ? line.height() : 10)
                         .toRect();
    const QPoint place(x, at.top() + (at.height() - 20) / 2);
    if (button->pos() != place)
        button->move(place);
}

void NoteEditor::update_copy_buttons_position()
{
    // Which fences are on screen changes with every scroll, so placing is matching again; it costs
    // the blocks in view.
    update_copy_buttons();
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
    update_copy_buttons();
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
