// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PixelAreaRecorder.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {

// A mapped clip path of up to 256 elements is turned into an exact region; from 257 on its
// bounding rectangle stands in for it.
constexpr int MaxExactClipElements = 256;

// Qt's SVG writer fills with colours and linear and radial gradients alone: it leaves out
// textures (bitmap brushes, path gradients), hatches and conical gradients.
bool fillsWithPatterns(const QPaintDevice& output) {
    const QPaintEngine* engine = output.paintEngine();
    return !engine || engine->type() != QPaintEngine::SVG;
}

} // namespace

class PixelAreaRecorder::Engine : public QPaintEngine {
public:
    Engine(QRect bounds, bool clipsItself, bool fillsWithPatterns)
        : QPaintEngine(AllFeatures), m_bounds(bounds), m_clipsItself(clipsItself),
          m_fillsWithPatterns(fillsWithPatterns) {}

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
        if (dirty & DirtyBrush)
            m_brush = state.brush();
        // The clip is followed as the painter changes it, in device pixels: asking the painter
        // for its clip costs more than drawing.
        if (dirty & DirtyClipEnabled)
            m_clipEnabled = state.isClipEnabled();
        if (dirty & DirtyClipRegion)
            clipTo(state.clipOperation(), shapeOf(state.clipRegion(), state.transform()));
        if (dirty & DirtyClipPath)
            clipTo(state.clipOperation(), shapeOf(state.clipPath(), state.transform()));
    }

    void drawPath(const QPainterPath& path) override { drawn(path.boundingRect(), true, true); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        drawn(QPolygonF(QList<QPointF>(points, points + count)).boundingRect(), true,
              mode != PolylineMode);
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
    // Records the drawing of a box in the painter's coordinates, stroked with the pen or not,
    // filled with the brush or not.
    void drawn(const QRectF& box, bool stroked, bool filled = false) {
        QRectF device = m_transform.mapRect(box);
        // The pen reaches beyond the outline.
        if (stroked && m_pen.style() != Qt::NoPen) {
            const double reach =
                m_pen.isCosmetic() ? 1
                                   : m_pen.widthF() / 2 *
                                         std::max(std::hypot(m_transform.m11(), m_transform.m12()),
                                                  std::hypot(m_transform.m21(), m_transform.m22()));
            device.adjust(-reach, -reach, reach, reach);
        }
        const QRect touched = device.toAlignedRect() & m_bounds;
        if (touched.isEmpty())
            return;
        if (m_readsOutput || (filled && !m_fillsWithPatterns && !plainFill(m_brush.style()))) {
            // A little more, for the edges that antialiasing softens.
            areas += clip() & touched.adjusted(-2, -2, 2, 2);
        } else if (!m_clipsItself) {
            // A pixel beyond the clip is an edge's rounding, not drawing the clip leaves out.
            const QRegion inside = clip();
            const QRegion beyond = QRegion(touched) - inside.translated(-1, 0) -
                                   inside.translated(1, 0) - inside.translated(0, -1) -
                                   inside.translated(0, 1);
            if (!beyond.isEmpty())
                areas += beyond;
        }
    }

    // A fill an output without patterns draws all the same.
    static bool plainFill(Qt::BrushStyle style) {
        return style == Qt::NoBrush || style == Qt::SolidPattern ||
               style == Qt::LinearGradientPattern || style == Qt::RadialGradientPattern;
    }

    // The clip in device pixels; all of the output when there is none.
    QRegion clip() const { return m_clipEnabled && m_clip ? *m_clip : QRegion(m_bounds); }

    // Without an earlier clip an intersection acts like a replacement. An empty region is kept as
    // a clip that lets nothing through, unlike the unset optional, which means no clip.
    void clipTo(Qt::ClipOperation operation, const QRegion& shape) {
        if (operation == Qt::NoClip)
            m_clip.reset();
        else if (operation == Qt::IntersectClip && m_clip)
            m_clip = *m_clip & shape;
        else
            m_clip = shape & m_bounds;
    }

    // A region in device pixels; one moved without scaling stays exact, others (and paths of
    // many edges) count as the rectangle around them.
    QRegion shapeOf(const QRegion& region, const QTransform& transform) const {
        // Regions hold whole pixels, so the shift is rounded: 10.4 moves by 10.
        if (transform.type() <= QTransform::TxTranslate)
            return region.translated(int(std::lround(transform.dx())),
                                     int(std::lround(transform.dy())));
        return transform.mapRect(QRectF(region.boundingRect())).toAlignedRect();
    }
    QRegion shapeOf(const QPainterPath& path, const QTransform& transform) const {
        // Mapped before flattening, so curves are divided at their final size in device pixels.
        const QPainterPath shape = transform.map(path);
        if (shape.elementCount() <= MaxExactClipElements)
            return QRegion(shape.toFillPolygon().toPolygon(), shape.fillRule());
        return shape.boundingRect().toAlignedRect();
    }

    const QRect m_bounds;
    const bool m_clipsItself;
    const bool m_fillsWithPatterns;
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
    bool m_readsOutput = false;
    bool m_clipEnabled = true;
    // Kept while clipping is switched off, so switching it on again restores it.
    std::optional<QRegion> m_clip;
};

PixelAreaRecorder::PixelAreaRecorder(const QPaintDevice& output, bool clipsItself)
    : m_engine(std::make_unique<Engine>(QRect(0, 0, output.width(), output.height()), clipsItself,
                                        fillsWithPatterns(output))),
      m_width(output.width()), m_height(output.height()), m_widthMM(output.widthMM()),
      m_heightMM(output.heightMM()), m_dpiX(output.logicalDpiX()), m_dpiY(output.logicalDpiY()),
      m_physicalDpiX(output.physicalDpiX()), m_physicalDpiY(output.physicalDpiY()),
      m_pixelRatio(output.devicePixelRatio()) {}

// Defined here because the unique_ptr can delete an Engine only where that class is complete.
PixelAreaRecorder::~PixelAreaRecorder() = default;

QPaintEngine* PixelAreaRecorder::paintEngine() const {
    return m_engine.get();
}

// Returns a copy of what has been gathered so far; read it after the painter has ended.
QRegion PixelAreaRecorder::pixelAreas() const {
    return m_engine->areas;
}

// QPainter and font layout ask for these values, so differing answers would make text and pens
// come out at other sizes than on the output.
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
        // Whole numbers only, so a ratio of 1.5 reads as 1 here; the scaled metric below keeps the
        // fraction as 1.5 * 65536 = 98304.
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
