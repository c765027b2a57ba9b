// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EdgeClicker.h"

#include "app/Application.h"
#include "magnifier/ScreenSource.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

// Clicks a control by synthesized mouse events near its top right corner. click() works out the
// point, places the cursor there, queues the delivery and puts the cursor back; deliverClick()
// later runs from the event loop, finds the child under the point, moves the focus and sends press
// and release. The window must be an ancestor of the control, and the screen must outlive this
// object.
EdgeClicker::EdgeClicker(QWidget* window, ScreenSource& screen, QObject* parent)
    : QObject(parent), m_window(window), m_screen(screen) {}

void EdgeClicker::click(QWidget* control) {
    const QPoint savedCursorPos = m_screen.cursorPos();
    // A control 100 wide at (20, 30) in the window is clicked at (110, 40).
    const QPoint windowPoint =
        control->mapTo(m_window, QPoint(0, 0)) + QPoint(control->width() - 10, 10);
    const QPoint screenPoint = m_window->mapToGlobal(windowPoint);
    m_screen.setCursorPos(screenPoint);
    QPointer<QWidget> guard = control;
    // Runs after click() has returned and the cursor is back, so the points travel with the call.
    QMetaObject::invokeMethod(
        this,
        [this, guard, windowPoint, screenPoint] {
            if (guard)
                Application::runGuarded([&] { deliverClick(guard, windowPoint, screenPoint); });
        },
        Qt::QueuedConnection);
    m_screen.setCursorPos(savedCursorPos);
}

void EdgeClicker::deliverClick(QWidget* control, QPoint windowPoint, QPoint screenPoint) {
    QWidget* target = control->childAt(control->mapFrom(m_window, windowPoint));
    if (!target)
        target = control;
    // A synthesized press does not move the focus as a real one does.
    for (QWidget* w = target; w; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
        if (w == control)
            break;
    }
    const QPointF local = target->mapFrom(m_window, windowPoint);
    // The press handler may destroy the target; the release is then left out.
    QPointer<QWidget> alive = target;
    QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(windowPoint), QPointF(screenPoint),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (!alive)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(windowPoint),
                        QPointF(screenPoint), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}
