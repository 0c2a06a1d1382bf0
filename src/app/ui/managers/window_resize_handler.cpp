/*
 * Decides for each mouse move or press whether the pointer lies in the border band, then sets a
 * resize cursor or starts a resize. handle_event() filters the events, and both paths measure the
 * position with _get_edges(). A press measures afresh, so it does not depend on an earlier move.
 */
#include "app/ui/managers/window_resize_handler.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

WindowResizeHandler::WindowResizeHandler(QWidget *window, int resize_margin)
    : QObject(window), _window(window), _resize_margin(resize_margin)
{
}

bool WindowResizeHandler::_belongs_to_window(QObject *obj) const
{
    // Dialogs, pop-up menus and the tray menu are windows of their own: their events must never
    // be measured against the main window's rectangle.
    if (!obj)
        return false;
    if (obj->isWidgetType())
        return static_cast<QWidget *>(obj)->window() == _window;
    // Qt also delivers mouse events to the native QWindow. windowHandle() is null until that
    // exists, and obj is not null here, so nothing matches before then.
    if (obj->isWindowType())
        return obj == _window->windowHandle();
    return false;
}

bool WindowResizeHandler::handle_event(QObject *obj, QEvent *event)
{
    if (_window->isMaximized())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress)
        return false;
    if (!_belongs_to_window(obj))
        return false;
    // The cast relies on the type test above, which lets only mouse events through.
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseMove)
        return _check_resize_area(global);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto edges = _get_edges(global);
    if (!edges)
        return false;
    _start_system_resize(*edges);
    return true;
}

std::optional<ResizeEdges> WindowResizeHandler::_get_edges(const QPoint &global_pos) const
{
    // The receiver may be a child widget with its own origin, so the global position is mapped
    // into the window. With a width of 800 and a margin of 5, x = 5 is left, 6 and 794 are
    // neither, and 795 is right.
    const QPoint p = _window->mapFromGlobal(global_pos);
    const int w = _window->width();
    const int h = _window->height();
    const int m = _resize_margin;
    ResizeEdges edges;
    edges.left = p.x() <= m;
    edges.right = p.x() >= w - m;
    edges.top = p.y() <= m;
    edges.bottom = p.y() >= h - m;
    if (!edges.left && !edges.right && !edges.top && !edges.bottom)
        return std::nullopt;
    return edges;
}

std::optional<Qt::CursorShape> WindowResizeHandler::_cursor_for(const ResizeEdges &e)
{
    // Two sides may also be opposite ones, such as left and right; neither diagonal test matches
    // then, and no shape is returned.
    const int sides = int(e.left) + int(e.right) + int(e.top) + int(e.bottom);
    if (sides == 1)
        return (e.left || e.right) ? Qt::SizeHorCursor : Qt::SizeVerCursor;
    if (sides == 2) {
        if ((e.left && e.top) || (e.right && e.bottom))
            return Qt::SizeFDiagCursor;
        if ((e.right && e.top) || (e.left && e.bottom))
            return Qt::SizeBDiagCursor;
    }
    return std::nullopt; // a window narrower than the bands: leave the cursor as it is
}

bool WindowResizeHandler::_check_resize_area(const QPoint &global_pos)
{
    const auto edges = _get_edges(global_pos);
    if (edges) {
        if (const auto shape = _cursor_for(*edges))
            _window->setCursor(*shape);
        // The move is consumed even when _cursor_for() gave no shape.
        return true;
    }
    // Only the four resize shapes are put back to the arrow, so another cursor set on the window
    // survives moves through its interior.
    switch (_window->cursor().shape()) {
    case Qt::SizeHorCursor:
    case Qt::SizeVerCursor:
    case Qt::SizeFDiagCursor:
    case Qt::SizeBDiagCursor:
        _window->setCursor(Qt::ArrowCursor);
        break;
    default:
        break;
    }
    return false;
}

Qt::Edges WindowResizeHandler::_to_qt_edges(const ResizeEdges &e)
{
    // Corners come before single sides: testing left first would turn a top-left press into a
    // plain horizontal resize.
    if (e.top && e.left)
        return Qt::TopEdge | Qt::LeftEdge;
    if (e.top && e.right)
        return Qt::TopEdge | Qt::RightEdge;
    if (e.bottom && e.left)
        return Qt::BottomEdge | Qt::LeftEdge;
    if (e.bottom && e.right)
        return Qt::BottomEdge | Qt::RightEdge;
    if (e.left)
        return Qt::LeftEdge;
    if (e.right)
        return Qt::RightEdge;
    if (e.top)
        return Qt::TopEdge;
    if (e.bottom)
        return Qt::BottomEdge;
    return {};
}

void WindowResizeHandler::_start_system_resize(const ResizeEdges &edges)
{
    const Qt::Edges qt_edges = _to_qt_edges(edges);
    // Recorded before the handle is looked up, so it changes even when the window has no native
    // handle yet.
    last_resize_edges = qt_edges;
    if (QWindow *handle = _window->windowHandle())
        handle->startSystemResize(qt_edges);
}
