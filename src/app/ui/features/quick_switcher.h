#pragma once

#include "app/ui/features/note_matcher.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

class QLineEdit;
class QListView;
class SwitcherModel;

// The quick switcher: a small popup over the window (Ctrl+O) with a text field and the notes whose
// names match what is typed, best first, each with its folder in grey beside it. Up and Down move
// through the list, Return opens the chosen note, Ctrl+Return opens it in a new tab, Escape or a
// click elsewhere closes it. It draws with the application palette, so it follows the theme.
//
// It only chooses: the window owns the vault and opens the note when note_chosen arrives.
class QuickSwitcher : public QFrame {
    Q_OBJECT
public:
    // Rows shown at most; typing narrows the list, so more would only be scrolled past.
    static constexpr int max_rows = 50;

    explicit QuickSwitcher(QWidget *window);

    // Replaces the notes to choose from (note ids in path order); keeps what is typed.
    void set_notes(const QStringList &note_ids);
    void set_matcher(NoteMatcher matcher);
    // Lists the notes below root on a worker thread and shows them when they arrive; the list
    // shown meanwhile stays. A Return typed before they arrive opens the first match then.
    void refresh_from(const QString &root);
    bool listing() const { return _listing; }
    const NoteMatcher &matcher() const { return _matcher; }

    // Shows the popup with an empty field and the keyboard in it.
    void popup();

    QLineEdit *query_field() const { return _query; }
    QListView *list_view() const { return _list; }
    // The note ids listed, top to bottom.
    QStringList shown_notes() const;
    int current_row() const;

signals:
    void note_chosen(const QString &note_id, bool new_tab);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _refilter();
    void _choose(bool new_tab);
    void _move(int rows);
    void _place();
    void _restyle();
    void _on_focus_changed(QWidget *now);

    NoteMatcher _matcher;
    QLineEdit *_query = nullptr;
    QListView *_list = nullptr;
    SwitcherModel *_model = nullptr;
    bool _listing = false;
    // Return pressed while the list was still coming: none, current tab, new tab.
    enum class Pending { none, here, new_tab } _pending = Pending::none;
};
