#include "app/ui/custom_title_bar.h"

#include "app/storage/app_settings.h"
#include "app/themes/style.h"
#include "app/themes/theme_manager.h"
#include "app/utils/app_paths.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

namespace {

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

} // namespace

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
}

QPushButton *CustomTitleBar::_create_window_button(const QString &kind)
{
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

    auto *btn = new QPushButton(QString::fromUtf8(look.text), this);
    btn->setFlat(true);
    btn->setFixedSize(46, 40);
    btn->setObjectName(kind + QStringLiteral("Button"));
    btn->setCursor(Qt::PointingHandCursor);
    const QString name = btn->objectName();
    btn->setStyleSheet(QStringLiteral("QPushButton#%1 { border: none; background-color: transparent; %2 }\n"
                                      "QPushButton#%1:hover { %3 }\n"
                                      "QPushButton#%1:pressed { %4 }")
                           .arg(name, QString::fromUtf8(look.font), look.hover, look.pressed));
    return btn;
}

QPushButton *CustomTitleBar::_create_small_button(const QString &icon_name, int w, int h)
{
    auto *btn = new QPushButton(this);
    btn->setIcon(icon_named(icon_name));
    btn->setIconSize(QSize(20, 20));
    btn->setFixedSize(w, h);
    btn->setFlat(true);
    btn->setCursor(Qt::PointingHandCursor);
    btn->setStyleSheet(_small_button_style());
    return btn;
}

QString CustomTitleBar::_small_button_style() const
{
    return fill_slots(QString::fromLatin1(kSmallButtonStyle), {{"hover", _colors->small_button_hover}});
}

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
    toggle_btn->setIconSize(QSize(20, 20));
    toggle_btn->setCursor(Qt::PointingHandCursor);
    toggle_btn->setStyleSheet(_small_button_style());
    _layout->insertWidget(_index_after({search_widget, search_btn, sidebar_btn, hamburger_btn}), toggle_btn);
}

void CustomTitleBar::set_menu_bar(QMenuBar *new_menu_bar)
{
    menu_bar = new_menu_bar;
    if (!menu_bar)
        return;
    menu_bar->hide();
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
    if (!_parent_is_maximized()) {
        QWindow *handle = parent_window->windowHandle();
        if (handle && handle->startSystemMove()) {
            event->accept();
            return;
        }
    }
    _click_pos_local = event->position().toPoint();
    _drag_position = event->globalPosition().toPoint() - parent_window->frameGeometry().topLeft();
    _dragging = true;
    event->accept();
}

void CustomTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragging || !parent_window) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    if (_parent_is_maximized()) {
        // Restore under the cursor: the grip keeps its relative place along the bar.
        const double ratio = parent_window->width() > 0 ? event->position().x() / parent_window->width() : 0.0;
        _restore_parent_window();
        const QPoint target(int(parent_window->width() * ratio), _click_pos_local.y());
        parent_window->move(global - target);
        QWindow *handle = parent_window->windowHandle();
        if (handle && handle->startSystemMove()) {
            _dragging = false;
            event->accept();
            return;
        }
        _drag_position = target;
    }
    parent_window->move(global - _drag_position);
    event->accept();
}

void CustomTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    _dragging = false;
    event->accept();
}

void CustomTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    emit maximize_clicked();
    if (parent_window)
        update_maximize_icon(parent_window->isMaximized());
    event->accept();
}
