// The frameless chrome: the title bar's buttons and their order, the search box toggle, the
// maximise glyph, moving by hand from a maximised window, and the edge bands that resize.
#include "test_support.h"

#include "app/themes/theme_manager.h"
#include "app/ui/custom_title_bar.h"
#include "app/utils/app_paths.h"
#include "app/ui/managers/window_resize_handler.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// A window with the slot the title bar restores through, like the main window's.
class Frame : public QMainWindow {
    Q_OBJECT
public:
    Frame() { setWindowFlags(Qt::FramelessWindowHint); }
    int toggles = 0;
public slots:
    // The drag tests connect no signal to this slot and still expect `toggles` to rise. The bar
    // cannot know this class, which is local to these tests, so it has to find the slot through
    // Qt's meta-object. Keep the name, and keep it a slot without arguments.
    void toggle_maximize_restore()
    {
        // Counted before the state is looked at, so a request shows up even when the platform is
        // slow to act on it or ignores it.
        ++toggles;
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    }
};

// A window manager that answers a restore only after a while.
class SlowFrame : public QMainWindow {
    Q_OBJECT
public:
    SlowFrame() { setWindowFlags(Qt::FramelessWindowHint); }
    int toggles = 0;
public slots:
    void toggle_maximize_restore()
    {
        ++toggles;
        // The slot returns with the window still maximised, and the state changes at least 80 ms
        // later. Passing `this` as context drops the pending call if the frame is destroyed first.
        if (isMaximized())
            QTimer::singleShot(80, this, [this] { showNormal(); });
        else
            showMaximized();
    }
};

// Reads the order from the layout rather than from the widgets' positions, so it also works on a
// bar that has never been shown or laid out.
QList<QWidget *> bar_order(CustomTitleBar &bar)
{
    QList<QWidget *> order;
    QLayout *layout = bar.layout();
    for (int i = 0; i < layout->count(); ++i)
        order << layout->itemAt(i)->widget(); // null for the stretch
    return order;
}

// Builds an event for sending straight to a handler. `local` is relative to `window`, and the
// global position is worked out here, at the moment of building, so it does not follow the window
// if that moves later. As in Qt's own events, a move names no button and lists what is pressed in
// `held`; for the other types `held` is ignored.
QMouseEvent mouse(QEvent::Type type, QWidget *window, QPoint local, Qt::MouseButton button = Qt::LeftButton,
                  Qt::MouseButtons held = Qt::NoButton)
{
    const QPointF global = window->mapToGlobal(local);
    return QMouseEvent(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : button,
                       type == QEvent::MouseMove ? held : Qt::MouseButtons(button), Qt::NoModifier);
}

} // namespace

// The tests that depend on window state, focus or painting show a real window and wait until it is
// exposed or active before they go on. Bars made with `new` pass to the window through
// setMenuWidget(); those on the stack are declared after their window, so they are destroyed
// before it.
class TestWindowChrome : public QObject {
    Q_OBJECT

private slots:
    void bar_is_built_in_order()
    {
        Frame frame;
        CustomTitleBar bar(&frame);
        // These pieces are declared after the bar on purpose. Putting a widget in a layout makes
        // it a child of the bar, and a child on the stack has to be destroyed before its parent,
        // or the parent would delete it too.
        QLineEdit search;
        QAction mode(nullptr);
        QMenuBar menus;
        bar.add_search_widget(&search);
        bar.add_toggle_button(&mode);
        bar.set_menu_bar(&menus);
        QCOMPARE(bar.objectName(), QString("CustomTitleBar"));
        QCOMPARE(bar.height(), 40);
        // The null entry is the stretch: it pushes the three window buttons to the right-hand end
        // and leaves the rest on the left.
        const QList<QWidget *> expected{bar.hamburger_btn, bar.sidebar_btn, bar.search_btn, &search, bar.toggle_btn,
                                        nullptr,           bar.minimize_btn, bar.maximize_btn, bar.close_btn};
        QCOMPARE(bar_order(bar), expected);
        QCOMPARE(bar.minimize_btn->text(), QString("\u2212"));
        QCOMPARE(bar.maximize_btn->text(), QString("\u25A1"));
        QCOMPARE(bar.close_btn->text(), QString("\u2715"));
        QCOMPARE(bar.close_btn->objectName(), QString("closeButton"));
        // As tall as the bar's 40 pixels, so the button reaches the top and bottom edges.
        QCOMPARE(bar.close_btn->size(), QSize(46, 40));
        QCOMPARE(bar.search_btn->toolTip(), QString("Buscar (Ctrl+K)"));
        QCOMPARE(bar.sidebar_btn->toolTip(), QString("Mostrar/Ocultar Barra Lateral"));
        QCOMPARE(search.width(), 250);
        // isHidden() is the useful question here: the frame is never shown, so isVisible() would
        // be false for every widget.
        QVERIFY(search.isHidden());
        QVERIFY(menus.isHidden());
        QCOMPARE(bar.maximize_btn->toolTip(), QString("Maximizar")); // the state from the start
        QCOMPARE(bar.toggle_btn->defaultAction(), &mode);
    }

    void handing_in_again_replaces_the_pieces()
    {
        Frame frame;
        CustomTitleBar bar(&frame);
        QMenuBar menus;
        bar.set_menu_bar(&menus);
        QLineEdit first, second;
        bar.add_search_widget(&first);
        bar.add_search_widget(&second);
        // indexOf() gives -1 for a widget the layout no longer holds. The replacement has to take
        // the same place, directly after the search button, and not be appended after the window
        // buttons.
        QCOMPARE(bar.layout()->indexOf(&first), -1);
        QCOMPARE(bar.layout()->indexOf(&second), bar.layout()->indexOf(bar.search_btn) + 1);
        QCOMPARE(bar.layout()->indexOf(bar.search_btn), bar.layout()->indexOf(bar.sidebar_btn) + 1);
        QAction a(nullptr), b(nullptr);
        bar.add_toggle_button(&a);
        bar.add_toggle_button(&b);
        QCOMPARE(bar.toggle_btn->defaultAction(), &b);
        // Passes only with exactly two QToolButtons below the bar. findChildren() also looks
        // inside nested widgets, so turning another of the bar's buttons into a QToolButton, or
        // adding one to a child, changes the total.
        QCOMPARE(bar.findChildren<QToolButton *>().size() - 1, 1); // the old one is on its way out
    }

    // The line icons must read on the bar of every theme: the strongest pixel of each drawn icon
    // stands out from the bar as a line must (3:1), and the icons, the mode button's included after
    // its action swaps the icon, are in the theme's icon colour.
    void icons_stand_out_from_the_bar_data()
    {
        QTest::addColumn<QString>("theme");
        // One row per theme, so a new theme is covered without touching the test. The name goes in
        // through "%s" because addRow() takes a printf format.
        for (const QString &theme : ThemeManager::get_available_themes())
            QTest::addRow("%s", qPrintable(theme)) << theme;
    }
    void icons_stand_out_from_the_bar()
    {
        QFETCH(QString, theme);
        Frame frame;
        auto *bar = new CustomTitleBar(&frame);
        frame.setMenuWidget(bar);
        QLineEdit search;
        QMenuBar menus;
        QAction mode(nullptr);
        // The action has an icon before the bar receives it, and gets another after apply_theme()
        // below. That order matters: the second icon has to take the theme's colour with no
        // further call to apply_theme().
        mode.setIcon(QIcon(asset_path("assets/icons/read.svg")));
        bar->add_search_widget(&search);
        bar->add_toggle_button(&mode);
        bar->set_menu_bar(&menus);
        bar->setStyleSheet(ThemeManager::get_title_bar_style(theme));
        bar->apply_theme(theme);
        mode.setIcon(QIcon(asset_path("assets/icons/edit.svg"))); // as the read/edit toggle does
        frame.resize(700, 200);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        const QColor icon = ThemeManager::get_colors(theme).title_bar.icon;
        // The button rectangles are used below as pixel coordinates in this image, which holds at
        // a device pixel ratio of 1.
        const QImage shot = bar->grab().toImage();
        // With the bar 700 wide and 40 high this is the point (350, 20). The search box is still
        // hidden, so nothing is drawn there and the pixel is pure background.
        const QColor bar_bg = shot.pixelColor(bar->width() / 2, bar->height() / 2); // the stretch
        // The theme's colour itself is held to 4.5, the drawn pixels below only to 3: antialiasing
        // blends a thin line with the bar, so even its strongest pixel can be weaker than the
        // colour it was drawn in.
        QVERIFY2(test_support::contrast_ratio(icon, bar_bg) >= 4.5, qPrintable(icon.name() + " on " + bar_bg.name()));
        const QList<QAbstractButton *> buttons{bar->hamburger_btn, bar->sidebar_btn, bar->search_btn, bar->toggle_btn};
        for (QAbstractButton *button : buttons) {
            const QRect r = button->geometry();
            // 1 is the contrast of a colour with itself, the lowest there is, so a button with
            // nothing drawn on it stays at 1 and fails.
            double strongest = 1;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    strongest = std::max(strongest, test_support::contrast_ratio(shot.pixelColor(x, y), bar_bg));
            QVERIFY2(strongest >= 3.0, qPrintable(QString("%1: %2").arg(buttons.indexOf(button)).arg(strongest)));

            // The second check takes the icon without the bar behind it, so the colours are those
            // of the icon alone.
            const QImage drawn = button->icon().pixmap(QSize(20, 20)).toImage();
            int solid = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    // Pixels less than half opaque are the soft rims of the lines, where rounding
                    // distorts the colour too much to compare.
                    if (c.alpha() < 128)
                        continue;
                    ++solid;
                    // Four steps per channel leave room for rounding in partly transparent pixels:
                    // for an icon red of 200, 196 to 204 pass.
                    QVERIFY2(std::abs(c.red() - icon.red()) <= 4 && std::abs(c.green() - icon.green()) <= 4
                                 && std::abs(c.blue() - icon.blue()) <= 4,
                             qPrintable(c.name() + " for " + icon.name()));
                }
            // Without this an empty icon would pass, as the loop would have had no pixel to
            // compare.
            QVERIFY(solid > 0);
        }
    }

    // Under the pointer the window buttons' glyphs stay legible on the fill behind them, on every
    // theme (the light fill of the light theme hid the light glyphs of the dark ones).
    void window_buttons_stay_legible_under_the_pointer_data() { icons_stand_out_from_the_bar_data(); }
    void window_buttons_stay_legible_under_the_pointer()
    {
        QFETCH(QString, theme);
        // The palette belongs to the whole application, so the current one is kept here and set
        // again on the last line.
        const QPalette saved = QApplication::palette();
        QApplication::setPalette(ThemeManager::get_palette(theme));
        Frame frame;
        auto *bar = new CustomTitleBar(&frame);
        frame.setMenuWidget(bar);
        bar->setStyleSheet(ThemeManager::get_title_bar_style(theme));
        bar->apply_theme(theme);
        frame.resize(700, 200);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        for (QPushButton *button : {bar->minimize_btn, bar->maximize_btn}) {
            QTest::mouseMove(button, button->rect().center());
            // The hover style applies only once the button has received the enter event, so the
            // picture must not be taken before that.
            QTRY_VERIFY(button->underMouse());
            // Grabs that part of the bar instead of the button alone, so whatever shows through
            // the button is in the picture as well.
            const QImage shot = bar->grab(button->geometry()).toImage();
            // A point by the corner, clear of the glyph in the middle, stands for the fill.
            const QColor fill = shot.pixelColor(1, 1);
            // Checked before the contrast: if the hover style did not apply, the glyph would be
            // measured against the ordinary background and could pass for the wrong reason.
            QCOMPARE(fill, QColor(ThemeManager::get_colors(theme).title_bar.window_button_hover));
            double strongest = 1;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    strongest = std::max(strongest, test_support::contrast_ratio(shot.pixelColor(x, y), fill));
            QVERIFY2(strongest >= 4.5, qPrintable(QString("%1 on %2: %3").arg(button->objectName(), fill.name()).arg(strongest)));
        }
        QApplication::setPalette(saved);
    }

    void search_button_toggles_the_box_with_focus()
    {
        Frame frame;
        auto *bar = new CustomTitleBar(&frame);
        frame.setMenuWidget(bar);
        auto *search = new QLineEdit;
        bar->add_search_widget(search);
        frame.show();
        frame.activateWindow();
        // Keyboard focus goes only to a widget in the active window, so being exposed is not
        // enough for the focus check below.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::mouseClick(bar->search_btn, Qt::LeftButton);
        QVERIFY(search->isVisible());
        QTRY_VERIFY(search->hasFocus());
        QTest::mouseClick(bar->search_btn, Qt::LeftButton);
        QVERIFY(!search->isVisible());
    }

    void hamburger_lists_the_menus()
    {
        Frame frame;
        CustomTitleBar bar(&frame);
        QMenuBar menus;
        for (const char *name : {"&Archivo", "&Editar", "&Ver", "&Herramientas", "&Ayuda"})
            menus.addMenu(QString::fromUtf8(name));
        bar.set_menu_bar(&menus);
        // Has to return while the menu is still open; a call that waited for the menu to close
        // would hang the test here, since close() comes only at the end.
        bar._show_hamburger_menu();
        QVERIFY(bar.hamburger_menu());
        QStringList texts;
        for (QAction *a : bar.hamburger_menu()->actions()) {
            // Each entry must carry its submenu; an action with the right text but no menu would
            // open nothing.
            QVERIFY(a->menu());
            texts << a->text();
        }
        QCOMPARE(texts, QStringList({"&Archivo", "&Editar", "&Ver", "&Herramientas", "&Ayuda"}));
        bar.hamburger_menu()->close();
    }

    void double_click_maximises_and_restores()
    {
        Frame frame;
        auto *bar = new CustomTitleBar(&frame);
        frame.setMenuWidget(bar);
        connect(bar, &CustomTitleBar::maximize_clicked, &frame, &Frame::toggle_maximize_restore);
        frame.resize(800, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The point lies in the stretch, away from the buttons. mouseDClick() also sends plain
        // presses and releases, so the count of 1 shows that those do not toggle by themselves.
        QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(400, 20));
        QCOMPARE(frame.toggles, 1);
        // The glyph is compared with the state the window reports at this moment, not with a fixed
        // one, so the check holds whether or not the platform has already carried out the request.
        QCOMPARE(bar->maximize_btn->text(), frame.isMaximized() ? QString("\u2750") : QString("\u25A1"));
        QCOMPARE(bar->maximize_btn->toolTip(), frame.isMaximized() ? QString("Restaurar") : QString("Maximizar"));
        QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(400, 20));
        QCOMPARE(frame.toggles, 2);
        QCOMPARE(bar->maximize_btn->text(), frame.isMaximized() ? QString("\u2750") : QString("\u25A1"));
    }

    // Without a window manager to move the window, the bar moves it by hand; from a maximised
    // window it first restores, keeping the grip at the same place along the bar.
    void drag_from_maximised_restores_under_the_cursor()
    {
        Frame frame;
        auto *bar = new CustomTitleBar(&frame);
        frame.setMenuWidget(bar);
        // The size set before maximising is the one the window goes back to, which is why 400 is
        // expected after the restore.
        frame.resize(400, 300);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.showMaximized();
        // Waits for the larger size as well as the state: `full_width` is the base of the
        // proportion below and would be wrong if read too early.
        QTRY_VERIFY(frame.isMaximized() && frame.width() > 400);
        const int full_width = frame.width();

        const QPoint grip(full_width * 3 / 4, 15);
        QMouseEvent press = mouse(QEvent::MouseButtonPress, bar, grip);
        QApplication::sendEvent(bar, &press);
        QVERIFY(!bar->_dragging); // nothing moves before the pointer travels
        QVERIFY(frame.isMaximized());
        // 10 pixels right and 10 down make a travel of 20, beyond Qt's default drag distance of
        // 10.
        const QPoint to_local(full_width * 3 / 4 + 10, 25);
        // Must be built while the window is still maximised: afterwards the bar lies elsewhere and
        // the same local point would map to another global position.
        QMouseEvent move = mouse(QEvent::MouseMove, bar, to_local, Qt::NoButton, Qt::LeftButton);
        const QPoint cursor = move.globalPosition().toPoint();
        QApplication::sendEvent(bar, &move);
        QTRY_VERIFY(!frame.isMaximized());
        QCOMPARE(frame.toggles, 1);
        // Three quarters of the restored width, at the same height within the bar, once the
        // restored size has arrived.
        QTRY_COMPARE(frame.width(), 400);
        // The horizontal share comes from the move, the height from the press. With a maximised
        // width of 1280 the press is at 960 and the move at 970; 970 / 1280 of 400 is 303.125, cut
        // to 303, so the window's corner belongs 303 left of the pointer and 15 above it.
        const QPoint expected_grip(int(frame.width() * (double(to_local.x()) / full_width)), grip.y());
        QTRY_COMPARE(frame.frameGeometry().topLeft(), cursor - expected_grip);
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, bar, to_local);
        QApplication::sendEvent(bar, &release);
        QVERIFY(!bar->_dragging);
    }

    // A window manager that takes its time to restore: the window is placed only once it has its
    // restored size, so the grip still lands under the pointer.
    void drag_from_maximised_waits_for_the_restore()
    {
        SlowFrame frame;
        auto *bar = new CustomTitleBar(&frame);
        frame.setMenuWidget(bar);
        frame.resize(400, 300);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.showMaximized();
        QTRY_VERIFY(frame.isMaximized() && frame.width() > 400);
        const int full_width = frame.width();

        const QPoint grip(full_width * 3 / 4, 15);
        QMouseEvent press = mouse(QEvent::MouseButtonPress, bar, grip);
        QApplication::sendEvent(bar, &press);
        // 12 pixels sideways is enough to start the move, and keeping the height unchanged leaves
        // only the horizontal share to work out.
        const QPoint to_local(grip.x() + 12, 15);
        QMouseEvent move = mouse(QEvent::MouseMove, bar, to_local, Qt::NoButton, Qt::LeftButton);
        const QPoint cursor = move.globalPosition().toPoint();
        QApplication::sendEvent(bar, &move);
        // One request only, even though the window has not reacted yet.
        QCOMPARE(frame.toggles, 1);
        QVERIFY(frame.isMaximized()); // the answer has not come yet
        QTRY_VERIFY(!frame.isMaximized());
        // Both sides are worked out again on each try, so the width is the current one. From a
        // maximised width of 1280, 972 / 1280 of 400 gives 303; a bar that placed the window by
        // its maximised width would put the corner 972 left of the pointer.
        QTRY_COMPARE(frame.frameGeometry().topLeft(),
                     cursor - QPoint(int(frame.width() * (double(to_local.x()) / full_width)), grip.y()));
        QCOMPARE(frame.width(), 400);
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, bar, to_local);
        QApplication::sendEvent(bar, &release);
    }

    // A press that does not travel the drag distance moves nothing, so a quick second click is
    // a double click of the bar, not the start of a move.
    void short_press_moves_nothing()
    {
        Frame frame;
        auto *bar = new CustomTitleBar(&frame);
        frame.setMenuWidget(bar);
        connect(bar, &CustomTitleBar::maximize_clicked, &frame, &Frame::toggle_maximize_restore);
        frame.resize(600, 400);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QPoint before = frame.pos();
        QMouseEvent press = mouse(QEvent::MouseButtonPress, bar, QPoint(300, 20));
        QApplication::sendEvent(bar, &press);
        // Two pixels across and one down: a travel of 3, under the default drag distance of 10.
        QMouseEvent jitter = mouse(QEvent::MouseMove, bar, QPoint(302, 21), Qt::NoButton, Qt::LeftButton);
        QApplication::sendEvent(bar, &jitter);
        QVERIFY(!bar->_dragging);
        QCOMPARE(frame.pos(), before);
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, bar, QPoint(302, 21));
        QApplication::sendEvent(bar, &release);
        QMouseEvent twice = mouse(QEvent::MouseButtonDblClick, bar, QPoint(302, 21));
        QApplication::sendEvent(bar, &twice);
        // The double click still arrives as one toggle, so the press and the small movement before
        // it left no half-started drag behind.
        QCOMPARE(frame.toggles, 1);
    }

    // Whoever changes the window's state (the window manager, a stored geometry, the tray), the
    // maximise button shows it; a bar made for a maximised window starts with "Restaurar".
    void glyph_follows_the_window_state()
    {
        // A plain QMainWindow, with no toggle slot and nothing connected to the bar: the bar can
        // learn of the change only by watching the window itself.
        QMainWindow window;
        window.resize(500, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *bar = new CustomTitleBar(&window);
        window.setMenuWidget(bar);
        QCOMPARE(bar->maximize_btn->text(), QString("\u25A1"));
        window.showMaximized();
        QTRY_COMPARE(bar->maximize_btn->text(), QString("\u2750"));
        QCOMPARE(bar->maximize_btn->toolTip(), QString("Restaurar"));
        // This bar is made after the change, so no event will tell it; it has to read the window's
        // state while it is being built.
        CustomTitleBar second(&window);
        QCOMPARE(second.maximize_btn->toolTip(), QString("Restaurar"));
        window.showNormal();
        QTRY_COMPARE(bar->maximize_btn->text(), QString("\u25A1"));
        QCOMPARE(bar->maximize_btn->toolTip(), QString("Maximizar"));
    }

    void edges_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("resizes");
        QTest::addColumn<int>("qt_edges");
        QTest::addColumn<int>("cursor");
        // Marks the rows where edges() does not check the cursor after the hover. No Qt cursor
        // shape is negative, so it cannot be mistaken for one.
        const int none = -1;
        // Window of 1200 by 800, margin 5: left and top bands are 6 pixels, right and bottom 5.
        QTest::newRow("left edge x=0") << QPoint(0, 400) << true << int(Qt::LeftEdge) << int(Qt::SizeHorCursor);
        // The rows come in pairs on either side of a limit. On the left, 0 to 5 resize and 6 does
        // not; on the right, 1200 - 5 = 1195 is the first that does and 1194 the last that does
        // not. An off-by-one in a comparison fails one of them.
        QTest::newRow("left band x=5") << QPoint(5, 400) << true << int(Qt::LeftEdge) << int(Qt::SizeHorCursor);
        QTest::newRow("inside x=6") << QPoint(6, 400) << false << 0 << none;
        QTest::newRow("right band x=1195") << QPoint(1195, 400) << true << int(Qt::RightEdge) << int(Qt::SizeHorCursor);
        QTest::newRow("right edge x=1199") << QPoint(1199, 400) << true << int(Qt::RightEdge) << int(Qt::SizeHorCursor);
        QTest::newRow("inside x=1194") << QPoint(1194, 400) << false << 0 << none;
        QTest::newRow("top y=5") << QPoint(600, 5) << true << int(Qt::TopEdge) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom y=795") << QPoint(600, 795) << true << int(Qt::BottomEdge) << int(Qt::SizeVerCursor);
        QTest::newRow("inside y=794") << QPoint(600, 794) << false << 0 << none;
        // In a corner both bands apply and their flags are combined: (1197, 2) is past 1195 and
        // not below 5, so it is top and right. Opposite corners share a cursor, since they stretch
        // the window along the same diagonal.
        QTest::newRow("top-left corner") << QPoint(5, 5) << true << int(Qt::TopEdge | Qt::LeftEdge) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-right corner") << QPoint(1197, 2) << true << int(Qt::TopEdge | Qt::RightEdge) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-left corner") << QPoint(2, 797) << true << int(Qt::BottomEdge | Qt::LeftEdge) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-right corner") << QPoint(1199, 799) << true << int(Qt::BottomEdge | Qt::RightEdge) << int(Qt::SizeFDiagCursor);
    }

    void edges()
    {
        QFETCH(QPoint, pos);
        QFETCH(bool, resizes);
        QFETCH(int, qt_edges);
        QFETCH(int, cursor);
        QMainWindow window;
        window.setWindowFlags(Qt::FramelessWindowHint);
        auto *content = new QWidget;
        // The content fills the window, so a point given relative to the window is the same point
        // within the content, which is the receiver passed to the handler.
        window.setCentralWidget(content);
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowResizeHandler handler(&window);

        QMouseEvent hover = mouse(QEvent::MouseMove, &window, pos);
        // The hover already counts as handled in a band, and sets the cursor as a side effect; the
        // press that follows is what records the edges.
        QCOMPARE(handler.handle_event(content, &hover), resizes);
        if (cursor >= 0)
            QCOMPARE(int(window.cursor().shape()), cursor);
        QMouseEvent press = mouse(QEvent::MouseButtonPress, &window, pos);
        QCOMPARE(handler.handle_event(content, &press), resizes);
        // For the inside rows the expected value is 0: the handler is new for each row, and a
        // refused press must leave no edges set.
        QCOMPARE(int(handler.last_resize_edges), qt_edges);

        // Leaving the band puts the arrow back.
        QMouseEvent away = mouse(QEvent::MouseMove, &window, QPoint(600, 400));
        QVERIFY(!handler.handle_event(content, &away));
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    }

    void no_resizing_when_maximised_or_for_other_windows()
    {
        QMainWindow window;
        window.setWindowFlags(Qt::FramelessWindowHint);
        // The same size as in edges(), so the point (2, 400) used below falls in the left band.
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowResizeHandler handler(&window);

        // A dialog or pop-up menu is a window of its own: its events are never measured against
        // the main window's rectangle, even where a point would fall in a band.
        QDialog dialog(&window);
        QMenu menu;
        // One event serves all the calls that follow, so only the receiver differs between them.
        QMouseEvent press = mouse(QEvent::MouseButtonPress, &window, QPoint(2, 400));
        QVERIFY(!handler.handle_event(&dialog, &press));
        QVERIFY(!handler.handle_event(&menu, &press));
        QVERIFY(!handler.handle_event(nullptr, &press));
        // The counterpart of the refusals above: for its own window the handler takes this very
        // event, so it was the receiver that made the difference.
        QVERIFY(handler.handle_event(&window, &press));

        // A right press and other events are never taken.
        QMouseEvent right = mouse(QEvent::MouseButtonPress, &window, QPoint(2, 400), Qt::RightButton);
        QVERIFY(!handler.handle_event(&window, &right));

        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        // The press taken above may have left a resize cursor, so the arrow is set by hand. The
        // last check then shows that the hover did not touch it.
        window.setCursor(Qt::ArrowCursor);
        // The corner would match two bands in a window of normal size; a maximised one has nothing
        // to resize.
        QMouseEvent hover = mouse(QEvent::MouseMove, &window, QPoint(0, 0));
        QVERIFY(!handler.handle_event(&window, &hover));
        QVERIFY(!handler.handle_event(&window, &press));
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    }
};

// The .moc include after this line is needed because classes with Q_OBJECT, Frame and SlowFrame
// among them, are declared in a .cpp: without it their meta-object code would not be compiled and
// the test would not link.
TANDU_TEST_MAIN(TestWindowChrome)
#include "test_window_chrome.moc"
