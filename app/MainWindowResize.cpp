// The main window's canvas resizing: the two edge sliders and the corner size handle.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"
#include "document/BitmapGraphic.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"
#include "widgets/ImageSlider.h"
#include "widgets/SizeHandle.h"

#include <QCursor>
#include <algorithm>

void MainWindow::connectResizeControls() {
    for (ImageSlider* slider : {m_widthSlider, m_heightSlider})
        connect(slider, &ImageSlider::changed, this,
                Application::guarded([this, slider] { onEdgeSliderMoved(slider->orientation()); }));
    m_sizeHandle->onMouseDown = [this](QPoint at) {
        Application::runGuarded([this, at] { onSizeHandlePressed(at); });
    };
    m_sizeHandle->onMouseMove = Application::guarded([this] { onSizeHandleMoved(); });
    m_sizeHandle->onMouseUp = Application::guarded([this] { onSizeHandleReleased(); });
}

void MainWindow::onEdgeSliderMoved(Qt::Orientation edge) {
    // Bringing the canvas up to date turns a picture that briefly holds no bitmap into one first.
    m_document->canvasSurface();
    if (edge == Qt::Horizontal) {
        m_document->resizeCanvas(Qt::Horizontal, m_widthSlider->position());
        m_widthSlider->setToolTip(QStringLiteral("넓이: ") +
                                  QString::number(m_widthSlider->position()));
    } else {
        m_document->resizeCanvas(Qt::Vertical, m_heightSlider->position());
        m_heightSlider->setToolTip(QStringLiteral("높이: ") +
                                   QString::number(m_heightSlider->position()));
    }
    m_sizeHandle->move(m_canvasPanel->width(), m_canvasPanel->height());
}

void MainWindow::onSizeHandlePressed(QPoint at) {
    m_sizeHandleDragging = true;
    // Where the press was, not where the cursor is now: a busy program may handle the press
    // after the drag has begun, and the canvas would then follow the cursor only in part.
    m_sizeHandleCursorPos = at;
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
        m_document->setCanvasSize(QSize(left, m_canvasPanel->height()));
        m_widthSlider->setPosition(m_canvasPanel->width());
    }

    const int top = m_sizeHandle->y() + (cursor.y() - last.y());
    if (top > 220) {
        QCursor::setPos(last);
    } else {
        m_sizeHandle->move(m_sizeHandle->x(), top);
        last.setY(cursor.y());
        m_document->setCanvasSize(QSize(m_canvasPanel->width(), top));
        m_heightSlider->setPosition(m_canvasPanel->height());
    }
}

void MainWindow::onSizeHandleReleased() {
    if (m_sizeHandleDragging) {
        // The sliders hold the new size; width first, then height.
        m_sizeHandleDragging = false;
        onEdgeSliderMoved(Qt::Horizontal);
        onEdgeSliderMoved(Qt::Vertical);
    }
    m_sizeHandleDragging = false;
}
