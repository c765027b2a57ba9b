// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QWidget;
class ScreenSource;

// Reaches a drop-down list or a slider from the keyboard: a left click 10 pixels in from the
// control's right edge and down from its top, on a combo box's arrow or near the right end of a
// slider's track. The control reacts as to any click there (the list opens, the slider takes the
// focus and, off its knob, steps towards that end); the mouse pointer visits the point and comes
// back.
class EdgeClicker : public QObject {
    Q_OBJECT
public:
    EdgeClicker(QWidget* window, ScreenSource& screen, QObject* parent = nullptr);

    // The click arrives after the caller has returned, as injected input would.
    void click(QWidget* control);

private:
    void deliverClick(QWidget* control, QPoint windowPoint, QPoint screenPoint);

    QWidget* m_window;
    ScreenSource& m_screen;
};
