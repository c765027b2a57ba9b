// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/ColorValue.h"

#include <QBrush>
#include <QPen>

// The overlay's pen and brush as the tools set them: a pen style index (solid, dash, dot,
// dash-dot, dash-dot-dot, none, inside frame) and a brush pattern index (solid, hollow, and six
// hatches), plus width and colours.
struct OverlayPen {
    enum PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, NoPen, InsideFrame };
    enum BrushPattern {
        SolidBrush,
        Hollow,
        Horizontal,
        Vertical,
        FallingDiagonal,
        RisingDiagonal,
        Cross,
        DiagonalCross
    };

    ColorValue penColor = 0; // black
    int penWidth = 1;
    int penStyle = Solid;
    ColorValue brushColor = colorValueFromRgb(255, 255, 255);
    int brushPattern = SolidBrush;

    // A pen wider than this covers every pixel a stroke on the canvas can reach; drawing with the
    // typed width instead would only cost time and memory.
    static constexpr int MaxDrawnWidth = 1 << 14;

    QPen qPen() const;
    QBrush qBrush() const;
};
