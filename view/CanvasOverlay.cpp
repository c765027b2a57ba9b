// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/CanvasOverlay.h"

#include "document/CanvasDocument.h"

#include <QMouseEvent>
#include <QPainter>

// Shows the document's canvas surface with a stroke preview, if there is one, on top, and passes
// the mouse on as signals in widget coordinates. It keeps no image of its own: canvasChanged
// schedules a repaint, which reads both from the document again. On a left-button release inside
// the widget, clicked goes out before released.
CanvasOverlay::CanvasOverlay(CanvasDocument* document, QWidget* parent)
    : QWidget(parent), m_document(document) {
    connect(document, &CanvasDocument::canvasChanged, this, qOverload<>(&QWidget::update));
}

void CanvasOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One canvas pixel per logical pixel, never smoothed on high-density screens.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(0, 0, m_document->canvasSurface());
    if (!m_document->strokePreview().isNull())
        painter.drawImage(0, 0, m_document->strokePreview());
}

void CanvasOverlay::mousePressEvent(QMouseEvent* event) {
    Q_EMIT pressed(event->position().toPoint(), event->button());
}

void CanvasOverlay::mouseMoveEvent(QMouseEvent* event) {
    Q_EMIT moved(event->position().toPoint(), event->buttons());
}

void CanvasOverlay::mouseReleaseEvent(QMouseEvent* event) {
    // A left-button release over the canvas completes a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    // Sent for releases outside the widget too, so a drag that ends there is still reported.
    Q_EMIT released(event->position().toPoint(), event->button());
}
