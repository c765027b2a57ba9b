// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// The small "+" handle at the canvas's bottom-right corner: a transparent, flat-bordered panel
// that reports its mouse events. Qt keeps the mouse with it from a press until the release, so a
// drag reaches it wherever the cursor goes.
class SizeHandle : public QLabel {
    Q_OBJECT
public:
    explicit SizeHandle(QWidget* parent = nullptr);

Q_SIGNALS:
    // Where on the screen the press happened: the cursor may have moved on by the time the press
    // is handled.
    void pressed(QPoint globalPos);
    void moved();
    void released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
