// The main window's canvas resizing: the two edge sliders and the corner size handle.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "canvas/BitmapGraphic.h"
#include "canvas/CanvasOverlay.h"
#include "canvas/PictureView.h"
#include "widgets/ImageSlider.h"
#include "widgets/SizeHandle.h"

#include <QCursor>
#include <algorithm>

void MainWindow::connectResizeControls() {
    for (ImageSlider* slider : {m_widthSlider, m_heightSlider})
        connect(slider, &ImageSlider::changed, this,
                Application::guarded([this, slider] { onEdgeSliderMoved(slider); }));
    m_sizeHandle->onMouseDown = Application::guarded([this] { onSizeHandlePressed(); });
    m_sizeHandle->onMouseMove = Application::guarded([this] { onSizeHandleMoved(); });
    m_sizeHandle->onMouseUp = Application::guarded([this] { onSizeHandleReleased(); });
}

void MainWindow::setCanvasSize(int width, int height) {
    // A handle dragged past the canvas's left or top edge asks for less than nothing.
    m_canvasPanel->resize(std::max(width, 0), std::max(height, 0));
}

void MainWindow::onEdgeSliderMoved(QObject* sender) {
    // The overlay's refill turns a picture that briefly holds no bitmap into one first.
    m_overlay->surface();
    m_restorePoint = m_pictureView->picture().bitmap();
    if (sender == m_widthSlider) {
        setCanvasSize(m_widthSlider->position(), m_canvasPanel->height());
        m_restorePoint =
            BitmapGraphic::resized(m_restorePoint, m_canvasPanel->width(), m_restorePoint.height());
        m_widthSlider->setToolTip(QStringLiteral("넓이: ") +
                                  QString::number(m_widthSlider->position()));
    } else {
        setCanvasSize(m_canvasPanel->width(), m_heightSlider->position());
        m_restorePoint =
            BitmapGraphic::resized(m_restorePoint, m_restorePoint.width(), m_canvasPanel->height());
        m_heightSlider->setToolTip(QStringLiteral("높이: ") +
                                   QString::number(m_heightSlider->position()));
    }
    m_pictureView->picture().setBitmap(m_restorePoint);
    m_sizeHandle->move(m_canvasPanel->width(), m_canvasPanel->height());
    updateTitles();
}

void MainWindow::onSizeHandlePressed() {
    m_sizeHandleDragging = true;
    m_sizeHandleCursorPos = QCursor::pos();
}

void MainWindow::onSizeHandleMoved() {
    if (!m_sizeHandleDragging)
        return;
    const QPoint cursor = QCursor::pos();
    QPoint& last = m_sizeHandleCursorPos;

    // Width first; a step past 400 puts the cursor back and keeps the width.
    const int left = m_sizeHandle->x() + (cursor.x() - last.x());
    if (left > 400) {
        QCursor::setPos(last);
    } else {
        m_sizeHandle->move(left, m_sizeHandle->y());
        last.setX(cursor.x());
        setCanvasSize(left, m_canvasPanel->height());
        m_widthSlider->setPosition(m_canvasPanel->width());
        updateTitles();
    }

    const int top = m_sizeHandle->y() + (cursor.y() - last.y());
    if (top > 220) {
        QCursor::setPos(last);
    } else {
        m_sizeHandle->move(m_sizeHandle->x(), top);
        last.setY(cursor.y());
        setCanvasSize(m_canvasPanel->width(), top);
        m_heightSlider->setPosition(m_canvasPanel->height());
        updateTitles();
    }
}

void MainWindow::onSizeHandleReleased() {
    if (m_sizeHandleDragging) {
        // The sliders hold the new size; width first, then height.
        m_sizeHandleDragging = false;
        onEdgeSliderMoved(m_widthSlider);
        onEdgeSliderMoved(m_heightSlider);
    }
    m_sizeHandleDragging = false;
}
