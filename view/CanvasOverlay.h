// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class CanvasDocument;

// The canvas on the screen, above the picture view: it paints the document's canvas surface and
// stroke preview one to one, and reports the mouse. It never changes the document.
class CanvasOverlay : public QWidget {
    Q_OBJECT
public:
    CanvasOverlay(CanvasDocument* document, QWidget* parent);

Q_SIGNALS:
    void pressed(QPoint at, Qt::MouseButton button);
    void moved(QPoint at, Qt::MouseButtons buttons);
    void released(QPoint at, Qt::MouseButton button);
    // A left-button release over the canvas.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CanvasDocument* m_document;
};
