// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a hint opens for the mouse pointer: right of and below it, clear of the cursor's arrow;
// above it when there is no room below, left of it when there is none to the right; always
// wholly on the screen's available area when it fits there at all. Pure geometry.
struct HintPlacement {
    // The hint's window in global coordinates.
    QRect geometry;
    // The side of the pointer it lies on: the balloon points back at it from that corner.
    bool above = false;
    bool leftOfPointer = false;

    // The corner of the hint that points at the pointer lies this far from the pointer's hot
    // spot: below and right clear of the arrow, above and left just beside the hot spot.
    static constexpr QPoint kBelowRightOffset{2, 18};
    static constexpr QPoint kAboveLeftOffset{2, 2};

    // `tipInset` is how far in from the hint's left or right edge its pointing corner lies.
    static HintPlacement place(const QPoint& pointer, const QSize& size, const QRect& available,
                               int tipInset = 0);
    // The available area of the screen that holds `pointer`, or of the primary screen when none
    // does; an empty rectangle without screens.
    static QRect availableAreaAt(const QPoint& pointer);
};
