#include "app/ui/editors/find_bar.h"

#include "app/themes/style.h"
#include "app/themes/theme_manager.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/note_finder.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// More marks than a screen can show would only mean a pathological query (one letter in a note of
// very long lines); the first ones are enough to see where the matches are.
constexpr int max_marks = 2000;

// Replacements spread over more characters than this go in unlaid out (see replace_all).
constexpr int unlaid_span = 200000;

QToolButton *tool_button(QWidget *parent, const QString &text, const QString &tooltip, bool checkable = false)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

FindBar::FindBar(NoteEditor *editor, QWidget *parent)
    : QFrame(parent), _editor(editor), _finder(new NoteFinder(editor->document(), this)), _refresh_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("FindBar"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 4, 8, 4);
    layout->setSpacing(4);

    auto *find_row = new QHBoxLayout;
    find_row->setSpacing(4);
    find_field = new QLineEdit(this);
    find_field->setPlaceholderText(QStringLiteral("Buscar en la nota"));
    find_field->setClearButtonEnabled(true);
    find_row->addWidget(find_field, 1);
    count_label = new QLabel(this);
    count_label->setMinimumWidth(90);
    count_label->setAlignment(Qt::AlignCenter);
    find_row->addWidget(count_label);
    previous_button = tool_button(this, QStringLiteral("↑"), QStringLiteral("Anterior (Mayús+Intro)"));
    next_button = tool_button(this, QStringLiteral("↓"), QStringLiteral("Siguiente (Intro)"));
    case_button = tool_button(this, QStringLiteral("Aa"), QStringLiteral("Distinguir mayúsculas y minúsculas"), true);
    word_button = tool_button(this, QStringLiteral("Palabra"), QStringLiteral("Solo palabras completas"), true);
    close_button = tool_button(this, QStringLiteral("×"), QStringLiteral("Cerrar (Esc)"));
    for (QWidget *w : {static_cast<QWidget *>(previous_button), static_cast<QWidget *>(next_button),
                       static_cast<QWidget *>(case_button), static_cast<QWidget *>(word_button),
                       static_cast<QWidget *>(close_button)})
        find_row->addWidget(w);
    layout->addLayout(find_row);

    _replace_row = new QWidget(this);
    auto *replace_row = new QHBoxLayout(_replace_row);
    replace_row->setContentsMargins(0, 0, 0, 0);
    replace_row->setSpacing(4);
    replace_field = new QLineEdit(_replace_row);
    replace_field->setPlaceholderText(QStringLiteral("Reemplazar con"));
    replace_row->addWidget(replace_field, 1);
    replace_button = new QPushButton(QStringLiteral("Reemplazar"), _replace_row);
    replace_all_button = new QPushButton(QStringLiteral("Reemplazar todo"), _replace_row);
    for (QPushButton *b : {replace_button, replace_all_button}) {
        b->setAutoDefault(false);
        replace_row->addWidget(b);
    }
    layout->addWidget(_replace_row);
    _replace_row->hide();

    _refresh_timer->setSingleShot(true);
    _refresh_timer->setInterval(0);
    connect(_refresh_timer, &QTimer::timeout, this, &FindBar::_refresh);
    // The finder reports from inside the document's change notification: everything that follows
    // from it (cursors, marks) waits for the next turn of the event loop.
    connect(_finder, &NoteFinder::changed, _refresh_timer, qOverload<>(&QTimer::start));

    connect(find_field, &QLineEdit::textEdited, this, &FindBar::_on_query_edited);
    connect(find_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty()) // the clear button, which is no edit
            _on_query_edited();
    });
    connect(case_button, &QToolButton::toggled, this, &FindBar::_on_query_edited);
    connect(word_button, &QToolButton::toggled, this, &FindBar::_on_query_edited);
    connect(previous_button, &QToolButton::clicked, this, &FindBar::find_previous);
    connect(next_button, &QToolButton::clicked, this, &FindBar::find_next);
    connect(close_button, &QToolButton::clicked, this, &FindBar::close_bar);
    connect(replace_button, &QPushButton::clicked, this, &FindBar::replace_current);
    connect(replace_all_button, &QPushButton::clicked, this, &FindBar::replace_all);
    find_field->installEventFilter(this);
    replace_field->installEventFilter(this);

    // The marks follow the view.
    connect(_editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _update_marks(); });
    connect(_editor, &QTextEdit::cursorPositionChanged, _refresh_timer, qOverload<>(&QTimer::start));
    connect(_editor, &NoteEditor::read_mode_changed, _refresh_timer, qOverload<>(&QTimer::start));
    _editor->viewport()->installEventFilter(this);

    hide();
}

void FindBar::apply_theme(const QString &theme_name)
{
    _theme = theme_name;
    const ControlColors &c = ThemeManager::get_colors(theme_name).controls;
    setStyleSheet(fill_slots(QStringLiteral("#FindBar { background: {background}; border-bottom: 1px solid {border}; }"
                                            "#FindBar QLabel { color: {text}; }"
                                            "#FindBar QToolButton { color: {text}; padding: 2px 6px; border-radius: 4px; }"
                                            "#FindBar QToolButton:hover { background: {hover}; }"
                                            "#FindBar QToolButton:checked { background: {border}; }"),
                             {{"background", c.background}, {"border", c.border}, {"text", c.text}, {"hover", c.hover}})
                  + input_style(theme_name) + button_style(theme_name));
    _update_marks();
}

void FindBar::open(bool with_replace)
{
    const QTextCursor cursor = _editor->textCursor();
    const QString selected = cursor.selectedText();
    // One line of selected text is what the user wants to find; a larger selection is not.
    if (cursor.hasSelection() && !selected.contains(QChar::ParagraphSeparator) && selected.size() <= 200
        && selected != find_field->text()) {
        find_field->setText(selected);
    }
    _anchor = cursor.selectionStart();
    _replace_row->setVisible(with_replace);
    show();
    QLineEdit *field = with_replace && !find_field->text().isEmpty() ? replace_field : find_field;
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
    _jump_pending = !find_field->text().isEmpty();
    _finder->set_query({find_field->text(), case_button->isChecked(), word_button->isChecked()});
    _refresh_timer->start();
}

void FindBar::close_bar()
{
    hide();
    _jump_pending = false;
    _finder->set_query({});
    _editor->set_find_selections({});
    _editor->setFocus(Qt::OtherFocusReason);
}

void FindBar::_on_query_edited()
{
    if (!isVisible())
        return;
    // Each new text is looked for from where the search began, so typing more narrows it there.
    _jump_pending = !find_field->text().isEmpty();
    _finder->set_query({find_field->text(), case_button->isChecked(), word_button->isChecked()});
    if (find_field->text().isEmpty()) {
        QTextCursor cursor = _editor->textCursor();
        cursor.setPosition(std::min(_anchor, _editor->document()->characterCount() - 1));
        _editor->setTextCursor(cursor);
    }
    _refresh_timer->start();
}

int FindBar::current_index() const
{
    const QTextCursor cursor = _editor->textCursor();
    const int length = _finder->match_length();
    if (length == 0 || cursor.selectionEnd() - cursor.selectionStart() != length)
        return -1;
    return _finder->index_of(cursor.selectionStart());
}

void FindBar::_select_match(int index)
{
    const std::vector<int> &matches = _finder->matches();
    if (index < 0 || index >= int(matches.size()))
        return;
    const int start = matches[size_t(index)];
    QTextCursor cursor(_editor->document());
    cursor.setPosition(start);
    cursor.setPosition(start + _finder->match_length(), QTextCursor::KeepAnchor);
    _editor->setTextCursor(cursor); // scrolls it into view
    _update_marks();
    _update_count();
}

void FindBar::_refresh()
{
    const std::vector<int> &matches = _finder->matches();
    if (_jump_pending) {
        const int index = _finder->first_at_or_after(_anchor);
        if (index < int(matches.size())) {
            _jump_pending = false;
            _select_match(index);
        } else if (_finder->complete()) {
            _jump_pending = false;
            if (!matches.empty()) {
                _select_match(0); // wrapped around
            } else {
                // Nothing found: the cursor goes back to where the search began, unselected.
                QTextCursor cursor = _editor->textCursor();
                cursor.setPosition(std::min(_anchor, _editor->document()->characterCount() - 1));
                _editor->setTextCursor(cursor);
            }
        }
    }
    const bool editable = _editor->accepts_edits();
    replace_button->setEnabled(editable);
    replace_all_button->setEnabled(editable);
    _update_marks();
    _update_count();
}

void FindBar::_step(bool forward)
{
    if (find_field->text().isEmpty())
        return;
    const std::vector<int> &matches = _finder->matches();
    const int current = current_index();
    const QTextCursor cursor = _editor->textCursor();
    if (forward) {
        const int from = current >= 0 ? matches[size_t(current)] + 1 : cursor.selectionStart();
        const int index = _finder->first_at_or_after(from);
        if (index < int(matches.size())) {
            _select_match(index);
        } else if (!_finder->complete()) {
            _anchor = from; // taken as soon as the search gets there
            _jump_pending = true;
        } else if (!matches.empty()) {
            _select_match(0);
        }
        return;
    }
    const int before = current >= 0 ? matches[size_t(current)] : cursor.selectionStart();
    const int index = _finder->first_at_or_after(before) - 1;
    if (index >= 0) {
        _select_match(index);
        return;
    }
    _finder->finish_now(); // wrapping back needs the last match of the note
    if (!_finder->matches().empty())
        _select_match(int(_finder->matches().size()) - 1);
}

void FindBar::find_next()
{
    _find_again(true);
}

void FindBar::find_previous()
{
    _find_again(false);
}

void FindBar::_find_again(bool forward)
{
    if (!isVisible()) {
        // F3 with the bar closed looks for the last text again, the keyboard staying in the note.
        if (find_field->text().isEmpty()) {
            open(false);
            return;
        }
        show();
        _finder->set_query({find_field->text(), case_button->isChecked(), word_button->isChecked()});
    }
    _jump_pending = false;
    _step(forward);
}

void FindBar::replace_current()
{
    if (!_editor->accepts_edits() || find_field->text().isEmpty())
        return;
    if (current_index() < 0) {
        find_next();
        return;
    }
    QTextCursor cursor = _editor->textCursor();
    cursor.insertText(replace_field->text()); // one undo step
    _editor->setTextCursor(cursor);
    // The search goes on after the text put in, so a replacement that holds the text found is not
    // found again.
    _anchor = cursor.position();
    _jump_pending = true;
    _refresh_timer->start();
}

int FindBar::replace_all()
{
    if (!_editor->accepts_edits() || find_field->text().isEmpty())
        return 0;
    _finder->finish_now();
    const std::vector<int> matches = _finder->matches();
    if (matches.empty()) {
        emit status_message(QStringLiteral("Sin resultados que reemplazar."), 2000);
        return 0;
    }
    const int length = _finder->match_length();
    const QString replacement = replace_field->text();
    QTextDocument *doc = _editor->document();
    // Qt lays out every line between the first change and the last at once when the edit ends: for
    // matches spread over a long note, seconds of shaping text that is mostly out of view. Such a
    // change goes in unlaid out, and the note is laid out again as after its load: down to the view
    // now, the rest in the background.
    const bool unlaid = matches.back() - matches.front() > unlaid_span && !doc->pageSize().isNull();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const NoteEditor::ViewAnchor view = unlaid ? _editor->view_anchor() : NoteEditor::ViewAnchor{};
    const QSizeF page = doc->pageSize();
    if (unlaid)
        doc->setPageSize(QSizeF(0, 0));
    // The finder looks again once, after the whole change, instead of after every replacement.
    _finder->suspend();
    QTextCursor cursor(doc);
    cursor.beginEditBlock(); // one undo step for all of it
    // From the last match back, so the positions of those before stay where they were found.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        cursor.setPosition(*it);
        cursor.setPosition(*it + length, QTextCursor::KeepAnchor);
        cursor.insertText(replacement);
    }
    cursor.endEditBlock();
    if (unlaid) {
        doc->setPageSize(page);
        _editor->restore_view(view);
    }
    QApplication::restoreOverrideCursor();
    _jump_pending = false;
    _finder->resume();
    // The count is final at once: in slices it would share the next seconds with the layout of
    // the note in the background, "1 de N" standing meanwhile.
    _finder->finish_now();
    const int count = int(matches.size());
    emit status_message(count == 1 ? QStringLiteral("Se reemplazó 1 coincidencia.")
                                   : QStringLiteral("Se reemplazaron %1 coincidencias.").arg(count),
                        3000);
    return count;
}

void FindBar::text_replaced()
{
    _jump_pending = false;
    if (isVisible() && !find_field->text().isEmpty())
        _finder->restart();
}

void FindBar::_update_count()
{
    if (find_field->text().isEmpty()) {
        count_label->clear();
        return;
    }
    if (!_finder->complete()) {
        count_label->setText(QStringLiteral("Buscando…"));
        return;
    }
    const int total = int(_finder->matches().size());
    const int current = current_index();
    if (total == 0)
        count_label->setText(QStringLiteral("Sin resultados"));
    else if (current >= 0)
        count_label->setText(QStringLiteral("%1 de %2").arg(current + 1).arg(total));
    else
        count_label->setText(total == 1 ? QStringLiteral("1 resultado") : QStringLiteral("%1 resultados").arg(total));
}

void FindBar::_update_marks()
{
    if (!isVisible() || find_field->text().isEmpty() || _finder->matches().empty()) {
        _editor->set_find_selections({});
        return;
    }
    // The lines in view, whole: only their matches are marked.
    QTextDocument *doc = _editor->document();
    const QRect view = _editor->viewport()->rect();
    const QTextBlock top = _editor->cursorForPosition(view.topLeft()).block();
    const QTextBlock bottom = _editor->cursorForPosition(view.bottomRight()).block();
    const int from = top.position();
    const int to = bottom.position() + bottom.length();

    const EditorColors &colors = ThemeManager::get_colors(_theme.isEmpty() ? _editor->current_theme : _theme).editor;
    QTextCharFormat match_format;
    match_format.setBackground(colors.find_match);
    QTextCharFormat current_format;
    current_format.setBackground(colors.find_current);
    const int current = current_index();
    const int length = _finder->match_length();
    const std::vector<int> &matches = _finder->matches();
    QList<QTextEdit::ExtraSelection> marks;
    for (int i = _finder->first_at_or_after(from); i < int(matches.size()) && matches[size_t(i)] < to; ++i) {
        if (marks.size() == max_marks)
            break;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(doc);
        mark.cursor.setPosition(matches[size_t(i)]);
        mark.cursor.setPosition(matches[size_t(i)] + length, QTextCursor::KeepAnchor);
        mark.format = i == current ? current_format : match_format;
        marks.append(mark);
    }
    _editor->set_find_selections(marks);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close_bar();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool FindBar::eventFilter(QObject *obj, QEvent *event)
{
    if (obj == _editor->viewport()) {
        if (event->type() == QEvent::Resize && isVisible())
            _refresh_timer->start();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(obj, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        close_bar();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (modifiers == Qt::ShiftModifier)
            find_previous();
        else if (obj == replace_field && modifiers == Qt::NoModifier)
            replace_current();
        else if (modifiers == Qt::NoModifier)
            find_next();
        else
            return false;
        return true;
    }
    return QFrame::eventFilter(obj, event);
}
