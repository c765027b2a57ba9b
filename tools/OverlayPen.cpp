// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/OverlayPen.h"

#include <algorithm>

// Translates the overlay's stored style numbers, width and colours into the QPen and QBrush used
// for painting. Both methods look the number up in a table laid out in enum order, so reordering
// an enum means reordering its table. A number outside the enum's range falls back to solid, which
// keeps the lookup in bounds.
QPen OverlayPen::qPen() const {
    if (penStyle == NoPen)
        return QPen(Qt::NoPen);
    static constexpr Qt::PenStyle styles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                              Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen,
                                              Qt::SolidLine};
    QPen pen(drawColor(penColor));
    pen.setStyle(penStyle >= 0 && penStyle <= InsideFrame ? styles[penStyle] : Qt::SolidLine);
    // A negative width becomes 0, and 20000 becomes 16384.
    const int width = std::clamp(penWidth, 0, MaxDrawnWidth);
    // Width 0 and 1 are both the one-pixel pen.
    pen.setWidth(width <= 1 ? 0 : width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QBrush OverlayPen::qBrush() const {
    static constexpr Qt::BrushStyle patterns[] = {
        Qt::SolidPattern, Qt::NoBrush,      Qt::HorPattern,   Qt::VerPattern,
        Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    const Qt::BrushStyle style = brushPattern >= 0 && brushPattern <= DiagonalCross
                                     ? patterns[brushPattern]
                                     : Qt::SolidPattern;
    return QBrush(drawColor(brushColor), style);
}
