#include "metafile/EmfPlusPlayer.h"

#include "metafile/GdiCanvas.h"

#include "base/PictureLimits.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

constexpr quint32 CommentIdentifier = 0x2B464D45; // "EMF+"

enum : quint16 {
    Header = 0x4001,
    EndOfFile = 0x4002,
    GetDC = 0x4004,
    ObjectRecord = 0x4008,
    Clear = 0x4009,
    FillRects = 0x400A,
    DrawRects = 0x400B,
    FillPolygon = 0x400C,
    DrawLines = 0x400D,
    FillEllipse = 0x400E,
    DrawEllipse = 0x400F,
    FillPie = 0x4010,
    DrawPie = 0x4011,
    DrawArc = 0x4012,
    FillPath = 0x4014,
    FillRegion = 0x4013,
    DrawPath = 0x4015,
    FillClosedCurve = 0x4016,
    DrawClosedCurve = 0x4017,
    DrawCurve = 0x4018,
    DrawBeziers = 0x4019,
    DrawImage = 0x401A,
    DrawImagePoints = 0x401B,
    DrawString = 0x401C,
    SetAntiAliasMode = 0x401E,
    SetTextRenderingHint = 0x401F,
    Save = 0x4025,
    Restore = 0x4026,
    BeginContainer = 0x4027,
    BeginContainerNoParams = 0x4028,
    EndContainer = 0x4029,
    SetWorldTransform = 0x402A,
    ResetWorldTransform = 0x402B,
    MultiplyWorldTransform = 0x402C,
    TranslateWorldTransform = 0x402D,
    ScaleWorldTransform = 0x402E,
    RotateWorldTransform = 0x402F,
    SetPageTransform = 0x4030,
    ResetClip = 0x4031,
    SetClipRect = 0x4032,
    SetClipPath = 0x4033,
    SetClipRegion = 0x4034,
    OffsetClip = 0x4035,
    DrawDriverString = 0x4036,
    StrokeFillPath = 0x4037,
};

enum ObjectKind {
    BrushKind = 1,
    PenKind = 2,
    PathKind = 3,
    RegionKind = 4,
    FontKind = 6,
    StringFormatKind = 7,
    ImageKind = 5
};
enum BrushType : quint32 { SolidBrush = 0, HatchBrush = 1, LinearGradientBrush = 4 };

// Record flags.
constexpr quint16 ColorBrushFlag = 0x8000;     // the brush field is an ARGB colour
constexpr quint16 CompressedFlag = 0x4000;     // 16-bit integer coordinates
constexpr quint16 AppendFlag = 0x2000;         // transforms: applied after the current one
constexpr quint16 ClosedFlag = 0x2000;         // DrawLines: closed figure
constexpr quint16 RelativeFlag = 0x0800;       // points relative to the previous one
constexpr quint16 ContinuedFlag = 0x8000;      // object records: more parts follow
constexpr quint16 RunLengthTypesFlag = 0x1000; // path objects: run-length coded point types

// Limits that keep a hostile file from costing unbounded time or memory.
constexpr qint64 MaxObjectBytes = qint64(32) << 20;
constexpr quint32 MaxPathPoints = 1u << 20;
constexpr quint32 MaxGradientStops = 4096;
constexpr quint32 MaxDashes = 64;
constexpr size_t MaxSavedStates = 1024;
constexpr int MaxRegionDepth = 64, MaxRegionNodes = 4096;
constexpr double MaxCoordinate = 1.0e7;
constexpr double MaxFontPixels = 4096;
constexpr quint32 MaxTextLength = 1u << 16;
// Images a metafile carries are decoded up to this many pixels.
constexpr qint64 MaxImagePixels = qint64(1) << 25;

bool inRange(double v) {
    return std::isfinite(v) && std::abs(v) <= MaxCoordinate;
}

QColor argb(quint32 v) {
    return QColor::fromRgba(v);
}

std::optional<QTransform> readMatrix(ByteCursor& r) {
    double m[6];
    for (double& v : m) {
        v = r.f32();
        if (!inRange(v))
            return std::nullopt;
    }
    if (!r.ok())
        return std::nullopt;
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

// A signed integer of 7 bits in one byte, or (high bit set) of 15 bits in two, high byte first.
qint32 readPackedInteger(ByteCursor& r) {
    const quint8 first = r.u8();
    if (!(first & 0x80))
        return (first & 0x40) ? qint32(first) - 0x80 : qint32(first);
    const qint32 value = ((first & 0x7f) << 8) | r.u8();
    return (value & 0x4000) ? value - 0x8000 : value;
}

QPolygonF readPointList(ByteCursor& r, quint32 count, bool compressed, bool relative) {
    QPolygonF points;
    const qsizetype smallest = relative ? 2 : compressed ? 4 : 8;
    if (qint64(count) * smallest > r.remaining() || count > MaxPathPoints) {
        r.skip(r.remaining() + 1);
        return points;
    }
    points.reserve(count);
    QPointF last;
    for (quint32 i = 0; i < count && r.ok(); ++i) {
        if (relative) {
            const qint32 dx = readPackedInteger(r), dy = readPackedInteger(r);
            last += QPointF(dx, dy);
            points.append(last);
        } else if (compressed) {
            const qint16 x = r.i16(), y = r.i16();
            points.append(QPointF(x, y));
        } else {
            const double x = r.f32(), y = r.f32();
            if (!inRange(x) || !inRange(y)) {
                r.skip(r.remaining() + 1);
                break;
            }
            points.append(QPointF(x, y));
        }
    }
    return points;
}

// The angle of the point on the ellipse inside box that a ray at angle degrees from its centre
// meets, as the parameter angle that QPainterPath::arcTo takes; angles turn clockwise on screen.
double ellipseParameter(double degrees, const QRectF& box) {
    const double a = qDegreesToRadians(degrees);
    const double w = std::max(box.width(), 1e-9), h = std::max(box.height(), 1e-9);
    const double turns = std::floor(degrees / 360.0);
    double t = qRadiansToDegrees(std::atan2(std::sin(a) / h, std::cos(a) / w));
    if (t < 0)
        t += 360;
    return turns * 360 + t;
}

// An arc as QPainterPath wants it (counter-clockwise degrees) from a start and a sweep that turn
// clockwise.
std::pair<double, double> arcAngles(const QRectF& box, double start, double sweep) {
    sweep = std::clamp(sweep, -360.0, 360.0);
    const double from = ellipseParameter(start, box);
    double span = ellipseParameter(start + sweep, box) - from;
    if (std::abs(sweep) >= 360)
        span = sweep;
    return {-from, -span};
}

Qt::PenCapStyle capStyle(qint32 cap) {
    switch (cap) {
    case 1:
        return Qt::SquareCap;
    case 2:
        return Qt::RoundCap;
    default:
        return Qt::FlatCap;
    }
}

Qt::PenJoinStyle joinStyle(quint32 join) {
    switch (join) {
    case 1:
        return Qt::BevelJoin;
    case 2:
        return Qt::RoundJoin;
    default:
        return Qt::MiterJoin;
    }
}

Qt::BrushStyle hatchStyle(quint32 hatch) {
    switch (hatch) {
    case 0:
        return Qt::HorPattern;
    case 1:
        return Qt::VerPattern;
    case 2:
        return Qt::FDiagPattern;
    case 3:
        return Qt::BDiagPattern;
    case 4:
        return Qt::CrossPattern;
    case 5:
        return Qt::DiagCrossPattern;
    default:
        return Qt::Dense4Pattern;
    }
}

// Two areas combined as the clip and region records combine them: 1 intersect, 2 union, 3 xor,
// 4 the first without the second, 5 the second without the first. Paths of very many elements
// stand in by their bounding boxes, so a hostile file cannot make each combination ever slower.
QPainterPath combined(const QPainterPath& first, const QPainterPath& second, int mode) {
    constexpr int MaxElements = 50000;
    QPainterPath a = first, b = second;
    if (a.elementCount() + b.elementCount() > MaxElements) {
        a = QPainterPath();
        a.addRect(first.boundingRect());
        b = QPainterPath();
        b.addRect(second.boundingRect());
    }
    switch (mode) {
    case 1:
        return a.intersected(b);
    case 2:
        return a.united(b);
    case 3:
        return a.united(b).subtracted(a.intersected(b));
    case 4:
        return a.subtracted(b);
    default:
        return b.subtracted(a);
    }
}

// A cardinal spline through the points: Bézier segments whose tangents are the tension times
// the chord from the point before to the point after (the end points repeat, or a closed curve
// wraps round). Segments first .. first + count - 1 are drawn.
QPainterPath cardinalSpline(const QPolygonF& p, double tension, bool closed, qsizetype first = 0,
                            qsizetype count = -1) {
    QPainterPath path;
    const qsizetype n = p.size();
    if (n < 2)
        return path;
    const qsizetype segments = closed ? n : n - 1;
    if (count < 0 || first + count > segments)
        count = segments - first;
    if (first < 0 || count <= 0)
        return path;
    const auto at = [&](qsizetype i) {
        if (closed)
            return p[((i % n) + n) % n];
        return p[std::clamp<qsizetype>(i, 0, n - 1)];
    };
    const double k = tension / 3;
    path.moveTo(at(first));
    for (qsizetype i = first; i < first + count; ++i)
        path.cubicTo(at(i) + k * (at(i + 1) - at(i - 1)), at(i + 1) - k * (at(i + 2) - at(i)),
                     at(i + 1));
    if (closed && first == 0 && count == segments)
        path.closeSubpath();
    return path;
}

} // namespace

EmfPlusPlayer::EmfPlusPlayer(QPainter& painter, const QTransform& deviceToOutput,
                             const QRegion& clipArea)
    : m_painter(painter), m_deviceToOutput(deviceToOutput), m_clipArea(clipArea) {}

bool EmfPlusPlayer::isEmfPlusComment(ByteCursor commentData) {
    return commentData.u32() == CommentIdentifier && commentData.ok();
}

bool EmfPlusPlayer::drawsAllOf(ByteCursor c, int& continuedObject) {
    c.seek(4);
    while (c.remaining() >= 12) {
        const qsizetype start = c.pos();
        const quint16 type = c.u16(), flags = c.u16();
        const quint32 size = c.u32(), dataSize = c.u32();
        if (size < 12 || size - 12 > c.remaining() || dataSize > size - 12)
            return true; // the rest is damaged and will not be played
        const bool drawing = (type >= Clear && type <= DrawString) || type == SetClipRegion ||
                             type == OffsetClip || type == DrawDriverString ||
                             type == StrokeFillPath;
        if (drawing && !handlerFor(type))
            return false;
        // Only the first part of an object continued over several records starts with its
        // header.
        const bool firstPart = type == ObjectRecord && continuedObject != (flags & 0x7fff);
        if (type == ObjectRecord)
            continuedObject = (flags & ContinuedFlag) ? flags & 0x7fff : -1;
        if (firstPart) {
            const int kind = (flags >> 8) & 0x7f;
            ByteCursor data = c.sub(start + 12, dataSize);
            if (flags & ContinuedFlag)
                data.skip(4);
            if (kind == ImageKind) {
                data.u32();
                const quint32 imageType = data.u32();
                data.skip(12);
                const quint32 format = data.u32(), bitmapType = data.u32();
                const bool pixels = format == 0x0026200A || format == 0x000E200B ||
                                    format == 0x00022009 || format == 0x00021808;
                if (imageType != 1 || (bitmapType != 1 && !pixels))
                    return false;
            } else if (kind == BrushKind) {
                data.u32();
                const quint32 brushType = data.u32();
                if (brushType != SolidBrush && brushType != HatchBrush &&
                    brushType != LinearGradientBrush)
                    return false;
            }
        }
        c.seek(start + size);
    }
    return true;
}

void EmfPlusPlayer::playComment(ByteCursor c) {
    c.seek(4);
    while (c.remaining() >= 12) {
        const qsizetype start = c.pos();
        Record record;
        record.type = c.u16();
        record.flags = c.u16();
        const quint32 size = c.u32(), dataSize = c.u32();
        if (size < 12 || size - 12 > c.remaining() || dataSize > size - 12)
            return;
        record.data = c.sub(start + 12, dataSize);
        playRecord(record);
        c.seek(start + size);
    }
}

EmfPlusPlayer::Handler EmfPlusPlayer::handlerFor(quint16 type) {
    switch (type) {
    case Header:
        return &EmfPlusPlayer::header;
    case EndOfFile:
        return &EmfPlusPlayer::endOfFile;
    case GetDC:
        return &EmfPlusPlayer::getDC;
    case ObjectRecord:
        return &EmfPlusPlayer::defineObject;
    case Clear:
        return &EmfPlusPlayer::clear;
    case FillRects:
        return &EmfPlusPlayer::fillRects;
    case DrawRects:
        return &EmfPlusPlayer::drawRects;
    case FillPolygon:
        return &EmfPlusPlayer::fillPolygon;
    case DrawLines:
        return &EmfPlusPlayer::drawLines;
    case FillEllipse:
        return &EmfPlusPlayer::fillEllipse;
    case DrawEllipse:
        return &EmfPlusPlayer::drawEllipse;
    case FillPie:
        return &EmfPlusPlayer::fillPie;
    case DrawPie:
    case DrawArc:
        return &EmfPlusPlayer::drawPieOrArc;
    case FillPath:
        return &EmfPlusPlayer::fillPath;
    case DrawPath:
        return &EmfPlusPlayer::drawPath;
    case DrawBeziers:
        return &EmfPlusPlayer::drawBeziers;
    case FillClosedCurve:
        return &EmfPlusPlayer::fillClosedCurve;
    case DrawClosedCurve:
    case DrawCurve:
        return &EmfPlusPlayer::drawCurve;
    case OffsetClip:
        return &EmfPlusPlayer::offsetClip;
    case DrawString:
        return &EmfPlusPlayer::drawString;
    case DrawImage:
    case DrawImagePoints:
        return &EmfPlusPlayer::drawImage;
    case SetAntiAliasMode:
        return &EmfPlusPlayer::setAntiAliasMode;
    case SetTextRenderingHint:
        return &EmfPlusPlayer::setTextRenderingHint;
    case Save:
        return &EmfPlusPlayer::save;
    case Restore:
    case EndContainer:
        return &EmfPlusPlayer::restore;
    case BeginContainer:
        return &EmfPlusPlayer::beginContainer;
    case BeginContainerNoParams:
        return &EmfPlusPlayer::beginContainerNoParams;
    case SetWorldTransform:
        return &EmfPlusPlayer::setWorldTransform;
    case ResetWorldTransform:
        return &EmfPlusPlayer::resetWorldTransform;
    case MultiplyWorldTransform:
        return &EmfPlusPlayer::multiplyWorldTransform;
    case TranslateWorldTransform:
        return &EmfPlusPlayer::translateWorldTransform;
    case ScaleWorldTransform:
        return &EmfPlusPlayer::scaleWorldTransform;
    case RotateWorldTransform:
        return &EmfPlusPlayer::rotateWorldTransform;
    case SetPageTransform:
        return &EmfPlusPlayer::setPageTransform;
    case ResetClip:
        return &EmfPlusPlayer::resetClip;
    case SetClipRect:
        return &EmfPlusPlayer::setClipRect;
    case SetClipPath:
        return &EmfPlusPlayer::setClipPath;
    case SetClipRegion:
        return &EmfPlusPlayer::setClipRegion;
    case FillRegion:
        return &EmfPlusPlayer::fillRegion;
    default:
        return nullptr;
    }
}

void EmfPlusPlayer::playRecord(const Record& record) {
    if (m_ended)
        return;
    if (!m_headerSeen && record.type != Header)
        return;
    m_deviceContextOpen = false;
    if (const Handler handler = handlerFor(record.type))
        (this->*handler)(record); // a malformed record is left out
}

// ---- header and objects ----

bool EmfPlusPlayer::header(const Record& record) {
    ByteCursor r = record.data;
    r.u32(); // version
    r.u32(); // flags: reference device kind
    const quint32 dpiX = r.u32(), dpiY = r.u32();
    if (!r.ok())
        return false;
    const auto sane = [](quint32 dpi) { return dpi >= 1 && dpi <= 100000 ? double(dpi) : 96.0; };
    m_dpi = QSizeF(sane(dpiX), sane(dpiY));
    m_headerSeen = true;
    return true;
}

bool EmfPlusPlayer::endOfFile(const Record&) {
    m_ended = true;
    return true;
}

bool EmfPlusPlayer::getDC(const Record&) {
    m_deviceContextOpen = true;
    return true;
}

bool EmfPlusPlayer::defineObject(const Record& record) {
    const quint32 id = record.flags & 0xff;
    const int kind = (record.flags >> 8) & 0x7f;
    ByteCursor r = record.data;
    if (!(record.flags & ContinuedFlag)) {
        if (m_pending && m_pending->id == id && m_pending->kind == kind) {
            // The last part of an object continued over several records.
            PendingObject pending = std::move(*m_pending);
            m_pending.reset();
            if (pending.bytes.size() + r.size() > qint64(pending.total))
                return false;
            pending.bytes.append(r.data(), r.size());
            storeObject(id, kind, ByteCursor(pending.bytes));
            return true;
        }
        m_pending.reset();
        storeObject(id, kind, r);
        return true;
    }
    const quint32 total = r.u32();
    if (!r.ok() || total > MaxObjectBytes)
        return false;
    if (!m_pending || m_pending->id != id || m_pending->kind != kind)
        m_pending = PendingObject{id, kind, total, {}};
    const qsizetype piece = r.remaining();
    if (m_pending->bytes.size() + piece > qint64(m_pending->total)) {
        m_pending.reset();
        return false;
    }
    m_pending->bytes.append(r.data() + r.pos(), piece);
    if (m_pending->bytes.size() == qint64(m_pending->total)) {
        PendingObject pending = std::move(*m_pending);
        m_pending.reset();
        storeObject(id, kind, ByteCursor(pending.bytes));
    }
    return true;
}

void EmfPlusPlayer::storeObject(quint32 id, int kind, ByteCursor data) {
    if (id >= TableSize)
        return;
    // An object that cannot be read leaves its slot empty.
    Object object;
    const auto take = [&object](auto read) {
        if (read)
            object = std::move(*read);
    };
    switch (kind) {
    case BrushKind:
        take(readBrush(data));
        break;
    case PenKind:
        take(readPen(data));
        break;
    case PathKind:
        take(readPath(data));
        break;
    case RegionKind:
        take(readRegion(data));
        break;
    case FontKind:
        take(readFont(data));
        break;
    case StringFormatKind:
        take(readStringFormat(data));
        break;
    case ImageKind:
        take(readImage(data));
        break;
    default:
        break;
    }
    m_objects[id] = std::move(object);
}

std::optional<EmfPlusPlayer::Brush> EmfPlusPlayer::readBrush(ByteCursor& r) {
    r.u32(); // version
    const quint32 type = r.u32();
    Brush brush;
    switch (type) {
    case SolidBrush:
        brush.fill = QBrush(argb(r.u32()));
        break;
    case HatchBrush: {
        const quint32 style = r.u32();
        const QColor fore = argb(r.u32()), back = argb(r.u32());
        brush.fill = QBrush(fore, hatchStyle(style));
        brush.background = back;
        break;
    }
    case LinearGradientBrush: {
        const quint32 flags = r.u32();
        const qint32 wrap = r.i32();
        const double x = r.f32(), y = r.f32(), w = r.f32(), h = r.f32();
        const QColor from = argb(r.u32()), to = argb(r.u32());
        r.skip(8);
        if (!r.ok() || !inRange(x) || !inRange(y) || !inRange(w) || !inRange(h))
            return std::nullopt;
        std::optional<QTransform> transform;
        if (flags & 0x02) {
            transform = readMatrix(r);
            if (!transform)
                return std::nullopt;
        }
        QLinearGradient gradient(QPointF(x, y), QPointF(x + w, y));
        QGradientStops stops{{0.0, from}, {1.0, to}};
        if (flags & 0x04) { // preset colours: positions, then colours
            const quint32 count = r.u32();
            if (!r.ok() || count < 2 || count > MaxGradientStops ||
                qint64(count) * 8 > r.remaining())
                return std::nullopt;
            QList<double> positions(count);
            for (double& p : positions)
                p = r.f32();
            stops.clear();
            for (quint32 i = 0; i < count; ++i)
                stops.append(
                    {std::isfinite(positions[i]) ? std::clamp(positions[i], 0.0, 1.0) : 0.0,
                     argb(r.u32())});
        } else if (flags & 0x18) { // blend factors: positions, then shares of the end colour
            const quint32 count = r.u32();
            if (!r.ok() || count < 2 || count > MaxGradientStops ||
                qint64(count) * 8 > r.remaining())
                return std::nullopt;
            QList<double> positions(count);
            for (double& p : positions)
                p = r.f32();
            stops.clear();
            for (quint32 i = 0; i < count; ++i) {
                const double f = r.f32();
                const double share = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
                const auto mix = [&](int a, int b) {
                    return int(std::lround(a + (b - a) * share));
                };
                const QColor c(mix(from.red(), to.red()), mix(from.green(), to.green()),
                               mix(from.blue(), to.blue()), mix(from.alpha(), to.alpha()));
                stops.append(
                    {std::isfinite(positions[i]) ? std::clamp(positions[i], 0.0, 1.0) : 0.0, c});
            }
        }
        std::stable_sort(
            stops.begin(), stops.end(),
            [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
        gradient.setStops(stops);
        gradient.setSpread(wrap == 4   ? QGradient::PadSpread
                           : wrap == 0 ? QGradient::RepeatSpread
                                       : QGradient::ReflectSpread);
        brush.fill = QBrush(gradient);
        if (transform)
            brush.fill.setTransform(*transform);
        break;
    }
    default:
        return std::nullopt;
    }
    if (!r.ok())
        return std::nullopt;
    return brush;
}

std::optional<EmfPlusPlayer::Pen> EmfPlusPlayer::readPen(ByteCursor& r) const {
    r.u32(); // version
    r.u32(); // type
    const quint32 flags = r.u32();
    Pen pen;
    pen.unit = int(r.u32());
    const double width = r.f32();
    if (!r.ok() || !inRange(width) || width < 0)
        return std::nullopt;
    QPen& q = pen.stroke;
    q.setWidthF(width);
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
    if (flags & 0x0001) // pen transform
        r.skip(24);
    if (flags & 0x0002)
        q.setCapStyle(capStyle(r.i32()));
    if (flags & 0x0004)
        r.i32(); // end cap: one cap style serves both ends
    if (flags & 0x0008)
        q.setJoinStyle(joinStyle(r.u32()));
    if (flags & 0x0010) {
        const double limit = r.f32();
        if (std::isfinite(limit))
            q.setMiterLimit(std::clamp(limit, 1.0, 100.0));
    }
    qint32 lineStyle = 0;
    if (flags & 0x0020)
        lineStyle = r.i32();
    if (flags & 0x0040)
        r.i32(); // dash cap
    if (flags & 0x0080) {
        const double offset = r.f32();
        if (std::isfinite(offset))
            q.setDashOffset(std::clamp(offset, -1000.0, 1000.0));
    }
    QList<qreal> dashes;
    if (flags & 0x0100) {
        const quint32 count = r.u32();
        if (!r.ok() || qint64(count) * 4 > r.remaining())
            return std::nullopt;
        for (quint32 i = 0; i < count; ++i) {
            const double d = r.f32();
            if (i < MaxDashes && std::isfinite(d))
                dashes.append(std::clamp(d, 0.01, 1000.0));
        }
    }
    if (flags & 0x0200)
        r.i32();                                    // alignment
    for (quint32 bit : {0x0400u, 0x0800u, 0x1000u}) // compound line, custom caps: sized blocks
        if (flags & bit) {
            const quint32 size = r.u32();
            r.skip(bit == 0x0400u ? qint64(size) * 4 : qint64(size));
        }
    // Dashes and gaps in pen widths.
    switch (lineStyle) {
    case 1:
        q.setDashPattern({3, 1});
        break;
    case 2:
        q.setDashPattern({1, 1});
        break;
    case 3:
        q.setDashPattern({3, 1, 1, 1});
        break;
    case 4:
        q.setDashPattern({3, 1, 1, 1, 1, 1});
        break;
    case 5:
        if (dashes.size() >= 2 && dashes.size() % 2 == 0)
            q.setDashPattern(dashes);
        break;
    default:
        break;
    }
    const auto brush = readBrush(r);
    if (!brush)
        return std::nullopt;
    q.setBrush(brush->fill);
    return pen;
}

std::optional<EmfPlusPlayer::Path> EmfPlusPlayer::readPath(ByteCursor& r) {
    r.u32(); // version
    const quint32 count = r.u32();
    const quint32 flags = r.u32();
    if (!r.ok())
        return std::nullopt;
    const QPolygonF points = readPointList(r, count, flags & CompressedFlag, flags & RelativeFlag);
    if (!r.ok())
        return std::nullopt;
    QByteArray types;
    types.reserve(count);
    while (quint32(types.size()) < count && r.ok()) {
        const quint8 t = r.u8();
        if ((flags & RunLengthTypesFlag) && (t & 0x40)) {
            const quint8 type = r.u8();
            const int run = std::min<qsizetype>(t & 0x3f, count - types.size());
            types.append(run, char(type));
        } else {
            types.append(char(t));
        }
    }
    if (!r.ok())
        return std::nullopt;
    Path out;
    QPainterPath& path = out.path;
    for (quint32 i = 0; i < count; ++i) {
        const quint8 t = quint8(types[i]);
        switch (t & 0x07) {
        case 0:
            path.moveTo(points[i]);
            break;
        case 3:
            if (i + 2 < count) {
                path.cubicTo(points[i], points[i + 1], points[i + 2]);
                i += 2;
            }
            break;
        default:
            path.lineTo(points[i]);
            break;
        }
        if (quint8(types[i]) & 0x80)
            path.closeSubpath();
    }
    return out;
}

std::optional<EmfPlusPlayer::Region> EmfPlusPlayer::readRegion(ByteCursor& r) {
    r.u32(); // version
    r.u32(); // node count: the tree itself says where it ends
    int nodes = 0;
    return readRegionNode(r, 0, nodes);
}

std::optional<EmfPlusPlayer::Region> EmfPlusPlayer::readRegionNode(ByteCursor& r, int depth,
                                                                   int& nodes) {
    if (depth > MaxRegionDepth || ++nodes > MaxRegionNodes)
        return std::nullopt;
    const quint32 type = r.u32();
    if (!r.ok())
        return std::nullopt;
    Region region;
    switch (type) {
    case 0x10000000: { // rectangle
        QRectF box;
        if (!readRect(r, false, box))
            return std::nullopt;
        region.area.addRect(box.normalized());
        return region;
    }
    case 0x10000001: { // path
        const quint32 length = r.u32();
        ByteCursor data = r.sub(r.pos(), length);
        r.skip(length);
        auto path = readPath(data);
        if (!r.ok() || !path)
            return std::nullopt;
        region.area = path->path;
        return region;
    }
    case 0x10000002: // empty
        return region;
    case 0x10000003: // infinite
        region.infinite = true;
        return region;
    default:
        break;
    }
    if (type < 1 || type > 5)
        return std::nullopt;
    auto left = readRegionNode(r, depth + 1, nodes);
    if (!left)
        return std::nullopt;
    auto right = readRegionNode(r, depth + 1, nodes);
    if (!right)
        return std::nullopt;
    // An infinite operand stands for a rectangle beyond any coordinate the player draws.
    const auto area = [](const Region& g) {
        if (!g.infinite)
            return g.area;
        QPainterPath all;
        all.addRect(-MaxCoordinate, -MaxCoordinate, 2 * MaxCoordinate, 2 * MaxCoordinate);
        return all;
    };
    if (type == 1 && left->infinite && right->infinite)
        region.infinite = true;
    else if (type == 2 && (left->infinite || right->infinite))
        region.infinite = true;
    else
        region.area = combined(area(*left), area(*right), int(type));
    return region;
}

std::optional<EmfPlusPlayer::Font> EmfPlusPlayer::readFont(ByteCursor& r) {
    r.u32(); // version
    Font out;
    out.emSize = r.f32();
    out.unit = int(r.u32());
    const quint32 style = r.u32();
    r.u32(); // reserved
    const quint32 length = r.u32();
    if (!r.ok() || !inRange(out.emSize) || out.emSize <= 0 || qint64(length) * 2 > r.remaining())
        return std::nullopt;
    GdiCanvas::Font face;
    face.face = QString::fromUtf16(reinterpret_cast<const char16_t*>(r.data() + r.pos()),
                                   qsizetype(length));
    face.weight = (style & 1) ? 700 : 400;
    face.italic = style & 2;
    face.underline = style & 4;
    face.strikeOut = style & 8;
    out.font = GdiCanvas::qtFont(face);
    return out;
}

std::optional<EmfPlusPlayer::Image> EmfPlusPlayer::readImage(ByteCursor& r) {
    r.u32(); // version
    const quint32 type = r.u32();
    const qint32 width = r.i32(), height = r.i32(), stride = r.i32();
    const quint32 format = r.u32(), bitmapType = r.u32();
    if (!r.ok() || type != 1) // only bitmaps; embedded metafiles are not drawn
        return std::nullopt;
    const auto fits = [](QSize size) {
        return PictureLimits::within(size) &&
               qint64(size.width()) * size.height() <= MaxImagePixels;
    };
    Image out;
    if (bitmapType == 1) { // a compressed file: PNG, JPEG, GIF and the like
        QByteArray bytes = QByteArray::fromRawData(r.data() + r.pos(), r.remaining());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (!fits(reader.size()))
            return std::nullopt;
        reader.setAllocationLimit(int((MaxImagePixels * 4) >> 20));
        out.image = reader.read();
        if (out.image.isNull())
            return std::nullopt;
        return out;
    }
    if (!fits(QSize(width, height)))
        return std::nullopt;
    int bytesPerPixel = 0;
    QImage::Format qtFormat = QImage::Format_ARGB32;
    switch (format) {
    case 0x0026200A: // 32 bits, alpha
        bytesPerPixel = 4;
        break;
    case 0x000E200B: // 32 bits, premultiplied alpha
        bytesPerPixel = 4;
        qtFormat = QImage::Format_ARGB32_Premultiplied;
        break;
    case 0x00022009: // 32 bits, no alpha
        bytesPerPixel = 4;
        qtFormat = QImage::Format_RGB32;
        break;
    case 0x00021808: // 24 bits
        bytesPerPixel = 3;
        qtFormat = QImage::Format_RGB32;
        break;
    default:
        return std::nullopt;
    }
    if (stride < qint64(width) * bytesPerPixel || qint64(stride) * height > r.remaining())
        return std::nullopt;
    out.image = QImage(width, height, qtFormat);
    if (out.image.isNull())
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(r.data() + r.pos() + qint64(y) * stride);
        auto* line = reinterpret_cast<QRgb*>(out.image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uchar* p = row + x * bytesPerPixel;
            line[x] = bytesPerPixel == 4 ? qRgba(p[2], p[1], p[0], p[3]) : qRgb(p[2], p[1], p[0]);
        }
    }
    if (qtFormat == QImage::Format_RGB32)
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] |= 0xff000000u;
        }
    return out;
}

std::optional<EmfPlusPlayer::StringFormat> EmfPlusPlayer::readStringFormat(ByteCursor& r) {
    r.u32(); // version
    const quint32 flags = r.u32();
    r.u32(); // language
    const quint32 alignment = r.u32(), lineAlignment = r.u32();
    if (!r.ok())
        return std::nullopt;
    StringFormat format;
    const Qt::Alignment across[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    const Qt::Alignment down[3] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    format.alignment =
        across[std::min<quint32>(alignment, 2)] | down[std::min<quint32>(lineAlignment, 2)];
    format.wrap = !(flags & 0x1000);
    return format;
}

const EmfPlusPlayer::Region* EmfPlusPlayer::regionObject(quint32 id) const {
    return id < TableSize ? std::get_if<Region>(&m_objects[id]) : nullptr;
}

const EmfPlusPlayer::Brush* EmfPlusPlayer::brushObject(quint32 id) const {
    return id < TableSize ? std::get_if<Brush>(&m_objects[id]) : nullptr;
}

const EmfPlusPlayer::Pen* EmfPlusPlayer::penObject(quint32 id) const {
    return id < TableSize ? std::get_if<Pen>(&m_objects[id]) : nullptr;
}

const EmfPlusPlayer::Path* EmfPlusPlayer::pathObject(quint32 id) const {
    return id < TableSize ? std::get_if<Path>(&m_objects[id]) : nullptr;
}

std::optional<EmfPlusPlayer::Brush> EmfPlusPlayer::recordBrush(quint16 flags, quint32 value) const {
    if (flags & ColorBrushFlag)
        return Brush{QBrush(argb(value)), std::nullopt};
    if (const Brush* brush = brushObject(value))
        return *brush;
    return std::nullopt;
}

// ---- geometry ----

bool EmfPlusPlayer::readRect(ByteCursor& r, bool compressed, QRectF& out) {
    double v[4];
    for (double& x : v) {
        x = compressed ? double(r.i16()) : double(r.f32());
        if (!inRange(x))
            return false;
    }
    out = QRectF(v[0], v[1], v[2], v[3]);
    return r.ok();
}

bool EmfPlusPlayer::readRects(ByteCursor& r, quint32 count, bool compressed, QList<QRectF>& out) {
    if (qint64(count) * (compressed ? 8 : 16) > r.remaining())
        return false;
    out.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        QRectF rect;
        if (!readRect(r, compressed, rect))
            return false;
        out.append(rect);
    }
    return true;
}

bool EmfPlusPlayer::readPoints(ByteCursor& r, quint32 count, quint16 flags, QPolygonF& out) {
    out = readPointList(r, count, flags & CompressedFlag, flags & RelativeFlag);
    return r.ok();
}

double EmfPlusPlayer::unitToDevice(int unit, bool vertical) const {
    const double dpi = vertical ? m_dpi.height() : m_dpi.width();
    switch (unit) {
    case 3: // point
        return dpi / 72.0;
    case 4: // inch
        return dpi;
    case 5: // document, 1/300 inch
        return dpi / 300.0;
    case 6: // millimetre
        return dpi / 25.4;
    default: // world, display and pixel: one device pixel
        return 1.0;
    }
}

QTransform EmfPlusPlayer::worldToOutput() const {
    const double sx = unitToDevice(m_state.pageUnit) * m_state.pageScale;
    const double sy = unitToDevice(m_state.pageUnit, true) * m_state.pageScale;
    return m_state.world * m_state.containerBase * QTransform::fromScale(sx, sy) * m_deviceToOutput;
}

void EmfPlusPlayer::preparePainter() {
    m_painter.setWorldTransform(QTransform());
    m_painter.setClipRegion(m_clipArea);
    if (m_state.clip)
        m_painter.setClipPath(*m_state.clip, Qt::IntersectClip);
    m_painter.setRenderHint(QPainter::Antialiasing, m_state.antialias);
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.setWorldTransform(worldToOutput());
}

void EmfPlusPlayer::fill(const QPainterPath& path, const Brush& brush) {
    m_painter.save();
    preparePainter();
    if (brush.background)
        m_painter.fillPath(path, *brush.background);
    m_painter.fillPath(path, brush.fill);
    m_painter.restore();
}

void EmfPlusPlayer::stroke(const QPainterPath& path, const Pen& pen) {
    m_painter.save();
    preparePainter();
    QPen q = pen.stroke;
    if (pen.unit != 0) {
        const double page = unitToDevice(m_state.pageUnit) * m_state.pageScale;
        q.setWidthF(q.widthF() * unitToDevice(pen.unit) / page);
    }
    // GDI+ draws no line thinner than a device pixel.
    const QTransform t = m_painter.worldTransform();
    if (q.widthF() * std::sqrt(std::abs(t.determinant())) < 1.0)
        q.setWidthF(0);
    m_painter.setPen(q);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawPath(path);
    m_painter.restore();
}

// ---- drawing records ----

bool EmfPlusPlayer::clear(const Record& record) {
    ByteCursor r = record.data;
    const QColor color = argb(r.u32());
    if (!r.ok())
        return false;
    m_painter.save();
    preparePainter();
    m_painter.setWorldTransform(QTransform());
    m_painter.fillRect(m_clipArea.boundingRect(), color);
    m_painter.restore();
    return true;
}

bool EmfPlusPlayer::fillRects(const Record& record) {
    ByteCursor r = record.data;
    const quint32 brushValue = r.u32(), count = r.u32();
    QList<QRectF> rects;
    if (!r.ok() || !readRects(r, count, record.flags & CompressedFlag, rects))
        return false;
    const auto brush = recordBrush(record.flags, brushValue);
    if (!brush)
        return false;
    QPainterPath path;
    for (const QRectF& rect : rects)
        path.addRect(rect.normalized());
    fill(path, *brush);
    return true;
}

bool EmfPlusPlayer::drawRects(const Record& record) {
    ByteCursor r = record.data;
    const quint32 count = r.u32();
    QList<QRectF> rects;
    const Pen* pen = penObject(record.flags & 0xff);
    if (!r.ok() || !pen || !readRects(r, count, record.flags & CompressedFlag, rects))
        return false;
    QPainterPath path;
    for (const QRectF& rect : rects)
        path.addRect(rect);
    stroke(path, *pen);
    return true;
}

bool EmfPlusPlayer::fillPolygon(const Record& record) {
    ByteCursor r = record.data;
    const quint32 brushValue = r.u32(), count = r.u32();
    QPolygonF points;
    if (!r.ok() || !readPoints(r, count, record.flags, points))
        return false;
    const auto brush = recordBrush(record.flags, brushValue);
    if (!brush)
        return false;
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    fill(path, *brush);
    return true;
}

bool EmfPlusPlayer::drawLines(const Record& record) {
    ByteCursor r = record.data;
    const quint32 count = r.u32();
    QPolygonF points;
    const Pen* pen = penObject(record.flags & 0xff);
    if (!r.ok() || !pen || !readPoints(r, count, record.flags, points))
        return false;
    QPainterPath path;
    path.addPolygon(points);
    if (record.flags & ClosedFlag)
        path.closeSubpath();
    stroke(path, *pen);
    return true;
}

bool EmfPlusPlayer::fillEllipse(const Record& record) {
    ByteCursor r = record.data;
    const quint32 brushValue = r.u32();
    QRectF box;
    if (!r.ok() || !readRect(r, record.flags & CompressedFlag, box))
        return false;
    const auto brush = recordBrush(record.flags, brushValue);
    if (!brush)
        return false;
    QPainterPath path;
    path.addEllipse(box);
    fill(path, *brush);
    return true;
}

bool EmfPlusPlayer::drawEllipse(const Record& record) {
    ByteCursor r = record.data;
    QRectF box;
    const Pen* pen = penObject(record.flags & 0xff);
    if (!pen || !readRect(r, record.flags & CompressedFlag, box))
        return false;
    QPainterPath path;
    path.addEllipse(box);
    stroke(path, *pen);
    return true;
}

bool EmfPlusPlayer::fillPie(const Record& record) {
    ByteCursor r = record.data;
    const quint32 brushValue = r.u32();
    const double start = r.f32(), sweep = r.f32();
    QRectF box;
    if (!r.ok() || !inRange(start) || !inRange(sweep) ||
        !readRect(r, record.flags & CompressedFlag, box))
        return false;
    const auto brush = recordBrush(record.flags, brushValue);
    if (!brush)
        return false;
    const auto [from, span] = arcAngles(box, start, sweep);
    QPainterPath path(box.center());
    path.arcTo(box, from, span);
    path.closeSubpath();
    fill(path, *brush);
    return true;
}

bool EmfPlusPlayer::drawPieOrArc(const Record& record) {
    ByteCursor r = record.data;
    const double start = r.f32(), sweep = r.f32();
    QRectF box;
    const Pen* pen = penObject(record.flags & 0xff);
    if (!r.ok() || !pen || !inRange(start) || !inRange(sweep) ||
        !readRect(r, record.flags & CompressedFlag, box))
        return false;
    const auto [from, span] = arcAngles(box, start, sweep);
    QPainterPath path;
    if (record.type == DrawPie) {
        path.moveTo(box.center());
        path.arcTo(box, from, span);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, from);
        path.arcTo(box, from, span);
    }
    stroke(path, *pen);
    return true;
}

bool EmfPlusPlayer::fillPath(const Record& record) {
    ByteCursor r = record.data;
    const quint32 brushValue = r.u32();
    const Path* path = pathObject(record.flags & 0xff);
    if (!r.ok() || !path)
        return false;
    const auto brush = recordBrush(record.flags, brushValue);
    if (!brush)
        return false;
    fill(path->path, *brush);
    return true;
}

bool EmfPlusPlayer::drawPath(const Record& record) {
    ByteCursor r = record.data;
    const Pen* pen = penObject(r.u32());
    const Path* path = pathObject(record.flags & 0xff);
    if (!r.ok() || !pen || !path)
        return false;
    stroke(path->path, *pen);
    return true;
}

bool EmfPlusPlayer::drawBeziers(const Record& record) {
    ByteCursor r = record.data;
    const quint32 count = r.u32();
    QPolygonF points;
    const Pen* pen = penObject(record.flags & 0xff);
    if (!r.ok() || !pen || !readPoints(r, count, record.flags, points) || points.isEmpty())
        return false;
    QPainterPath path(points[0]);
    for (qsizetype i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    stroke(path, *pen);
    return true;
}

bool EmfPlusPlayer::drawString(const Record& record) {
    ByteCursor r = record.data;
    const quint32 brushValue = r.u32(), formatId = r.u32(), length = r.u32();
    QRectF box;
    if (!r.ok() || length > MaxTextLength || !readRect(r, false, box) ||
        qint64(length) * 2 > r.remaining())
        return false;
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(r.data() + r.pos()), length);
    const quint32 fontId = record.flags & 0xff;
    const Font* font = fontId < TableSize ? std::get_if<Font>(&m_objects[fontId]) : nullptr;
    const auto brush = recordBrush(record.flags, brushValue);
    if (!font || !brush)
        return false;
    StringFormat format;
    if (formatId < TableSize)
        if (const auto* f = std::get_if<StringFormat>(&m_objects[formatId]))
            format = *f;

    // The em size in world units, drawn at a whole number of output pixels through a scale.
    double em = font->emSize;
    if (font->unit != 0)
        em *= unitToDevice(font->unit) / (unitToDevice(m_state.pageUnit) * m_state.pageScale);
    const QTransform world = worldToOutput();
    const double outputEm = em * std::sqrt(std::abs(world.determinant()));
    if (!std::isfinite(outputEm) || outputEm < 0.5)
        return true;
    const int pixels = int(std::lround(std::min(outputEm, MaxFontPixels)));
    const double k = em / pixels;
    QFont qfont = font->font;
    qfont.setPixelSize(pixels);
    qfont.setStyleStrategy(
        QFont::StyleStrategy((m_state.textAntialias ? QFont::PreferAntialias : QFont::NoAntialias) |
                             QFont::PreferMatch));

    // Without a layout box the text sits at the box's corner, aligned around it.
    const int flags =
        int(format.alignment) | (format.wrap && box.width() > 0 ? Qt::TextWordWrap : 0);
    QRectF layout(box.topLeft() / k, box.size() / k);
    constexpr double Far = 1.0e6;
    if (box.width() <= 0) {
        const double shift = (format.alignment & Qt::AlignHCenter) ? Far / 2
                             : (format.alignment & Qt::AlignRight) ? Far
                                                                   : 0;
        layout.setLeft(layout.left() - shift);
        layout.setWidth(Far);
    }
    if (box.height() <= 0) {
        const double shift = (format.alignment & Qt::AlignVCenter)  ? Far / 2
                             : (format.alignment & Qt::AlignBottom) ? Far
                                                                    : 0;
        layout.setTop(layout.top() - shift);
        layout.setHeight(Far);
    }
    m_painter.save();
    preparePainter();
    m_painter.setWorldTransform(QTransform::fromScale(k, k) * world);
    m_painter.setFont(qfont);
    m_painter.setPen(QPen(brush->fill, 0));
    m_painter.drawText(layout, flags, text);
    m_painter.restore();
    return true;
}

bool EmfPlusPlayer::drawImage(const Record& record) {
    ByteCursor r = record.data;
    r.u32(); // image attributes
    const quint32 sourceUnit = r.u32();
    QRectF source;
    if (!readRect(r, false, source))
        return false;
    QPolygonF corners;
    if (record.type == DrawImagePoints) {
        const quint32 count = r.u32();
        if (!r.ok() || count != 3 || !readPoints(r, count, record.flags, corners))
            return false;
    } else {
        QRectF dest;
        if (!readRect(r, record.flags & CompressedFlag, dest))
            return false;
        corners = {dest.topLeft(), dest.topRight(), dest.bottomLeft()};
    }
    const quint32 id = record.flags & 0xff;
    const Image* image = id < TableSize ? std::get_if<Image>(&m_objects[id]) : nullptr;
    if (!image || source.width() == 0 || source.height() == 0)
        return false;
    // The source rectangle counts in image pixels unless the record names another unit.
    if (sourceUnit != 2 && sourceUnit != 0) {
        const double toPixels = 1.0 / unitToDevice(int(sourceUnit));
        source = QRectF(source.x() * toPixels, source.y() * toPixels, source.width() * toPixels,
                        source.height() * toPixels);
    }
    drawImageInto(*image, source, corners);
    return true;
}

void EmfPlusPlayer::drawImageInto(const Image& image, const QRectF& source,
                                  const QPolygonF& corners) {
    // The source's top-left, top-right and bottom-left corners land on the three points.
    const QPointF across = (corners[1] - corners[0]) / source.width();
    const QPointF down = (corners[2] - corners[0]) / source.height();
    const QTransform place(across.x(), across.y(), down.x(), down.y(),
                           corners[0].x() - source.x() * across.x() - source.y() * down.x(),
                           corners[0].y() - source.x() * across.y() - source.y() * down.y());
    m_painter.save();
    preparePainter();
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter.setWorldTransform(place * worldToOutput());
    m_painter.drawImage(source, image.image, source);
    m_painter.restore();
}

bool EmfPlusPlayer::fillClosedCurve(const Record& record) {
    ByteCursor r = record.data;
    const quint32 brushValue = r.u32();
    const double tension = r.f32();
    const quint32 count = r.u32();
    QPolygonF points;
    if (!r.ok() || !inRange(tension) || !readPoints(r, count, record.flags, points))
        return false;
    const auto brush = recordBrush(record.flags, brushValue);
    if (!brush)
        return false;
    QPainterPath path = cardinalSpline(points, tension, true);
    path.setFillRule((record.flags & 0x2000) ? Qt::WindingFill : Qt::OddEvenFill);
    fill(path, *brush);
    return true;
}

bool EmfPlusPlayer::drawCurve(const Record& record) {
    ByteCursor r = record.data;
    const double tension = r.f32();
    const bool closed = record.type == DrawClosedCurve;
    quint32 first = 0, segments = 0;
    if (!closed) {
        first = r.u32();
        segments = r.u32();
    }
    const quint32 count = r.u32();
    QPolygonF points;
    const Pen* pen = penObject(record.flags & 0xff);
    if (!r.ok() || !pen || !inRange(tension) || !readPoints(r, count, record.flags, points) ||
        first >= count)
        return false;
    stroke(closed ? cardinalSpline(points, tension, true)
                  : cardinalSpline(points, tension, false, first, segments),
           *pen);
    return true;
}

// ---- state records ----

bool EmfPlusPlayer::setAntiAliasMode(const Record& record) {
    m_state.antialias = record.flags & 0x0001;
    return true;
}

bool EmfPlusPlayer::setTextRenderingHint(const Record& record) {
    // System default, anti-aliased and ClearType text is smoothed; the one-bit hints are not.
    const int hint = record.flags & 0xff;
    m_state.textAntialias = hint != 1 && hint != 2;
    return true;
}

bool EmfPlusPlayer::save(const Record& record) {
    ByteCursor r = record.data;
    const quint32 id = r.u32();
    if (!r.ok() || m_saved.size() >= MaxSavedStates)
        return false;
    m_saved.push_back({id, m_state});
    return true;
}

bool EmfPlusPlayer::restore(const Record& record) {
    ByteCursor r = record.data;
    const quint32 id = r.u32();
    if (!r.ok())
        return false;
    const auto found = std::find_if(m_saved.rbegin(), m_saved.rend(),
                                    [id](const SavedState& s) { return s.id == id; });
    if (found == m_saved.rend())
        return false;
    m_state = found->state;
    m_saved.erase(std::prev(found.base()), m_saved.end());
    return true;
}

bool EmfPlusPlayer::beginContainer(const Record& record) {
    ByteCursor r = record.data;
    QRectF dest, source;
    if (!readRect(r, false, dest) || !readRect(r, false, source))
        return false;
    const quint32 id = r.u32();
    if (!r.ok() || m_saved.size() >= MaxSavedStates)
        return false;
    m_saved.push_back({id, m_state});
    // The source rectangle lands on the destination rectangle.
    QTransform t;
    if (source.width() != 0 && source.height() != 0) {
        const double sx = dest.width() / source.width(), sy = dest.height() / source.height();
        t = QTransform::fromTranslate(-source.x(), -source.y()) * QTransform::fromScale(sx, sy) *
            QTransform::fromTranslate(dest.x(), dest.y());
    }
    m_state.containerBase = t * m_state.world * m_state.containerBase;
    m_state.world = QTransform();
    m_state.containerClip = m_state.clip;
    return true;
}

bool EmfPlusPlayer::beginContainerNoParams(const Record& record) {
    ByteCursor r = record.data;
    const quint32 id = r.u32();
    if (!r.ok() || m_saved.size() >= MaxSavedStates)
        return false;
    m_saved.push_back({id, m_state});
    m_state.containerBase = m_state.world * m_state.containerBase;
    m_state.world = QTransform();
    m_state.containerClip = m_state.clip;
    return true;
}

void EmfPlusPlayer::applyToWorld(const QTransform& t, quint16 flags) {
    m_state.world = (flags & AppendFlag) ? m_state.world * t : t * m_state.world;
}

bool EmfPlusPlayer::setWorldTransform(const Record& record) {
    ByteCursor r = record.data;
    const auto t = readMatrix(r);
    if (!t)
        return false;
    m_state.world = *t;
    return true;
}

bool EmfPlusPlayer::resetWorldTransform(const Record&) {
    m_state.world = QTransform();
    return true;
}

bool EmfPlusPlayer::multiplyWorldTransform(const Record& record) {
    ByteCursor r = record.data;
    const auto t = readMatrix(r);
    if (!t)
        return false;
    applyToWorld(*t, record.flags);
    return true;
}

bool EmfPlusPlayer::translateWorldTransform(const Record& record) {
    ByteCursor r = record.data;
    const double dx = r.f32(), dy = r.f32();
    if (!r.ok() || !inRange(dx) || !inRange(dy))
        return false;
    applyToWorld(QTransform::fromTranslate(dx, dy), record.flags);
    return true;
}

bool EmfPlusPlayer::scaleWorldTransform(const Record& record) {
    ByteCursor r = record.data;
    const double sx = r.f32(), sy = r.f32();
    if (!r.ok() || !inRange(sx) || !inRange(sy))
        return false;
    applyToWorld(QTransform::fromScale(sx, sy), record.flags);
    return true;
}

bool EmfPlusPlayer::rotateWorldTransform(const Record& record) {
    ByteCursor r = record.data;
    const double angle = r.f32();
    if (!r.ok() || !inRange(angle))
        return false;
    applyToWorld(QTransform().rotate(angle), record.flags);
    return true;
}

bool EmfPlusPlayer::setPageTransform(const Record& record) {
    ByteCursor r = record.data;
    const double scale = r.f32();
    if (!r.ok() || !inRange(scale) || scale <= 0)
        return false;
    m_state.pageUnit = record.flags & 0xff;
    m_state.pageScale = scale;
    return true;
}

// ---- clipping ----

bool EmfPlusPlayer::resetClip(const Record&) {
    m_state.clip = m_state.containerClip;
    return true;
}

void EmfPlusPlayer::setClip(const QPainterPath& worldShape, int combineMode) {
    const QPainterPath shape = worldToOutput().map(worldShape);
    QPainterPath current;
    if (m_state.clip) {
        current = *m_state.clip;
    } else {
        current.addRect(QRectF(m_clipArea.boundingRect()));
    }
    // Modes beyond 1 .. 5 replace the clip.
    m_state.clip =
        combineMode >= 1 && combineMode <= 5 ? combined(current, shape, combineMode) : shape;
    if (m_state.containerClip)
        m_state.clip = combined(*m_state.clip, *m_state.containerClip, 1);
}

bool EmfPlusPlayer::setClipRect(const Record& record) {
    ByteCursor r = record.data;
    QRectF box;
    if (!readRect(r, false, box))
        return false;
    QPainterPath shape;
    shape.addRect(box.normalized());
    setClip(shape, (record.flags >> 8) & 0x0f);
    return true;
}

bool EmfPlusPlayer::setClipPath(const Record& record) {
    const Path* path = pathObject(record.flags & 0xff);
    if (!path)
        return false;
    setClip(path->path, (record.flags >> 8) & 0x0f);
    return true;
}

bool EmfPlusPlayer::setClipRegion(const Record& record) {
    const Region* region = regionObject(record.flags & 0xff);
    if (!region)
        return false;
    const int mode = (record.flags >> 8) & 0x0f;
    if (region->infinite && mode == 0) {
        m_state.clip = m_state.containerClip;
        return true;
    }
    QPainterPath area = region->area;
    if (region->infinite) {
        area = QPainterPath();
        area.addRect(worldToOutput().inverted().mapRect(QRectF(m_clipArea.boundingRect())));
    }
    setClip(area, mode);
    return true;
}

bool EmfPlusPlayer::fillRegion(const Record& record) {
    ByteCursor r = record.data;
    const quint32 brushValue = r.u32();
    const Region* region = regionObject(record.flags & 0xff);
    if (!r.ok() || !region)
        return false;
    const auto brush = recordBrush(record.flags, brushValue);
    if (!brush)
        return false;
    if (region->infinite) {
        m_painter.save();
        preparePainter();
        m_painter.setWorldTransform(QTransform());
        m_painter.fillRect(m_clipArea.boundingRect(), brush->fill);
        m_painter.restore();
        return true;
    }
    fill(region->area, *brush);
    return true;
}

bool EmfPlusPlayer::offsetClip(const Record& record) {
    ByteCursor r = record.data;
    const double dx = r.f32(), dy = r.f32();
    if (!r.ok() || !inRange(dx) || !inRange(dy))
        return false;
    if (m_state.clip) {
        const QTransform t = worldToOutput();
        const QPointF shift = t.map(QPointF(dx, dy)) - t.map(QPointF(0, 0));
        m_state.clip->translate(shift);
    }
    return true;
}
