#pragma once

#include "app/spelling/spell_checker.h"
#include "app/spelling/spell_tokenizer.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <optional>

class NoteEditor;
class QMenu;
class QTimer;
class SpellChecker;

// The spell checking of one note editor. Misspelt words get a red wavy underline drawn as extra
// selections, so neither the text nor its undo history ever changes. Only the blocks on screen are
// checked, again after each scroll, resize or edit (one pass per turn of the event loop, whatever
// came in): a keystroke costs the words of one screen, never of the whole note, and opening a note
// of megabytes costs one screen too. Code blocks, front matter keys and what SpellTokenizer leaves
// out are never checked; read mode, a note being loaded and a locked note show no underline.
//
// The note's language is its front matter's `lang` ("lang: en"), read again only when an edit
// touches the front matter; without one, the dictionary chosen in the menu.
class EditorSpelling : public QObject {
    Q_OBJECT
public:
    // The checker may be replaced later (tests use one of their own); the process's by default.
    explicit EditorSpelling(NoteEditor *editor, SpellChecker *checker = nullptr);

    SpellChecker *checker() const { return _checker; }
    void set_checker(SpellChecker *checker);

    // The underlines of the words on screen.
    const QList<QTextEdit::ExtraSelection> &selections() const { return _selections; }
    // The dictionary the note is checked with; none when checking is off or no installed
    // dictionary has the note's language.
    std::optional<QString> dictionary() const;
    // The front matter's `lang`, or empty.
    QString note_language() const { return _language; }

    // Checks the words on screen on the next turn of the event loop.
    void schedule();
    // Checks them now.
    void refresh();
    // The note's text was replaced (a load began or ended): the language is read again.
    void text_replaced();
    void set_color(const QColor &color);

    // A misspelt word at the document position, as a cursor selecting it; a null cursor when the
    // word there is right, not checked, or there is no word.
    QTextCursor misspelt_word_at(int position);
    // Puts the spelling entries at the top of a context menu for the word at the position:
    // suggestions (each replaces the word in one undo step), "Añadir al diccionario" and "Ignorar
    // en esta sesión". Adds nothing when the word there is not misspelt.
    void add_menu_entries(QMenu *menu, int position);
    // Replaces the word the cursor selects with the text, as one undo step.
    void replace_word(const QTextCursor &word, const QString &replacement);

signals:
    // selections() changed; the editor draws them.
    void selections_changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _active() const;
    void _read_language();
    void _on_contents_change(int position, int removed, int added);
    void _connect_checker();
    QTextBlock _first_block_below(qreal y) const;
    // The misspelt words of one line, from the cache when it has them.
    const QList<SpellWord> &_misspelt(const QString &dictionary, const QString &text, LineKind kind);

    QPointer<NoteEditor> _editor;
    QPointer<SpellChecker> _checker;
    QMetaObject::Connection _checker_connection;
    QTimer *_timer = nullptr;
    QList<QTextEdit::ExtraSelection> _selections;
    // The misspelt words of lines checked before, by the line's text, for the dictionary named:
    // after a keystroke only the edited line is cut into words and looked up again, and scrolling
    // back costs a hash lookup per line. Emptied when the checker's verdicts may have changed.
    QHash<QString, QList<SpellWord>> _line_cache;
    QString _cache_dictionary;
    QList<SpellWord> _scratch; // a line's words when they are not to be kept
    QColor _color; // the theme's, set by the editor
    QString _language;
    bool _language_dirty = true;
    // The front matter: its number of lines (fences included) and where it ends; an edit before
    // the end may change `lang`, one after it cannot.
    int _front_matter_lines = 0;
    int _front_matter_end = -1;
};
