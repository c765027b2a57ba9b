#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a capture is taken: the half sizes of the area, the area itself and the crosshair offsets.
// Pure arithmetic, so that the corner cases can be checked without a screen.
class MagnifierGeometry {
public:
    int hw = 0;
    int hh = 0;
    // The cursor after the area has been kept on the screen: the area's centre.
    QPoint centre;
    // Right and bottom exclusive in the rule, so its size is 2 × hw by 2 × hh.
    QRect source;
    int dx = 0;
    int dy = 0;

    // Every division truncates toward zero. The area keeps its size in every case: one larger than
    // the screen is pinned to the near edge and reaches past the far one.
    static MagnifierGeometry compute(QPoint cursor, int zoomLevel, QSize widget, QSize screen);

    // Copies `source` stretched over the whole of `target`, a plain nearest-pixel copy without
    // smoothing. `grabbed` holds the pixels of `grabbedRect`, the part of `source` that lies on the
    // screen; the rest of the area is shown in `background`. `target` is a 32-bit image. An empty
    // source draws nothing.
    static void stretch(const QImage& grabbed, const QRect& grabbedRect, const QRect& source,
                        QImage& target, QRgb background);
};
