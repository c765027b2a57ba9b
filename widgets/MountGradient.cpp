// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/MountGradient.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

int lerpChannel(int from, int to, int i, int n) {
    return qRound(from + (to - from) * double(i) / n);
}

// Whether ring i of n, drawn over area, fills every pixel of rect. Its corners are quarter
// ellipses; a pixel counts only with its centre well inside the true ellipse, a margin larger than
// the drawn curve's deviation from it.
bool ringCovers(const QRect& area, int i, int n, const QRect& rect) {
    const double insetX = double(qint64(i) * area.width() / (2 * n));
    const double insetY = double(qint64(i) * area.height() / (2 * n));
    const double rw = area.width() - 2 * insetX;
    const double rh = area.height() - 2 * insetY;
    const double radiusX = rw / 4.0 - 2.0;
    const double radiusY = rh / 4.0 - 2.0;
    if (radiusX <= 0 || radiusY <= 0)
        return false;
    const double left = area.x() + insetX;
    const double top = area.y() + insetY;
    const double right = left + rw - 1;
    const double bottom = top + rh - 1;
    // The shape is convex: it covers the rectangle when it covers its four corner pixels.
    for (const QPointF corner :
         {QPointF(rect.left(), rect.top()), QPointF(rect.right(), rect.top()),
          QPointF(rect.left(), rect.bottom()), QPointF(rect.right(), rect.bottom())}) {
        const QPointF c = corner + QPointF(0.5, 0.5);
        if (c.x() < left + 1 || c.x() > right - 1 || c.y() < top + 1 || c.y() > bottom - 1)
            return false;
        // The nearest point of the shape's inner cross, from which the corner arc is measured.
        const double nearestX = std::clamp(c.x(), left + rw / 4.0, right - rw / 4.0);
        const double nearestY = std::clamp(c.y(), top + rh / 4.0, bottom - rh / 4.0);
        const double dx = (c.x() - nearestX) / radiusX;
        const double dy = (c.y() - nearestY) / radiusY;
        if (dx * dx + dy * dy > 1.0)
            return false;
    }
    return true;
}

} // namespace

int mountGradientSteps(const QSize& size) {
    return std::min({100, size.width() / 2, size.height() / 2});
}

void paintMountGradient(QPainter& p, const QRect& area, const QColor& start, const QColor& end) {
    if (area.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(area, start);

    const int w = area.width();
    const int h = area.height();
    const int n = mountGradientSteps(area.size());
    // Rings that a later ring covers wherever the painter may paint are skipped: they would be
    // painted over. The rings are nested, so the first one to skip from is the last that covers.
    int first = 0;
    if (p.hasClipping() && p.transform().isIdentity()) {
        const QRect clip = p.clipBoundingRect().toAlignedRect();
        while (first < n && ringCovers(area, first + 1, n, clip))
            ++first;
    }
    for (int i = first; i <= n && n > 0; ++i) {
        // Inset by i/n of half the size; the ring then covers columns left .. right - 1 and rows
        // top .. bottom - 1, like a rectangle of the classic desktop API. The innermost one keeps
        // at least one pixel so the end colour shows at the centre.
        const int insetX = int(qint64(i) * w / (2 * n));
        const int insetY = int(qint64(i) * h / (2 * n));
        const int rw = std::max(w - 2 * insetX, 1);
        const int rh = std::max(h - 2 * insetY, 1);
        const QColor c(lerpChannel(start.red(), end.red(), i, n),
                       lerpChannel(start.green(), end.green(), i, n),
                       lerpChannel(start.blue(), end.blue(), i, n));
        const int x = area.x() + insetX;
        const int y = area.y() + insetY;
        if (rw <= 2 || rh <= 2) {
            // too small for a visible corner
            p.fillRect(x, y, rw, rh, c);
            continue;
        }
        p.setPen(QPen(c, 0));
        p.setBrush(c);
        // Corner ellipse of half the rectangle's width by half its height: radii of a quarter.
        // A cosmetic pen outlines w + 1 columns in Qt, hence the rectangle one pixel smaller.
        p.drawRoundedRect(QRectF(x, y, rw - 1, rh - 1), rw / 4.0, rh / 4.0);
    }
    p.restore();
}

MountGradient::MountGradient(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MountGradient::setStartColor(const QColor& c) {
    if (c == m_start)
        return;
    m_start = c;
    dropPreparedPart();
    m_cache = QImage();
    update();
}

void MountGradient::setEndColor(const QColor& c) {
    if (c == m_end)
        return;
    m_end = c;
    dropPreparedPart();
    m_cache = QImage();
    update();
}

void MountGradient::prepareShownPart() {
    dropPreparedPart();
    const QRect shown = parentWidget() ? rect() & QRect(-pos(), parentWidget()->size()) : rect();
    if (shown.isEmpty())
        return;
    m_prepared =
        std::async(std::launch::async, [size = size(), shown, start = m_start, end = m_end] {
            Rendering rendering{QImage(size, QImage::Format_RGB32), shown};
            QPainter painter(&rendering.image);
            painter.setClipRect(shown);
            paintMountGradient(painter, QRect(QPoint(), size), start, end);
            return rendering;
        });
}

void MountGradient::dropPreparedPart() {
    if (m_prepared.valid())
        m_prepared.get();
}

void MountGradient::paintEvent(QPaintEvent* event) {
    if (m_prepared.valid()) {
        Rendering prepared = m_prepared.get();
        if (prepared.image.size() == size()) {
            m_cache = std::move(prepared.image);
            m_cachedRegion = prepared.region;
        }
    }
    if (m_cache.size() != size()) {
        m_cache = QImage(size(), QImage::Format_RGB32);
        m_cachedRegion = QRegion();
    }
    const QRect missing = (event->region() - m_cachedRegion).boundingRect();
    if (!missing.isEmpty()) {
        // Every ring is drawn whole and clipped, so each pixel gets what a full rendering gives.
        QPainter cp(&m_cache);
        cp.setClipRect(missing);
        paintMountGradient(cp, rect(), m_start, m_end);
        m_cachedRegion += missing;
    }
    QPainter p(this);
    p.drawImage(event->rect(), m_cache, event->rect());
}
