// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a capture is taken and how it is shown. Pure arithmetic, so that the corner cases can be
// checked without a screen.
class MagnifierGeometry {
public:
    // The screen area captured around `cursor`: 2 × hw by 2 × hh, with hw = ((widget width / 2) ×
    // zoomLevel) / 100 and hh likewise, centred on the cursor once that has been moved so that the
    // area lies on [0, screen). Every division truncates toward zero. The area keeps its size in
    // every case: one larger than the screen is pinned to the near edge and reaches past the far
    // one. Empty for a level below 1.
    static QRect captureArea(QPoint cursor, int zoomLevel, QSize widget, QSize screen);

    // Copies `source` stretched over the whole of `target`, a plain nearest-pixel copy without
    // smoothing. `grabbed` holds the pixels of `grabbedRect`, the part of `source` that lies on the
    // screen; the rest of the area is shown in `background`. `target` is a 32-bit image. An empty
    // source draws nothing.
    static void stretch(const QImage& grabbed, const QRect& grabbedRect, const QRect& source,
                        QImage& target, QRgb background);
};
