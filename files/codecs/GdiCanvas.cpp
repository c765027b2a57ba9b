/*
 * Carries out GDI drawing calls on a QPainter. The constructor gives the painter an identity
 * transform, so shapes are mapped here, from logical units through world, page and output
 * transforms to whole device pixels. Pens, brushes, fonts and palettes wait in a numbered table,
 * are selected by copy into the current state and read from there when drawing; saveDC and
 * restoreDC stack and bring back that state, clip included. After beginPath, calls such as lineTo
 * and polygon gather device points in one path, which a later call fills, strokes or turns into a
 * clip. The mapping must be set before drawing, as points are mapped on arrival.
 */
#include "files/codecs/GdiCanvas.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// Limits that keep a hostile file from costing unbounded time or memory.
constexpr int MaxSaveDepth = 1024;
// Bounds both the table size and the index of a single object, so one large index cannot make the
// table grow without limit.
constexpr int MaxObjects = 65536;
// In device pixels. It stays far inside the range of int, so the qRound calls on clamped values
// cannot overflow.
constexpr double MaxCoordinate = 1.0e7;
constexpr double MaxFontPixels = 4096;

// A pen style packs three fields: line style in the low four bits, end cap in 0x0f00, join in
// 0xf000. 0x2201 is thus line style 1 with a flat cap and a miter join.
constexpr int PS_STYLE_MASK = 0x0f, PS_NULL = 5, PS_INSIDEFRAME = 6, PS_USERSTYLE = 7,
              PS_ENDCAP_MASK = 0x0f00, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200,
              PS_JOIN_MASK = 0xf000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000;
// The alignments are values within a mask, not single flags: TA_CENTER (6) contains the bit of
// TA_RIGHT (2), so they must be compared after masking.
constexpr int TA_UPDATECP = 1, TA_HMASK = 6, TA_RIGHT = 2, TA_CENTER = 6, TA_VMASK = 24,
              TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr quint32 ETO_OPAQUE = 2, ETO_CLIPPED = 4;
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

// GDI's 8 x 8 hatch patterns, one byte a row, most significant bit leftmost.
constexpr uchar HatchBits[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00}, // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0xff, 0x08}, // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // diagonal cross
};

// Scales and shifts `from` onto `to`: x from 10 to 30 onto 0 to 100 gives sx = 5 and a shift of 0
// - 10 * 5 = -50. A side of zero length gets scale 1 instead of a division by zero.
QTransform rectMap(const QRectF& from, const QRectF& to) {
    const double sx = from.width() != 0 ? to.width() / from.width() : 1;
    const double sy = from.height() != 0 ? to.height() / from.height() : 1;
    return QTransform(sx, 0, 0, sy, to.x() - from.x() * sx, to.y() - from.y() * sy);
}

double clampCoord(double v) {
    // NaN and infinity become 0, because std::clamp would let a NaN through.
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -MaxCoordinate, MaxCoordinate);
}

// Whole pixels make shapes that share a logical edge meet on the same device edge, without gaps
// from rounding later on.
QPointF snap(QPointF p) {
    return QPointF(std::round(clampCoord(p.x())), std::round(clampCoord(p.y())));
}

// Modes 1 and 16 are plain black and white, which qtPen() and qtBrush() supply as the colour; 11
// leaves the picture alone and is stopped by nullPen() and fillDevice(). With 13, the plain copy,
// they end up in the default.
QPainter::CompositionMode rop2Mode(int rop) {
    switch (rop) {
    case 2:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3:
        return QPainter::RasterOp_NotSourceAndDestination;
    case 4:
        return QPainter::RasterOp_NotSource;
    case 5:
        return QPainter::RasterOp_SourceAndNotDestination;
    case 6:
        return QPainter::RasterOp_NotDestination;
    case 7:
        return QPainter::RasterOp_SourceXorDestination;
    case 8:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9:
        return QPainter::RasterOp_SourceAndDestination;
    case 10:
        return QPainter::RasterOp_NotSourceXorDestination;
    case 12:
        return QPainter::RasterOp_NotSourceOrDestination;
    case 14:
        return QPainter::RasterOp_SourceOrNotDestination;
    case 15:
        return QPainter::RasterOp_SourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// Parametric angle in degrees (counter-clockwise on screen) of the ray towards p.
double ellipseAngle(const QRectF& box, QPointF p) {
    const QPointF c = box.center();
    const double rx = box.width() / 2, ry = box.height() / 2;
    if (rx == 0 || ry == 0)
        return 0;
    // Dividing by the radii gives the angle arcTo() expects rather than the visible one: in a 200
    // x 100 box the corner at the upper right is at 45 degrees, though the ray to it rises by
    // about 27. The minus turns y upwards.
    return qRadiansToDegrees(std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx));
}

} // namespace

// Keeps a reference to the painter, which must outlive this object: the destructor restores what
// is saved here.
GdiCanvas::GdiCanvas(QPainter& painter, const QRect& target) : mPainter(painter) {
    mPainter.save();
    mPainterTransform = painter.worldTransform();
    mTargetRect = target;
    mOutput = mPainterTransform;
    const QRegion targetRegion(mPainterTransform.mapRect(QRectF(target)).toAlignedRect());
    // clipPath() answers in the painter's logical coordinates, so it has to be read and mapped
    // before the transform is reset below. The result bounds later clips in applyClip().
    if (painter.hasClipping())
        mBaseClip = targetRegion &
                    QRegion(mPainterTransform.map(painter.clipPath()).toFillPolygon().toPolygon());
    else
        mBaseClip = targetRegion;
    // GDI shapes have hard pixel edges; smoothing would blur the one-pixel outlines and blend
    // colours under the raster operations.
    mPainter.setRenderHint(QPainter::Antialiasing, false);
    mPainter.setRenderHint(QPainter::TextAntialiasing, false);
    mPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // From here on the painter takes device pixels. The caller's transform lives on in mOutput,
    // and leaving it in place as well would apply it twice.
    mPainter.setWorldTransform(QTransform());
    // The drawing code dereferences these pointers unchecked, so the state starts with default
    // objects and selection replaces them without leaving a null.
    mState.pen = std::make_shared<Pen>();
    mState.brush = std::make_shared<Brush>();
    mState.font = std::make_shared<Font>();
    mState.palette = std::make_shared<Palette>();
    updateTransform();
    applyClip();
}

GdiCanvas::~GdiCanvas() {
    mPainter.restore();
}

// `frame` is the part of the reference device, in its pixels, that fills the target: a frame 400
// wide on a target 200 wide halves the output. `pixelsPerMm` feeds the fixed-scale map modes in
// pageTransform().
void GdiCanvas::setReferenceDevice(QSizeF pixelsPerMm, const QRectF& frame) {
    mPixelsPerMm = pixelsPerMm;
    mOutput = rectMap(frame, mTargetRect) * mPainterTransform;
    updateTransform();
}

// Ties the window to the target for good: from now on setMapMode() and the viewport setters return
// without effect, while window origin and extent still change the mapping.
void GdiCanvas::setWindowMappedToTarget(const QRectF& window) {
    mTargetWindow = window;
    mState.mapMode = 8;
    mState.windowOrg = window.topLeft();
    mState.windowExt = window.size();
    updateTransform();
}

QTransform GdiCanvas::pageTransform() const {
    const State& s = mState;
    // mTargetWindow serves here as a switch. The rectangle mapped comes from the state, so later
    // window changes and restoreDC() take effect.
    if (mTargetWindow) {
        const QRectF window(s.windowOrg, s.windowExt);
        return rectMap(window, mTargetRect);
    }
    double sx = 1, sy = 1;
    double mm = 0;
    // Modes 2 to 6 have a fixed size for a logical unit: 0.1 mm, 0.01 mm, 0.01 inch, 0.001 inch
    // and 1/1440 inch, given here in millimetres.
    switch (s.mapMode) {
    case 2:
        mm = 0.1;
        break;
    case 3:
        mm = 0.01;
        break;
    case 4:
        mm = 0.254;
        break;
    case 5:
        mm = 0.0254;
        break;
    case 6:
        mm = 25.4 / 1440;
        break;
    case 7:
    case 8:
        sx = s.windowExt.width() != 0 ? s.viewportExt.width() / s.windowExt.width() : 1;
        sy = s.windowExt.height() != 0 ? s.viewportExt.height() / s.windowExt.height() : 1;
        // Mode 7 keeps proportions by taking the smaller scale for both axes, with each axis's own
        // direction: 2 and -3 become 2 and -2.
        if (s.mapMode == 7) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        break;
    }
    // In the fixed-size modes y grows upwards, hence the minus: at 4 pixels per mm and 0.1 mm a
    // unit, y = 100 lies 40 pixels above the origin.
    if (mm > 0) {
        sx = mm * mPixelsPerMm.width();
        sy = -mm * mPixelsPerMm.height();
    }
    // Sends the window origin to the viewport origin: x becomes (x - windowOrg.x) * sx +
    // viewportOrg.x.
    return QTransform(sx, 0, 0, sy, s.viewportOrg.x() - s.windowOrg.x() * sx,
                      s.viewportOrg.y() - s.windowOrg.y() * sy);
}

// Must follow a change to the world transform, map mode, window, viewport or output, as drawing
// uses the stored product. QTransform applies the left factor first: world, then page, then
// output. With a target window the page step already ends in the target, so the frame mapping in
// mOutput is left out.
void GdiCanvas::updateTransform() {
    const QTransform page =
        mTargetWindow ? pageTransform() * mPainterTransform : pageTransform() * mOutput;
    mTransform = mState.world * page;
}

QPointF GdiCanvas::map(QPointF p) const {
    return snap(mTransform.map(p));
}

// Qt stores a cubic as a curve element followed by two data elements, so a curve takes three
// elements at once and the index skips the other two. Control points are snapped like end points.
QPainterPath GdiCanvas::mapPath(const QPainterPath& path) const {
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p = map(QPointF(e.x, e.y));
        if (e.isMoveTo()) {
            out.moveTo(p);
        } else if (e.isLineTo()) {
            out.lineTo(p);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            out.cubicTo(p, map(QPointF(c2.x, c2.y)), map(QPointF(end.x, end.y)));
            i += 2;
        }
    }
    return out;
}

// One factor for pen widths and dashes, the root of the area scale: 2 across and 8 down give 4. A
// mirrored mapping has a negative determinant, hence std::abs.
double GdiCanvas::scale() const {
    return std::sqrt(
        std::abs(mTransform.m11() * mTransform.m22() - mTransform.m12() * mTransform.m21()));
}

// ---- state ----

void GdiCanvas::setMapMode(int mode) {
    if (mode < 1 || mode > 8 || mTargetWindow)
        return;
    mState.mapMode = mode;
    updateTransform();
}

void GdiCanvas::setWindowOrg(QPointF org) {
    mState.windowOrg = org;
    updateTransform();
}

void GdiCanvas::setWindowExt(QSizeF ext) {
    // A zero extent would leave no scale to compute, so the last usable one stays in force.
    if (ext.width() == 0 || ext.height() == 0)
        return;
    mState.windowExt = ext;
    updateTransform();
}

void GdiCanvas::setViewportOrg(QPointF org) {
    if (mTargetWindow)
        return;
    mState.viewportOrg = org;
    updateTransform();
}

void GdiCanvas::setViewportExt(QSizeF ext) {
    if (mTargetWindow || ext.width() == 0 || ext.height() == 0)
        return;
    mState.viewportExt = ext;
    updateTransform();
}

void GdiCanvas::offsetWindowOrg(QPointF d) {
    setWindowOrg(mState.windowOrg + d);
}
void GdiCanvas::offsetViewportOrg(QPointF d) {
    setViewportOrg(mState.viewportOrg + d);
}

// Multiplies before dividing: an extent of 100 with 3 and 2 becomes 150. A product of zero is
// turned down by setWindowExt().
void GdiCanvas::scaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0)
        return;
    setWindowExt(
        QSizeF(mState.windowExt.width() * xNum / xDen, mState.windowExt.height() * yNum / yDen));
}

void GdiCanvas::scaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0)
        return;
    setViewportExt(QSizeF(mState.viewportExt.width() * xNum / xDen,
                          mState.viewportExt.height() * yNum / yDen));
}

void GdiCanvas::setWorldTransform(const QTransform& t) {
    // draw() inverts the combined transform to find the current position, so a matrix without an
    // inverse is ignored. One infinite or NaN term makes the whole sum non-finite, so a single
    // test covers the six terms.
    if (!t.isInvertible() ||
        !std::isfinite(t.m11() + t.m12() + t.m21() + t.m22() + t.dx() + t.dy()))
        return;
    mState.world = t;
    updateTransform();
}

void GdiCanvas::modifyWorldTransform(const QTransform& t, int mode) {
    switch (mode) {
    case 1:
        setWorldTransform(QTransform());
        break; // MWT_IDENTITY
    // The new transform acts before the current one here and after it in mode 3; the two differ as
    // soon as scaling or rotation meets a shift.
    case 2:
        setWorldTransform(t * mState.world);
        break; // MWT_LEFTMULTIPLY
    case 3:
        setWorldTransform(mState.world * t);
        break; // MWT_RIGHTMULTIPLY
    case 4:
        setWorldTransform(t);
        break; // MWT_SET
    default:
        break;
    }
}

void GdiCanvas::saveDC() {
    // Saves beyond the limit are ignored, so restores that count levels see the capped stack.
    if (mStack.size() >= MaxSaveDepth)
        return;
    mStack.push_back(mState);
}

void GdiCanvas::restoreDC(int which) {
    // Negative: relative to the current level; positive: an absolute level.
    qsizetype keep;
    // With three saved states, -1 gives index 2, the latest, and 1 gives index 0, the first. 0
    // gives -1 and is ignored, as is a level that does not exist.
    if (which < 0)
        keep = qsizetype(mStack.size()) + which;
    else
        keep = which - 1;
    if (keep < 0 || keep >= qsizetype(mStack.size()))
        return;
    // The restored state and those saved after it leave the stack. The derived transform and the
    // painter's clip are not in the saved state, so both are made anew.
    mState = mStack[size_t(keep)];
    mStack.resize(size_t(keep));
    updateTransform();
    applyClip();
}

// ---- objects ----

void GdiCanvas::setTableSize(int size) {
    // Replaces the whole table with empty slots; objects stored before are gone, but selected
    // copies stay in use.
    mObjects.assign(size_t(std::clamp(size, 0, MaxObjects)), Object{});
}

void GdiCanvas::setObject(quint32 index, Object object) {
    if (index >= MaxObjects)
        return;
    if (index >= mObjects.size())
        mObjects.resize(index + 1);
    mObjects[index] = std::move(object);
}

void GdiCanvas::addObject(Object object) {
    // Takes the lowest free slot, as WMF numbers its objects: later calls name an object by that
    // index, so reusing a deleted slot first is needed for the numbers to match. A full table
    // drops the object.
    for (auto& slot : mObjects) {
        if (std::holds_alternative<std::monostate>(slot)) {
            slot = std::move(object);
            return;
        }
    }
    if (mObjects.size() < MaxObjects)
        mObjects.push_back(std::move(object));
}

// The pointer leads into the table and holds until the table is next resized.
const GdiCanvas::Object* GdiCanvas::object(quint32 index) const {
    return index < mObjects.size() ? &mObjects[index] : nullptr;
}

void GdiCanvas::selectObject(quint32 index) {
    // The top bit marks a stock object: 0x80000005 selects stock object 5, the null brush, and
    // does not touch the table.
    if (index & 0x80000000u) {
        selectStockObject(index & 0x7fffffffu);
        return;
    }
    const Object* o = object(index);
    if (!o)
        return;
    // The state gets a copy, so deleting or replacing the table entry leaves the selected object
    // as it was. An empty slot matches none of the types and changes nothing.
    if (auto* p = std::get_if<Pen>(o))
        mState.pen = std::make_shared<Pen>(*p);
    else if (auto* b = std::get_if<Brush>(o))
        mState.brush = std::make_shared<Brush>(*b);
    else if (auto* f = std::get_if<Font>(o))
        mState.font = std::make_shared<Font>(*f);
    else if (auto* pal = std::get_if<Palette>(o))
        mState.palette = std::make_shared<Palette>(*pal);
}

void GdiCanvas::selectStockObject(quint32 id) {
    auto solidBrush = [&](QColor c) {
        Brush b;
        b.color = c;
        mState.brush = std::make_shared<Brush>(b);
    };
    auto pen = [&](QColor c, int style) {
        Pen p;
        p.color = c;
        p.style = style;
        mState.pen = std::make_shared<Pen>(p);
    };
    // Brushes are 0 to 5 and 18, pens 6 to 8 and 19, fonts 10 to 14, 16 and 17, the palette 15.
    // The stock fonts share the default font; an unknown number keeps the selection.
    switch (id) {
    case 0:
        solidBrush(Qt::white);
        break;
    case 1:
        solidBrush(QColor(192, 192, 192));
        break;
    case 2:
        solidBrush(QColor(128, 128, 128));
        break;
    case 3:
        solidBrush(QColor(64, 64, 64));
        break;
    case 4:
        solidBrush(Qt::black);
        break;
    case 5: {
        Brush b;
        b.kind = Brush::Kind::Null;
        mState.brush = std::make_shared<Brush>(b);
        break;
    }
    case 6:
        pen(Qt::white, 0);
        break;
    case 7:
        pen(Qt::black, 0);
        break;
    case 8:
        pen(Qt::black, PS_NULL);
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        mState.font = std::make_shared<Font>();
        break;
    case 15:
        mState.palette = std::make_shared<Palette>();
        break;
    case 18:
        solidBrush(Qt::white);
        break;
    case 19:
        pen(Qt::black, 0);
        break;
    default:
        break;
    }
}

// Empties the slot without moving the others, so their indices stay valid and addObject() can fill
// it again.
void GdiCanvas::deleteObject(quint32 index) {
    if (index < mObjects.size())
        mObjects[index] = Object{};
}

QColor GdiCanvas::paletteColor(int index) const {
    const auto& colors = mState.palette->colors;
    if (index >= 0 && index < colors.size())
        return QColor(colors[index]);
    return Qt::black;
}

// ---- pens and brushes ----

bool GdiCanvas::nullPen() const {
    // Mode 11 leaves the destination unchanged, so it counts as having no pen.
    return (mState.pen->style & PS_STYLE_MASK) == PS_NULL || mState.rop2 == 11;
}

QPen GdiCanvas::qtPen() const {
    const Pen& p = *mState.pen;
    QPen pen(p.color);
    const double width = p.width * scale();
    const int style = p.style & PS_STYLE_MASK;
    // A pen 3 units wide at scale 0.4 is 1.2 pixels and becomes a one-pixel line; from 1.5 pixels
    // on the real width, caps and joins are used.
    const bool cosmetic = width < 1.5;
    if (cosmetic) {
        // One device pixel, the last point of a line left out.
        pen.setWidth(0);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    } else {
        pen.setWidthF(std::min(width, MaxCoordinate));
        const int cap = p.style & PS_ENDCAP_MASK, join = p.style & PS_JOIN_MASK;
        pen.setCapStyle(cap == PS_ENDCAP_SQUARE ? Qt::SquareCap
                        : cap == PS_ENDCAP_FLAT ? Qt::FlatCap
                                                : Qt::RoundCap);
        pen.setJoinStyle(join == PS_JOIN_BEVEL   ? Qt::BevelJoin
                         : join == PS_JOIN_MITER ? Qt::MiterJoin
                                                 : Qt::RoundJoin);
    }
    // Qt measures dashes in pen widths. For the one-pixel pen the numbers are therefore pixels, 18
    // on and 6 off; a wide pen uses short multiples of its width.
    switch (style) {
    case 1:
        pen.setDashPattern(cosmetic ? QList<qreal>{18, 6} : QList<qreal>{3, 1});
        break;
    case 2:
        pen.setDashPattern(cosmetic ? QList<qreal>{3, 3} : QList<qreal>{1, 1});
        break;
    case 3:
        pen.setDashPattern(cosmetic ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1});
        break;
    case 4:
        pen.setDashPattern(cosmetic ? QList<qreal>{9, 3, 3, 3, 3, 3}
                                    : QList<qreal>{3, 1, 1, 1, 1, 1});
        break;
    case 8:
        pen.setDashPattern({1, 1});
        break;
    // Brings user dashes to pixels and then to pen widths: length 10 at scale 2 with a 4-pixel pen
    // is 20 / 4 = 5. The floor of 0.5 keeps a zero dash from vanishing, and an odd list repeats
    // its last entry since Qt wants pairs.
    case PS_USERSTYLE: {
        QList<qreal> dashes;
        const double unit = std::max(width, 1.0);
        for (qreal d : p.userDashes)
            dashes.append(std::max(d * scale() / unit, 0.5));
        if (dashes.size() % 2)
            dashes.append(dashes.last());
        if (!dashes.isEmpty())
            pen.setDashPattern(dashes);
        break;
    }
    default:
        break;
    }
    // These two modes ignore the pen's colour; rop2Mode() paints them as plain source.
    if (mState.rop2 == 1)
        pen.setColor(Qt::black);
    else if (mState.rop2 == 16)
        pen.setColor(Qt::white);
    return pen;
}

QBrush GdiCanvas::qtBrush(const Brush& b) const {
    QColor color = b.color;
    if (mState.rop2 == 1)
        color = Qt::black;
    else if (mState.rop2 == 16)
        color = Qt::white;
    switch (b.kind) {
    case Brush::Kind::Null:
        return Qt::NoBrush;
    case Brush::Kind::Solid:
        return QBrush(color);
    case Brush::Kind::Hatch: {
        QImage tile(8, 8, QImage::Format_ARGB32);
        const QRgb fg = color.rgb();
        // In background mode 2 the gaps of a hatch are filled with the background colour;
        // otherwise the zero pixel is transparent and the picture shows through.
        const QRgb bg = mState.bkMode == 2 ? mState.bkColor.rgb() : 0;
        const int hatch = std::clamp(b.hatch, 0, 5);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                tile.setPixel(x, y, (HatchBits[hatch][y] >> (7 - x)) & 1 ? fg : bg);
        return QBrush(tile);
    }
    case Brush::Kind::Pattern:
        if (b.pattern.isNull())
            return QBrush(color);
        return QBrush(b.pattern);
    }
    return Qt::NoBrush;
}

void GdiCanvas::setCompositionForRop2() {
    mPainter.setCompositionMode(rop2Mode(mState.rop2));
}

// Expects a path already in device pixels. The mode goes back to SourceOver afterwards because
// other calls, such as setPixel() and gradientRect(), paint without setting one.
void GdiCanvas::fillDevice(const QPainterPath& device, const Brush& brush) {
    if (brush.kind == Brush::Kind::Null || mState.rop2 == 11)
        return;
    setCompositionForRop2();
    // Anchors patterns to the device origin, so neighbouring fills with the same hatch line up.
    mPainter.setBrushOrigin(0, 0);
    mPainter.fillPath(device, qtBrush(brush));
    mPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void GdiCanvas::strokeDevice(const QPainterPath& device) {
    if (nullPen())
        return;
    setCompositionForRop2();
    mPainter.strokePath(device, qtPen());
    mPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The common end of the shape calls. While a path is open nothing is painted and `fill` and
// `stroke` have no effect: the mapped shape joins the path, and its last point is mapped back to
// logical units as the current position.
void GdiCanvas::draw(const QPainterPath& logical, bool fill, bool stroke) {
    QPainterPath device = mapPath(logical);
    device.setFillRule(mState.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    if (mInPath) {
        mPath.addPath(device);
        if (!device.isEmpty())
            mState.current = mTransform.inverted().map(device.currentPosition());
        return;
    }
    if (fill)
        fillDevice(device, *mState.brush);
    if (stroke)
        strokeDevice(device);
}

// ---- lines and shapes ----

void GdiCanvas::moveTo(QPointF p) {
    // Outside a path the point is just remembered in logical units; it is mapped when a line
    // starts from it, by the transform in force then.
    mState.current = p;
    if (mInPath)
        mPath.moveTo(map(p));
}

void GdiCanvas::lineTo(QPointF p) {
    if (mInPath) {
        // An empty QPainterPath would start its first line at (0, 0), so the path is opened at the
        // current position first. The other "To" calls do the same.
        if (mPath.elementCount() == 0)
            mPath.moveTo(map(mState.current));
        mPath.lineTo(map(p));
    } else {
        QPainterPath path(mState.current);
        path.lineTo(p);
        draw(path, false, true);
    }
    mState.current = p;
}

void GdiCanvas::polyline(const QPolygonF& points) {
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(points);
    draw(path, false, true);
}

void GdiCanvas::polylineTo(const QPolygonF& points) {
    if (points.isEmpty())
        return;
    if (mInPath) {
        if (mPath.elementCount() == 0)
            mPath.moveTo(map(mState.current));
        for (QPointF p : points)
            mPath.lineTo(map(p));
    } else {
        QPolygonF all;
        all << mState.current << points;
        polyline(all);
    }
    mState.current = points.last();
}

void GdiCanvas::polyBezier(const QPolygonF& points) {
    if (points.size() < 4)
        return;
    QPainterPath path(points[0]);
    // One start point, then three points a curve. Left-over points are skipped: of 8 points, 7
    // make two curves and the last is unused.
    for (qsizetype i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    draw(path, false, true);
}

void GdiCanvas::polyBezierTo(const QPolygonF& points) {
    if (points.size() < 3)
        return;
    if (mInPath) {
        if (mPath.elementCount() == 0)
            mPath.moveTo(map(mState.current));
        for (qsizetype i = 0; i + 2 < points.size(); i += 3)
            mPath.cubicTo(map(points[i]), map(points[i + 1]), map(points[i + 2]));
    } else {
        QPolygonF all;
        all << mState.current << points;
        polyBezier(all);
    }
    // The end of the last whole curve: 7 points make two curves, and 7 / 3 * 3 - 1 = 5 is the
    // index of the second one's end.
    mState.current = points[((points.size() / 3) * 3) - 1];
}

void GdiCanvas::polygon(const QPolygonF& points) {
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    draw(path, true, true);
}

void GdiCanvas::polyPolygon(const std::vector<QPolygonF>& polygons) {
    // The polygons share one path so that the fill mode sees them together; filled one by one, an
    // inner polygon could not cut a hole.
    QPainterPath path;
    for (const QPolygonF& poly : polygons) {
        if (poly.size() < 2)
            continue;
        path.addPolygon(poly);
        path.closeSubpath();
    }
    draw(path, true, true);
}

void GdiCanvas::polyPolyline(const std::vector<QPolygonF>& polylines) {
    for (const QPolygonF& poly : polylines)
        polyline(poly);
}

void GdiCanvas::rectangle(const QRectF& box) {
    const QRectF r = box.normalized();
    // The pixel-exact way below maps just two corners, which describes the box only while its
    // sides stay parallel to the axes.
    if (mInPath || mTransform.isRotating()) {
        QPainterPath path;
        path.addRect(r);
        draw(path, true, true);
        return;
    }
    // GDI covers columns left .. right - 1 with the outline inside; without a pen the fill
    // is one pixel smaller.
    const QRectF d = QRectF(map(r.topLeft()), map(r.bottomRight())).normalized();
    QPainterPath fill;
    // For a box from 0 to 10 the fill covers columns 0 to 9, and the outline, drawn at 0 and 9,
    // lies on its border pixels.
    fill.addRect(nullPen() ? d.adjusted(0, 0, -1, -1) : d);
    fillDevice(fill, *mState.brush);
    if (!nullPen()) {
        QPainterPath outline;
        // Qt centres a stroke on its path. Moving the path in by half the width keeps an
        // inside-frame pen within the box: a 4-pixel pen is inset by 2.
        const double inset = (mState.pen->style & PS_STYLE_MASK) == PS_INSIDEFRAME
                                 ? mState.pen->width * scale() / 2
                                 : 0;
        outline.addRect(d.adjusted(inset, inset, -1 - inset, -1 - inset));
        strokeDevice(outline);
    }
}

void GdiCanvas::roundRect(const QRectF& box, QSizeF corner) {
    const QRectF r = box.normalized();
    QPainterPath path;
    // `corner` is the full size of the corner ellipse, while Qt takes its radii, hence the halves.
    path.addRoundedRect(r, std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    draw(path, true, true);
}

void GdiCanvas::ellipse(const QRectF& box) {
    const QRectF r = box.normalized();
    if (mInPath || mTransform.isRotating()) {
        QPainterPath path;
        path.addEllipse(r);
        draw(path, true, true);
        return;
    }
    const QRectF d = QRectF(map(r.topLeft()), map(r.bottomRight())).normalized();
    QPainterPath fill;
    // Right and bottom edges are outside the shape, as in rectangle(), so both fill and outline
    // use a box one pixel smaller.
    fill.addEllipse(d.adjusted(0, 0, -1, -1));
    fillDevice(fill, *mState.brush);
    strokeDevice(fill);
}

void GdiCanvas::arc(ArcKind kind, const QRectF& box, QPointF start, QPointF end) {
    const QRectF r = box.normalized();
    if (r.isEmpty())
        return;
    const double a0 = ellipseAngle(r, start), a1 = ellipseAngle(r, end);
    double sweep;
    if (mState.arcDirection == 2) { // clockwise
        // The added 720 keeps the dividend positive, as the difference of two angles lies within
        // 360 either way. From 90 to 0 degrees this gives -90 clockwise, and 270 in the other
        // branch. Equal angles mean the whole ellipse, not an empty arc.
        sweep = -std::fmod(a0 - a1 + 720.0, 360.0);
        if (sweep == 0)
            sweep = -360;
    } else {
        sweep = std::fmod(a1 - a0 + 720.0, 360.0);
        if (sweep == 0)
            sweep = 360;
    }
    QPainterPath path;
    switch (kind) {
    case ArcKind::Arc:
        path.arcMoveTo(r, a0);
        path.arcTo(r, a0, sweep);
        draw(path, false, true);
        break;
    case ArcKind::ArcTo: {
        path.moveTo(mState.current);
        // A scratch path, used to find the point where the arc begins, so that a line can lead
        // there from the current position.
        QPainterPath arcPath;
        arcPath.arcMoveTo(r, a0);
        path.lineTo(arcPath.currentPosition());
        path.arcTo(r, a0, sweep);
        const QPointF last = path.currentPosition();
        // draw() would add the arc as a figure of its own; connectPath() continues the open
        // figure, so a later closeFigure() closes it as one.
        if (mInPath) {
            QPainterPath device = mapPath(path);
            if (mPath.elementCount() == 0)
                mPath.moveTo(device.elementAt(0));
            mPath.connectPath(device);
        } else {
            draw(path, false, true);
        }
        mState.current = last;
        break;
    }
    case ArcKind::Chord:
        path.arcMoveTo(r, a0);
        path.arcTo(r, a0, sweep);
        path.closeSubpath();
        draw(path, true, true);
        break;
    case ArcKind::Pie:
        // Starting at the centre lets arcTo() add the first radius and closeSubpath() the second.
        path.moveTo(r.center());
        path.arcTo(r, a0, sweep);
        path.closeSubpath();
        draw(path, true, true);
        break;
    }
}

void GdiCanvas::setPixel(QPointF p, QColor color) {
    // Paints one device pixel whatever the scale, at once and without the raster mode.
    const QPointF d = map(p);
    mPainter.fillRect(QRectF(d, QSizeF(1, 1)), color);
}

QRegion GdiCanvas::regionFromDevice(const QRegion& deviceRegion) const {
    // Regions come in the reference device's pixels (EMF) or logical units (WMF).
    const QTransform t = mTargetWindow ? mTransform : mOutput;
    QRegion out;
    for (const QRect& r : deviceRegion) {
        const QRectF m = t.mapRect(QRectF(r));
        // QRect's second corner is inclusive, hence the -1: a mapped span from 0 to 10 becomes
        // pixels 0 to 9, and adjoining rectangles do not overlap.
        out += QRect(QPoint(qRound(clampCoord(m.left())), qRound(clampCoord(m.top()))),
                     QPoint(qRound(clampCoord(m.right())) - 1, qRound(clampCoord(m.bottom())) - 1));
    }
    return out;
}

void GdiCanvas::fillRegion(const QRegion& deviceRegion, const Brush& brush) {
    QPainterPath path;
    path.addRegion(regionFromDevice(deviceRegion));
    fillDevice(path, brush);
}

void GdiCanvas::patBlt(const QRectF& box, quint32 rop) {
    const QRectF d = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
    // Bits 16 to 23 hold the raster operation: 0x00F00021 gives 0xf0, the plain brush copy of the
    // default branch. 0x55 inverts the destination, so its fill colour has no influence, and 0xaa
    // leaves the picture as it is.
    const int code = int((rop >> 16) & 0xff);
    switch (code) {
    case 0x00:
        mPainter.fillRect(d, Qt::black);
        break;
    case 0xff:
        mPainter.fillRect(d, Qt::white);
        break;
    case 0x55:
        mPainter.setCompositionMode(QPainter::RasterOp_NotDestination);
        mPainter.fillRect(d, Qt::black);
        break;
    case 0x5a:
        mPainter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        mPainter.setBrushOrigin(0, 0);
        mPainter.fillRect(d, qtBrush(*mState.brush));
        break;
    case 0xaa:
        break;
    default:
        if (mState.brush->kind != Brush::Kind::Null) {
            mPainter.setBrushOrigin(0, 0);
            mPainter.fillRect(d, qtBrush(*mState.brush));
        }
        break;
    }
    mPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void GdiCanvas::gradientRect(const QRectF& box, QColor from, QColor to, bool vertical) {
    const QRectF d = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
    // The box is normalised first, so `from` lies at the left or top edge on the device even when
    // the mapping is mirrored.
    QLinearGradient g(d.topLeft(), vertical ? d.bottomLeft() : d.topRight());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    mPainter.fillRect(d, g);
}

void GdiCanvas::gradientTriangle(const QPolygonF& triangle, const QColor colors[3]) {
    // Shaded as the mean of its corners: a flat approximation of the smooth blend.
    QPainterPath path;
    path.addPolygon(triangle);
    path.closeSubpath();
    const QColor mean((colors[0].red() + colors[1].red() + colors[2].red()) / 3,
                      (colors[0].green() + colors[1].green() + colors[2].green()) / 3,
                      (colors[0].blue() + colors[1].blue() + colors[2].blue()) / 3);
    mPainter.fillPath(mapPath(path), mean);
}

// ---- text ----

void GdiCanvas::textOut(QPointF ref, const QString& text, const QList<qreal>& dx, quint32 options,
                        const QRectF& box) {
    if (mInPath)
        return;
    const Font& f = *mState.font;
    const QTransform& t = mTransform;
    const double sx = std::hypot(t.m11(), t.m12());
    const double sy = std::hypot(t.m21(), t.m22());
    // Written as !(sx > 0) so that NaN is turned away too; sx is a divisor further down.
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy))
        return;

    // With TA_UPDATECP the text starts at the current position and `ref` is ignored; the position
    // then moves past the text at the end.
    const bool updateCp = mState.textAlign & TA_UPDATECP;
    const QPointF logicalRef = updateCp ? mState.current : ref;
    const QPointF origin = map(logicalRef);

    const bool hasBox = !box.isNull() && (options & (ETO_OPAQUE | ETO_CLIPPED));
    QRectF deviceBox;
    if (hasBox)
        deviceBox = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
    // Comes before the test for empty text, because an opaque call without text still fills its
    // box.
    if (hasBox && (options & ETO_OPAQUE))
        mPainter.fillRect(deviceBox, mState.bkColor);
    if (text.isEmpty())
        return;

    QFont font(f.face.isEmpty() ? QStringLiteral("Arial") : f.face);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
    // The sign of the height chooses its meaning, not its size: negative is the character height,
    // positive the cell height corrected below. Zero stands for 16 logical units.
    double pixels = std::abs(double(f.height)) * sy;
    if (f.height == 0)
        pixels = 16 * sy;
    pixels = std::clamp(pixels, 1.0, MaxFontPixels);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    if (f.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(f.weight, 100, 900)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    if (f.height > 0) {
        // A positive height is the cell height, internal leading included.
        const QFontMetricsF cell(font);
        const double h = cell.ascent() + cell.descent();
        if (h > 0)
            font.setPixelSize(std::max(1, int(std::lround(pixels * pixels / h))));
    }
    const QFontMetricsF metrics(font);

    QList<qreal> advances;
    double width = 0;
    if (!dx.isEmpty()) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Given advances are logical and scaled to pixels here. Characters beyond the end of
            // `dx` advance by 0.
            const double a = (i < dx.size() ? dx[i] : 0) * sx;
            advances.append(a);
            width += a;
        }
    } else {
        width = metrics.horizontalAdvance(text) + mState.charExtra * sx * text.size();
    }

    double x0 = 0;
    switch (mState.textAlign & TA_HMASK) {
    case TA_RIGHT:
        x0 = -width;
        break;
    case TA_CENTER:
        x0 = -width / 2;
        break;
    default:
        break;
    }
    // The reference point is the top of the text by default, so the baseline lies one ascent below
    // it; bottom alignment puts it one descent above.
    double baseline = metrics.ascent();
    switch (mState.textAlign & TA_VMASK) {
    case TA_BOTTOM:
        baseline = -metrics.descent();
        break;
    case TA_BASELINE:
        baseline = 0;
        break;
    default:
        break;
    }

    // Escapement counts tenths of a degree counter-clockwise and Qt rotates clockwise, so 900
    // turns the text by -90, on top of the direction of the mapped x axis.
    const double angle = qRadiansToDegrees(std::atan2(t.m12(), t.m11())) - f.escapement / 10.0;
    // Shifts and rotates but does not scale: the scale is already in the font size and the
    // advances.
    QTransform placement;
    placement.translate(origin.x(), origin.y());
    placement.rotate(angle);

    mPainter.save();
    // The box is in device pixels, so it must be set as clip before the text's rotated transform
    // is installed.
    if (hasBox && (options & ETO_CLIPPED))
        mPainter.setClipRect(deviceBox, Qt::IntersectClip);
    mPainter.setTransform(placement);
    mPainter.setFont(font);
    if (mState.bkMode == 2)
        mPainter.fillRect(QRectF(x0, baseline - metrics.ascent(), width, metrics.height()),
                          mState.bkColor);
    mPainter.setPen(mState.textColor);
    // Text with natural spacing is drawn in one piece, which keeps Qt's kerning and shaping. Own
    // advances or extra spacing need a position for each character.
    if (advances.isEmpty() && mState.charExtra == 0) {
        mPainter.drawText(QPointF(x0, baseline), text);
    } else {
        double x = x0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            mPainter.drawText(QPointF(x, baseline), QString(text[i]));
            x += advances.isEmpty() ? metrics.horizontalAdvance(text[i]) + mState.charExtra * sx
                                    : advances[i];
        }
    }
    mPainter.restore();

    if (updateCp) {
        // Back from pixels to logical units, in which the current position is kept: 50 pixels at
        // scale 2 move it by 25.
        const double logicalAdvance = width / sx;
        const double rad = qDegreesToRadians(-f.escapement / 10.0);
        mState.current =
            logicalRef + QPointF(std::cos(rad) * logicalAdvance, -std::sin(rad) * logicalAdvance);
    }
}

// ---- bitmaps ----

void GdiCanvas::drawBitmap(const QRectF& dest, const QImage& image, const QRectF& source,
                           quint32 rop) {
    if (mInPath)
        return;
    const int code = int((rop >> 16) & 0xff);
    // Three mapped corners fix the image's position, so mirrored and rotated mappings work as
    // well.
    const QPointF p0 = map(dest.topLeft());
    const QPointF p1 = map(dest.topRight());
    const QPointF p2 = map(dest.bottomLeft());
    // These operations do not use the source image, so the rectangle is painted as by patBlt(). A
    // null image goes the same way.
    if (code == 0x00 || code == 0xff || code == 0x55 || code == 0xaa || code == 0xf0 ||
        code == 0x5a || image.isNull()) {
        patBlt(dest, rop);
        return;
    }
    if (source.width() == 0 || source.height() == 0)
        return;
    // Device pixels per source pixel: 10 source columns spread from x = 100 to 150 give 5. The
    // shift then puts the source's top-left corner on p0.
    const double m11 = (p1.x() - p0.x()) / source.width(), m12 = (p1.y() - p0.y()) / source.width();
    const double m21 = (p2.x() - p0.x()) / source.height(),
                 m22 = (p2.y() - p0.y()) / source.height();
    const QTransform place(m11, m12, m21, m22, p0.x() - m11 * source.x() - m21 * source.y(),
                           p0.y() - m12 * source.x() - m22 * source.y());
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // The operations with a Qt counterpart; the rest, plain copy included, draw the image over the
    // picture.
    switch (code) {
    case 0xee:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case 0x88:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case 0x66:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case 0x44:
        mode = QPainter::RasterOp_SourceAndNotDestination;
        break;
    case 0x33:
        mode = QPainter::RasterOp_NotSource;
        break;
    case 0x11:
        mode = QPainter::RasterOp_NotSourceAndNotDestination;
        break;
    case 0xbb:
        mode = QPainter::RasterOp_NotSourceOrDestination;
        break;
    default:
        break;
    }
    mPainter.save();
    mPainter.setTransform(place);
    mPainter.setCompositionMode(mode);
    // Source and destination rectangle are the same because `place` does the whole scaling and
    // positioning.
    mPainter.drawImage(source, image, source);
    mPainter.restore();
}

// ---- paths ----

void GdiCanvas::beginPath() {
    // A path left over from before is discarded, so an earlier unfinished one cannot leak into
    // this one.
    mPath = QPainterPath();
    mInPath = true;
}

void GdiCanvas::abortPath() {
    mPath = QPainterPath();
    mInPath = false;
}

void GdiCanvas::closeFigure() {
    if (mInPath)
        mPath.closeSubpath();
}

void GdiCanvas::fillPath() {
    mInPath = false;
    // The fill mode in force now decides, not the one at the time the shapes were added; their
    // points, by contrast, keep the mapping of that time. The path is used up by the call.
    mPath.setFillRule(mState.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    fillDevice(mPath, *mState.brush);
    mPath = QPainterPath();
}

void GdiCanvas::strokePath() {
    mInPath = false;
    strokeDevice(mPath);
    mPath = QPainterPath();
}

void GdiCanvas::strokeAndFillPath() {
    mInPath = false;
    mPath.setFillRule(mState.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    // The fill goes first, since it would otherwise cover the inner half of the outline.
    fillDevice(mPath, *mState.brush);
    strokeDevice(mPath);
    mPath = QPainterPath();
}

void GdiCanvas::flattenPath() {
    QPainterPath flat;
    // Replaces curves by line segments, one polygon for each subpath; the path stays available for
    // the call that ends it.
    for (const QPolygonF& poly : mPath.toSubpathPolygons())
        flat.addPolygon(poly);
    mPath = flat;
}

void GdiCanvas::widenPath() {
    if (nullPen())
        return;
    QPainterPathStroker stroker(qtPen());
    // The pen may have width 0 for a one-pixel line, so the outline gets its width here, at least
    // one pixel. Without a pen the path stays unchanged.
    stroker.setWidth(std::max(1.0, mState.pen->width * scale()));
    mPath = stroker.createStroke(mPath);
}

void GdiCanvas::selectClipPath(int mode) {
    mInPath = false;
    mPath.setFillRule(mState.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    // The path is already in device pixels, like the stored clip, so the region needs no further
    // mapping.
    const QRegion region(mPath.toFillPolygon().toPolygon(), mPath.fillRule());
    combineClip(region, mode);
    mPath = QPainterPath();
}

// ---- clipping ----

void GdiCanvas::applyClip() {
    // No clip and an empty clip differ: without one the base clip alone applies, while an empty
    // region hides whatever is drawn. The intersection keeps drawing inside the target.
    const QRegion region = mState.clip ? *mState.clip & mBaseClip : mBaseClip;
    mPainter.setClipRegion(region);
}

void GdiCanvas::setClip(std::optional<QRegion> region) {
    mState.clip = std::move(region);
    applyClip();
}

void GdiCanvas::combineClip(const QRegion& region, int mode) {
    // Without a clip the combination starts from wholeRegion(), so that RGN_DIFF, for instance,
    // has something to cut from.
    const QRegion current = mState.clip ? *mState.clip : wholeRegion();
    switch (mode) {
    case RGN_AND:
        setClip(current & region);
        break;
    case RGN_OR:
        setClip(current | region);
        break;
    case RGN_XOR:
        setClip(current ^ region);
        break;
    case RGN_DIFF:
        setClip(current - region);
        break;
    case RGN_COPY:
        setClip(region);
        break;
    default:
        break;
    }
}

void GdiCanvas::intersectClipRect(const QRectF& box) {
    const QRectF d = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
    combineClip(QRegion(d.toRect()), RGN_AND);
}

void GdiCanvas::excludeClipRect(const QRectF& box) {
    const QRectF d = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
    combineClip(QRegion(d.toRect()), RGN_DIFF);
}

void GdiCanvas::selectClipRegion(const std::optional<QRegion>& deviceRegion, int mode) {
    if (!deviceRegion) {
        // With RGN_COPY a missing region removes the clip; with the other modes it changes
        // nothing.
        if (mode == RGN_COPY)
            setClip(std::nullopt);
        return;
    }
    combineClip(regionFromDevice(*deviceRegion), mode);
}

void GdiCanvas::offsetClip(QPointF d) {
    if (!mState.clip)
        return;
    // The offset is a distance, not a point: subtracting the mapped origin cancels the shift of
    // the transform. At scale 2 an offset of 5 moves the clip by 10 pixels.
    const QPointF o = mTransform.map(d) - mTransform.map(QPointF(0, 0));
    mState.clip->translate(qRound(clampCoord(o.x())), qRound(clampCoord(o.y())));
    applyClip();
}
