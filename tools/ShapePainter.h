// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>

class QPainter;
struct OverlayPen;

// Shapes drawn pixel-exactly by one set of rules: corners are normalised, a rectangle or ellipse
// from (l, t) to (r, b) covers columns l … r − 1 and rows t … b − 1 with its outline, and a line
// stops short of its end point. Every conversion from those conventions to Qt's lives here.
//
// A wider pen lies centred on that outline, leaning one pixel outwards when its width is even,
// or, inside frame, wholly within the box; either way the shape stays symmetric about its centre
// lines. Rectangles get round outer corners from the round pen. Ellipses and rectangles are
// painted row by row from exact spans, so every aspect ratio and width comes out alike.
class ShapePainter {
public:
    static void line(QPainter& painter, const OverlayPen& pen, QPoint from, QPoint to);
    static void rectangle(QPainter& painter, const OverlayPen& pen, QPoint a, QPoint b);
    static void ellipse(QPainter& painter, const OverlayPen& pen, QPoint a, QPoint b);
    // The brush alone, no outline.
    static void fillRectangle(QPainter& painter, const OverlayPen& pen, QPoint a, QPoint b);
};
