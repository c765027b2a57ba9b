#include "tools/ShapePainter.h"

#include "tools/OverlayPen.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

QRect normalised(QPoint a, QPoint b) {
    // Left/top inclusive, right/bottom exclusive.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
}

enum class Shape { Rectangle, Ellipse };

void drawShape(QPainter& painter, const OverlayPen& pen, QPoint a, QPoint b, Shape shape) {
    QRect area = normalised(a, b);
    if (area.isEmpty())
        return;
    QPen qpen = pen.qPen();
    const int width = qpen.style() == Qt::NoPen ? 0 : std::max(1, qpen.width());
    if (pen.penStyle == OverlayPen::InsideFrame && width > 1) {
        // The whole pen lies inside the bounding rectangle.
        const int inset = width / 2;
        const QRect inner = area.adjusted(inset, inset, -(width - inset), -(width - inset));
        if (inner.width() < 0 || inner.height() < 0) {
            // Wider than the shape: the pen covers all of it.
            painter.setPen(Qt::NoPen);
            painter.setBrush(qpen.color());
            shape == Shape::Rectangle ? painter.drawRect(area) : painter.drawEllipse(area);
            return;
        }
        area = inner.adjusted(0, 0, 1, 1);
    }
    painter.setBrush(pen.qBrush());
    if (qpen.style() == Qt::NoPen) {
        // Without an outline the interior alone covers the shape's full area.
        painter.setPen(Qt::NoPen);
        shape == Shape::Rectangle ? painter.drawRect(area) : painter.drawEllipse(area);
        return;
    }
    painter.setPen(qpen);
    // Qt strokes a w × h rectangle over w + 1 columns with a thin pen; the outline must stay
    // within the area.
    const QRect outline = area.adjusted(0, 0, -1, -1);
    shape == Shape::Rectangle ? painter.drawRect(outline) : painter.drawEllipse(outline);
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
