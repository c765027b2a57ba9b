// SPDX-License-Identifier: LGPL-2.1-or-later
#include "metafile/EmfPlusPlayer.h"

#include "metafile/EmfPlusFormat.h"

#include <QPaintEngine>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

using namespace EmfPlus;

namespace {

// A polyline as a path; a closed one joins its ends.
QPainterPath polylinePath(const QPolygonF& line, bool closed) {
    QPainterPath path;
    path.addPolygon(line);
    if (closed)
        path.closeSubpath();
    return path;
}

// Twice the area a closed polygon encloses, positive when its left normals (-dy, dx) point in.
double signedArea(const QPolygonF& polygon) {
    double sum = 0;
    for (qsizetype i = 0; i + 1 < polygon.size(); ++i)
        sum += polygon[i].x() * polygon[i + 1].y() - polygon[i + 1].x() * polygon[i].y();
    return sum;
}

QPointF leftNormal(QPointF from, QPointF to) {
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    return length > 0 ? QPointF(-d.y(), d.x()) / length : QPointF();
}

// A polyline moved sideways by `by` along its left normals, its corners mitred (and the
// mitres kept within four times the distance, as at a turn back).
QPolygonF shiftedPolyline(const QPolygonF& line, double by, bool closed) {
    QPolygonF points;
    for (const QPointF& p : line)
        if (points.isEmpty() || p != points.last())
            points.append(p);
    if (closed && points.size() > 1 && points.first() == points.last())
        points.removeLast();
    const qsizetype n = points.size();
    if (n < 2)
        return line;
    QPolygonF out;
    for (qsizetype i = 0; i < n; ++i) {
        const bool hasIn = closed || i > 0, hasOut = closed || i + 1 < n;
        const QPointF in = hasIn ? leftNormal(points[(i + n - 1) % n], points[i]) : QPointF();
        const QPointF outward = hasOut ? leftNormal(points[i], points[(i + 1) % n]) : QPointF();
        QPointF shift;
        if (hasIn && hasOut) {
            const double cosine = QPointF::dotProduct(in, outward);
            shift = (in + outward) * (by / std::max(1 + cosine, 1.0 / 8));
        } else {
            shift = (hasIn ? in : outward) * by;
        }
        out.append(points[i] + shift);
    }
    if (closed)
        out.append(out.first());
    return out;
}

// The shape a line cap adds beyond an end: square (1), round (2) or triangle (3), for a line
// halfWidth to each side; outward points away from the line.
QPainterPath capShape(int cap, QPointF end, QPointF outward, double halfWidth) {
    const QPointF across(-outward.y() * halfWidth, outward.x() * halfWidth);
    const QPointF ahead = outward * halfWidth;
    QPainterPath shape;
    switch (cap) {
    case 1:
        shape.addPolygon({end + across, end + across + ahead, end - across + ahead, end - across});
        break;
    case 2: { // the half disc beyond the end
        constexpr int Steps = 32;
        QPolygonF half;
        for (int i = 0; i <= Steps; ++i) {
            const double angle = M_PI * i / Steps;
            half.append(end + across * std::cos(angle) + ahead * std::sin(angle));
        }
        shape.addPolygon(half);
        break;
    }
    case 3:
        shape.addPolygon({end + across, end + ahead, end - across});
        break;
    default:
        return shape;
    }
    shape.closeSubpath();
    return shape;
}

int capNumber(Qt::PenCapStyle style) {
    return style == Qt::SquareCap ? 1 : style == Qt::RoundCap ? 2 : 0;
}

// A path whose first and last points are moved along their segments by the distances given
// (at most the whole segment).
QPainterPath shortened(const QPainterPath& path, double atStart, double atEnd) {
    QPainterPath out = path;
    const int count = out.elementCount();
    const auto pull = [&](int end, int step, double by) {
        if (by <= 0)
            return;
        const QPointF from = out.elementAt(end);
        for (int i = end + step; i >= 0 && i < count; i += step) {
            const QPointF towards = out.elementAt(i);
            const double length = QLineF(from, towards).length();
            if (length > 0) {
                const QPointF moved = from + (towards - from) * std::min(by / length, 1.0);
                out.setElementPositionAt(end, moved.x(), moved.y());
                return;
            }
        }
    };
    if (count >= 2) {
        pull(0, 1, atStart);
        pull(count - 1, -1, atEnd);
    }
    return out;
}

// Once the picture has spent its path work, paths of more elements than this are left out.
constexpr int MaxSpentPathElements = 64;
// QPen refuses widths from 2^15 up.
constexpr double MaxQtPenWidth = 16384;
// A dash pattern that repeats within this many output pixels is drawn as its average.
constexpr double FinestDashPeriod = 2;

} // namespace

// ---- painting ----

void EmfPlusPlayer::fill(const QPainterPath& path, const Brush& brush) {
    if (!spendPathWork(path.elementCount()) && path.elementCount() > MaxSpentPathElements)
        return;
    m_painter.save();
    preparePainter();
    if (brush.background)
        m_painter.fillPath(path, *brush.background);
    if (brush.pathGradient) {
        const QPainterPath output = m_painter.worldTransform().map(path);
        m_painter.setWorldTransform(QTransform());
        fillPathGradient(output, *brush.pathGradient);
    } else if (brush.clampTexture) {
        const QRect visible = visibleOutput(m_painter.worldTransform().map(path).boundingRect());
        m_painter.setClipPath(path, Qt::IntersectClip);
        m_painter.setWorldTransform(brush.fill.transform() * m_painter.worldTransform());
        const QImage texture = brush.fill.textureImage();
        drawImagePart(texture, QRectF(texture.rect()), visible);
    } else {
        m_painter.fillPath(path, brush.fill);
    }
    m_painter.restore();
}

void EmfPlusPlayer::fillPathGradient(const QPainterPath& outputPath, const PathGradient& gradient) {
    // The boundary is a fan of triangles round the centre. A point in the triangle of the
    // centre and boundary points i and i + 1 is centre + t (b_i - centre) + v (b_i+1 - b_i) with
    // 0 <= v <= t <= 1: t runs from the centre (0) to the boundary (1), v / t along the edge.
    // An affine map keeps t and v, so the fan is laid out in output pixels directly.
    const QTransform map = gradient.transform * worldToOutput();
    const QPolygonF boundary = map.map(gradient.boundary);
    const QPointF centre = map.map(gradient.centre);
    const QRectF area = outputPath.boundingRect()
                            .intersected(boundary.boundingRect())
                            .intersected(QRectF(m_clipArea.boundingRect()));
    if (area.isEmpty())
        return;
    const QRect pixels = area.toAlignedRect();
    // A device of our own kind only notes where and how drawing lands (the converter's,
    // finding where its vector output needs pixels), and Qt's SVG writer leaves texture fills
    // out (the converter takes them from pixels): both see the fill's place, and a texture of
    // one pixel in place of the computed one.
    const QPaintEngine* engine = m_painter.paintEngine();
    if (engine && (engine->type() == QPaintEngine::User || engine->type() == QPaintEngine::SVG)) {
        QImage texture(1, 1, QImage::Format_ARGB32);
        texture.fill(Qt::transparent);
        m_painter.setClipRect(pixels, Qt::IntersectClip);
        m_painter.fillPath(outputPath, QBrush(texture));
        return;
    }
    // Each triangle visits the pixels of its bounding box: beyond a budget of pixels and
    // visits, the gradient is computed coarser and stretched.
    double visits = 0;
    for (qsizetype i = 0; i < boundary.size(); ++i) {
        const QRectF box = QPolygonF({centre, boundary[i], boundary[(i + 1) % boundary.size()]})
                               .boundingRect()
                               .intersected(area);
        visits += (box.width() + 1) * (box.height() + 1);
    }
    const bool spent = m_gradientVisits >= PlaybackLimits::MaxGradientVisitsTotal;
    const double pixelBudget =
        double(spent ? PlaybackLimits::CoarseGradientPixels : PlaybackLimits::MaxGradientPixels);
    const double visitBudget = spent ? 4 * pixelBudget : double(PlaybackLimits::MaxGradientVisits);
    const double scale =
        std::min({1.0, std::sqrt(pixelBudget / (double(pixels.width()) * pixels.height())),
                  std::sqrt(visitBudget / std::max(visits, 1.0))});
    m_gradientVisits += qint64(visits * scale * scale);
    const int width = std::max(1, int(std::ceil(pixels.width() * scale)));
    const int height = std::max(1, int(std::ceil(pixels.height() * scale)));
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return;
    image.fill(Qt::transparent);

    // The colour at 256 steps from the boundary (0) to the centre (255).
    std::array<QRgb, 256> presetTable{};
    std::array<double, 256> share{};
    const auto interpolate = [](const auto& table, double x, auto value) {
        if (x <= table.first().first)
            return value(table.first(), table.first(), 0.0);
        for (qsizetype i = 1; i < table.size(); ++i)
            if (x <= table[i].first) {
                const double span = table[i].first - table[i - 1].first;
                return value(table[i - 1], table[i],
                             span > 0 ? (x - table[i - 1].first) / span : 1.0);
            }
        return value(table.last(), table.last(), 0.0);
    };
    const auto mix = [](QRgb a, QRgb b, double f) {
        const auto channel = [f](int x, int y) { return int(std::lround(x + (y - x) * f)); };
        return qRgba(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)),
                     channel(qBlue(a), qBlue(b)), channel(qAlpha(a), qAlpha(b)));
    };
    for (int i = 0; i < 256; ++i) {
        double x = i / 255.0;
        x = gradient.focus < 1 ? std::min(1.0, x / (1 - gradient.focus)) : 1.0;
        if (!gradient.presets.isEmpty())
            presetTable[i] =
                interpolate(gradient.presets, x, [&](const auto& a, const auto& b, double f) {
                    return mix(a.second.rgba(), b.second.rgba(), f);
                });
        else if (!gradient.factors.isEmpty())
            share[i] = interpolate(gradient.factors, x, [](const auto& a, const auto& b, double f) {
                return a.second + (b.second - a.second) * f;
            });
        else
            share[i] = x;
    }
    const QRgb centreColour = gradient.centreColour.rgba();
    const qsizetype n = boundary.size();
    const auto surroundAt = [&](qsizetype i) {
        // Colours belong to the boundary points in turn; the last one serves the rest.
        return gradient.surround[std::min(i % n, gradient.surround.size() - 1)].rgba();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF b0 = boundary[i], b1 = boundary[(i + 1) % n];
        const QPointF a = b0 - centre, b = b1 - b0;
        const double det = a.x() * b.y() - a.y() * b.x();
        if (std::abs(det) < 1e-9)
            continue;
        const QRgb c0 = surroundAt(i), c1 = surroundAt(i + 1);
        QRectF triangle = QPolygonF({centre, b0, b1}).boundingRect().intersected(area);
        const int x0 = std::max(0, int(std::floor((triangle.left() - pixels.left()) * scale)));
        const int x1 =
            std::min(width, int(std::ceil((triangle.right() - pixels.left()) * scale)) + 1);
        const int y0 = std::max(0, int(std::floor((triangle.top() - pixels.top()) * scale)));
        const int y1 =
            std::min(height, int(std::ceil((triangle.bottom() - pixels.top()) * scale)) + 1);
        for (int y = y0; y < y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const double py = pixels.top() + (y + 0.5) / scale - centre.y();
            for (int x = x0; x < x1; ++x) {
                const double px = pixels.left() + (x + 0.5) / scale - centre.x();
                const double t = (px * b.y() - py * b.x()) / det;
                const double v = (a.x() * py - a.y() * px) / det;
                constexpr double Slack = 1e-6;
                if (t < -Slack || t > 1 + Slack || v < -Slack || v > t + Slack)
                    continue;
                const int step = std::clamp(int(std::lround((1 - t) * 255)), 0, 255);
                if (!gradient.presets.isEmpty()) {
                    line[x] = presetTable[step];
                    continue;
                }
                const QRgb edge =
                    c0 == c1 ? c0 : mix(c0, c1, t > 0 ? std::clamp(v / t, 0.0, 1.0) : 0);
                line[x] = mix(edge, centreColour, share[step]);
            }
        }
    }
    QBrush brush(image);
    brush.setTransform(QTransform::fromScale(1 / scale, 1 / scale) *
                       QTransform::fromTranslate(pixels.left(), pixels.top()));
    m_painter.setClipRect(pixels, Qt::IntersectClip); // the image is not to repeat beyond
    m_painter.fillPath(outputPath, brush);
}

void EmfPlusPlayer::stroke(const QPainterPath& worldPath, const Pen& pen) {
    if (!spendPathWork(worldPath.elementCount()) && worldPath.elementCount() > MaxSpentPathElements)
        return;
    m_painter.save();
    preparePainter();
    QPen q = pen.stroke;
    double width = pen.width;
    if (pen.unit != 0) {
        const double page = unitToDevice(m_state.pageUnit) * m_state.pageScale;
        width *= unitToDevice(pen.unit) / page;
    }
    // Qt takes pen widths below 2^15: a wider pen strokes the path scaled down as much, under a
    // transform that scales it back up.
    QPainterPath path = worldPath;
    if (std::isfinite(width) && width > MaxQtPenWidth) {
        const QTransform down = QTransform::fromScale(MaxQtPenWidth / width, MaxQtPenWidth / width);
        path = down.map(worldPath);
        m_painter.setWorldTransform(down.inverted() * m_painter.worldTransform());
        width = MaxQtPenWidth;
    }
    q.setWidthF(std::isfinite(width) ? width : 0);
    // GDI+ draws no line thinner than a device pixel.
    const QTransform t = m_painter.worldTransform();
    const double outputScale = std::sqrt(std::abs(t.determinant()));
    if (q.widthF() * outputScale < 1.0)
        q.setWidthF(0);
    // Dashes that repeat within a couple of output pixels, or beyond the many a picture draws,
    // show as their average: the line drawn solid, as opaque as the dashes cover it.
    if (q.style() != Qt::SolidLine && q.widthF() > 0 && q.brush().style() == Qt::SolidPattern) {
        double period = 0, on = 0;
        const QList<qreal> pattern = q.dashPattern();
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            period += pattern[i];
            on += i % 2 ? 0 : pattern[i];
        }
        const double outputPeriod = period * q.widthF() * outputScale;
        if (outputPeriod > 0 && outputPeriod >= FinestDashPeriod)
            m_dashes += path.length() * outputScale / outputPeriod;
        if (period > 0 &&
            (outputPeriod < FinestDashPeriod || m_dashes > PlaybackLimits::MaxDashesTotal)) {
            QColor colour = q.color();
            colour.setAlphaF(float(colour.alphaF() * std::min(1.0, on / period)));
            q.setStyle(Qt::SolidLine);
            q.setColor(colour);
        }
    }
    // Custom caps may have the line stop short of its ends, the caps staying where they are.
    QPainterPath line = path;
    const double startInset = pen.startCap ? pen.startCap->baseInset : 0,
                 endInset = pen.endCap ? pen.endCap->baseInset : 0;
    if (startInset > 0 || endInset > 0) {
        const double scale = std::sqrt(std::abs(t.determinant()));
        const double capWidth = q.widthF() > 0 ? q.widthF() : scale > 0 ? 1 / scale : 1;
        line = shortened(path, startInset * capWidth, endInset * capWidth);
    }
    const bool capsOnDashes =
        q.style() != Qt::SolidLine && (pen.dashCap != 0 || q.capStyle() != Qt::FlatCap);
    if (q.widthF() > 0 && (capsOnDashes || pen.inset || !pen.compound.isEmpty())) {
        strokeInParts(line, pen, q);
        m_painter.setPen(q);
    } else {
        m_painter.setPen(q);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPath(line);
    }
    if (pen.startCap || pen.endCap)
        drawEndCaps(path, pen, q.widthF());
    m_painter.restore();
}

void EmfPlusPlayer::strokeInParts(const QPainterPath& path, const Pen& pen, const QPen& q) {
    const QTransform toOutput = m_painter.worldTransform();
    // Curves are flattened where they are drawn, so that they stay smooth at any scale.
    QList<QPolygonF> lines;
    if (toOutput.isInvertible()) {
        const QTransform back = toOutput.inverted();
        for (const QPolygonF& line : path.toSubpathPolygons(toOutput))
            if (line.size() >= 2)
                lines.append(back.map(line));
    }
    const double width = q.widthF();
    // Each stripe is the line moved across and drawn as wide as the stripe; without stripes
    // the whole width is one.
    QList<QPair<double, double>> stripes; // middle from the line's, width
    for (qsizetype i = 0; i + 1 < pen.compound.size(); i += 2)
        stripes.append({(pen.compound[i] + pen.compound[i + 1] - 1) / 2 * width,
                        (pen.compound[i + 1] - pen.compound[i]) * width});
    if (stripes.isEmpty())
        stripes.append({0, width});
    // A stripe is one stroke over all the figures, so that where they cross it covers once.
    // Dashes drawn one by one cost a stroke each: a picture draws a budget of them in all.
    const double dashesLeft =
        std::max(0.0, std::min(PlaybackLimits::MaxDashesDrawn,
                               PlaybackLimits::MaxDashesDrawnTotal - m_dashesDrawn));
    double dashBudget = dashesLeft;
    for (const auto& [offset, stripeWidth] : stripes) {
        if (stripeWidth <= 0)
            continue;
        QPen stripePen = q;
        stripePen.setWidthF(stripeWidth);
        if (q.style() != Qt::SolidLine) { // dashes keep their lengths in whole widths
            QList<qreal> pattern = q.dashPattern();
            for (qreal& d : pattern)
                d *= width / stripeWidth;
            stripePen.setDashPattern(pattern);
            stripePen.setDashOffset(q.dashOffset() * width / stripeWidth);
        }
        QList<QPair<QPolygonF, bool>> shifted; // polyline, closed
        for (const QPolygonF& line : lines) {
            const bool closed = line.size() > 2 && line.first() == line.last();
            // Inset: the stroke's middle runs half a width inside the figure's outline.
            double by = offset;
            if (pen.inset && closed)
                by += signedArea(line) > 0 ? width / 2 : -width / 2;
            shifted.append({by == 0 ? line : shiftedPolyline(line, by, closed), closed});
        }
        if (q.style() != Qt::SolidLine) {
            drawDashes(shifted, pen, stripePen, dashBudget);
            continue;
        }
        QPainterPath all;
        for (const auto& [line, closed] : shifted)
            all.addPath(polylinePath(line, closed));
        m_painter.fillPath(QPainterPathStroker(stripePen).createStroke(all), q.brush());
    }
    m_dashesDrawn += dashesLeft - dashBudget;
}

void EmfPlusPlayer::drawDashes(const QList<QPair<QPolygonF, bool>>& lines, const Pen& pen,
                               const QPen& q, double& budget) {
    const double width = q.widthF();
    QList<qreal> pattern = q.dashPattern();
    double period = 0;
    for (qreal& d : pattern)
        period += (d *= width);
    double length = 0;
    for (const auto& [line, closed] : lines)
        for (qsizetype i = 0; i + 1 < line.size(); ++i)
            length += QLineF(line[i], line[i + 1]).length();
    const double count =
        period > 0 ? length / period * double(pattern.size()) / 2 + double(lines.size()) : 0;
    if (pattern.size() < 2 || period <= 0 || count > budget) {
        // Dashes too many to draw one by one are left to Qt's dashing, round dash caps on each.
        QPainterPath all;
        for (const auto& [line, closed] : lines)
            all.addPath(polylinePath(line, closed));
        QPen dashed = q;
        if (pen.dashCap == 2)
            dashed.setCapStyle(Qt::RoundCap);
        m_painter.setPen(dashed);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPath(all);
        m_painter.setPen(Qt::NoPen);
        return;
    }
    budget -= count;

    // Dashes are drawn without caps, then given the line's cap where the line ends and the
    // dash cap elsewhere; the caps lie beyond the dashes, so that nothing is covered twice.
    QPainterPath bodies, caps;
    caps.setFillRule(Qt::WindingFill);
    const int lineCap = capNumber(q.capStyle());
    const auto addCap = [&](const QPolygonF& points, bool atStart, int cap) {
        const qsizetype n = points.size();
        const QPointF end = atStart ? points.first() : points.last();
        for (qsizetype i = 1; cap != 0 && i < n; ++i) {
            const QPointF d = end - points[atStart ? i : n - 1 - i];
            const double length = std::hypot(d.x(), d.y());
            if (length > 0) {
                caps.addPath(capShape(cap, end, d / length, width / 2));
                return;
            }
        }
    };
    for (const auto& [line, closed] : lines) {
        // Walk the line through the pattern, from the offset into it, collecting the dashes.
        struct Dash {
            QPolygonF points;
            bool startsLine = false, endsLine = false;
        };
        QList<Dash> dashes;
        double into = std::fmod(q.dashOffset() * width, period);
        if (into < 0)
            into += period;
        qsizetype index = 0;
        while (into >= pattern[index] && index + 1 < pattern.size())
            into -= pattern[index++];
        double left = pattern[index] - into;
        bool on = index % 2 == 0;
        Dash current{{}, on, false};
        if (on)
            current.points.append(line.first());
        for (qsizetype i = 0; i + 1 < line.size(); ++i) {
            const QPointF from = line[i], to = line[i + 1];
            const double segment = QLineF(from, to).length();
            double done = 0;
            while (segment - done > left) {
                done += left;
                const QPointF at = from + (to - from) * (done / segment);
                if (on) {
                    current.points.append(at);
                    dashes.append(current);
                    current = {};
                } else {
                    current = Dash{{at}, false, false};
                }
                on = !on;
                index = (index + 1) % pattern.size();
                left = pattern[index];
            }
            left -= segment - done;
            if (on)
                current.points.append(to);
        }
        if (on) {
            current.endsLine = true;
            dashes.append(current);
        }
        if (closed) {
            // A figure has no ends: a dash over its start continues from the last one.
            if (dashes.size() == 1 && dashes.first().startsLine && dashes.first().endsLine) {
                bodies.addPath(polylinePath(line, true));
                continue;
            }
            if (dashes.size() > 1 && dashes.first().startsLine && dashes.last().endsLine) {
                Dash joined = dashes.takeLast();
                joined.points += dashes.first().points.mid(1);
                dashes.first() = joined;
            }
            for (Dash& dash : dashes)
                dash.startsLine = dash.endsLine = false;
        }
        for (const Dash& dash : dashes) {
            if (dash.points.size() < 2)
                continue;
            bodies.addPath(polylinePath(dash.points, false));
            addCap(dash.points, true, dash.startsLine ? lineCap : pen.dashCap);
            addCap(dash.points, false, dash.endsLine ? lineCap : pen.dashCap);
        }
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(q.joinStyle());
    stroker.setMiterLimit(q.miterLimit());
    m_painter.fillPath(stroker.createStroke(bodies), q.brush());
    m_painter.fillPath(caps, q.brush());
}

void EmfPlusPlayer::drawEndCaps(const QPainterPath& path, const Pen& pen, double width) {
    // Caps point along the line at its first and last points, their size in pen widths; a
    // line thinner than a pixel sizes them as one pixel.
    const int count = path.elementCount();
    if (count < 2)
        return;
    if (width <= 0) {
        const double scale = std::sqrt(std::abs(m_painter.worldTransform().determinant()));
        width = scale > 0 ? 1 / scale : 1;
    }
    const auto at = [&](int i) { return QPointF(path.elementAt(i)); };
    const auto draw = [&](const EndCap& cap, QPointF end, QPointF from) {
        QPointF along = end - from;
        const double length = std::hypot(along.x(), along.y());
        if (length <= 0)
            return;
        along /= length;
        const QPointF across(-along.y(), along.x());
        const QPointF half = across * (cap.width * width / 2);
        const QPointF reach = along * (cap.height * width / 2);
        QPainterPath outline;
        switch (cap.shape) {
        case EndCap::Shape::Arrow: {
            const QPointF base = end - along * (cap.height * width);
            outline.addPolygon(
                {end, base + half, base + along * (cap.middleInset * width), base - half});
            break;
        }
        case EndCap::Shape::Square:
            outline.addPolygon(
                {end + reach + half, end + reach - half, end - reach - half, end - reach + half});
            break;
        case EndCap::Shape::Disc:
            outline.addEllipse(end, cap.width * width / 2, cap.width * width / 2);
            break;
        case EndCap::Shape::Diamond:
            outline.addPolygon({end + reach, end + half, end - reach, end - half});
            break;
        case EndCap::Shape::Path:
            outline = QTransform(across.x() * width, across.y() * width, along.x() * width,
                                 along.y() * width, end.x(), end.y())
                          .map(cap.path);
            break;
        }
        if (cap.shape != EndCap::Shape::Path)
            outline.closeSubpath();
        if (cap.filled)
            m_painter.fillPath(outline, pen.stroke.brush());
        else
            m_painter.drawPath(outline);
    };
    // The neighbours that give each end its direction: the first point elsewhere.
    int next = 1;
    while (next < count - 1 && at(next) == at(0))
        ++next;
    int previous = count - 2;
    while (previous > 0 && at(previous) == at(count - 1))
        --previous;
    if (pen.startCap)
        draw(*pen.startCap, at(0), at(next));
    if (pen.endCap)
        draw(*pen.endCap, at(count - 1), at(previous));
}
