#pragma once

#include <QObject>
#include <QPoint>
#include <Qt>
#include <optional>

class QEvent;
class QWidget;

// Which borders of the window a point lies on.
struct ResizeEdges {
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;
    bool operator==(const ResizeEdges &) const = default;
};

// Turns a thin band along the border of a frameless window into resize handles: the matching
// cursor while the pointer hovers there, and a resize handed to the window manager on a left press.
// The window installs itself as an application-wide event filter and offers every event here first,
// so this does constant work per event.
class WindowResizeHandler : public QObject {
    Q_OBJECT
public:
    explicit WindowResizeHandler(QWidget *window, int resize_margin = 5);

    // True when the event was consumed (a left press that started a resize, or a move over a band).
    bool handle_event(QObject *obj, QEvent *event);

    // Left and top bands are margin+1 pixels wide (x <= m), right and bottom ones margin pixels
    // (x >= w - m); a point outside the window counts for the side it lies beyond.
    std::optional<ResizeEdges> _get_edges(const QPoint &global_pos) const;
    bool _check_resize_area(const QPoint &global_pos);
    void _start_system_resize(const ResizeEdges &edges);

    // The combined edge given to the window manager: corners first, then single sides.
    static Qt::Edges _to_qt_edges(const ResizeEdges &edges);
    static std::optional<Qt::CursorShape> _cursor_for(const ResizeEdges &edges);

    // Edges of the last resize handed to the window manager (kept for tests and diagnostics).
    Qt::Edges last_resize_edges;

private:
    bool _belongs_to_window(QObject *obj) const;

    QWidget *_window;
    int _resize_margin;
};
