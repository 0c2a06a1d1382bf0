#pragma once

#include <QFrame>
#include <QString>

class NoteEditor;
class NoteFinder;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;

// The slim bar above a note for finding (Ctrl+F) and replacing (Ctrl+H) in it: the field, the
// match count ("3 de 12"), previous and next, and the case and whole-word toggles; the replace row
// below them. The current match is the editor's selection, so closing the bar (Escape) leaves it
// selected and typing replaces it. Only the matches in view are marked, again on every scroll.
class FindBar : public QFrame {
    Q_OBJECT
public:
    explicit FindBar(NoteEditor *editor, QWidget *parent = nullptr);

    // Shows the bar (with the replace row when asked) and puts the keyboard in its field. A
    // selection of one line in the editor becomes the text to find.
    void open(bool with_replace);
    // Hides the bar and its marks; the editor takes the keyboard, its selection kept.
    void close_bar();
    void find_next();
    void find_previous();
    // Replaces the current match, then goes to the next one; without a current match, only goes.
    void replace_current();
    // Replaces every match in one undo step; returns how many.
    int replace_all();
    // The editor shows another note (or the same one read again): the search starts over in it.
    void text_replaced();

    // The parts, for the editor area's keys and for tests.
    QLineEdit *find_field = nullptr;
    QLineEdit *replace_field = nullptr;
    QLabel *count_label = nullptr;
    QToolButton *previous_button = nullptr;
    QToolButton *next_button = nullptr;
    QToolButton *case_button = nullptr;
    QToolButton *word_button = nullptr;
    QToolButton *close_button = nullptr;
    QPushButton *replace_button = nullptr;
    QPushButton *replace_all_button = nullptr;
    NoteFinder *finder() const { return _finder; }

    // The index of the current match in the finder's list, or -1.
    int current_index() const;
    void apply_theme(const QString &theme_name);

signals:
    void status_message(const QString &text, int timeout_ms);

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    // Escape from any part of the bar (a toggle, a button) closes it, as from its fields.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _on_query_edited();
    void _on_finder_changed();
    void _refresh();
    void _update_marks();
    void _update_count();
    void _select_match(int index);
    // Goes to the first match after (forward) or before the current one, wrapping around.
    void _step(bool forward);
    // Next or previous match, the bar shown again with its last text when it was closed.
    void _find_again(bool forward);

    NoteEditor *_editor;
    NoteFinder *_finder;
    QWidget *_replace_row = nullptr;
    QTimer *_refresh_timer; // the finder's changes and scrolls come together into one refresh
    // Typing a query jumps to the first match from here once the search has found it.
    int _anchor = 0;
    bool _jump_pending = false;
    QString _theme;
};
