#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

class QAction;
class QHBoxLayout;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QToolButton;
struct TitleBarColors;

// The 40-pixel bar that stands in for the platform frame of the main window: menu button, sidebar
// toggle, collapsible search box, read/edit mode button, and the minimise, maximise and close
// buttons. Dragging it moves the window (through the window manager when it offers that, by hand
// otherwise) and a double click maximises or restores the window.
//
// The move starts only once the pointer has travelled the drag distance, so that the second click
// of a double click still reaches the bar however fast it comes. Dragging a maximised window
// restores it first and waits for the window manager to give it its restored size before placing
// it under the pointer, at the same place along the bar. The maximise button follows the window's
// real state, whoever changes it.
class CustomTitleBar : public QWidget {
    Q_OBJECT
public:
    // parent: the window the bar moves and maximises (not owned; the bar itself is placed in the
    // window's layout later). It is expected to offer a toggle_maximize_restore() slot; a plain
    // widget is maximised and restored directly.
    explicit CustomTitleBar(QWidget *parent = nullptr);

    void add_search_widget(QWidget *search_widget);
    void add_toggle_button(QAction *action);
    void set_menu_bar(QMenuBar *menu_bar);
    void update_maximize_icon(bool is_maximized);
    // Takes the theme's colours for the bar's own buttons: the hover fills and the icons' colour.
    void apply_theme(const QString &theme_name);

    QWidget *parent_window;

    QPushButton *hamburger_btn = nullptr;
    QPushButton *sidebar_btn = nullptr;
    QPushButton *search_btn = nullptr;
    QWidget *search_widget = nullptr; // not owned by the bar
    QToolButton *toggle_btn = nullptr;
    QMenuBar *menu_bar = nullptr; // not owned by the bar, never shown
    QPushButton *minimize_btn;
    QPushButton *maximize_btn;
    QPushButton *close_btn;

    // The popup of the menu button, while it is open (for tests and for closing it).
    QMenu *hamburger_menu() const { return _hamburger_menu; }

signals:
    void minimize_clicked();
    void maximize_clicked();
    void close_clicked();
    void sidebar_toggle_clicked();

public slots:
    void _toggle_search();
    void _show_hamburger_menu();
    void _on_maximize_clicked();

public:
    // Longest wait for the window manager to restore a maximised window before the move goes on
    // with the size the window has.
    static constexpr int restore_wait_ms = 500;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPushButton *_create_window_button(const QString &kind);
    void _style_window_button(QPushButton *button) const;
    QPushButton *_create_small_button(const QString &icon_name, int w, int h);
    void _tint_small_button(QPushButton *button) const;
    void _tint_toggle_button();
    void _restore_parent_window();
    bool _parent_is_maximized() const;
    void _start_move(const QPoint &global);
    void _restore_then_move(const QPoint &local);
    void _place_restored_window();
    int _index_after(std::initializer_list<QWidget *> anchors) const;

    QString _small_button_style() const;

    QHBoxLayout *_layout;
    QMenu *_hamburger_menu = nullptr;
    // The theme's colours for the bar's own buttons and its search box: the saved theme's when the
    // bar is built, then those of each theme applied; the theme's title bar stylesheet paints the
    // bar itself.
    const TitleBarColors *_colors;

    // A press waiting for the pointer to travel the drag distance.
    bool _press_pending = false;
    bool _button_held = false;
    bool _move_at_next_motion = false; // a restored window waits for one motion in its new place
    QPoint _press_global;
    QPoint _last_global; // where the pointer was last seen while the button is held
    // A restore from maximised waiting for the window manager's answer.
    struct PendingRestore {
        double ratio = 0;  // where along the bar the pointer held the window
        int maximized_width = 0;
    };
    std::optional<PendingRestore> _pending_restore;
    QTimer *_restore_timer;

public:
    // Manual move state (used when the window manager does not move the window itself).
    bool _dragging = false;
    QPoint _drag_position{0, 0};
    QPoint _click_pos_local{0, 0};
};
