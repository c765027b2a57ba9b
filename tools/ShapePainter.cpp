// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ShapePainter.h"

#include "tools/OverlayPen.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace {

QRect normalised(QPoint a, QPoint b) {
    // Left/top inclusive, right/bottom exclusive.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
}

// Products of squared coordinates of far-off drags and very wide pens exceed 64 bits.
using Exact = __int128;

// The pixels x0 … x1 of one row; empty when x0 > x1.
struct Span {
    int x0 = 1;
    int x1 = 0;
    bool isEmpty() const { return x0 > x1; }
    Span intersected(Span other) const { return {std::max(x0, other.x0), std::min(x1, other.x1)}; }
};

// The largest n >= 0 with n * n * scale <= limit, or -1 when limit < 0.
long long largestRoot(Exact limit, Exact scale) {
    if (limit < 0)
        return -1;
    auto n = static_cast<long long>(
        std::sqrt(static_cast<long double>(limit) / static_cast<long double>(scale)));
    while (n > 0 && Exact(n) * n * scale > limit)
        --n;
    while (Exact(n + 1) * (n + 1) * scale <= limit)
        ++n;
    return n;
}

// An ellipse covers the pixels of its box that lie on or inside the curve through the centres of
// the box's outermost pixels, each row and each column rounded to the nearest pixel; so it
// touches all four sides of its box and is symmetric about both centre lines. Offsets are
// doubled so that half-pixel centres stay whole numbers.
Span ellipseRow(const QRect& box, int y) {
    if (box.isEmpty() || y < box.top() || y > box.bottom())
        return {};
    const long long a = box.width() - 1, b = box.height() - 1;
    const long long centre = 2LL * box.left() + a;
    long long reach = a;
    if (a > 0 && b > 0) {
        const long long dy = std::abs(2LL * y - (2LL * box.top() + b));
        const Exact aa = Exact(a) * a, bb = Exact(b) * b;
        // Rounded along the row: the curve passes at most half a pixel inside the last pixel.
        const long long alongRow = 1 + largestRoot(aa * (bb - Exact(dy) * dy), bb);
        // Rounded along the column: the curve passes at most half a pixel above the pixel.
        const long long alongColumn =
            dy <= 1 ? a : largestRoot(aa * (bb - Exact(dy - 1) * (dy - 1)), bb);
        reach = std::min(a, std::max(alongRow, alongColumn));
        if ((reach - a) % 2 != 0)
            --reach; // pixel centres lie at offsets of a's parity
    }
    return {static_cast<int>((centre - reach) / 2), static_cast<int>((centre + reach) / 2)};
}

// The row's pixels that have all four neighbours inside the ellipse.
Span ellipseInteriorRow(const QRect& box, int y) {
    const Span above = ellipseRow(box, y - 1), below = ellipseRow(box, y + 1);
    if (above.isEmpty() || below.isEmpty())
        return {};
    const Span row = ellipseRow(box, y);
    return Span{row.x0 + 1, row.x1 - 1}.intersected(above).intersected(below);
}

// A rectangle stroked with a round pen of diameter 'width' along a path through pixel centres;
// coordinates are doubled. Its rows are those of the path rectangle, widened at the corners by
// the pen's disc.
Span roundedRectangleRow(long long left, long long top, long long right, long long bottom,
                         long long width, int y) {
    const long long py = 2LL * y;
    const long long dy = std::max({0LL, top - py, py - bottom});
    const long long reach = largestRoot(Exact(width) * width - Exact(dy) * dy, 1);
    if (reach < 0)
        return {};
    // Leftmost x with 2x >= left - reach, rightmost with 2x <= right + reach.
    const long long from = left - reach, to = right + reach;
    const long long x0 = from >= 0 ? (from + 1) / 2 : -((-from) / 2);
    const long long x1 = to >= 0 ? to / 2 : -((-to + 1) / 2);
    return {static_cast<int>(x0), static_cast<int>(x1)};
}

enum class Shape { Rectangle, Ellipse };

// How a pen of a given width lies about the box's outermost pixels: 'outside' pixels beyond
// them, 'inside' pixels within. Both are equal for odd widths; an even pen leans outwards by one,
// mirrored on the far side, so the outline stays symmetric.
struct PenExtent {
    int outside = 0;
    int inside = 0;
};

// The rows of one shape as pen band and interior, in device pixels.
class ShapeRows {
public:
    ShapeRows(Shape shape, const QRect& box, PenExtent pen, bool insideFrame)
        : m_shape(shape), m_box(box), m_pen(pen), m_insideFrame(insideFrame),
          m_inner(box.adjusted(pen.inside, pen.inside, -pen.inside, -pen.inside)) {}

    // Every pixel the shape covers, pen included.
    QRect bounds() const {
        return m_box.adjusted(-m_pen.outside, -m_pen.outside, m_pen.outside, m_pen.outside);
    }

    Span outer(int y) const {
        Span span;
        if (m_inner.isEmpty() && m_insideFrame) {
            // The pen is wider than the shape and covers all of it.
            span = m_shape == Shape::Ellipse ? ellipseRow(m_box, y) : boxRow(m_box, y);
        } else if (m_shape == Shape::Ellipse) {
            span = ellipseRow(bounds(), y);
        } else if (m_pen.outside == 0 && m_pen.inside == 0) {
            span = boxRow(m_box, y);
        } else {
            // The path runs half-way through the pen: doubled, offset by the pen's lean.
            const long long lean = m_pen.inside - m_pen.outside;
            const long long width = m_pen.outside + m_pen.inside + 1;
            span = roundedRectangleRow(2LL * m_box.left() + lean, 2LL * m_box.top() + lean,
                                       2LL * m_box.right() - lean, 2LL * m_box.bottom() - lean,
                                       width, y);
        }
        return m_insideFrame ? span.intersected(boxRow(m_box, y)) : span;
    }

    // The part the brush fills, inside the pen band.
    Span interior(int y) const {
        if (m_inner.isEmpty())
            return {};
        if (m_shape == Shape::Ellipse)
            return ellipseInteriorRow(m_inner, y);
        return boxRow(m_inner.adjusted(1, 1, -1, -1), y);
    }

private:
    static Span boxRow(const QRect& box, int y) {
        if (box.isEmpty() || y < box.top() || y > box.bottom())
            return {};
        return {box.left(), box.right()};
    }

    Shape m_shape;
    QRect m_box;
    PenExtent m_pen;
    bool m_insideFrame;
    QRect m_inner;
};

// Calls 'visit(y, span)' for the parts of 'span' left and right of 'hole'.
template <typename Visit> void visitOutside(int y, Span span, Span hole, Visit visit) {
    if (span.isEmpty())
        return;
    if (hole.isEmpty()) {
        visit(y, span);
        return;
    }
    const Span left{span.x0, std::min(span.x1, hole.x0 - 1)};
    const Span right{std::max(span.x0, hole.x1 + 1), span.x1};
    if (!left.isEmpty())
        visit(y, left);
    if (!right.isEmpty())
        visit(y, right);
}

QRect spanRect(int y, Span span) {
    return QRect(span.x0, y, span.x1 - span.x0 + 1, 1);
}

QRect deviceRect(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    return device ? QRect(0, 0, device->width(), device->height()) : QRect();
}

// A dashed or dotted pen keeps its pattern's look: the pattern is drawn along the shape by Qt
// with a pen wider than the band, and clipped to the band the solid pen would cover.
void drawPatternedPen(QPainter& painter, const QPen& pen, Shape shape, const QRect& box,
                      PenExtent extent, const QRegion& band) {
    const int width = extent.outside + extent.inside + 1;
    QPen wide = pen;
    wide.setWidth(width + 2);
    // Round caps would grow each dash over the gaps of the wider pen.
    wide.setCapStyle(Qt::FlatCap);
    QList<qreal> pattern = pen.dashPattern();
    const qreal scale = qreal(width) / (width + 2);
    for (qreal& length : pattern)
        length *= scale;
    wide.setDashPattern(pattern);
    // The path through the middle of the band, in Qt's coordinates (pixel centres at +0.5).
    const qreal lean = (extent.inside - extent.outside) / 2.0;
    const QRectF path = QRectF(box).adjusted(0.5 + lean, 0.5 + lean, -0.5 - lean, -0.5 - lean);
    painter.save();
    painter.setClipRegion(band, Qt::IntersectClip);
    painter.setPen(wide);
    painter.setBrush(Qt::NoBrush);
    shape == Shape::Rectangle ? painter.drawRect(path) : painter.drawEllipse(path);
    painter.restore();
}

void drawShape(QPainter& painter, const OverlayPen& pen, QPoint a, QPoint b, Shape shape) {
    const QRect box = normalised(a, b);
    if (box.isEmpty())
        return;
    const QPen qpen = pen.qPen();
    const QBrush brush = pen.qBrush();
    const bool hasPen = qpen.style() != Qt::NoPen;
    const int width = hasPen ? std::max(1, qpen.width()) : 0;
    const bool insideFrame = pen.penStyle == OverlayPen::InsideFrame;
    PenExtent extent;
    if (hasPen && insideFrame)
        extent = {0, width - 1};
    else if (hasPen)
        extent = {width / 2, (width - 1) / 2};

    const ShapeRows rows(shape, box, extent, insideFrame);
    const QRect area = (hasPen ? rows.bounds() : box).intersected(deviceRect(painter));
    if (area.isEmpty())
        return;
    const bool fills = brush.style() != Qt::NoBrush;
    const bool solidPen = hasPen && qpen.style() == Qt::SolidLine;
    QList<QRect> band; // banded rows, top to bottom and left to right
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (!hasPen) {
            // Without an outline the brush alone covers the shape's full area.
            const Span whole = rows.outer(y).intersected({area.left(), area.right()});
            if (fills && !whole.isEmpty())
                painter.fillRect(spanRect(y, whole), brush);
            continue;
        }
        const Span interior = rows.interior(y);
        const Span shownInterior = interior.intersected({area.left(), area.right()});
        if (fills && !shownInterior.isEmpty())
            painter.fillRect(spanRect(y, shownInterior), brush);
        const Span outer = rows.outer(y).intersected({area.left(), area.right()});
        visitOutside(y, outer, interior, [&](int row, Span part) {
            if (solidPen)
                painter.fillRect(spanRect(row, part), qpen.color());
            else
                band.append(spanRect(row, part));
        });
    }
    if (hasPen && !solidPen && !band.isEmpty()) {
        QRegion region;
        region.setRects(band.constData(), int(band.size()));
        drawPatternedPen(painter, qpen, shape, box, extent, region);
    }
}

} // namespace

void ShapePainter::line(QPainter& painter, const OverlayPen& pen, QPoint from, QPoint to) {
    if (from == to)
        return; // a line to its own start point has no pixels
    QPen qpen = pen.qPen();
    if (qpen.style() == Qt::NoPen)
        return;
    painter.setPen(qpen);
    painter.setBrush(Qt::NoBrush);
    if (qpen.width() <= 1 && qpen.style() == Qt::SolidLine) {
        // Qt's thin lines include the end point; walk the line ourselves and stop short of it.
        QPolygon pixels;
        const int dx = std::abs(to.x() - from.x()), sx = from.x() < to.x() ? 1 : -1;
        const int dy = -std::abs(to.y() - from.y()), sy = from.y() < to.y() ? 1 : -1;
        int error = dx + dy;
        for (QPoint p = from; p != to;) {
            pixels << p;
            const int e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                p.rx() += sx;
            }
            if (e2 <= dx) {
                error += dx;
                p.ry() += sy;
            }
        }
        painter.drawPoints(pixels);
        return;
    }
    painter.drawLine(from, to);
}

void ShapePainter::rectangle(QPainter& painter, const OverlayPen& pen, QPoint a, QPoint b) {
    drawShape(painter, pen, a, b, Shape::Rectangle);
}

void ShapePainter::ellipse(QPainter& painter, const OverlayPen& pen, QPoint a, QPoint b) {
    drawShape(painter, pen, a, b, Shape::Ellipse);
}

void ShapePainter::fillRectangle(QPainter& painter, const OverlayPen& pen, QPoint a, QPoint b) {
    const QRect area = normalised(a, b);
    if (!area.isEmpty())
        painter.fillRect(area, pen.qBrush());
}
