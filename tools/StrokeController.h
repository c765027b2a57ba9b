// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/DrawingTool.h"
#include "tools/OverlayPen.h"

#include <QObject>
#include <QPoint>

class CanvasDocument;

// Runs a stroke of the current tool on the document's canvas: the press begins the stroke (the
// restore point is kept) and starts the tool, moves with the left button draw freehand lines or
// preview the shape, and the release draws the shape once more and finishes the stroke, which
// makes the canvas the picture as one change.
//
// It owns the pen the tools draw with. The pen style and brush pattern the user chose take
// effect at the next press.
class StrokeController : public QObject {
    Q_OBJECT
public:
    explicit StrokeController(CanvasDocument* document, QObject* parent = nullptr);

    DrawingTool::Kind tool() const { return m_tool; }
    void setTool(DrawingTool::Kind tool);

    const OverlayPen& pen() const { return m_pen; }
    void setPenWidth(int width) { m_pen.penWidth = width; }
    void setPenColor(ColorValue color) { m_pen.penColor = color; }
    // The colour the colour rectangle and the whole-canvas fill paint with.
    void setFillColor(ColorValue color) { m_fillColor = color; }
    void setPenStyle(int style) { m_chosenPenStyle = style; }
    void setBrushPattern(int pattern) { m_chosenBrushPattern = pattern; }

    // Where the stroke started, in canvas coordinates.
    QPoint anchor() const { return m_anchor; }

    void press(QPoint at);
    void move(QPoint to, Qt::MouseButtons buttons);
    void release(QPoint at);

Q_SIGNALS:
    // The tool changed, by a control or by a command.
    void toolChanged(DrawingTool::Kind tool);

private:
    void drawShapeTo(QPoint to, bool preview);

    CanvasDocument* m_document;
    DrawingTool::Kind m_tool = DrawingTool::Kind::Line;
    OverlayPen m_pen;
    ColorValue m_fillColor = 0;
    int m_chosenPenStyle = OverlayPen::Solid;
    int m_chosenBrushPattern = OverlayPen::SolidBrush;
    QPoint m_anchor;
    // The end of the last line drawn.
    QPoint m_penPosition;
};
