// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnifier/MagnifierGeometry.h"

#include <algorithm>
#include <vector>

namespace {

// Beyond this the area is far larger than any screen; the cap keeps P ± half size inside int.
constexpr qint64 MaxHalfSize = qint64(1) << 29;

// Halved before scaling, so an odd extent loses its last pixel: 101 at level 50 gives 50 × 50 /
// 100 = 25. The product is formed in 64 bits, and the cap makes the result fit an int.
qint64 halfSize(int extent, int zoomLevel) {
    return std::min((qint64(extent / 2) * zoomLevel) / 100, MaxHalfSize);
}

// One axis: where the area's centre lies so that the area stays on [0, screen).
int keepOnScreen(int p, int half, int screen) {
    if (p < half)
        return half;
    // Summed in 64 bits, since a cursor near INT_MAX would overflow an int. With half 100 on a
    // screen of 1000, p = 990 moves to 900 and the area ends at the edge.
    if (qint64(p) + half > screen)
        return screen - half;
    return p;
}

// For each target position, the source position it shows, or -1 where that lies off the screen.
void sampleMap(std::vector<int>& map, int targetExtent, int sourceStart, int sourceExtent,
               int grabbedStart, int grabbedExtent) {
    map.resize(size_t(targetExtent));
    for (int t = 0; t < targetExtent; ++t) {
        // Target 100 over a source of 50 starting where the grab starts: t = 98 and t = 99 both
        // give 49, so each source pixel shows twice. A target extent of 0 never reaches the
        // division.
        const qint64 s = sourceStart + (qint64(t) * sourceExtent) / targetExtent - grabbedStart;
        map[size_t(t)] = (s >= 0 && s < grabbedExtent) ? int(s) : -1;
    }
}

} // namespace

QRect MagnifierGeometry::captureArea(QPoint cursor, int zoomLevel, QSize widget, QSize screen) {
    if (zoomLevel < 1)
        return {};
    const int hw = int(halfSize(widget.width(), zoomLevel));
    const int hh = int(halfSize(widget.height(), zoomLevel));
    const int x = keepOnScreen(cursor.x(), hw, screen.width());
    const int y = keepOnScreen(cursor.y(), hh, screen.height());
    return {x - hw, y - hh, 2 * hw, 2 * hh};
}

void MagnifierGeometry::stretch(const QImage& grabbed, const QRect& grabbedRect,
                                const QRect& source, QImage& target, QRgb background) {
    if (source.isEmpty() || target.isNull())
        return;
    // Without a conversion this shares the grab's pixels. A null grab stays null, which makes both
    // extents 0, every map entry -1 and the whole target background.
    const QImage pixels =
        grabbed.format() == QImage::Format_RGB32 || grabbed.format() == QImage::Format_ARGB32
            ? grabbed
            : grabbed.convertToFormat(QImage::Format_RGB32);
    const bool haveGrab = !pixels.isNull() && !grabbedRect.isEmpty();
    // The smaller of the two extents, so that no map entry points past the pixels really
    // delivered.
    const int gw = haveGrab ? std::min(grabbedRect.width(), pixels.width()) : 0;
    const int gh = haveGrab ? std::min(grabbedRect.height(), pixels.height()) : 0;

    std::vector<int> columns;
    std::vector<int> rows;
    sampleMap(columns, target.width(), source.x(), source.width(), grabbedRect.x(), gw);
    sampleMap(rows, target.height(), source.y(), source.height(), grabbedRect.y(), gh);

    // 32-bit RGB images expect the top byte to be 0xff, so it is forced here and on each copied
    // pixel.
    background |= 0xff000000u;
    for (int y = 0; y < target.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        const int sy = rows[size_t(y)];
        // Decided before the source row is fetched: a row off the grab must not reach
        // constScanLine().
        if (sy < 0) {
            std::fill(out, out + target.width(), background);
            continue;
        }
        const auto* in = reinterpret_cast<const QRgb*>(pixels.constScanLine(sy));
        for (int x = 0; x < target.width(); ++x) {
            const int sx = columns[size_t(x)];
            out[x] = sx < 0 ? background : (in[sx] | 0xff000000u);
        }
    }
}
