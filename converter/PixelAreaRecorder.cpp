// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PixelAreaRecorder.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <climits>
#include <cmath>

class PixelAreaRecorder::Engine : public QPaintEngine {
public:
    Engine(QRect bounds, bool clipsItself)
        : QPaintEngine(AllFeatures), m_bounds(bounds), m_clipsItself(clipsItself) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags dirty = state.state();
        if (dirty & DirtyTransform)
            m_transform = state.transform();
        if (dirty & DirtyCompositionMode)
            m_readsOutput = state.compositionMode() != QPainter::CompositionMode_SourceOver;
        if (dirty & DirtyPen)
            m_pen = state.pen();
        if (dirty & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled | DirtyTransform))
            m_clipKnown = false;
    }

    void drawPath(const QPainterPath& path) override { drawn(path.boundingRect(), true); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        drawn(QPolygonF(QList<QPointF>(points, points + count)).boundingRect(), true);
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { drawn(r, false); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&,
                   Qt::ImageConversionFlags) override {
        drawn(r, false);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap&, const QPointF&) override {
        drawn(r, false);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        drawn(QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()),
              true);
    }

    QRegion areas;

private:
    // Records the drawing of a box in the painter's coordinates, stroked with the pen or not.
    void drawn(const QRectF& box, bool stroked) {
        QRectF device = m_transform.mapRect(box);
        // The pen reaches beyond the outline; text outlines and antialiasing a little more.
        double reach = 2;
        if (stroked && m_pen.style() != Qt::NoPen && !m_pen.isCosmetic())
            reach += m_pen.widthF() / 2 *
                     std::max(std::hypot(m_transform.m11(), m_transform.m12()),
                              std::hypot(m_transform.m21(), m_transform.m22()));
        device.adjust(-reach, -reach, reach, reach);
        const QRect touched = device.toAlignedRect() & m_bounds;
        if (touched.isEmpty())
            return;
        if (m_readsOutput) {
            areas += clip() & touched;
        } else if (!m_clipsItself) {
            const QRegion beyond = QRegion(touched) - clip();
            if (!beyond.isEmpty())
                areas += beyond;
        }
    }

    // The painter's clip in device pixels; all of the output when there is none.
    const QRegion& clip() {
        if (!m_clipKnown) {
            const QPainter* p = painter();
            m_clip =
                p && p->hasClipping()
                    ? QRegion(
                          p->combinedTransform().map(p->clipPath()).toFillPolygon().toPolygon()) &
                          m_bounds
                    : QRegion(m_bounds);
            m_clipKnown = true;
        }
        return m_clip;
    }

    const QRect m_bounds;
    const bool m_clipsItself;
    QTransform m_transform;
    QPen m_pen;
    bool m_readsOutput = false;
    bool m_clipKnown = false;
    QRegion m_clip;
};

PixelAreaRecorder::PixelAreaRecorder(const QPaintDevice& output, bool clipsItself)
    : m_engine(std::make_unique<Engine>(QRect(0, 0, output.width(), output.height()), clipsItself)),
      m_width(output.width()), m_height(output.height()), m_widthMM(output.widthMM()),
      m_heightMM(output.heightMM()), m_dpiX(output.logicalDpiX()), m_dpiY(output.logicalDpiY()),
      m_physicalDpiX(output.physicalDpiX()), m_physicalDpiY(output.physicalDpiY()),
      m_pixelRatio(output.devicePixelRatio()) {}

PixelAreaRecorder::~PixelAreaRecorder() = default;

QPaintEngine* PixelAreaRecorder::paintEngine() const {
    return m_engine.get();
}

QRegion PixelAreaRecorder::pixelAreas() const {
    return m_engine->areas;
}

int PixelAreaRecorder::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
        return m_width;
    case PdmHeight:
        return m_height;
    case PdmWidthMM:
        return m_widthMM;
    case PdmHeightMM:
        return m_heightMM;
    case PdmDpiX:
        return m_dpiX;
    case PdmDpiY:
        return m_dpiY;
    case PdmPhysicalDpiX:
        return m_physicalDpiX;
    case PdmPhysicalDpiY:
        return m_physicalDpiY;
    case PdmDevicePixelRatio:
        return int(m_pixelRatio);
    case PdmDevicePixelRatioScaled:
        return int(m_pixelRatio * devicePixelRatioFScale());
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    }
    return 0;
}
