#include "metafile/EmfPlusPlayer.h"

#include "metafile/DibDecoder.h"
#include "metafile/GdiCanvas.h"
#include "metafile/MetafileDocument.h"

#include "base/PictureLimits.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRawFont>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <cstring>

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
    SetRenderingOrigin = 0x401D,
    SetAntiAliasMode = 0x401E,
    SetTextRenderingHint = 0x401F,
    SetTextContrast = 0x4020,
    SetInterpolationMode = 0x4021,
    SetPixelOffsetMode = 0x4022,
    SetCompositingMode = 0x4023,
    SetCompositingQuality = 0x4024,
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
    ImageKind = 5,
    ImageAttributesKind = 8,
};
enum BrushType : quint32 {
    SolidBrush = 0,
    HatchBrush = 1,
    TextureBrush = 2,
    PathGradientBrush = 3,
    LinearGradientBrush = 4
};
enum ImageType : quint32 { BitmapImage = 1, MetafileImage = 2 };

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
constexpr quint32 MaxCompoundPositions = 64;
constexpr double MaxDashesDrawn = 1 << 12; // a pen's dashes drawn one by one, at most
constexpr size_t MaxSavedStates = 1024;
constexpr int MaxRegionDepth = 64, MaxRegionNodes = 4096;
constexpr double MaxCoordinate = 1.0e7;
constexpr double MaxFontPixels = 4096;
constexpr quint32 MaxTextLength = 1u << 16;
// Images a metafile carries are decoded up to this many pixels.
constexpr qint64 MaxImagePixels = qint64(1) << 25;
// A path gradient is computed at most at this many pixels and stretched beyond.
constexpr qint64 MaxGradientPixels = qint64(1) << 22;
constexpr qint64 MaxGradientVisits = qint64(1) << 24;
constexpr quint32 MaxBoundaryPoints = 1u << 16;
// Embedded metafiles play inside each other at most this deep.
constexpr int MaxMetafileDepth = 2;
constexpr quint32 MaxGlyphs = 1u << 16;

// How many embedded metafiles are being played on this thread right now, and how many a
// picture has played so far: a picture that draws its embedded pictures over and over (and they
// theirs) stops playing them after a budget.
thread_local int metafileDepth = 0;
thread_local int metafilePlays = 0;
constexpr int MaxMetafilePlays = 256;

// Pixel formats of bitmaps: bits per pixel in bits 8 .. 15, flags above.
enum PixelFormat : quint32 {
    Indexed1 = 0x00030101,
    Indexed4 = 0x00030402,
    Indexed8 = 0x00030803,
    Grey16 = 0x00101004,
    Rgb555 = 0x00021005,
    Rgb565 = 0x00021006,
    Argb1555 = 0x00061007,
    Rgb24 = 0x00021808,
    Rgb32 = 0x00022009,
    Argb32 = 0x0026200A,
    Pargb32 = 0x000E200B,
};

bool knownPixelFormat(quint32 format) {
    switch (format) {
    case Indexed1:
    case Indexed4:
    case Indexed8:
    case Grey16:
    case Rgb555:
    case Rgb565:
    case Argb1555:
    case Rgb24:
    case Rgb32:
    case Argb32:
    case Pargb32:
        return true;
    default:
        return false;
    }
}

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

} // namespace

EmfPlusPlayer::EmfPlusPlayer(QPainter& painter, const QTransform& deviceToOutput,
                             const QRegion& clipArea)
    : m_painter(painter), m_deviceToOutput(deviceToOutput), m_clipArea(clipArea) {
    if (metafileDepth == 0)
        metafilePlays = 0; // a picture of its own, not one embedded in another
}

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
                if (imageType == MetafileImage) {
                    const quint32 metafileType = data.u32();
                    if (metafileType < 1 || metafileType > 5)
                        return false;
                } else {
                    data.skip(12);
                    const quint32 format = data.u32(), bitmapType = data.u32();
                    if (imageType != BitmapImage || (bitmapType != 1 && !knownPixelFormat(format)))
                        return false;
                }
            } else if (kind == BrushKind) {
                data.u32();
                if (data.u32() > LinearGradientBrush)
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
    case SetCompositingMode:
        return &EmfPlusPlayer::setCompositingMode;
    case SetInterpolationMode:
        return &EmfPlusPlayer::setInterpolationMode;
    case SetRenderingOrigin:
    case SetTextContrast:
    case SetPixelOffsetMode:
    case SetCompositingQuality:
    case StrokeFillPath:
        return &EmfPlusPlayer::acceptHint;
    case DrawDriverString:
        return &EmfPlusPlayer::drawDriverString;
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
    case ImageAttributesKind: {
        data.u32(); // version
        data.u32(); // reserved
        ImageAttributes attributes;
        attributes.wrap = int(data.u32());
        attributes.clampColour = argb(data.u32());
        if (data.ok())
            object = attributes;
        break;
    }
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
    case TextureBrush:
        return readTexture(r);
    case PathGradientBrush:
        return readPathGradient(r);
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

// An image tiled as a wrap mode says: 0 as it is, 1 flipped across every other tile, 2 flipped
// down, 3 both; flipped tiles are the image beside its mirror images, tiled.
static QBrush tiledBrush(const QImage& image, int wrap) {
    QImage tile = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool flipX = wrap == 1 || wrap == 3, flipY = wrap == 2 || wrap == 3;
    if ((flipX || flipY) && qint64(tile.width()) * tile.height() * 4 <= MaxImagePixels) {
        QImage doubled(tile.width() * (flipX ? 2 : 1), tile.height() * (flipY ? 2 : 1),
                       QImage::Format_ARGB32_Premultiplied);
        QPainter p(&doubled);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, tile);
        if (flipX)
            p.drawImage(tile.width(), 0, tile.mirrored(true, false));
        if (flipY)
            p.drawImage(0, tile.height(), tile.mirrored(false, true));
        if (flipX && flipY)
            p.drawImage(tile.width(), tile.height(), tile.mirrored(true, true));
        p.end();
        tile = doubled;
    }
    return QBrush(tile);
}

// Blend positions and then as many values: count, positions, values.
static bool readBlend(ByteCursor& r, QList<double>& positions, QList<quint32>& values) {
    const quint32 count = r.u32();
    if (!r.ok() || count < 2 || count > MaxGradientStops || qint64(count) * 8 > r.remaining())
        return false;
    positions.resize(count);
    values.resize(count);
    for (double& p : positions) {
        const double v = r.f32();
        p = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    }
    for (quint32& v : values)
        v = r.u32();
    return r.ok();
}

std::optional<EmfPlusPlayer::Brush> EmfPlusPlayer::readPathGradient(ByteCursor& r) {
    const quint32 flags = r.u32();
    r.i32(); // wrap mode: only the inside of the boundary is painted
    auto gradient = std::make_shared<PathGradient>();
    gradient->centreColour = argb(r.u32());
    const double cx = r.f32(), cy = r.f32();
    const quint32 colours = r.u32();
    if (!r.ok() || !inRange(cx) || !inRange(cy) || colours == 0 || colours > MaxBoundaryPoints ||
        qint64(colours) * 4 > r.remaining())
        return std::nullopt;
    gradient->centre = QPointF(cx, cy);
    for (quint32 i = 0; i < colours; ++i)
        gradient->surround.append(argb(r.u32()));
    if (flags & 0x01) { // the boundary is a path
        const quint32 size = r.u32();
        ByteCursor data = r.sub(r.pos(), size);
        r.skip(size);
        const auto path = readPath(data);
        if (!r.ok() || !path)
            return std::nullopt;
        const QList<QPolygonF> figures = path->path.toSubpathPolygons();
        if (figures.isEmpty())
            return std::nullopt;
        gradient->boundary = figures.first();
        if (quint32(gradient->boundary.size()) > MaxBoundaryPoints)
            return std::nullopt;
    } else { // the boundary is a polygon
        const quint32 count = r.u32();
        if (!r.ok() || count > MaxBoundaryPoints)
            return std::nullopt;
        gradient->boundary = readPointList(r, count, false, false);
        if (!r.ok())
            return std::nullopt;
    }
    if (gradient->boundary.size() < 3)
        return std::nullopt;
    if (flags & 0x02) {
        const auto t = readMatrix(r);
        if (!t)
            return std::nullopt;
        gradient->transform = *t;
    }
    QList<double> positions;
    QList<quint32> values;
    if (flags & 0x04) { // preset colours from the boundary to the centre
        if (!readBlend(r, positions, values))
            return std::nullopt;
        for (qsizetype i = 0; i < positions.size(); ++i)
            gradient->presets.append({positions[i], argb(values[i])});
        std::stable_sort(
            gradient->presets.begin(), gradient->presets.end(),
            [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
    } else if (flags & 0x08) { // shares of the centre colour
        if (!readBlend(r, positions, values))
            return std::nullopt;
        for (qsizetype i = 0; i < positions.size(); ++i) {
            float f;
            std::memcpy(&f, &values[i], 4);
            gradient->factors.append(
                {positions[i], std::isfinite(f) ? std::clamp(double(f), 0.0, 1.0) : 0.0});
        }
        std::stable_sort(gradient->factors.begin(), gradient->factors.end());
    }
    if (flags & 0x40) { // focus scales: the inner part that has the centre colour
        r.u32();
        const double fx = r.f32(), fy = r.f32();
        if (!r.ok())
            return std::nullopt;
        const auto sane = [](double f) {
            return std::isfinite(f) ? std::clamp(f, 0.0, 0.99) : 0.0;
        };
        gradient->focus = (sane(fx) + sane(fy)) / 2;
    }
    if (!r.ok())
        return std::nullopt;
    Brush brush;
    brush.fill = QBrush(gradient->centreColour); // what a pen of this brush draws with
    brush.pathGradient = std::move(gradient);
    return brush;
}

std::optional<EmfPlusPlayer::Brush> EmfPlusPlayer::readTexture(ByteCursor& r) {
    const quint32 flags = r.u32();
    const qint32 wrap = r.i32();
    if (!r.ok())
        return std::nullopt;
    std::optional<QTransform> transform;
    if (flags & 0x02) {
        transform = readMatrix(r);
        if (!transform)
            return std::nullopt;
    }
    const auto image = readImage(r);
    if (!image || image->image.isNull())
        return std::nullopt;
    Brush brush;
    brush.fill = tiledBrush(image->image, wrap);
    if (transform)
        brush.fill.setTransform(*transform);
    brush.clampTexture = wrap == 4;
    return brush;
}

std::optional<EmfPlusPlayer::EndCap> EmfPlusPlayer::readCustomCap(ByteCursor r) {
    r.u32(); // version
    const quint32 type = r.u32();
    EndCap cap;
    if (type == 0) { // a path to fill or stroke
        const quint32 flags = r.u32();
        r.u32(); // base cap
        const double baseInset = r.f32();
        r.skip(16); // stroke caps, join, miter limit
        const double scale = r.f32();
        r.skip(16); // hot spots: unused, always zero
        if (!r.ok() || !inRange(scale) || !(flags & 0x3))
            return std::nullopt;
        // The inset counts in the cap's own units, scaled as its path is.
        if (inRange(baseInset))
            cap.baseInset = std::clamp(baseInset * scale, 0.0, 100.0);
        const quint32 size = r.u32();
        ByteCursor data = r.sub(r.pos(), size);
        const auto path = readPath(data);
        if (!r.ok() || !path)
            return std::nullopt;
        cap.shape = EndCap::Shape::Path;
        cap.filled = flags & 0x1;
        cap.path = QTransform::fromScale(scale, scale).map(path->path);
        return cap;
    }
    if (type != 1) // adjustable arrows
        return std::nullopt;
    cap.width = r.f32();
    cap.height = r.f32();
    cap.middleInset = r.f32();
    cap.filled = r.u32() != 0;
    if (!r.ok() || !inRange(cap.width) || !inRange(cap.height) || !inRange(cap.middleInset))
        return std::nullopt;
    cap.width = std::clamp(cap.width, 0.0, 100.0);
    cap.height = std::clamp(cap.height, 0.0, 100.0);
    cap.middleInset = std::clamp(cap.middleInset, 0.0, cap.height);
    return cap;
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
    // Anchors are shapes two pen widths across at the line's ends.
    const auto anchor = [](qint32 cap) -> std::optional<EndCap> {
        if (cap < 0x11 || cap > 0x14)
            return std::nullopt;
        const EndCap::Shape shapes[] = {EndCap::Shape::Square, EndCap::Shape::Disc,
                                        EndCap::Shape::Diamond, EndCap::Shape::Arrow};
        EndCap end;
        end.shape = shapes[cap - 0x11];
        end.width = end.height = 2;
        return end;
    };
    if (flags & 0x0002) {
        const qint32 cap = r.i32();
        q.setCapStyle(capStyle(cap));
        pen.startCap = anchor(cap);
    }
    if (flags & 0x0004) {
        // One Qt cap style serves both ends: the start's, unless only the end has one.
        const qint32 cap = r.i32();
        if (!(flags & 0x0002))
            q.setCapStyle(capStyle(cap));
        pen.endCap = anchor(cap);
    }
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
    if (flags & 0x0040) {
        const qint32 cap = r.i32();
        pen.dashCap = cap == 2 || cap == 3 ? cap : 0;
    }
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
        pen.inset = r.i32() == 1;
    if (flags & 0x0400) {
        // Stripes: positions rising from 0 to 1 in pairs; any other list draws the pen whole.
        const quint32 count = r.u32();
        if (!r.ok() || qint64(count) * 4 > r.remaining())
            return std::nullopt;
        bool valid = count >= 2 && count % 2 == 0 && count <= MaxCompoundPositions;
        for (quint32 i = 0; i < count; ++i) {
            const double position = r.f32();
            if (!valid)
                continue;
            valid = std::isfinite(position) && position >= 0 && position <= 1 &&
                    (pen.compound.isEmpty() || position >= pen.compound.last());
            pen.compound.append(position);
        }
        if (!valid)
            pen.compound.clear();
    }
    for (quint32 bit : {0x0800u, 0x1000u}) // custom start and end caps
        if (flags & bit) {
            const quint32 size = r.u32();
            const ByteCursor data = r.sub(r.pos(), size);
            r.skip(size);
            if (r.ok())
                (bit == 0x0800u ? pen.startCap : pen.endCap) = readCustomCap(data);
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
    if (!r.ok())
        return std::nullopt;
    Image out;
    if (type == MetafileImage) {
        const quint32 metafileType = r.u32(), size = r.u32();
        if (!r.ok() || metafileType < 1 || metafileType > 5 || size > r.remaining())
            return std::nullopt;
        QByteArray data(r.data() + r.pos(), qsizetype(size));
        r.skip(size);
        // GDI+ may write a placeable header padded to 24 bytes: the metafile header follows
        // two zero bytes.
        if (metafileType == 2 && data.size() > 30 && data.mid(22, 2) == QByteArray(2, '\0') &&
            (data.mid(24, 4) == QByteArray::fromHex("01000900") ||
             data.mid(24, 4) == QByteArray::fromHex("02000900")))
            data.remove(22, 2);
        // Writers cut an embedded WMF short by about its placeable header: what is missing of
        // the size its header announces is taken as zeros, so its last record still plays.
        if (metafileType <= 2) {
            const qsizetype start = metafileType == 2 ? 22 : 0;
            ByteCursor header(data);
            header.seek(start + 6);
            const qint64 announced = start + qint64(header.u32()) * 2;
            constexpr qint64 MaxMissing = 4096;
            if (header.ok() && announced > data.size() && announced - data.size() <= MaxMissing)
                data.resize(announced, '\0');
        }
        auto bytes = std::make_shared<const QByteArray>(std::move(data));
        try {
            const MetafileDocument document(*bytes);
            if (document.format() == MetafileDocument::Format::Emf) {
                out.bounds = document.frameInDevicePixels();
            } else {
                // A placeable header's box, else the window its records set.
                ByteCursor header(*bytes);
                out.bounds = document.initialWindow();
                if (header.u32() == 0x9AC6CDD7u) {
                    header.u16();
                    const qint16 left = header.i16(), top = header.i16(), right = header.i16(),
                                 bottom = header.i16();
                    out.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
                }
            }
        } catch (...) {
            return std::nullopt;
        }
        if (!out.bounds.isValid())
            return std::nullopt;
        out.metafile = std::move(bytes);
        return out;
    }
    const qint32 width = r.i32(), height = r.i32(), stride = r.i32();
    const quint32 format = r.u32(), bitmapType = r.u32();
    if (!r.ok() || type != BitmapImage)
        return std::nullopt;
    const auto fits = [](QSize size) {
        return PictureLimits::within(size) &&
               qint64(size.width()) * size.height() <= MaxImagePixels;
    };
    if (bitmapType == 1) { // a compressed file: PNG, JPEG, GIF, BMP and the like
        // BMP files go through our own reader, which defines every pixel.
        if (r.remaining() >= 2 && r.data()[r.pos()] == 'B' && r.data()[r.pos() + 1] == 'M') {
            out.image = DibDecoder::decodeFile(r.sub(r.pos(), r.remaining()));
            if (out.image.isNull() || !fits(out.image.size()))
                return std::nullopt;
            return out;
        }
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
    auto pixels = readBitmapPixels(r, format, width, height, stride);
    if (!pixels)
        return std::nullopt;
    out.image = std::move(*pixels);
    return out;
}

std::optional<QImage> EmfPlusPlayer::readBitmapPixels(ByteCursor& r, quint32 format, int width,
                                                      int height, qint32 stride) {
    if (!knownPixelFormat(format))
        return std::nullopt;
    const int bits = int((format >> 8) & 0xff);
    // Indexed formats carry their palette first: flags, count, ARGB entries.
    QList<QRgb> palette;
    if (format & 0x00010000) {
        const quint32 paletteFlags = r.u32(), count = r.u32();
        if (!r.ok() || count > 256 || qint64(count) * 4 > r.remaining())
            return std::nullopt;
        for (quint32 i = 0; i < count; ++i) {
            const QRgb entry = r.u32();
            // Without the alpha flag the entries are opaque whatever their fourth byte says.
            palette.append((paletteFlags & 1) ? entry : (entry | 0xff000000u));
        }
        palette.resize(qsizetype(1) << bits, qRgb(0, 0, 0));
    }
    if (stride < (qint64(width) * bits + 7) / 8 || qint64(stride) * height > r.remaining())
        return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    const auto expand5 = [](uint v) { return int((v << 3) | (v >> 2)); };
    const auto expand6 = [](uint v) { return int((v << 2) | (v >> 4)); };
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(r.data() + r.pos() + qint64(y) * stride);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                // Pixels fill each byte from its high bits down.
                const int perByte = 8 / bits;
                const uchar byte = row[x / perByte];
                const int shift = 8 - bits * (x % perByte + 1);
                line[x] = palette[(byte >> shift) & ((1 << bits) - 1)];
                break;
            }
            case 16: {
                const uint v = row[2 * x] | (uint(row[2 * x + 1]) << 8);
                if (format == Grey16)
                    line[x] = qRgb(int(v >> 8), int(v >> 8), int(v >> 8));
                else if (format == Rgb565)
                    line[x] = qRgb(expand5(v >> 11), expand6((v >> 5) & 0x3f), expand5(v & 0x1f));
                else
                    line[x] =
                        qRgba(expand5((v >> 10) & 0x1f), expand5((v >> 5) & 0x1f),
                              expand5(v & 0x1f), format == Argb1555 && !(v & 0x8000) ? 0 : 255);
                break;
            }
            case 24: {
                const uchar* p = row + 3 * x;
                line[x] = qRgb(p[2], p[1], p[0]);
                break;
            }
            default: {
                const uchar* p = row + 4 * x;
                line[x] = qRgba(p[2], p[1], p[0], format == Rgb32 ? 255 : p[3]);
                break;
            }
            }
        }
    }
    if (format == Pargb32)
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

std::optional<EmfPlusPlayer::StringFormat> EmfPlusPlayer::readStringFormat(ByteCursor& r) {
    r.u32(); // version
    const quint32 flags = r.u32();
    r.u32(); // language
    const quint32 alignment = r.u32(), lineAlignment = r.u32();
    if (!r.ok())
        return std::nullopt;
    // Digit substitution and language, first tab, hot key prefix, margins and tracking come
    // before the trimming; a short format has none.
    r.skip(28);
    const quint32 trimming = r.u32();
    StringFormat format;
    const Qt::Alignment across[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    const Qt::Alignment down[3] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    format.alignment =
        across[std::min<quint32>(alignment, 2)] | down[std::min<quint32>(lineAlignment, 2)];
    format.wrap = !(flags & 0x1000);
    format.wholeLines = flags & 0x2000;
    format.clip = !(flags & 0x4000);
    if (r.ok() && (trimming == 3 || trimming == 4))
        format.elide = Qt::ElideRight;
    else if (r.ok() && trimming == 5)
        format.elide = Qt::ElideMiddle;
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
    if (flags & ColorBrushFlag) {
        Brush brush;
        brush.fill = QBrush(argb(value));
        return brush;
    }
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
    m_painter.setCompositionMode(m_state.sourceCopy ? QPainter::CompositionMode_Source
                                                    : QPainter::CompositionMode_SourceOver);
    m_painter.setWorldTransform(worldToOutput());
}

void EmfPlusPlayer::fill(const QPainterPath& path, const Brush& brush) {
    m_painter.save();
    preparePainter();
    if (brush.background)
        m_painter.fillPath(path, *brush.background);
    if (brush.pathGradient) {
        const QPainterPath output = m_painter.worldTransform().map(path);
        m_painter.setWorldTransform(QTransform());
        fillPathGradient(output, *brush.pathGradient);
    } else if (brush.clampTexture) {
        m_painter.setClipPath(path, Qt::IntersectClip);
        m_painter.setWorldTransform(brush.fill.transform() * m_painter.worldTransform());
        m_painter.drawImage(QPointF(0, 0), brush.fill.textureImage());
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
    // Each triangle visits the pixels of its bounding box: beyond a budget of pixels and
    // visits, the gradient is computed coarser and stretched.
    double visits = 0;
    for (qsizetype i = 0; i < boundary.size(); ++i) {
        const QRectF box = QPolygonF({centre, boundary[i], boundary[(i + 1) % boundary.size()]})
                               .boundingRect()
                               .intersected(area);
        visits += (box.width() + 1) * (box.height() + 1);
    }
    const double scale = std::min(
        {1.0, std::sqrt(double(MaxGradientPixels) / (double(pixels.width()) * pixels.height())),
         std::sqrt(double(MaxGradientVisits) / std::max(visits, 1.0))});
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
    double dashBudget = MaxDashesDrawn;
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

    const auto scaled = outputFont(*font);
    if (!scaled)
        return true;
    const auto& [qfont, k] = *scaled;
    const QTransform world = worldToOutput();

    // Without a layout box the text sits at the box's corner, aligned around it.
    const int flags = int(format.alignment) |
                      (format.wrap && box.width() > 0 ? Qt::TextWordWrap : 0) |
                      (format.clip ? 0 : Qt::TextDontClip);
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
    // Text stays in its box unless the format says otherwise; a line limit shows only the lines
    // that fit whole.
    if (format.wholeLines && box.height() > 0) {
        const double line = QFontMetricsF(qfont).lineSpacing();
        m_painter.setClipRect(QRectF(layout.left() - Far, layout.top(), layout.width() + 2 * Far,
                                     std::floor(layout.height() / line) * line),
                              Qt::IntersectClip);
    }
    // A line that does not wrap ends in an ellipsis where the format asks for one.
    const QString shown = format.elide != Qt::ElideNone && !format.wrap && box.width() > 0
                              ? QFontMetricsF(qfont).elidedText(text, format.elide, layout.width())
                              : text;
    m_painter.drawText(layout, flags, shown);
    m_painter.restore();
    return true;
}

std::optional<std::pair<QFont, double>> EmfPlusPlayer::outputFont(const Font& font) const {
    // The em size in world units, drawn at a whole number of output pixels through a scale.
    double em = font.emSize;
    if (font.unit != 0)
        em *= unitToDevice(font.unit) / (unitToDevice(m_state.pageUnit) * m_state.pageScale);
    const QTransform t = worldToOutput();
    const double outputEm = em * std::sqrt(std::abs(t.determinant()));
    if (!std::isfinite(outputEm) || outputEm < 0.5)
        return std::nullopt;
    // Qt caches the pixels of glyphs that are small on average through the transform, and of
    // colour glyphs at any size: text squeezed flat and stretched far, or stretched beyond twice
    // the largest font size, would fill that cache with enormous glyphs, and is left out. The
    // longer axis of the transform's image of a unit circle gives the stretch.
    constexpr double CachedGlyphPixels = 64, MaxStretchedGlyphPixels = 1024;
    const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
    const double sum = a * a + b * b + c * c + d * d;
    const double stretch =
        std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * std::pow(a * d - b * c, 2)))) / 2);
    if (em * stretch > 2 * MaxFontPixels ||
        (outputEm < CachedGlyphPixels && em * stretch > MaxStretchedGlyphPixels))
        return std::nullopt;
    const int pixels = int(std::lround(std::min(outputEm, MaxFontPixels)));
    QFont qfont = font.font;
    qfont.setPixelSize(pixels);
    qfont.setStyleStrategy(
        QFont::StyleStrategy((m_state.textAntialias ? QFont::PreferAntialias : QFont::NoAntialias) |
                             QFont::PreferMatch));
    return std::pair{qfont, em / pixels};
}

bool EmfPlusPlayer::drawDriverString(const Record& record) {
    ByteCursor r = record.data;
    const quint32 brushValue = r.u32(), options = r.u32(), matrixPresent = r.u32(), count = r.u32();
    if (!r.ok() || count > MaxGlyphs || qint64(count) * 10 > r.remaining())
        return false;
    QList<quint16> glyphs(count);
    for (quint16& g : glyphs)
        g = r.u16();
    const QPolygonF positions = readPointList(r, count, false, false);
    std::optional<QTransform> matrix;
    if (matrixPresent) {
        matrix = readMatrix(r);
        if (!matrix)
            return false;
    }
    const quint32 fontId = record.flags & 0xff;
    const Font* font = fontId < TableSize ? std::get_if<Font>(&m_objects[fontId]) : nullptr;
    const auto brush = recordBrush(record.flags, brushValue);
    if (!r.ok() || !font || !brush)
        return false;
    const auto scaled = outputFont(*font);
    if (!scaled || count == 0)
        return true;
    const auto& [qfont, k] = *scaled;
    // Each glyph's origin (on the base line) is given; with realized advances only the first is,
    // and the rest follow the font's advances.
    constexpr quint32 CharactersFlag = 0x1, RealizedAdvanceFlag = 0x4;
    m_painter.save();
    preparePainter();
    m_painter.setWorldTransform(QTransform::fromScale(k, k) * (matrix ? *matrix : QTransform()) *
                                worldToOutput());
    m_painter.setPen(QPen(brush->fill, 0));
    m_painter.setFont(qfont);
    if (options & CharactersFlag) {
        // The values are UTF-16 characters.
        if (options & RealizedAdvanceFlag) {
            const QString text(reinterpret_cast<const QChar*>(glyphs.constData()), glyphs.size());
            m_painter.drawText(positions[0] / k, text);
        } else {
            for (quint32 i = 0; i < count; ++i)
                m_painter.drawText(positions[i] / k, QString(QChar(glyphs[i])));
        }
    } else {
        // The values are glyph indices of the file's font. The face drawn here stands in for it
        // with the same metrics, so its indices are used as they are.
        const QRawFont raw = QRawFont::fromFont(qfont);
        QList<quint32> indexes(glyphs.begin(), glyphs.end());
        QList<QPointF> at;
        at.reserve(count);
        if (options & RealizedAdvanceFlag) {
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
            QPointF pen = positions[0] / k;
            for (const QPointF& advance : advances) {
                at.append(pen);
                pen += advance;
            }
        } else {
            for (const QPointF& p : positions)
                at.append(p / k);
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(indexes);
        run.setPositions(at);
        m_painter.drawGlyphRun(QPointF(0, 0), run);
    }
    m_painter.restore();
    return true;
}

bool EmfPlusPlayer::drawImage(const Record& record) {
    ByteCursor r = record.data;
    const quint32 attributesId = r.u32();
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
    ImageAttributes attributes;
    if (attributesId < TableSize)
        if (const auto* a = std::get_if<ImageAttributes>(&m_objects[attributesId]))
            attributes = *a;
    // The source rectangle counts in image pixels unless the record names another unit.
    if (sourceUnit != 2 && sourceUnit != 0) {
        const double toPixels = 1.0 / unitToDevice(int(sourceUnit));
        source = QRectF(source.x() * toPixels, source.y() * toPixels, source.width() * toPixels,
                        source.height() * toPixels);
    }
    if (image->metafile) {
        drawMetafileInto(*image, source, corners);
        return true;
    }
    drawImageInto(*image, source, corners, attributes);
    return true;
}

void EmfPlusPlayer::drawMetafileInto(const Image& image, const QRectF& source,
                                     const QPolygonF& corners) {
    if (metafileDepth >= MaxMetafileDepth || metafilePlays >= MaxMetafilePlays)
        return;
    ++metafilePlays;
    // The metafile plays onto the destination itself, so raster operations meet what is there.
    // Its target has about as many pixels as its bounds take in the output, and a transform
    // takes it from there onto the source rectangle's place.
    const QTransform place = sourceToWorld(source, corners);
    const QTransform t = place * worldToOutput();
    const double across =
        QLineF(t.map(image.bounds.topLeft()), t.map(image.bounds.topRight())).length();
    const double down =
        QLineF(t.map(image.bounds.topLeft()), t.map(image.bounds.bottomLeft())).length();
    if (!std::isfinite(across) || !std::isfinite(down))
        return;
    const int width = int(std::clamp(std::ceil(across), 1.0, double(PictureLimits::MaxDimension)));
    const int height = int(std::clamp(std::ceil(down), 1.0, double(PictureLimits::MaxDimension)));
    const QTransform targetToBounds =
        QTransform::fromScale(image.bounds.width() / width, image.bounds.height() / height) *
        QTransform::fromTranslate(image.bounds.left(), image.bounds.top());
    m_painter.save();
    preparePainter();
    m_painter.setWorldTransform(t);
    m_painter.setClipRect(source, Qt::IntersectClip);
    m_painter.setWorldTransform(targetToBounds * t);
    ++metafileDepth;
    try {
        const MetafileDocument document(*image.metafile);
        document.play(m_painter, QRect(0, 0, width, height));
    } catch (...) {
        // A metafile that cannot be read draws nothing.
    }
    --metafileDepth;
    m_painter.restore();
}

QTransform EmfPlusPlayer::sourceToWorld(const QRectF& source, const QPolygonF& corners) {
    // The source's top-left, top-right and bottom-left corners land on the three points.
    const QPointF across = (corners[1] - corners[0]) / source.width();
    const QPointF down = (corners[2] - corners[0]) / source.height();
    return QTransform(across.x(), across.y(), down.x(), down.y(),
                      corners[0].x() - source.x() * across.x() - source.y() * down.x(),
                      corners[0].y() - source.x() * across.y() - source.y() * down.y());
}

void EmfPlusPlayer::drawImageInto(const Image& image, const QRectF& source,
                                  const QPolygonF& corners, const ImageAttributes& attributes) {
    const QTransform place = sourceToWorld(source, corners);
    m_painter.save();
    preparePainter();
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, m_state.smoothImages);
    m_painter.setWorldTransform(place * worldToOutput());
    const QRectF inside = source.intersected(QRectF(QPointF(0, 0), image.image.size()));
    if (inside != source) {
        // Beyond the image's edges the wrap mode tiles it, or the clamp colour shows.
        if (attributes.wrap >= 0 && attributes.wrap <= 3) {
            m_painter.fillRect(source, tiledBrush(image.image, attributes.wrap));
            m_painter.restore();
            return;
        }
        if (attributes.clampColour.alpha() > 0)
            m_painter.fillRect(source, attributes.clampColour);
    }
    if (!inside.isEmpty())
        m_painter.drawImage(inside, image.image, inside);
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

bool EmfPlusPlayer::acceptHint(const Record&) {
    // Rendering origin, text contrast and compositing quality change how finely GDI+ renders,
    // not what. Pixels are sampled at their centres whatever the pixel offset mode says: that
    // is the half-pixel offset files ask for; GDI+'s default, no offset, would move every edge
    // by half a pixel. A stroke-and-fill of a path needs the current pen and brush of a GDI
    // device, which the GDI records carry.
    return true;
}

bool EmfPlusPlayer::setInterpolationMode(const Record& record) {
    constexpr int NearestNeighbour = 5;
    m_state.smoothImages = (record.flags & 0xff) != NearestNeighbour;
    return true;
}

bool EmfPlusPlayer::setCompositingMode(const Record& record) {
    m_state.sourceCopy = (record.flags & 0xff) == 1;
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
