// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/ColorValue.h"

#include <QPoint>
#include <QSize>
#include <memory>

class QPainter;
struct OverlayPen;

// One drawing tool. The stroke controller runs a stroke (press, moves with the left button,
// release) and asks the current tool what to draw on the document's canvas at each step.
class DrawingTool {
public:
    enum class Kind { Line, Ellipse, Rectangle, FillRect, FillColor };

    virtual ~DrawingTool() = default;
    static std::unique_ptr<DrawingTool> create(Kind kind);

    // At the press, after the restore point is kept: the line draws its first (empty) segment,
    // the whole-canvas fill paints the canvas.
    virtual void press(QPainter& painter, OverlayPen& pen, QPoint at, QSize canvas,
                       ColorValue selected) const;
    // Whether moves with the left button draw freehand lines (true) or previews of the shape.
    virtual bool drawsFreehand() const { return false; }
    // The shape from the anchor to the current point; nothing for the line and the fill.
    virtual void drawShape(QPainter& painter, OverlayPen& pen, QPoint anchor, QPoint to,
                           ColorValue selected) const;
};
