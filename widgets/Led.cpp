// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Led.h"

#include "widgets/FocusFrame.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

// Draws a round lamp and turns mouse and key input into clicked() without touching the lit state.
// That state changes only in setActive(), so whoever receives clicked() decides whether the lamp
// switches. A left press or an accepted key is remembered first and its release makes the click;
// losing the focus forgets the key.
Led::Led(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
}

void Led::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    update();
    // A set bit in this event means that the state changed, not that it is now on, so checked is
    // true for switching off as well.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void Led::click() {
    Q_EMIT clicked();
}

void Led::setOnColor(const QColor& c) {
    m_on = c;
    update();
}

void Led::setOffColor(const QColor& c) {
    m_off = c;
    update();
}

void Led::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = m_active ? m_on : m_off;
    // The pixel left free on each side makes room for the rim's pen: at 16 x 16, d is 14 and the
    // lamp starts at (1, 1).
    const double d = std::min(width(), height()) - 2.0;
    const QRectF lamp((width() - d) / 2, (height() - d) / 2, d, d);

    // Lit from the upper left: a lighter core fading to the full colour, then a darker rim.
    QRadialGradient g(lamp.center() - QPointF(d / 6, d / 6), d * 0.7);
    g.setColorAt(0, c.lighter(170));
    g.setColorAt(0.5, c);
    g.setColorAt(1, c.darker(160));
    p.setPen(QPen(c.darker(250), 1));
    p.setBrush(g);
    p.drawEllipse(lamp);

    // the glint
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QRectF(lamp.left() + d * 0.22, lamp.top() + d * 0.18, d * 0.28, d * 0.2));

    drawFocusFrame(p, *this, rect());
}

void Led::mousePressEvent(QMouseEvent* event) {
    // Pressing another button during a left hold clears the flag, so that hold no longer ends in a
    // click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void Led::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void Led::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat())
        m_pressedKey = key;
    event->accept();
}

void Led::keyReleaseEvent(QKeyEvent* event) {
    // Only the key recorded last clicks: with Space held and Enter then pressed, Space's release
    // does nothing.
    if (event->isAutoRepeat() || event->key() != m_pressedKey || m_pressedKey == 0) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    m_pressedKey = 0;
    event->accept();
    click();
}

void Led::focusOutEvent(QFocusEvent* event) {
    // A key held while the focus leaves is released elsewhere.
    m_pressedKey = 0;
    QWidget::focusOutEvent(event);
}
