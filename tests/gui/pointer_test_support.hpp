#pragma once
// Real pointer moves for widget tests: the platform cursor is moved (what the
// menu bar's pointer poll reads) and the window under it gets the mouse move
// through the window-system queue (what drives enter and leave events).
#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace kvx::gui::test {

inline void move_pointer_to_screen(QWidget* window_widget, QPoint screen_pos) {
    QCursor::setPos(screen_pos);
    if (window_widget && window_widget->windowHandle())
        QTest::mouseMove(window_widget->windowHandle(), window_widget->mapFromGlobal(screen_pos));
    QCoreApplication::processEvents();
}

/// Moves the pointer to `local` inside `widget`.
inline void move_pointer(QWidget* widget, QPoint local) {
    move_pointer_to_screen(widget->window(), widget->mapToGlobal(local));
}

inline void move_pointer_to_center(QWidget* widget) { move_pointer(widget, widget->rect().center()); }

}  // namespace kvx::gui::test
