#include "tools/StrokeController.h"

#include "document/CanvasDocument.h"
#include "tools/ShapePainter.h"
#include "view/CanvasOverlay.h"

#include <QPainter>

StrokeController::StrokeController(CanvasDocument* document, CanvasOverlay* overlay,
                                   QObject* parent)
    : QObject(parent), m_document(document), m_overlay(overlay) {
    // Shapes drawn after a refill fill their interior with the overlay's own colour.
    connect(overlay, &CanvasOverlay::refilled, this,
            [this] { m_pen.brushColor = colorValueFromRgb(255, 255, 255); });
}

void StrokeController::press(QPoint at) {
    m_anchor = at;
    if (m_chosenPenStyle >= OverlayPen::Solid && m_chosenPenStyle <= OverlayPen::InsideFrame)
        m_pen.penStyle = m_chosenPenStyle;
    if (m_chosenBrushPattern >= OverlayPen::SolidBrush &&
        m_chosenBrushPattern <= OverlayPen::DiagonalCross)
        m_pen.brushPattern = m_chosenBrushPattern;
    m_penPosition = at;
    m_document->keepPictureAsRestorePoint();

    QPainter overlay(&m_overlay->surfaceForDrawing());
    DrawingTool::create(m_tool)->press(overlay, m_pen, at, m_overlay->size(), m_fillColor);
    m_overlay->update();
}

void StrokeController::move(QPoint to, Qt::MouseButtons buttons) {
    if (!(buttons & Qt::LeftButton))
        return;
    if (DrawingTool::create(m_tool)->drawsFreehand()) {
        {
            QPainter overlay(&m_overlay->surfaceForDrawing());
            ShapePainter::line(overlay, m_pen, m_penPosition, to);
        }
        m_penPosition = to;
        m_overlay->update();
        return;
    }
    drawShapeTo(to, true);
}

void StrokeController::release(QPoint at) {
    drawShapeTo(at, false);
}

void StrokeController::drawShapeTo(QPoint to, bool preview) {
    const auto tool = DrawingTool::create(m_tool);
    if (preview) {
        // The shape shows on a layer above the overlay until the next move; the picture gets the
        // restore point back, so nothing of the preview reaches it.
        QImage layer(m_overlay->size(), QImage::Format_ARGB32_Premultiplied);
        if (!layer.isNull()) {
            layer.fill(Qt::transparent);
            QPainter painter(&layer);
            tool->drawShape(painter, m_pen, m_anchor, to, m_fillColor);
        }
        m_overlay->setPreview(layer);
        m_document->restore();
        return;
    }
    m_overlay->setPreview(QImage());
    QImage& surface = m_overlay->surfaceForDrawing();
    {
        QPainter overlay(&surface);
        tool->drawShape(overlay, m_pen, m_anchor, to, m_fillColor);
    }
    // The stroke becomes part of the picture: one change through the drawing surface.
    const QImage stroke = surface;
    m_document->drawingSurface().draw([&stroke](QPainter& picture) {
        picture.setCompositionMode(QPainter::CompositionMode_Source);
        picture.drawImage(0, 0, stroke);
    });
}
