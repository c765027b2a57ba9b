// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// The small "+" handle at the canvas's bottom-right corner: a transparent, flat-bordered panel
// that reports its mouse events. Qt keeps the mouse with it from a press until the release, so a
// drag reaches it wherever the cursor goes. A click leaves the keyboard focus where it is; Tab
// reaches the handle, which then wears the focus frame and reports the arrow keys as steps.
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
    // An arrow key: one pixel in its direction, (1, 0) for Right, (0, -1) for Up.
    void stepped(QPoint delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
