// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/DrawingTool.h"

#include "tools/OverlayPen.h"
#include "tools/ShapePainter.h"

#include <QPainter>

namespace {

// Maps each tool kind to an object that turns the steps of a stroke into ShapePainter calls.
// create() picks the class; press() and drawShape() do nothing in the base, so a tool overrides
// just the step at which it draws. The tools hold no stroke state: position, colour and pen come
// in with each call. Both fills write the selected colour into the caller's pen, where it remains
// afterwards.
class LineTool : public DrawingTool {
public:
    void press(QPainter& painter, OverlayPen& pen, QPoint at, QSize, ColorValue) const override {
        ShapePainter::line(painter, pen, at, at);
    }
    bool drawsFreehand() const override { return true; }
};

class FillColorTool : public DrawingTool {
public:
    void press(QPainter& painter, OverlayPen& pen, QPoint, QSize canvas,
               ColorValue selected) const override {
        // Must come before the fill, which takes its colour from the pen. The brush pattern is
        // left alone, so a hatched brush hatches the canvas.
        pen.brushColor = selected;
        // The far corner is exclusive: on a 100 by 50 canvas, (100, 50) covers columns 0 to 99 and
        // rows 0 to 49.
        ShapePainter::fillRectangle(painter, pen, QPoint(0, 0),
                                    QPoint(canvas.width(), canvas.height()));
    }
};

// Ellipse, rectangle and colour rectangle differ only in the shape they draw.
class ShapeTool : public DrawingTool {
public:
    using Draw = void (*)(QPainter&, OverlayPen&, QPoint, QPoint, ColorValue);
    explicit ShapeTool(Draw draw) : m_draw(draw) {}
    void drawShape(QPainter& painter, OverlayPen& pen, QPoint anchor, QPoint to,
                   ColorValue selected) const override {
        m_draw(painter, pen, anchor, to, selected);
    }

private:
    // A plain function pointer, so the lambdas passed by create() must capture nothing.
    Draw m_draw;
};

} // namespace

void DrawingTool::press(QPainter&, OverlayPen&, QPoint, QSize, ColorValue) const {}

void DrawingTool::drawShape(QPainter&, OverlayPen&, QPoint, QPoint, ColorValue) const {}

std::unique_ptr<DrawingTool> DrawingTool::create(Kind kind) {
    switch (kind) {
    case Kind::Line:
        return std::make_unique<LineTool>();
    case Kind::FillColor:
        return std::make_unique<FillColorTool>();
    case Kind::Ellipse:
        return std::make_unique<ShapeTool>([](QPainter& p, OverlayPen& pen, QPoint a, QPoint b,
                                              ColorValue) { ShapePainter::ellipse(p, pen, a, b); });
    case Kind::Rectangle:
        return std::make_unique<ShapeTool>(
            [](QPainter& p, OverlayPen& pen, QPoint a, QPoint b, ColorValue) {
                ShapePainter::rectangle(p, pen, a, b);
            });
    case Kind::FillRect:
        return std::make_unique<ShapeTool>(
            [](QPainter& p, OverlayPen& pen, QPoint a, QPoint b, ColorValue selected) {
                pen.brushColor = selected;
                ShapePainter::fillRectangle(p, pen, a, b);
            });
    }
    // Reached only with a value outside the enum; the caller then gets null.
    return nullptr;
}
