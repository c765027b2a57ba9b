// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/SizeHandle.h"

#include "widgets/FocusFrame.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// Turns mouse and arrow-key input on a "+" label into signals and resizes nothing itself. A drag
// runs as pressed(), any number of moved(), then released(), while arrow keys give stepped() on
// their own. Of the mouse signals only pressed() carries a position, so a receiver of moved() must
// find the pointer itself.
SizeHandle::SizeHandle(QWidget* parent) : QLabel(QStringLiteral("+"), parent) {
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::TabFocus);
}

void SizeHandle::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    // Inside the handle's own border, around the "+".
    QPainter p(this);
    drawFocusFrame(p, *this, rect().adjusted(1, 1, -1, -1));
}

void SizeHandle::mousePressEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT pressed(event->globalPosition().toPoint());
}

void SizeHandle::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT moved();
}

void SizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT released();
}

void SizeHandle::keyPressEvent(QKeyEvent* event) {
    QPoint delta;
    switch (event->key()) {
    case Qt::Key_Left:
        delta = {-1, 0};
        break;
    case Qt::Key_Right:
        delta = {1, 0};
        break;
    case Qt::Key_Up:
        delta = {0, -1};
        break;
    case Qt::Key_Down:
        delta = {0, 1};
        break;
    default:
        // Keys without a step go to the base class and skip accept() below, so that a parent may
        // still handle them.
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    Q_EMIT stepped(delta);
}
