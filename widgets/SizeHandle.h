#pragma once

#include <QLabel>
#include <functional>

// The small "+" handle at the canvas's bottom-right corner: a transparent, flat-bordered panel
// that hands its mouse events to its owner. Qt keeps the mouse with it from a press until the
// release, so a drag reaches it wherever the cursor goes.
class SizeHandle : public QLabel {
    Q_OBJECT
public:
    explicit SizeHandle(QWidget* parent = nullptr);

    // The press tells where on the screen it happened: the cursor may have moved on by the time
    // the press is handled.
    std::function<void(QPoint globalPos)> onMouseDown;
    std::function<void()> onMouseMove, onMouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
