// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/SizeHandle.h"

#include <QMouseEvent>

// Passes its mouse events on as signals and keeps no drag state of its own. Only the press carries
// a position; on moved() and released() the listener has to find the cursor itself.
SizeHandle::SizeHandle(QWidget* parent) : QLabel(QStringLiteral("+"), parent) {
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setCursor(Qt::SplitHCursor);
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
