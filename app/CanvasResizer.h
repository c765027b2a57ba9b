// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>

class CanvasDocument;
class ImageSlider;
class SizeHandle;
class QWidget;

// Resizes the canvas from its two edge sliders and its corner handle. A slider's move cuts or
// extends the picture along its edge at once. The handle's drag moves the canvas's edges with
// the cursor, within 400 × 220, and the picture follows both edges at the release; the handle's
// arrow keys move the corner one pixel at a time, each step a drag and its release.
class CanvasResizer : public QObject {
    Q_OBJECT
public:
    CanvasResizer(CanvasDocument* document, QWidget* canvasPanel, ImageSlider* widthSlider,
                  ImageSlider* heightSlider, SizeHandle* handle, QObject* parent = nullptr);

private:
    void resizeAlong(Qt::Orientation edge);
    void startDrag(QPoint at);
    void followDrag();
    void endDrag();
    void step(QPoint delta);

    CanvasDocument* m_document;
    QWidget* m_canvasPanel;
    ImageSlider* m_widthSlider;
    ImageSlider* m_heightSlider;
    SizeHandle* m_handle;
    bool m_dragging = false;
    // Where the cursor was at the last step of the drag that the canvas followed.
    QPoint m_cursorPos;
};
