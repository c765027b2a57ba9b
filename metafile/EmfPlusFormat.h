// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// The record types, object kinds, flags of GDI+ records, and the small helpers that
// the parts of EmfPlusPlayer share. Only the player's own sources include this.

#include "base/ByteCursor.h"
#include "metafile/PlaybackLimits.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <optional>

namespace EmfPlus {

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

inline bool knownPixelFormat(quint32 format) {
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

inline bool inRange(double v) {
    return std::isfinite(v) && std::abs(v) <= PlaybackLimits::MaxCoordinate;
}

inline QColor argb(quint32 v) {
    return QColor::fromRgba(v);
}

inline std::optional<QTransform> readMatrix(ByteCursor& r) {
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
inline qint32 readPackedInteger(ByteCursor& r) {
    const quint8 first = r.u8();
    if (!(first & 0x80))
        return (first & 0x40) ? qint32(first) - 0x80 : qint32(first);
    const qint32 value = ((first & 0x7f) << 8) | r.u8();
    return (value & 0x4000) ? value - 0x8000 : value;
}

inline QPolygonF readPointList(ByteCursor& r, quint32 count, bool compressed, bool relative) {
    QPolygonF points;
    const qsizetype smallest = relative ? 2 : compressed ? 4 : 8;
    if (qint64(count) * smallest > r.remaining() || count > PlaybackLimits::MaxPathPoints) {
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

// What combining two paths costs: a few units an element, and as each segment of one may cross
// each of the other where their figures' boxes meet, the elements of every such pair of figures,
// multiplied. Counting stops beyond limit.
inline qint64 combiningWork(const QPainterPath& first, const QPainterPath& second, qint64 limit) {
    struct Figure {
        double left, top, right, bottom;
        qint64 elements;
    };
    const auto figures = [](const QPainterPath& path) {
        QList<Figure> out;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo() || out.isEmpty()) {
                out.append({e.x, e.y, e.x, e.y, 0});
            } else {
                Figure& f = out.last();
                f.left = std::min(f.left, e.x);
                f.right = std::max(f.right, e.x);
                f.top = std::min(f.top, e.y);
                f.bottom = std::max(f.bottom, e.y);
            }
            ++out.last().elements;
        }
        return out;
    };
    const QList<Figure> a = figures(first), b = figures(second);
    if (double(a.size()) * double(b.size()) > double(PlaybackLimits::MaxCombinedFigurePairs))
        return limit + 1;
    qint64 work =
        PlaybackLimits::CombinedElementWork * (first.elementCount() + second.elementCount());
    for (const Figure& f : a)
        for (const Figure& g : b)
            if (f.left <= g.right && g.left <= f.right && f.top <= g.bottom && g.top <= f.bottom) {
                work += f.elements * g.elements;
                if (work > limit)
                    return work;
            }
    return work;
}

// Two areas combined as the clip and region records combine them: 1 intersect, 2 union, 3 xor,
// 4 the first without the second, 5 the second without the first. Paths of very many elements,
// or that would cost more than MaxCombinedWork or than what is left of budget, stand in by their
// bounding boxes; budget loses what a combination costs.
inline QPainterPath combined(const QPainterPath& first, const QPainterPath& second, int mode,
                             qint64& budget) {
    QPainterPath a = first, b = second;
    const qint64 limit = std::min(PlaybackLimits::MaxCombinedWork, budget);
    const qint64 work =
        a.elementCount() + b.elementCount() > PlaybackLimits::MaxCombinedPathElements
            ? limit + 1
            : combiningWork(a, b, limit);
    if (work > limit) {
        a = QPainterPath();
        a.addRect(first.boundingRect());
        b = QPainterPath();
        b.addRect(second.boundingRect());
    } else {
        budget -= work;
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

// An image tiled as a wrap mode says: 0 as it is, 1 flipped across every other tile, 2 flipped
// down, 3 both; flipped tiles are the image beside its mirror images, tiled. A tile with its
// mirror images beyond maxPixels is smoothed down first, the brush's transform keeping its size.
inline QBrush tiledBrush(const QImage& image, int wrap,
                         qint64 maxPixels = PlaybackLimits::MaxTilePixels) {
    QImage tile = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool flipX = wrap == 1 || wrap == 3, flipY = wrap == 2 || wrap == 3;
    if (tile.isNull() || (!flipX && !flipY))
        return QBrush(tile);
    QTransform scale;
    const double pixels = double(tile.width()) * tile.height() * (flipX ? 2 : 1) * (flipY ? 2 : 1);
    if (pixels > double(maxPixels)) {
        const double f = std::sqrt(double(maxPixels) / pixels);
        const QSize size(std::max(1, int(tile.width() * f)), std::max(1, int(tile.height() * f)));
        scale = QTransform::fromScale(double(tile.width()) / size.width(),
                                      double(tile.height()) / size.height());
        tile = tile.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage doubled(tile.width() * (flipX ? 2 : 1), tile.height() * (flipY ? 2 : 1),
                   QImage::Format_ARGB32_Premultiplied);
    if (doubled.isNull())
        return QBrush(tile);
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
    QBrush brush(doubled);
    brush.setTransform(scale);
    return brush;
}

} // namespace EmfPlus
