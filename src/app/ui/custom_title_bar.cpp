/*
 * Shows the application's own title bar and lets the user drag, maximise and restore the parent
 * window with it. Button clicks mostly leave as signals, while dragging acts on parent_window
 * directly. A left press only arms a drag; motion past the drag distance hands the window to the
 * window manager, or moves it by hand if that is refused. A maximised window is first restored and
 * placed under the pointer. Button styles and icon tints read _colors, which apply_theme points at
 * another theme's set.
 */
#include "app/ui/custom_title_bar.h"

#include "app/storage/app_settings.h"
#include "app/themes/style.h"
#include "app/themes/theme_manager.h"
#include "app/ui/tinted_icon.h"
#include "app/utils/app_paths.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

// {hover} is filled by _small_button_style. The other braces are stylesheet syntax and stay, since
// they do not enclose a slot's name.
const char *const kSmallButtonStyle = R"(
QPushButton, QToolButton {
    border: none;
    background-color: transparent;
    border-radius: 4px;
}
QPushButton:hover, QToolButton:hover {
    background-color: {hover};
}
)";

// A starting look, filled in once by add_search_widget; apply_theme does not touch the box.
const char *const kSearchBoxStyle = R"(
QLineEdit {
    border: 1px solid {border};
    border-radius: 4px;
    padding: 4px 8px;
    background-color: {background};
}
QLineEdit:focus {
    border: 1px solid {focus_border};
    background-color: {focus_background};
}
)";

QIcon icon_named(const QString &name)
{
    return QIcon(asset_path(QStringLiteral("assets/icons/") + name));
}

const QSize kIconSize(20, 20);
// The file a small button's icon comes from, kept on the button so a theme switch can tint it anew.
const char *const kIconFileProperty = "tandu_icon_file";

} // namespace

// _colors has to be set before the body runs, because creating the window buttons already reads
// it. Pointing into the theme's colours is possible because get_colors returns a reference that
// lasts for the whole process.
CustomTitleBar::CustomTitleBar(QWidget *parent)
    : QWidget(parent), parent_window(parent), _colors(&ThemeManager::get_colors(app_settings::theme.read()).title_bar)
{
    setObjectName(QStringLiteral("CustomTitleBar"));
    setFixedHeight(40);
    // Lets the theme's background rule paint the bar even though it is a plain QWidget.
    setAttribute(Qt::WA_StyledBackground, true);

    _layout = new QHBoxLayout(this);
    _layout->setContentsMargins(8, 0, 0, 0);
    _layout->setSpacing(4);
    // The stretch keeps the window buttons at the right edge. The other buttons are inserted later
    // at low indexes, so they land on its left.
    _layout->addStretch(1);

    minimize_btn = _create_window_button(QStringLiteral("minimize"));
    maximize_btn = _create_window_button(QStringLiteral("maximize"));
    close_btn = _create_window_button(QStringLiteral("close"));
    _layout->addWidget(minimize_btn);
    _layout->addWidget(maximize_btn);
    _layout->addWidget(close_btn);

    connect(minimize_btn, &QPushButton::clicked, this, &CustomTitleBar::minimize_clicked);
    connect(maximize_btn, &QPushButton::clicked, this, &CustomTitleBar::_on_maximize_clicked);
    connect(close_btn, &QPushButton::clicked, this, &CustomTitleBar::close_clicked);

    // The fallback for a restore that brings no usable resize event: after restore_wait_ms the
    // window is placed anyway.
    _restore_timer = new QTimer(this);
    _restore_timer->setSingleShot(true);
    _restore_timer->setInterval(restore_wait_ms);
    connect(_restore_timer, &QTimer::timeout, this, &CustomTitleBar::_place_restored_window);

    // The glyph shows the window's state from the start, and follows every change of it (the
    // window manager's, a restored geometry, the tray), not only the bar's own requests.
    update_maximize_icon(_parent_is_maximized());
    if (parent_window)
        parent_window->installEventFilter(this);
}

bool CustomTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent_window) {
        // A resize counts as the awaited restore only if the window has left the maximised state
        // and its width has changed; one that still has the maximised width is passed over.
        if (event->type() == QEvent::WindowStateChange)
            update_maximize_icon(_parent_is_maximized());
        else if (event->type() == QEvent::Resize && _pending_restore && !_parent_is_maximized()
                 && parent_window->width() != _pending_restore->maximized_width)
            QTimer::singleShot(0, this, &CustomTitleBar::_place_restored_window); // after the resize is done
    }
    // The bar only watches: the base class returns false, so the parent still handles its own
    // events.
    return QWidget::eventFilter(watched, event);
}

QPushButton *CustomTitleBar::_create_window_button(const QString &kind)
{
    auto *btn = new QPushButton(this);
    btn->setFlat(true);
    btn->setFixedSize(46, 40);
    // The name must be set before styling, since _style_window_button takes both the kind and the
    // stylesheet selector from it.
    btn->setObjectName(kind + QStringLiteral("Button"));
    btn->setCursor(Qt::PointingHandCursor);
    _style_window_button(btn);
    return btn;
}

void CustomTitleBar::_style_window_button(QPushButton *btn) const
{
    const QString name = btn->objectName();
    // Cuts off the six letters of "Button", so "closeButton" gives "close".
    const QString kind = name.chopped(int(qstrlen("Button")));
    struct Look {
        const char *text;
        const char *font;
        QString hover;
        QString pressed;
    };
    const TitleBarColors &c = *_colors;
    const QString hover = QStringLiteral("background-color: %1;").arg(c.window_button_hover);
    const QString pressed = QStringLiteral("background-color: %1;").arg(c.window_button_pressed);
    Look look;
    if (kind == QLatin1String("minimize"))
        look = {"\u2212", "font-size: 16px; font-weight: bold;", hover, pressed};
    else if (kind == QLatin1String("maximize"))
        look = {"\u25A1", "font-size: 14px;", hover, pressed};
    else
        look = {"\u2715", "font-size: 16px;",
                QStringLiteral("background-color: %1; color: %2;").arg(c.close_hover, c.close_text),
                QStringLiteral("background-color: %1; color: %2;").arg(c.close_pressed, c.close_text)};

    if (btn->text().isEmpty())
        btn->setText(QString::fromUtf8(look.text)); // the maximise glyph changes with the window's state
    // One arg() call with all four values replaces them in a single pass, so a percent sign inside
    // a value is not taken for a placeholder.
    btn->setStyleSheet(QStringLiteral("QPushButton#%1 { border: none; background-color: transparent; %2 }\n"
                                      "QPushButton#%1:hover { %3 }\n"
                                      "QPushButton#%1:pressed { %4 }")
                           .arg(name, QString::fromUtf8(look.font), look.hover, look.pressed));
}

QPushButton *CustomTitleBar::_create_small_button(const QString &icon_name, int w, int h)
{
    auto *btn = new QPushButton(this);
    // Must come before the tinting, which looks the file name up in this property.
    btn->setProperty(kIconFileProperty, icon_name);
    _tint_small_button(btn);
    btn->setIconSize(kIconSize);
    btn->setFixedSize(w, h);
    btn->setFlat(true);
    btn->setCursor(Qt::PointingHandCursor);
    btn->setStyleSheet(_small_button_style());
    return btn;
}

void CustomTitleBar::_tint_small_button(QPushButton *button) const
{
    // Loads the icon from its file again each time, so a new tint starts from the original picture
    // and not from an already tinted one.
    button->setIcon(tinted_icon(icon_named(button->property(kIconFileProperty).toString()), kIconSize, _colors->icon));
}

// The mode button shows its action's icon, which the action manager swaps between read and edit:
// the button copies it on every change of the action, and is tinted again right after.
void CustomTitleBar::_tint_toggle_button()
{
    // Starts from the action's icon, not the button's, for the same reason: the button's is
    // already tinted.
    if (toggle_btn && toggle_btn->defaultAction())
        toggle_btn->setIcon(tinted_icon(toggle_btn->defaultAction()->icon(), kIconSize, _colors->icon));
}

void CustomTitleBar::apply_theme(const QString &theme_name)
{
    // Switched first, because the styling and tinting calls below all read it.
    _colors = &ThemeManager::get_colors(theme_name).title_bar;
    for (QPushButton *button : {minimize_btn, maximize_btn, close_btn})
        _style_window_button(button);
    // These buttons exist only once set_menu_bar or add_search_widget has made them; ones made
    // later pick up the current _colors by themselves.
    for (QPushButton *button : {hamburger_btn, sidebar_btn, search_btn}) {
        if (!button)
            continue;
        _tint_small_button(button);
        button->setStyleSheet(_small_button_style());
    }
    if (toggle_btn) {
        _tint_toggle_button();
        toggle_btn->setStyleSheet(_small_button_style());
    }
}

QString CustomTitleBar::_small_button_style() const
{
    return fill_slots(QString::fromLatin1(kSmallButtonStyle), {{"hover", _colors->small_button_hover}});
}

// Returns the position right after the first listed widget that is in the layout, or 0 if none is.
// With the menu button at 0 and the sidebar button at 1, {sidebar_btn, hamburger_btn} gives 2.
// Callers therefore list the rightmost candidate first.
int CustomTitleBar::_index_after(std::initializer_list<QWidget *> anchors) const
{
    for (QWidget *anchor : anchors) {
        if (!anchor)
            continue;
        const int i = _layout->indexOf(anchor);
        if (i >= 0)
            return i + 1;
    }
    return 0;
}

void CustomTitleBar::add_search_widget(QWidget *new_search_widget)
{
    if (search_widget) {
        // The box belongs to whoever handed it in; the bar only lets go of it.
        _layout->removeWidget(search_widget);
        search_widget->hide();
    }
    // The old button is the bar's own, so it is deleted, but through deleteLater in case one of
    // its events is still being handled. Clearing the pointer at once keeps apply_theme and
    // _index_after away from it.
    if (search_btn) {
        _layout->removeWidget(search_btn);
        search_btn->deleteLater();
        search_btn = nullptr;
    }
    search_widget = new_search_widget;
    if (!search_widget)
        return;

    search_btn = _create_small_button(QStringLiteral("search.svg"), 32, 30);
    search_btn->setToolTip(QStringLiteral("Buscar (Ctrl+K)"));
    const int at = _index_after({sidebar_btn, hamburger_btn});
    _layout->insertWidget(at, search_btn);
    _layout->insertWidget(at + 1, search_widget);
    // Hidden explicitly, or the box would appear together with the bar; _toggle_search shows it.
    search_widget->hide();
    search_widget->setFixedWidth(250);
    search_widget->setStyleSheet(fill_slots(QString::fromLatin1(kSearchBoxStyle),
                                            {{"border", _colors->search_border},
                                             {"background", _colors->search_background},
                                             {"focus_border", _colors->search_focus_border},
                                             {"focus_background", _colors->search_focus_background}}));
    connect(search_btn, &QPushButton::clicked, this, &CustomTitleBar::_toggle_search);
}

void CustomTitleBar::add_toggle_button(QAction *action)
{
    if (toggle_btn) {
        _layout->removeWidget(toggle_btn);
        toggle_btn->deleteLater();
        toggle_btn = nullptr;
    }
    if (!action)
        return;
    toggle_btn = new QToolButton(this);
    toggle_btn->setDefaultAction(action);
    toggle_btn->setAutoRaise(true);
    toggle_btn->setFixedSize(32, 30);
    toggle_btn->setIconSize(kIconSize);
    toggle_btn->setCursor(Qt::PointingHandCursor);
    toggle_btn->setStyleSheet(_small_button_style());
    // Has to follow setDefaultAction, which gives the button the action's untinted icon.
    _tint_toggle_button();
    // With the button as context, the connection ends when that button is destroyed, so replacing
    // it leaves no stale handler on the action. Tinting sets the button's icon and not the
    // action's, so it does not trigger changed again.
    connect(action, &QAction::changed, toggle_btn, [this] { _tint_toggle_button(); });
    // The mode button goes to the right of whatever is present. With menu, sidebar, search button
    // and search box at 0 to 3, it gets 4.
    _layout->insertWidget(_index_after({search_widget, search_btn, sidebar_btn, hamburger_btn}), toggle_btn);
}

void CustomTitleBar::set_menu_bar(QMenuBar *new_menu_bar)
{
    // A null menu bar leaves existing buttons in place; the menu button then does nothing, because
    // _show_hamburger_menu returns early.
    menu_bar = new_menu_bar;
    if (!menu_bar)
        return;
    menu_bar->hide();
    // Both buttons are made once and survive a change of menu bar. Inserting at 0 and 1 pushes
    // search and mode buttons added earlier to the right, so the setup calls can come in either
    // order.
    if (!hamburger_btn) {
        hamburger_btn = _create_small_button(QStringLiteral("menu.svg"), 40, 40);
        _layout->insertWidget(0, hamburger_btn);
        connect(hamburger_btn, &QPushButton::clicked, this, &CustomTitleBar::_show_hamburger_menu);
    }
    if (!sidebar_btn) {
        sidebar_btn = _create_small_button(QStringLiteral("sidebar.svg"), 40, 40);
        sidebar_btn->setToolTip(QStringLiteral("Mostrar/Ocultar Barra Lateral"));
        _layout->insertWidget(1, sidebar_btn);
        connect(sidebar_btn, &QPushButton::clicked, this, &CustomTitleBar::sidebar_toggle_clicked);
    }
}

void CustomTitleBar::_toggle_search()
{
    if (!search_widget)
        return;
    const bool show = !search_widget->isVisible();
    search_widget->setVisible(show);
    if (show)
        search_widget->setFocus(Qt::ShortcutFocusReason);
}

void CustomTitleBar::_show_hamburger_menu()
{
    if (!menu_bar)
        return;
    // popup() returns while the menu is still open, so it cannot be deleted after showing; the
    // previous one goes at the next click. Deleting it leaves the menu bar's actions alone, since
    // addActions does not take ownership.
    delete _hamburger_menu;
    _hamburger_menu = new QMenu(this);
    _hamburger_menu->addActions(menu_bar->actions());
    QWidget *anchor = hamburger_btn ? static_cast<QWidget *>(hamburger_btn) : this;
    _hamburger_menu->popup(anchor->mapToGlobal(anchor->rect().bottomLeft()));
}

void CustomTitleBar::update_maximize_icon(bool is_maximized)
{
    if (is_maximized) {
        maximize_btn->setText(QStringLiteral("\u2750"));
        maximize_btn->setToolTip(QStringLiteral("Restaurar"));
    } else {
        maximize_btn->setText(QStringLiteral("\u25A1"));
        maximize_btn->setToolTip(QStringLiteral("Maximizar"));
    }
}

void CustomTitleBar::_on_maximize_clicked()
{
    // Directly connected slots have run when emit returns, so the state read next can already be
    // the new one. If the window changes state later, eventFilter corrects the glyph.
    emit maximize_clicked();
    if (parent_window)
        update_maximize_icon(parent_window->isMaximized());
}

bool CustomTitleBar::_parent_is_maximized() const
{
    return parent_window && parent_window->isMaximized();
}

void CustomTitleBar::_restore_parent_window()
{
    // The main window keeps its own record of the maximised state; let it do the restore.
    const QMetaObject *meta = parent_window->metaObject();
    // Looked up by name at run time, so the bar need not know the main window's type. The method
    // must be invokable and take no arguments; a parent without it gets a plain showNormal().
    if (meta->indexOfMethod("toggle_maximize_restore()") >= 0)
        QMetaObject::invokeMethod(parent_window, "toggle_maximize_restore", Qt::DirectConnection);
    else
        parent_window->showNormal();
}

void CustomTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !parent_window) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Nothing moves yet: a press that ends without travelling is a click, maybe the first of a
    // double click, which the window manager would swallow if it held the pointer by then.
    _press_pending = true;
    // Stays set until the release, so that a restore finishing late can tell whether the user is
    // still dragging.
    _button_held = true;
    _press_global = event->globalPosition().toPoint();
    _last_global = _press_global;
    _click_pos_local = event->position().toPoint();
    // The pointer's offset from the window frame's corner. With the pointer at (500, 210) and the
    // frame at (300, 200) it is (200, 10); when the pointer reaches (520, 230), the window goes to
    // (320, 220).
    _drag_position = _press_global - parent_window->frameGeometry().topLeft();
    event->accept();
}

void CustomTitleBar::_start_move(const QPoint &global)
{
    QWindow *handle = parent_window->windowHandle();
    // Once the window manager has accepted the move, _dragging is false and mouseMoveEvent no
    // longer moves the window, so the two do not compete.
    if (handle && handle->startSystemMove()) {
        _dragging = false;
        return;
    }
    // No window manager to move it: by hand, from where the pointer holds the window.
    _dragging = true;
    parent_window->move(global - _drag_position);
}

void CustomTitleBar::_restore_then_move(const QPoint &local)
{
    // Recorded before the restore, while the width is still the maximised one. A pointer at x =
    // 960 in a window 1920 wide gives a ratio of 0.5; the width test avoids dividing by zero.
    _pending_restore = PendingRestore{parent_window->width() > 0 ? double(local.x()) / parent_window->width() : 0.0,
                                      parent_window->width()};
    _restore_parent_window();
    // A window manager that restores at once has done so by now; one that answers later is waited
    // for, and one that never answers is given up on.
    if (!_parent_is_maximized() && parent_window->width() != _pending_restore->maximized_width)
        _place_restored_window();
    else
        _restore_timer->start();
}

void CustomTitleBar::_place_restored_window()
{
    _restore_timer->stop();
    if (!_pending_restore || !parent_window)
        return;
    // This can be reached directly, from a resize and from the timer. Taking the value out and
    // leaving nullopt lets the first call do the placing and makes later ones return above.
    const PendingRestore pending = *std::exchange(_pending_restore, std::nullopt);
    // Keeps the pointer at the same share of the width: a ratio of 0.5 in a window now 1000 wide
    // gives x = 500. The height within the bar stays that of the press.
    const QPoint target(int(parent_window->width() * pending.ratio), _click_pos_local.y());
    _drag_position = target;
    if (!_button_held)
        return; // released while waiting: the window stays restored where the manager put it
    parent_window->move(_last_global - target);
    // The window manager takes over at the next motion: the platform starts its move from the last
    // pointer position within the window, which has to be one seen after the window moved.
    _dragging = true;
    _move_at_next_motion = true;
}

void CustomTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // Without an armed press or a drag under way, as after the window manager has taken over,
    // motion is left to the base class.
    if (!parent_window || (!_press_pending && !_dragging)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    _last_global = global;
    if (_press_pending) {
        // Horizontal and vertical travel are added: with a drag distance of 10, a motion of (6, 3)
        // still counts as a click and (6, 4) starts the drag.
        if ((global - _press_global).manhattanLength() < QApplication::startDragDistance()) {
            event->accept();
            return;
        }
        _press_pending = false;
        if (_parent_is_maximized())
            _restore_then_move(event->position().toPoint());
        else
            _start_move(global);
        event->accept();
        return;
    }
    if (_pending_restore) {
        event->accept();
        return;
    }
    // Reads and clears the flag in one step, so the handover is tried once. If it is refused,
    // _start_move keeps _dragging set and later motions reach the move by hand below.
    if (std::exchange(_move_at_next_motion, false)) {
        _start_move(global);
        event->accept();
        return;
    }
    parent_window->move(global - _drag_position);
    event->accept();
}

void CustomTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    // A restore still pending is not cancelled here; _place_restored_window finds _button_held
    // false and leaves the window where it is.
    _press_pending = false;
    _move_at_next_motion = false;
    _button_held = false;
    _dragging = false;
    event->accept();
}

void CustomTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Qt delivers the second press of a pair here and not to mousePressEvent, so with this
    // cleared, pointer motion after a double click does not start a drag.
    _press_pending = false;
    emit maximize_clicked();
    if (parent_window)
        update_maximize_icon(parent_window->isMaximized());
    event->accept();
}
