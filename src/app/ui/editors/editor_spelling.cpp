#include "app/ui/editors/editor_spelling.h"

#include "app/markdown/front_matter.h"
#include "app/spelling/spell_checker.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/note_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace {

// A front matter longer than this is not looked into for its `lang`: reading it would cost more
// than a keystroke may, and a language line sits near the top anyway.
constexpr int max_front_matter_lines = 200;

// More blocks than a screen can hold even at the smallest font: a bound, should the layout answer
// strangely while it is still being built.
constexpr int max_checked_blocks = 600;

bool is_front_matter_fence(const QString &line, bool opening)
{
    const QString trimmed = line.trimmed();
    return trimmed == QLatin1String("---") || (!opening && trimmed == QLatin1String("..."));
}

} // namespace

EditorSpelling::EditorSpelling(NoteEditor *editor, SpellChecker *checker)
    : QObject(editor), _editor(editor), _checker(checker ? checker : SpellChecker::shared())
{
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _timer->setInterval(0);
    connect(_timer, &QTimer::timeout, this, &EditorSpelling::refresh);
    connect(editor->document(), &QTextDocument::contentsChange, this, &EditorSpelling::_on_contents_change);
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorSpelling::schedule);
    editor->viewport()->installEventFilter(this);
    _connect_checker();
}

void EditorSpelling::set_checker(SpellChecker *checker)
{
    _checker = checker;
    _connect_checker();
    _language_dirty = true;
    schedule();
}

void EditorSpelling::_connect_checker()
{
    disconnect(_checker_connection);
    _line_cache.clear();
    if (_checker) {
        _checker_connection = connect(_checker, &SpellChecker::changed, this, [this] {
            _line_cache.clear();
            schedule();
        });
    }
}

bool EditorSpelling::eventFilter(QObject *watched, QEvent *event)
{
    // A resize shows other blocks and rewraps the ones shown; an editor built or loaded while its
    // tab was hidden had no real screen to check, so it is checked when it is shown.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        schedule();
    return QObject::eventFilter(watched, event);
}

void EditorSpelling::schedule()
{
    _timer->start();
}

void EditorSpelling::text_replaced()
{
    _language_dirty = true;
    _front_matter_end = -1;
    schedule();
}

void EditorSpelling::set_color(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    for (QTextEdit::ExtraSelection &selection : _selections) {
        selection.format.setUnderlineColor(color);
    }
    if (!_selections.isEmpty())
        emit selections_changed();
}

void EditorSpelling::_on_contents_change(int position, int, int)
{
    if (_front_matter_end < 0 || position <= _front_matter_end)
        _language_dirty = true;
    if (_editor && !_editor->is_loading)
        schedule();
}

bool EditorSpelling::_active() const
{
    return _editor && _checker && _checker->enabled() && !_editor->is_loading && !_editor->isReadOnly()
           && !_editor->is_locked();
}

void EditorSpelling::_read_language()
{
    _language_dirty = false;
    _language.clear();
    _front_matter_lines = 0;
    _front_matter_end = 0; // an edit at the very start may open a front matter
    QTextDocument *doc = _editor->document();
    QTextBlock block = doc->begin();
    if (!block.isValid() || !is_front_matter_fence(block.text(), true))
        return;
    QString text = block.text() + u'\n';
    int lines = 1;
    for (block = block.next(); block.isValid() && lines < max_front_matter_lines; block = block.next()) {
        text += block.text() + u'\n';
        ++lines;
        if (is_front_matter_fence(block.text(), false))
            break;
    }
    const std::optional<front_matter::Block> found = front_matter::find(text);
    if (!found) {
        // Unclosed so far: the fence the user is about to type may still close it.
        _front_matter_end = block.isValid() ? block.position() : doc->characterCount();
        return;
    }
    _front_matter_lines = found->line_count;
    const QTextBlock last = doc->findBlockByNumber(found->line_count - 1);
    _front_matter_end = last.isValid() ? last.position() + last.length() : doc->characterCount();
    _language = front_matter::value(*found, QStringLiteral("lang")).value_or(QString()).trimmed();
}

std::optional<QString> EditorSpelling::dictionary() const
{
    if (!_checker || !_checker->enabled())
        return std::nullopt;
    return _checker->dictionary_for(_language);
}

void EditorSpelling::refresh()
{
    _timer->stop();
    QList<QTextEdit::ExtraSelection> found;
    std::optional<QString> dict;
    if (_active()) {
        if (_language_dirty)
            _read_language();
        dict = dictionary();
    }
    if (dict && _editor->document()->characterCount() > 1) {
        QTextDocument *doc = _editor->document();
        QAbstractTextDocumentLayout *layout = doc->documentLayout();
        const qreal top = _editor->verticalScrollBar()->value();
        const qreal bottom = top + _editor->viewport()->height();
        QTextCharFormat format;
        format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        format.setUnderlineColor(_color);
        // Cursors made inside an edit block skip working out their x position on the line, which
        // would shape the line's text; the block changes nothing, and the document stays quiet.
        QSignalBlocker silent(doc);
        QTextCursor quiet(doc);
        quiet.beginEditBlock();
        int checked = 0;
        for (QTextBlock block = _first_block_below(top); block.isValid() && checked < max_checked_blocks;
             block = block.next(), ++checked) {
            // Past the screen, or past what the layout has reached (asking for the place of a
            // block it has not reached would lay the note out up to it).
            if (block.layout()->lineCount() == 0 || layout->blockBoundingRect(block).top() > bottom)
                break;
            if (!block_state::part_of_code(block.userState())) {
                const LineKind kind = block.blockNumber() < _front_matter_lines ? LineKind::front_matter : LineKind::prose;
                for (const SpellWord &word : _misspelt(*dict, block.text(), kind)) {
                    QTextEdit::ExtraSelection selection;
                    selection.cursor = QTextCursor(doc);
                    selection.cursor.setPosition(block.position() + word.start);
                    selection.cursor.setPosition(block.position() + word.end(), QTextCursor::KeepAnchor);
                    selection.format = format;
                    found << selection;
                }
            }
        }
        quiet.endEditBlock();
    }
    // Most passes find what the last one found (the cursors of the last pass followed the edits);
    // then nothing is handed to the editor, which would otherwise compare every extra selection.
    bool same = found.size() == _selections.size();
    for (qsizetype i = 0; same && i < found.size(); ++i) {
        same = found.at(i).cursor.anchor() == _selections.at(i).cursor.anchor()
               && found.at(i).cursor.position() == _selections.at(i).cursor.position();
    }
    if (same)
        return;
    _selections = found;
    emit selections_changed();
}

// The first block whose bottom lies below the document position y: a binary search over the laid
// out blocks, which the layout keeps in document order. The layout's own hit test walks the
// blocks from the top, which deep in a long note costs more than the whole spelling pass.
QTextBlock EditorSpelling::_first_block_below(qreal y) const
{
    QTextDocument *doc = _editor->document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    int low = 0;
    int high = doc->blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QTextBlock block = doc->findBlockByNumber(middle);
        if (block.layout()->lineCount() == 0 || layout->blockBoundingRect(block).bottom() >= y)
            high = middle;
        else
            low = middle + 1;
    }
    // Blocks of one table row share their top; the search may land on any cell of the row.
    QTextBlock block = doc->findBlockByNumber(low);
    for (QTextBlock before = block.previous(); before.isValid() && before.layout()->lineCount() > 0
                                               && layout->blockBoundingRect(before).bottom() >= y;
         before = before.previous())
        block = before;
    return block;
}

const QList<SpellWord> &EditorSpelling::_misspelt(const QString &dictionary, const QString &text, LineKind kind)
{
    if (dictionary != _cache_dictionary) {
        _line_cache.clear();
        _cache_dictionary = dictionary;
    }
    // Front matter lines are few and checked by other rules: they are not kept.
    if (kind == LineKind::prose) {
        const auto cached = _line_cache.constFind(text);
        if (cached != _line_cache.constEnd())
            return *cached;
    }
    QList<SpellWord> &uncached = _scratch;
    uncached.clear();
    bool complete = true;
    for (const SpellWord &word : SpellTokenizer::words(text, kind)) {
        const std::optional<bool> right = _checker->check(dictionary, text.mid(word.start, word.length));
        // Not known while the dictionary is read: the line is checked again once it is.
        complete = complete && (right.has_value() || _checker->is_ready(dictionary));
        if (right && !*right)
            uncached << word;
    }
    if (kind != LineKind::prose || !complete)
        return uncached;
    // A bound for a long session of scrolling through big notes; refilled from the screen.
    if (_line_cache.size() > 20000)
        _line_cache.clear();
    return *_line_cache.insert(text, uncached);
}

QTextCursor EditorSpelling::misspelt_word_at(int position)
{
    if (!_active())
        return {};
    if (_language_dirty)
        _read_language();
    const std::optional<QString> dict = dictionary();
    if (!dict)
        return {};
    const QTextBlock block = _editor->document()->findBlock(position);
    if (!block.isValid() || block_state::part_of_code(block.userState()))
        return {};
    const int column = position - block.position();
    const QString text = block.text();
    const LineKind kind = block.blockNumber() < _front_matter_lines ? LineKind::front_matter : LineKind::prose;
    for (const SpellWord &word : SpellTokenizer::words(text, kind)) {
        // A click just after a word's last letter still means the word.
        if (column < word.start || column > word.end())
            continue;
        const std::optional<bool> right = _checker->check(*dict, text.mid(word.start, word.length));
        if (!right || *right)
            return {};
        QTextCursor cursor(_editor->document());
        cursor.setPosition(block.position() + word.start);
        cursor.setPosition(block.position() + word.end(), QTextCursor::KeepAnchor);
        return cursor;
    }
    return {};
}

void EditorSpelling::replace_word(const QTextCursor &word, const QString &replacement)
{
    if (!_editor || !_editor->accepts_edits() || word.isNull() || !word.hasSelection())
        return;
    QTextCursor cursor = word;
    cursor.beginEditBlock();
    cursor.insertText(replacement);
    cursor.endEditBlock();
    _editor->setTextCursor(cursor);
}

void EditorSpelling::add_menu_entries(QMenu *menu, int position)
{
    const QTextCursor word = misspelt_word_at(position);
    if (word.isNull())
        return;
    const QString text = word.selectedText();
    const std::optional<QString> dict = dictionary();
    QAction *top = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    QList<QAction *> entries;
    const QStringList suggestions = _checker->suggestions(*dict, text);
    for (const QString &suggestion : suggestions) {
        auto *action = new QAction(suggestion, menu);
        QFont bold = action->font();
        bold.setBold(true);
        action->setFont(bold);
        action->setEnabled(_editor->accepts_edits());
        connect(action, &QAction::triggered, this,
                [this, word, suggestion] { replace_word(word, suggestion); });
        entries << action;
    }
    if (suggestions.isEmpty()) {
        auto *none = new QAction(QStringLiteral("Sin sugerencias"), menu);
        none->setEnabled(false);
        entries << none;
    }
    auto *separator = new QAction(menu);
    separator->setSeparator(true);
    auto *add = new QAction(QStringLiteral("Añadir al diccionario"), menu);
    connect(add, &QAction::triggered, this, [this, text] {
        if (_checker)
            _checker->add_to_personal(text);
    });
    auto *ignore = new QAction(QStringLiteral("Ignorar en esta sesión"), menu);
    connect(ignore, &QAction::triggered, this, [this, text] {
        if (_checker)
            _checker->ignore_for_session(text);
    });
    auto *after = new QAction(menu);
    after->setSeparator(true);
    entries << separator << add << ignore << after;
    menu->insertActions(top, entries);
}
