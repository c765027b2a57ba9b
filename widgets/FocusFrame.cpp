// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/FocusFrame.h"

#include <QPainter>
#include <QWidget>

void drawFocusFrame(QPainter& painter, const QWidget& widget, const QRect& area) {
    // Qt marks a window whose focus last moved by Tab, and clears the mark at a mouse press.
    if (!widget.hasFocus() || !widget.window()->testAttribute(Qt::WA_KeyboardFocusChange) ||
        area.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    const QRect line = area.adjusted(0, 0, -1, -1);
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(line);
    QPen dots(Qt::white, 0);
    dots.setDashPattern({1, 1});
    painter.setPen(dots);
    painter.drawRect(line);
    painter.restore();
}
