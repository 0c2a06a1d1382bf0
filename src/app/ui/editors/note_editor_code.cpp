// NoteEditor: fenced code blocks (their background, the pool of "Copy" buttons, inserting a block),
// the table of contents and the header links that scroll to their header.
#include "app/ui/editors/note_editor.h"

#include "app/ui/editors/block_states.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

namespace {

const QString fence_marker = QStringLiteral("```");

bool is_opening_fence(const QTextBlock &block)
{
    return block_state::inside_code(block.userState()) && block.text().trimmed().startsWith(fence_marker);
}

} // namespace

void NoteEditor::insert_code_block(const QString &language)
{
    if (!accepts_edits())
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(fence_marker + language + QStringLiteral("\n\n") + fence_marker);
    cursor.movePosition(QTextCursor::PreviousBlock);
    setTextCursor(cursor);
    setFocus();
}

void NoteEditor::on_contents_change(int, int, int)
{
    // While a note loads nothing is recomputed; the load ends with one pass over the whole note.
    if (is_loading)
        return;
    _extra_selections_timer->start();
}

void NoteEditor::update_extra_selections()
{
    QList<QTextEdit::ExtraSelection> selections;
    QTextCharFormat format;
    format.setBackground(code_bg_color);
    format.setProperty(QTextFormat::FullWidthSelection, true);
    const int last_position = document()->characterCount() - 1;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (!block_state::part_of_code(block.userState()))
            continue;
        QTextEdit::ExtraSelection selection;
        selection.format = format;
        selection.cursor = QTextCursor(block);
        selection.cursor.setPosition(std::min(block.position() + block.length(), last_position), QTextCursor::KeepAnchor);
        selections << selection;
    }
    setExtraSelections(selections);
    update_copy_buttons();
}

std::vector<QTextBlock> NoteEditor::_opening_fences() const
{
    std::vector<QTextBlock> fences;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (is_opening_fence(block))
            fences.push_back(block);
    }
    return fences;
}

void NoteEditor::update_copy_buttons()
{
    // Appending a chunk changes the text too; the load's closing pass places the buttons once.
    if (is_loading)
        return;
    const std::vector<QTextBlock> fences = _opening_fences();
    while (copy_buttons.size() < qsizetype(fences.size())) {
        auto *button = new QToolButton(viewport());
        button->setText(QStringLiteral("Copy"));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, &NoteEditor::copy_code_block);
        copy_buttons << button;
    }
    for (qsizetype i = 0; i < copy_buttons.size(); ++i) {
        QToolButton *button = copy_buttons.at(i);
        if (i < qsizetype(fences.size())) {
            button->setProperty("block_position", fences.at(size_t(i)).position());
            button->show();
        } else {
            button->hide();
        }
    }
    update_copy_buttons_position();
}

void NoteEditor::update_copy_buttons_position()
{
    if (copy_buttons.isEmpty())
        return;
    qsizetype i = 0;
    const int x = viewport()->width() - 40 - 15;
    for (QTextBlock block = document()->begin(); block.isValid() && i < copy_buttons.size(); block = block.next()) {
        if (!is_opening_fence(block))
            continue;
        QToolButton *button = copy_buttons.at(i++);
        button->resize(40, 20);
        button->setProperty("block_position", block.position());
        // A block the layout has not reached yet cannot be on screen; asking for its place would
        // lay out the whole note up to it at once. Its button waits above the view until then.
        if (block.layout()->lineCount() == 0) {
            button->move(x, -2 * button->height());
            continue;
        }
        const QRect rect = cursorRect(QTextCursor(block));
        button->move(x, rect.top() + (rect.height() - 20) / 2);
    }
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
    button->setText(QStringLiteral("Copied!"));
    const QPointer<QToolButton> guard(button);
    QTimer::singleShot(2000, button, [guard] {
        if (guard)
            guard->setText(QStringLiteral("Copy"));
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
    cursor.insertText(lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n"));
    setTextCursor(cursor);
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

void NoteEditor::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !textCursor().hasSelection()) {
        static const QRegularExpression link(QStringLiteral("\\[\\[(#.*?)\\]\\]"));
        const QTextCursor at = cursorForPosition(event->position().toPoint());
        const QString text = at.block().text();
        const int column = at.positionInBlock();
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (column >= m.capturedStart(0) && column <= m.capturedEnd(0)) {
                // Qt ends its own press handling first; then the cursor goes to the header.
                QTextEdit::mouseReleaseEvent(event);
                scroll_to_header(m.captured(1));
                return;
            }
        }
    }
    QTextEdit::mouseReleaseEvent(event);
}
