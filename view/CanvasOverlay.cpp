#include "view/CanvasOverlay.h"

#include "document/BitmapGraphic.h"
#include "document/CanvasDocument.h"

#include <QMouseEvent>
#include <QPainter>

CanvasOverlay::CanvasOverlay(CanvasDocument* document, QWidget* parent)
    : QWidget(parent), m_document(document) {
    connect(document, &CanvasDocument::pictureChanged, this, &CanvasOverlay::markStale);
}

void CanvasOverlay::markStale() {
    m_stale = true;
    update();
}

QImage CanvasOverlay::canvasImage() {
    const QSize size = m_document->canvasSize();
    QImage canvas = BitmapGraphic::whiteImage(size.width(), size.height());
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    if (isVisible()) {
        painter.drawImage(0, 0, surface());
        if (!m_preview.isNull())
            painter.drawImage(0, 0, m_preview);
    } else {
        painter.drawImage(0, 0, m_document->renderShown());
    }
    return canvas;
}

void CanvasOverlay::setPreview(const QImage& preview) {
    m_preview = preview;
    update();
}

const QImage& CanvasOverlay::surface() {
    if (m_stale || m_surfaceSize != size())
        refill();
    return m_surface;
}

void CanvasOverlay::refillSurface() {
    ::Picture& canvas = m_document->drawingSurface();
    m_surface = BitmapGraphic::whiteImage(width(), height());
    if (m_surface.isNull())
        return;
    QPainter painter(&m_surface);
    painter.drawImage(0, 0, canvas.bitmap(), 0, 0, width(), height());
}

void CanvasOverlay::refill() {
    try {
        refillSurface();
    } catch (...) {
        // The picture holds a graphic that cannot be drawn on: the owner's reset renders it into a
        // bitmap, and the refill then succeeds.
        if (m_onSurfaceFailure)
            m_onSurfaceFailure();
        try {
            refillSurface();
        } catch (...) {
            m_surface = BitmapGraphic::whiteImage(width(), height());
        }
    }
    m_surfaceSize = size();
    // The refill may itself change the picture (a white bitmap for an empty one); the surface
    // shows that result already.
    m_stale = false;
    Q_EMIT refilled();
}

void CanvasOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One canvas pixel per logical pixel, never smoothed on high-density screens.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(0, 0, surface());
    if (!m_preview.isNull())
        painter.drawImage(0, 0, m_preview);
}

void CanvasOverlay::resizeEvent(QResizeEvent*) {
    markStale();
}

void CanvasOverlay::refillIfStale() {
    if (m_stale || m_surfaceSize != size())
        refill();
}

void CanvasOverlay::mousePressEvent(QMouseEvent* event) {
    refillIfStale();
    Q_EMIT pressed(event->position().toPoint(), event->button());
}

void CanvasOverlay::mouseMoveEvent(QMouseEvent* event) {
    refillIfStale();
    Q_EMIT moved(event->position().toPoint(), event->buttons());
}

void CanvasOverlay::mouseReleaseEvent(QMouseEvent* event) {
    // A left-button release over the canvas completes a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    refillIfStale();
    Q_EMIT released(event->position().toPoint(), event->button());
}
