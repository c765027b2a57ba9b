// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CanvasResizer.h"

#include "app/Application.h"
#include "document/CanvasDocument.h"
#include "widgets/ImageSlider.h"
#include "widgets/PlatformLimits.h"
#include "widgets/SizeHandle.h"

#include <QCursor>

#include <algorithm>

CanvasResizer::CanvasResizer(CanvasDocument* document, QWidget* canvasPanel,
                             ImageSlider* widthSlider, ImageSlider* heightSlider,
                             SizeHandle* handle, QObject* parent)
    : QObject(parent), m_document(document), m_canvasPanel(canvasPanel), m_widthSlider(widthSlider),
      m_heightSlider(heightSlider), m_handle(handle) {
    for (ImageSlider* slider : {widthSlider, heightSlider})
        connect(slider, &ImageSlider::changed, this,
                Application::guarded([this, slider] { resizeAlong(slider->orientation()); }));
    connect(handle, &SizeHandle::pressed, this,
            [this](QPoint at) { Application::runGuarded([this, at] { startDrag(at); }); });
    connect(handle, &SizeHandle::moved, this, Application::guarded([this] { followDrag(); }));
    connect(handle, &SizeHandle::released, this, Application::guarded([this] { endDrag(); }));
    connect(handle, &SizeHandle::stepped, this,
            [this](QPoint delta) { Application::runGuarded([this, delta] { step(delta); }); });
}

void CanvasResizer::resizeAlong(Qt::Orientation edge) {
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
    m_handle->move(m_canvasPanel->width(), m_canvasPanel->height());
}

void CanvasResizer::startDrag(QPoint at) {
    m_dragging = true;
    // Where the press was, not where the cursor is now: a busy program may handle the press
    // after the drag has begun, and the canvas would then follow the cursor only in part.
    m_cursorPos = at;
}

void CanvasResizer::followDrag() {
    if (!m_dragging)
        return;
    const QPoint cursor = QCursor::pos();
    QPoint& last = m_cursorPos;

    // Width first; a step past 400 puts the cursor back and keeps the width.
    const int left = m_handle->x() + (cursor.x() - last.x());
    if (left > 400) {
        PlatformLimits::movePointer(last);
    } else {
        m_handle->move(left, m_handle->y());
        last.setX(cursor.x());
        m_document->setCanvasSize(QSize(left, m_canvasPanel->height()));
        m_widthSlider->setPosition(m_canvasPanel->width());
    }

    const int top = m_handle->y() + (cursor.y() - last.y());
    if (top > 220) {
        PlatformLimits::movePointer(last);
    } else {
        m_handle->move(m_handle->x(), top);
        last.setY(cursor.y());
        m_document->setCanvasSize(QSize(m_canvasPanel->width(), top));
        m_heightSlider->setPosition(m_canvasPanel->height());
    }
}

void CanvasResizer::step(QPoint delta) {
    // A key moves the corner as a drag of one pixel and its release would, within 400 × 220.
    if (m_dragging)
        return;
    const QSize size(std::clamp(m_canvasPanel->width() + delta.x(), 0, 400),
                     std::clamp(m_canvasPanel->height() + delta.y(), 0, 220));
    if (size == m_canvasPanel->size())
        return;
    m_widthSlider->setPosition(size.width());
    m_heightSlider->setPosition(size.height());
    resizeAlong(Qt::Horizontal);
    resizeAlong(Qt::Vertical);
}

void CanvasResizer::endDrag() {
    if (m_dragging) {
        // The sliders hold the new size; width first, then height.
        m_dragging = false;
        resizeAlong(Qt::Horizontal);
        resizeAlong(Qt::Vertical);
    }
    m_dragging = false;
}
