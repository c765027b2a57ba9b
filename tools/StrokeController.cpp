// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/StrokeController.h"

#include "document/CanvasDocument.h"
#include "tools/ShapePainter.h"

#include <QPainter>

// Turns press, move and release into drawing on the document's canvas. Tool objects are created
// afresh from m_tool at each step, so what a stroke must remember lives here: m_anchor for shapes,
// m_penPosition for freehand lines. A press has to come first, since it sets both points and calls
// beginStroke; release ends in finishStroke through drawShapeTo.
StrokeController::StrokeController(CanvasDocument* document, QObject* parent)
    : QObject(parent), m_document(document) {
    // Shapes drawn after a refill fill their interior with the canvas's own colour.
    connect(document, &CanvasDocument::canvasSurfaceRefilled, this,
            [this] { m_pen.brushColor = colorValueFromRgb(255, 255, 255); });
}

void StrokeController::setTool(DrawingTool::Kind tool) {
    if (tool == m_tool)
        return;
    m_tool = tool;
    Q_EMIT toolChanged(tool);
}

void StrokeController::press(QPoint at) {
    m_anchor = at;
    // A choice outside the enum is ignored: 7, one past InsideFrame, leaves the last style in the
    // pen.
    if (m_chosenPenStyle >= OverlayPen::Solid && m_chosenPenStyle <= OverlayPen::InsideFrame)
        m_pen.penStyle = m_chosenPenStyle;
    if (m_chosenBrushPattern >= OverlayPen::SolidBrush &&
        m_chosenBrushPattern <= OverlayPen::DiagonalCross)
        m_pen.brushPattern = m_chosenBrushPattern;
    m_penPosition = at;
    m_document->beginStroke();

    const QSize canvas = m_document->canvasSize();
    m_document->drawOnCanvas([&](QPainter& painter) {
        DrawingTool::create(m_tool)->press(painter, m_pen, at, canvas, m_fillColor);
    });
}

void StrokeController::move(QPoint to, Qt::MouseButtons buttons) {
    if (!(buttons & Qt::LeftButton))
        return;
    if (DrawingTool::create(m_tool)->drawsFreehand()) {
        m_document->drawOnCanvas(
            [&](QPainter& painter) { ShapePainter::line(painter, m_pen, m_penPosition, to); });
        // ShapePainter::line leaves out its end point, so the next segment starts on it: with a
        // thin solid pen, (0,0) to (3,0) draws x 0 to 2 and the next move begins at 3.
        m_penPosition = to;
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
        // The shape shows on a layer above the canvas until the next move; the canvas shows the
        // picture again, so nothing the stroke drew so far stays under the preview.
        m_document->canvasSurface();
        QImage layer(m_document->canvasSize(), QImage::Format_ARGB32_Premultiplied);
        // An empty canvas size or a failed allocation gives a null image, which goes on undrawn as
        // the same value that clears the preview on release.
        if (!layer.isNull()) {
            layer.fill(Qt::transparent);
            QPainter painter(&layer);
            tool->drawShape(painter, m_pen, m_anchor, to, m_fillColor);
        }
        m_document->setStrokePreview(layer);
        m_document->discardStrokeDrawing();
        return;
    }
    m_document->setStrokePreview(QImage());
    m_document->drawOnCanvas(
        [&](QPainter& painter) { tool->drawShape(painter, m_pen, m_anchor, to, m_fillColor); });
    m_document->finishStroke();
}
