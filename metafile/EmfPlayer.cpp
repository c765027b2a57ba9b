// SPDX-License-Identifier: LGPL-2.1-or-later
#include "metafile/EmfPlayer.h"

#include "dib/DibDecoder.h"
#include "metafile/EmfPlusPlayer.h"
#include "metafile/GdiCanvas.h"
#include "metafile/GdiRecord.h"
#include "metafile/MetafileDocument.h"
#include "metafile/PlaybackLimits.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Plays an EMF file onto a painter by walking its records and turning each into calls on a
// GdiCanvas. play() sets up the canvas, lets playsEmfPlus() choose between the file's GDI+ stream
// and its GDI records, then sends each GDI record through handlerFor() to a handler. Handlers read
// their fields in file order from a ByteCursor, check it once and then draw; false from a handler
// means a damaged record and ends playback. State that lasts between records, such as the object
// table, lives in the canvas, so records must be played in file order.
enum : quint32 {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49,
    EMR_SETPALETTEENTRIES = 50,
    EMR_RESIZEPALETTE = 51,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_POLYDRAW = 56,
    EMR_SETARCDIRECTION = 57,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_FLATTENPATH = 65,
    EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_COMMENT = 70,
    EMR_FILLRGN = 71,
    EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78,
    EMR_PLGBLT = 79,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_POLYDRAW16 = 92,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_SMALLTEXTOUT = 108,
    EMR_ALPHABLEND = 114,
    EMR_TRANSPARENTBLT = 116,
    EMR_GRADIENTFILL = 118,
};

// These option bits change how the two text handlers read a record; the whole options word still
// goes on to the canvas.
constexpr quint32 ETO_PDY = 0x2000, ETO_NO_RECT = 0x100, ETO_SMALL_CHARS = 0x200;
constexpr quint32 SRCCOPY = 0x00CC0020;
constexpr int GM_ADVANCED = 2;

// The reads are separate declarators because those run from left to right. Written as constructor
// arguments their order would be unspecified and x and y could change places. A read past the end
// gives zero here, so the caller has to check the cursor.
QPointF readPoint(ByteCursor& r) {
    const qint32 x = r.i32(), y = r.i32();
    return QPointF(x, y);
}

QSizeF readSize(ByteCursor& r) {
    const QPointF p = readPoint(r);
    return QSizeF(p.x(), p.y());
}

// The corners are kept as the file gives them, so a right edge left of the left edge gives a
// negative width rather than a swapped rectangle.
QRectF readRect(ByteCursor& r) {
    const qint32 l = r.i32(), t = r.i32(), rr = r.i32(), b = r.i32();
    return QRectF(QPointF(l, t), QPointF(rr, b));
}

// count points of 8 or 4 bytes; false when they do not fit the record.
bool readPoints(ByteCursor& r, quint32 count, bool small, QPolygonF& out) {
    // The size is checked before anything is reserved, so a damaged count cannot ask for a huge
    // allocation. The product is taken in 64 bits: a count of 0x20000000 times 8 would wrap to 0
    // in 32 bits and pass.
    const qsizetype each = small ? 4 : 8;
    if (qint64(count) * each > r.remaining())
        return false;
    out.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        if (small) {
            const qint16 x = r.i16(), y = r.i16();
            out.append(QPointF(x, y));
        } else {
            out.append(readPoint(r));
        }
    }
    return r.ok();
}

// The six floats are stored in the order QTransform takes them. Values that are not finite pass
// through unchanged; sourceRect() tests for them itself.
QTransform readXform(ByteCursor& r) {
    const float m11 = r.f32(), m12 = r.f32(), m21 = r.f32(), m22 = r.f32(), dx = r.f32(),
                dy = r.f32();
    return QTransform(m11, m12, m21, m22, dx, dy);
}

// The rectangles of a RGNDATA structure in reference device pixels.
bool readRegion(ByteCursor r, QRegion& out) {
    r.u32(); // header size
    r.u32(); // type
    const quint32 count = r.u32();
    r.u32();
    // The bounding rectangle is skipped, since the region is built from its own rectangles. What
    // remains must hold count rectangles of 16 bytes each.
    r.skip(16);
    if (!r.ok() || qint64(count) * 16 > r.remaining())
        return false;
    QList<QRect> rects;
    rects.reserve(count);
    // Held well inside int, so that QRect's width and height cannot overflow.
    constexpr double Limit = PlaybackLimits::MaxRegionRectCoordinate;
    for (quint32 i = 0; i < count; ++i) {
        const QRectF box = readRect(r);
        // Clamping comes before the conversion to int and before the subtraction of 1 below, so
        // neither can overflow.
        const int left = int(std::clamp(box.left(), -Limit, Limit));
        const int top = int(std::clamp(box.top(), -Limit, Limit));
        const int right = int(std::clamp(box.right(), -Limit, Limit));
        const int bottom = int(std::clamp(box.bottom(), -Limit, Limit));
        // Right and bottom are exclusive in the file but inclusive in QRect's corner constructor,
        // hence the minus 1: edges 10 and 20 become 10 to 19, a width of 10. Empty and inverted
        // rectangles are dropped.
        if (right > left && bottom > top)
            rects.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    }
    out = QRegion();
    out.setRects(rects.constData(), int(rects.size()));
    return true;
}

// Text of count characters, UTF-16 or 8-bit in the font's character set.
void textOut(GdiCanvas& canvas, QPointF ref, const char* chars, quint32 count, bool wide,
             const QList<qreal>& dx, quint32 options, const QRectF& box, bool advanced) {
    // The count is in characters, so wide text takes twice as many bytes. The caller must already
    // have checked that the whole run lies in the record, because nothing is checked here.
    if (wide)
        canvas.textOut(ref, QString::fromUtf16(reinterpret_cast<const char16_t*>(chars), count), dx,
                       options, box, advanced);
    else
        canvas.ansiTextOut(ref, QByteArray(chars, count), dx, options, box, advanced);
}

// The source rectangle in the source bitmap's pixels: the records give it in the source
// device's logical units, which its world-to-page transform maps onto the bitmap. Only scales
// and offsets are followed; a turning transform leaves the rectangle as given.
QRectF sourceRect(const QTransform& xform, QRectF logical) {
    // Zero scales are turned away too, so a record whose transform is all zeros keeps its
    // rectangle instead of having it collapse to a point.
    if (!xform.isAffine() || xform.m12() != 0 || xform.m21() != 0 || xform.m11() == 0 ||
        xform.m22() == 0 || !std::isfinite(xform.m11()) || !std::isfinite(xform.m22()) ||
        !std::isfinite(xform.dx()) || !std::isfinite(xform.dy()))
        return logical;
    // Mapping two corners is enough without rotation or shear. With scale 2 and offset 10 on both
    // axes, a 20 by 10 rectangle at (5,5) becomes one from (20,20) to (60,40). A negative scale
    // gives a negative width or height, which is kept.
    const QPointF a = xform.map(logical.topLeft()), b = xform.map(logical.bottomRight());
    return QRectF(a, b);
}

// TransparentBlt: the pixels of one colour are left out.
QImage withoutColor(const QImage& image, QRgb color) {
    // ARGB32 gives each pixel an alpha byte to clear. The comparison leaves alpha out and looks at
    // the 24 colour bits, and a match becomes 0, which is fully transparent.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xffffff) == (color & 0xffffff))
                line[x] = 0;
    }
    return out;
}

// A brush named by a region record: a table entry or a stock brush.
std::optional<GdiCanvas::Brush> brushAt(const GdiCanvas& canvas, quint32 index) {
    // The top bit marks a stock brush and the rest is its number, so 0x80000004 asks for stock
    // brush 4. Without that bit the index is a table slot, and an empty slot or one that holds
    // another kind of object gives nothing.
    if (index & 0x80000000u)
        return GdiCanvas::stockBrush(index & 0x7fffffffu);
    if (const auto* o = canvas.object(index))
        if (const auto* b = std::get_if<GdiCanvas::Brush>(o))
            return *b;
    return std::nullopt;
}

// The data of a comment record that carries GDI+ records, identifier included; empty otherwise.
ByteCursor emfPlusData(quint32 type, ByteCursor record) {
    if (type != EMR_COMMENT)
        return {};
    // The record's type and size take 8 bytes and the data's byte count 4 more, so the data starts
    // at 12. The count is checked against what is left, and a failure gives an empty cursor, which
    // callers recognise by its size of 0.
    record.skip(8);
    const quint32 count = record.u32();
    if (!record.ok() || count > record.remaining())
        return {};
    const ByteCursor data = record.sub(12, count);
    return EmfPlusPlayer::isEmfPlusComment(data) ? data : ByteCursor();
}

// A bitmap that the record points to by offset and size (offsets count from the record's start,
// type and size fields included).
QImage bitmapAt(ByteCursor record, quint32 offBmi, quint32 cbBmi, quint32 offBits, quint32 cbBits,
                int options = DibDecoder::Plain, const DibDecoder::Source& source = {}) {
    // A header size of 0 means that the record carries no bitmap, which is normal for operations
    // without a source. The null image is passed on for the caller to deal with, not treated as
    // damage. The record cursor is a copy, so a range outside it does not mark the caller's cursor
    // failed.
    if (cbBmi == 0)
        return {};
    return DibDecoder::decode(record.sub(offBmi, cbBmi), record.sub(offBits, cbBits), options,
                              source);
}

// ---- device state ----

template <void (GdiCanvas::*Scale)(double, double, double, double)>
bool scaleExtent(GdiCanvas& canvas, const GdiRecord& record) {
    // Each axis is a numerator followed by its denominator, x before y. The canvas method is a
    // template argument, so that one reader serves both the window and the viewport.
    ByteCursor r = record.params;
    const qint32 xn = r.i32(), xd = r.i32(), yn = r.i32(), yd = r.i32();
    if (!r.ok())
        return false;
    (canvas.*Scale)(xn, xd, yn, yd);
    return true;
}

// SetWorldTransform, and ModifyWorldTransform with its mode (4: set).
bool worldTransform(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const QTransform t = readXform(r);
    // SetWorldTransform has no mode field, so nothing more is read for it and 4 stands in; both
    // records then take the same path through the canvas.
    const quint32 mode = record.type == EMR_MODIFYWORLDTRANSFORM ? r.u32() : 4;
    if (!r.ok())
        return false;
    canvas.modifyWorldTransform(t, int(mode));
    return true;
}

// ---- drawing ----

// The poly-shapes: bounds, a count and points of 8 bytes, or of 4 in the 16-bit records.
template <void (GdiCanvas::*Draw)(const QPolygonF&), bool Small>
bool polyShape(GdiCanvas& canvas, const GdiRecord& record) {
    // The stored bounds are skipped: the points alone decide what is drawn. The cursor is a copy
    // of the record's, so reading here leaves the record as it was.
    ByteCursor r = record.params;
    r.skip(16);
    const quint32 count = r.u32();
    QPolygonF points;
    if (!r.ok() || !readPoints(r, count, Small, points))
        return false;
    (canvas.*Draw)(points);
    return true;
}

// Several polygons or polylines: bounds, the number of shapes, the total of points, each
// shape's count, then the points.
template <void (GdiCanvas::*Draw)(const std::vector<QPolygonF>&), bool Small>
bool polyPolyShape(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    r.skip(16);
    const quint32 polys = r.u32();
    const quint32 total = r.u32();
    // Room for the counts is checked before the vectors are sized, since polys comes straight from
    // the file.
    if (!r.ok() || qint64(polys) * 4 > r.remaining())
        return false;
    std::vector<quint32> counts(polys);
    // The sum is kept in 64 bits so that it cannot wrap to match a false total: two counts of
    // 0x80000000 would add up to 0 in 32 bits. The points of all the shapes then follow one
    // another, so the shapes must be read in order.
    qint64 sum = 0;
    for (auto& c : counts) {
        c = r.u32();
        sum += c;
    }
    if (sum != total)
        return false;
    std::vector<QPolygonF> shapes(polys);
    for (quint32 i = 0; i < polys; ++i)
        if (!readPoints(r, counts[i], Small, shapes[i]))
            return false;
    (canvas.*Draw)(shapes);
    return true;
}

template <bool Small> bool polyDraw(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    r.skip(16);
    const quint32 count = r.u32();
    QPolygonF points;
    if (!r.ok() || !readPoints(r, count, Small, points))
        return false;
    // One type byte per point follows directly after the last point, so the cursor's position
    // after readPoints() is where they start. Missing type bytes make the record damaged, unless
    // there are no points at all.
    const char* types = r.bytesAt(r.pos(), count);
    if (!types && count)
        return false;
    canvas.polyDraw(points, QByteArray(types, count));
    return true;
}

bool setPixel(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const QPointF p = readPoint(r);
    const GdiCanvas::ColorRef c = GdiCanvas::readColor(r);
    if (!r.ok())
        return false;
    canvas.setPixel(p, c);
    return true;
}

bool roundRect(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const QRectF box = readRect(r);
    // The last pair is the width and height of the corner ellipse, read as a point and handed on
    // as a size.
    const QPointF c = readPoint(r);
    if (!r.ok())
        return false;
    canvas.roundRect(box, QSizeF(c.x(), c.y()));
    return true;
}

template <GdiCanvas::ArcKind Kind> bool arc(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const QRectF box = readRect(r);
    // The two points are passed on in file order, start before end; swapping them would select the
    // other part of the ellipse.
    const QPointF start = readPoint(r), end = readPoint(r);
    if (!r.ok())
        return false;
    canvas.arc(Kind, box, start, end);
    return true;
}

bool angleArc(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const QPointF c = readPoint(r);
    const quint32 radius = r.u32();
    const float start = r.f32(), sweep = r.f32();
    // Angles that are not finite are refused before they can reach the sine and cosine and turn
    // the end points into NaN.
    if (!r.ok() || !std::isfinite(start) || !std::isfinite(sweep))
        return false;
    // The radius is unsigned and can be as large as 4294967295, so it is held to the coordinate
    // limit before the box is built from it.
    const double rad = std::min<double>(radius, PlaybackLimits::MaxCoordinate);
    const QRectF box(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad);
    const double a0 = start * M_PI / 180, a1 = (double(start) + sweep) * M_PI / 180;
    // The sine is subtracted because y grows downwards. With centre (100,100), radius 50, start 0
    // and sweep 90, the arc runs from (150,100) to (100,50).
    const QPointF p0(c.x() + rad * std::cos(a0), c.y() - rad * std::sin(a0));
    const QPointF p1(c.x() + rad * std::cos(a1), c.y() - rad * std::sin(a1));
    // AngleArc first joins the current position to the start of the arc. With a sweep of 0 both
    // end points coincide, which an arc call could not tell from a full turn, so the line is all
    // that is drawn.
    canvas.lineTo(p0);
    if (sweep != 0)
        canvas.arc(GdiCanvas::ArcKind::ArcTo, box, p0, p1);
    return true;
}

bool gradientFill(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    r.skip(16);
    const quint32 nVer = r.u32(), nTri = r.u32(), mode = r.u32();
    // Each vertex takes 16 bytes: two 32-bit coordinates and four 16-bit colour channels. Checking
    // this first keeps the vector below from being sized by a damaged count.
    if (!r.ok() || qint64(nVer) * 16 > r.remaining())
        return false;
    std::vector<std::pair<QPointF, QColor>> vertices(nVer);
    for (auto& v : vertices) {
        v.first = readPoint(r);
        // The top 8 bits of each 16-bit channel are kept, so 0xff00 becomes 255. The fourth
        // channel is not used but must still be read, or the next vertex would start 2 bytes
        // early.
        const int red = r.u16() >> 8, green = r.u16() >> 8, blue = r.u16() >> 8;
        r.u16();
        v.second = QColor(red, green, blue);
    }
    // Mode 2 lists three vertex numbers per shape and the other modes two, the opposite corners of
    // a rectangle. The number of entries decides the size that is checked next.
    const int per = mode == 2 ? 3 : 2;
    if (qint64(nTri) * 4 * per > r.remaining())
        return false;
    for (quint32 i = 0; i < nTri; ++i) {
        quint32 idx[3] = {0, 0, 0};
        // All the numbers of an entry are read before any is tested, so skipping a bad entry
        // leaves the cursor at the start of the next one. A vertex number out of range costs that
        // shape alone, not the rest of the record.
        for (int k = 0; k < per; ++k)
            idx[k] = r.u32();
        if (idx[0] >= nVer || idx[1] >= nVer || (per == 3 && idx[2] >= nVer))
            continue;
        if (per == 2) {
            canvas.gradientRect(QRectF(vertices[idx[0]].first, vertices[idx[1]].first),
                                vertices[idx[0]].second, vertices[idx[1]].second, mode == 1);
        } else {
            const QPolygonF tri{vertices[idx[0]].first, vertices[idx[1]].first,
                                vertices[idx[2]].first};
            const QColor colors[3] = {vertices[idx[0]].second, vertices[idx[1]].second,
                                      vertices[idx[2]].second};
            canvas.gradientTriangle(tri, colors);
        }
    }
    return true;
}

// ---- objects ----

bool createPen(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 index = r.u32();
    GdiCanvas::Pen pen;
    pen.style = int(r.u32());
    pen.width = r.i32();
    // The width is stored as a point whose y has no use, but it has to be read to reach the colour
    // behind it.
    r.i32();
    pen.color = GdiCanvas::readColor(r);
    if (!r.ok())
        return false;
    pen.width = std::abs(pen.width);
    canvas.setObject(index, pen);
    return true;
}

bool extCreatePen(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 index = r.u32();
    r.skip(16); // the bitmap of a pattern pen is not drawn; its colour stands in
    GdiCanvas::Pen pen;
    pen.style = int(r.u32());
    pen.width = r.u32();
    const quint32 brushStyle = r.u32();
    pen.color = GdiCanvas::readColor(r);
    r.u32(); // hatch
    const quint32 entries = r.u32();
    if (!r.ok() || qint64(entries) * 4 > r.remaining())
        return false;
    // Dashes past the limit are dropped while the pen is still made; the check above has already
    // made sure that all of them lie in the record.
    for (quint32 i = 0; i < entries && i < PlaybackLimits::MaxDashes; ++i)
        pen.userDashes.append(r.u32());
    // The low four bits hold the line style, and 5 is the null pen. A pen whose brush paints
    // nothing so becomes one that draws nothing, with its other style bits kept.
    if (brushStyle == 1) // BS_NULL
        pen.style = (pen.style & ~0x0f) | 5;
    if (!(pen.style & 0x10000)) // cosmetic: one pixel whatever the mapping
        pen.width = 0;
    canvas.setObject(index, pen);
    return true;
}

bool createBrush(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 index = r.u32();
    const quint32 style = r.u32();
    const GdiCanvas::ColorRef color = GdiCanvas::readColor(r);
    // The hatch is read for every style; fromStyle() gets it along with the style and colour and
    // settles what kind of brush results.
    const quint32 hatch = r.u32();
    if (!r.ok())
        return false;
    canvas.setObject(index, GdiCanvas::Brush::fromStyle(style, color, hatch));
    return true;
}

// CreateMonoBrush and CreateDIBPatternBrushPt: a brush of a bitmap the record carries.
bool createPatternBrush(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 index = r.u32();
    const quint32 usage = r.u32();
    const quint32 offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
    if (!r.ok())
        return false;
    GdiCanvas::Brush brush;
    brush.kind = GdiCanvas::Brush::Kind::Pattern;
    brush.monochrome = record.type == EMR_CREATEMONOBRUSH;
    brush.pattern = bitmapAt(record.bytes, offBmi, cbBmi, offBits, cbBits,
                             brush.monochrome ? DibDecoder::MonochromeBits : DibDecoder::Plain,
                             canvas.colorTableSource(usage));
    // A bitmap that cannot be decoded still leaves a brush in the slot, a solid one in the default
    // colour, so that later records which select this index find an object there.
    if (brush.pattern.isNull())
        brush.kind = GdiCanvas::Brush::Kind::Solid;
    canvas.setObject(index, brush);
    return true;
}

bool createPalette(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 index = r.u32();
    const auto palette = GdiCanvas::readPalette(r);
    if (!palette)
        return false;
    canvas.setObject(index, *palette);
    return true;
}

bool setPaletteEntries(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 index = r.u32(), start = r.u32(), count = r.u32();
    if (!r.ok())
        return false;
    // The entries begin where the three fields end, so those must be read first. Nothing is handed
    // to the canvas unless the entries could be read.
    const auto entries = GdiCanvas::readPaletteEntries(r, count);
    if (!entries)
        return false;
    canvas.setPaletteEntries(index, start, *entries);
    return true;
}

bool resizePalette(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 index = r.u32(), count = r.u32();
    if (!r.ok())
        return false;
    canvas.resizePalette(index, count);
    return true;
}

bool createFont(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 index = r.u32();
    // The reader gives nothing when the font cannot be read, and playback then ends without
    // touching the table slot.
    const auto font = GdiCanvas::readFont(r, true);
    if (!font)
        return false;
    canvas.setObject(index, *font);
    return true;
}

// ---- regions ----

// The RGNDATA of cb bytes at the cursor.
std::optional<QRegion> regionData(ByteCursor& r, quint32 cb) {
    if (!r.ok() || cb > r.remaining())
        return std::nullopt;
    QRegion region;
    // The region is read from a cursor of its own, cut to cb bytes, so a false rectangle count
    // inside it cannot run on into the rest of the record.
    if (!readRegion(r.sub(r.pos(), cb), region))
        return std::nullopt;
    return region;
}

bool fillRegion(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    r.skip(16);
    const quint32 cb = r.u32(), brushIndex = r.u32();
    const std::optional<QRegion> region = regionData(r, cb);
    if (!region)
        return false;
    // A brush that is missing does not make the record damaged: nothing is painted, but true is
    // returned and playback goes on.
    if (const auto brush = brushAt(canvas, brushIndex))
        canvas.fillRegion(*region, *brush);
    return true;
}

bool frameRegion(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    r.skip(16);
    const quint32 cb = r.u32(), brushIndex = r.u32();
    // The frame's width and height stand between the brush index and the region data, so they must
    // be read before regionData() takes the cursor's position as its start.
    const qint32 w = r.i32(), h = r.i32();
    const std::optional<QRegion> region = regionData(r, cb);
    if (!region)
        return false;
    if (const auto brush = brushAt(canvas, brushIndex))
        canvas.frameRegion(*region, *brush, QSizeF(w, h));
    return true;
}

// InvertRgn and PaintRgn: the region alone.
template <void (GdiCanvas::*Paint)(const QRegion&)>
bool paintRegion(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    r.skip(16);
    const quint32 cb = r.u32();
    const std::optional<QRegion> region = regionData(r, cb);
    if (!region)
        return false;
    (canvas.*Paint)(*region);
    return true;
}

bool extSelectClipRegion(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 cb = r.u32();
    const quint32 mode = r.u32();
    if (!r.ok() || cb > r.remaining())
        return false;
    // No region data is a valid request and differs from a region with no rectangles: the canvas
    // gets an empty optional together with the mode. This must be settled first, because
    // regionData() would fail on 0 bytes.
    if (cb == 0) {
        canvas.selectClipRegion(std::nullopt, int(mode));
        return true;
    }
    const std::optional<QRegion> region = regionData(r, cb);
    if (!region)
        return false;
    canvas.selectClipRegion(*region, int(mode));
    return true;
}

// ---- bitmaps ----

// BitBlt, StretchBlt, AlphaBlend, TransparentBlt and MaskBlt, which share their first fields.
bool blit(GdiCanvas& canvas, const GdiRecord& record) {
    const quint32 type = record.type;
    ByteCursor r = record.params;
    r.skip(16);
    const qint32 x = r.i32(), y = r.i32(), cx = r.i32(), cy = r.i32();
    // BLENDFUNCTION for AlphaBlend, the transparent COLORREF for TransparentBlt.
    const quint32 rop = r.u32();
    const qint32 xSrc = r.i32(), ySrc = r.i32();
    const QTransform xformSrc = readXform(r);
    r.u32(); // the source's background colour, for colour to monochrome
    const quint32 usage = r.u32();
    const quint32 offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
    // BitBlt and MaskBlt do not stretch and have no source size in the record, so the
    // destination's size stands in. Reading one for them would take the wrong bytes: MaskBlt has
    // its mask fields at that place.
    qint32 cxSrc = cx, cySrc = cy;
    if (type != EMR_BITBLT && type != EMR_MASKBLT) {
        cxSrc = r.i32();
        cySrc = r.i32();
    }
    QImage mask;
    QPointF maskOrigin;
    if (type == EMR_MASKBLT) {
        const qint32 xMask = r.i32(), yMask = r.i32();
        const quint32 maskUsage = r.u32();
        const quint32 offMask = r.u32(), cbMask = r.u32(), offMaskBits = r.u32(),
                      cbMaskBits = r.u32();
        // The mask fields are checked before they are used to decode a bitmap, since a read past
        // the end would have given zeros.
        if (!r.ok())
            return false;
        mask = bitmapAt(record.bytes, offMask, cbMask, offMaskBits, cbMaskBits,
                        DibDecoder::MonochromeBits, canvas.colorTableSource(maskUsage));
        maskOrigin = QPointF(xMask, yMask);
    }
    if (!r.ok())
        return false;
    constexpr quint32 AC_SRC_ALPHA = 1;
    const QImage image =
        bitmapAt(record.bytes, offBmi, cbBmi, offBits, cbBits,
                 type == EMR_ALPHABLEND && ((rop >> 24) & AC_SRC_ALPHA) ? DibDecoder::KeepAlpha
                                                                        : DibDecoder::Plain,
                 canvas.colorTableSource(usage));
    const QRectF dest(x, y, cx, cy);
    const QRectF source = sourceRect(xformSrc, QRectF(xSrc, ySrc, cxSrc, cySrc));
    if (type == EMR_ALPHABLEND) {
        // BLENDFUNCTION: operation, flags, constant alpha, alpha format.
        canvas.blendBitmap(dest, image, source, ((rop >> 16) & 0xff) / 255.0);
    } else if (type == EMR_TRANSPARENTBLT) {
        // Here rop holds a colour reference, which the canvas turns into the RGB value to leave
        // out. A missing bitmap draws nothing.
        if (!image.isNull())
            canvas.blendBitmap(dest, withoutColor(image, canvas.color({rop}).rgb()), source, 1);
    } else if (type == EMR_MASKBLT && !mask.isNull() && !image.isNull()) {
        // All 32 bits of rop are passed, because MaskBlt keeps a second operation in the top byte.
        canvas.maskedBitmap(dest, image, source, mask, maskOrigin, rop);
    } else if (type == EMR_MASKBLT && !mask.isNull() && cx > 0 && cy > 0 &&
               !GdiCanvas::ropUsesSource(int((rop >> 16) & 0xff)) &&
               !GdiCanvas::ropUsesSource(int(rop >> 24))) {
        // Without a source the mask lies over the destination.
        QImage area(std::min(cx, PlaybackLimits::MaxBlankSourceSide),
                    std::min(cy, PlaybackLimits::MaxBlankSourceSide), QImage::Format_RGB32);
        area.fill(Qt::white);
        canvas.maskedBitmap(dest, area, QRectF(0, 0, cx, cy), mask, maskOrigin, rop);
    } else {
        // Without a mask MaskBlt draws with its foreground operation.
        canvas.drawBitmap(dest, image, source, rop & 0x00ffffff);
    }
    return true;
}

bool plgBlt(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    r.skip(16);
    QPolygonF corners;
    // Three corners are stored, enough to fix a parallelogram; they are always 32-bit points in
    // this record.
    if (!readPoints(r, 3, false, corners))
        return false;
    const qint32 xSrc = r.i32(), ySrc = r.i32(), cxSrc = r.i32(), cySrc = r.i32();
    const QTransform xformSrc = readXform(r);
    r.u32(); // the source's background colour
    const quint32 usage = r.u32();
    const quint32 offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
    const qint32 xMask = r.i32(), yMask = r.i32();
    const quint32 maskUsage = r.u32();
    const quint32 offMask = r.u32(), cbMask = r.u32(), offMaskBits = r.u32(), cbMaskBits = r.u32();
    if (!r.ok())
        return false;
    const QRectF source = sourceRect(xformSrc, QRectF(xSrc, ySrc, cxSrc, cySrc));
    QImage image = bitmapAt(record.bytes, offBmi, cbBmi, offBits, cbBits, DibDecoder::Plain,
                            canvas.colorTableSource(usage));
    const QImage mask = bitmapAt(record.bytes, offMask, cbMask, offMaskBits, cbMaskBits,
                                 DibDecoder::MonochromeBits, canvas.colorTableSource(maskUsage));
    // The mask's 1 bits keep the source; its 0 bits leave the destination as it is.
    if (!image.isNull() && !mask.isNull())
        image = GdiCanvas::maskedImage(image, mask, QPointF(xMask, yMask) - source.topLeft(), true);
    canvas.drawBitmap(corners, image, source, SRCCOPY);
    return true;
}

// The fields StretchDIBits and SetDIBitsToDevice begin with.
struct DibBitsFields {
    // x and y are the destination's corner and the other four the source rectangle. The offsets
    // count from the start of the record, type and size included.
    qint32 x, y, xSrc, ySrc, cxSrc, cySrc;
    quint32 offBmi, cbBmi, offBits, cbBits, usage;

    // The fields are read without a check. The caller reads its own trailing fields from the same
    // cursor and tests it once before it uses any of them.
    static DibBitsFields read(ByteCursor& r) {
        r.skip(16);
        DibBitsFields f;
        f.x = r.i32();
        f.y = r.i32();
        f.xSrc = r.i32();
        f.ySrc = r.i32();
        f.cxSrc = r.i32();
        f.cySrc = r.i32();
        f.offBmi = r.u32();
        f.cbBmi = r.u32();
        f.offBits = r.u32();
        f.cbBits = r.u32();
        f.usage = r.u32();
        return f;
    }
    // The record passed here must be the whole one, since the stored offsets would point 8 bytes
    // too far in the parameters. The bitmap goes to the canvas undecoded, as two byte ranges with
    // the colour usage.
    void draw(GdiCanvas& canvas, ByteCursor record, QSizeF size,
              std::optional<GdiCanvas::Scans> scans, quint32 rop) const {
        canvas.drawDib(QRectF(QPointF(x, y), size), record.sub(offBmi, cbBmi),
                       record.sub(offBits, cbBits), usage, QRectF(xSrc, ySrc, cxSrc, cySrc), scans,
                       rop);
    }
};

bool stretchDibBits(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const DibBitsFields f = DibBitsFields::read(r);
    const quint32 rop = r.u32();
    // The destination size comes last in the record, after the operation, and may differ from the
    // source size, which is what stretches the bitmap.
    const qint32 cx = r.i32(), cy = r.i32();
    if (!r.ok())
        return false;
    f.draw(canvas, record.bytes, QSizeF(cx, cy), std::nullopt, rop);
    return true;
}

bool setDibBitsToDevice(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const DibBitsFields f = DibBitsFields::read(r);
    const quint32 startScan = r.u32(), scans = r.u32();
    if (!r.ok())
        return false;
    // There is no destination size in this record: the source size is used for both, so the bitmap
    // is not stretched. The scans tell the canvas which rows the record carries.
    f.draw(canvas, record.bytes, QSizeF(f.cxSrc, f.cySrc), GdiCanvas::Scans{startScan, scans},
           SRCCOPY);
    return true;
}

// ---- text ----

// ExtTextOutA and ExtTextOutW: 8-bit or UTF-16 text, with its advances.
bool extTextOut(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    r.skip(16); // bounds
    const quint32 mode = r.u32();
    r.skip(8); // scales
    const QPointF ref = readPoint(r);
    const quint32 chars = r.u32();
    const quint32 offString = r.u32();
    const quint32 options = r.u32();
    const QRectF box = readRect(r);
    const quint32 offDx = r.u32();
    if (!r.ok())
        return false;
    const bool wide = record.type == EMR_EXTTEXTOUTW;
    // The text is found by its offset from the start of the record. A range outside the record
    // ends playback unless there are no characters, since a record may be there for its rectangle
    // alone.
    const char* s = record.bytes.bytesAt(offString, qint64(chars) * (wide ? 2 : 1));
    if (!s && chars)
        return false;
    QList<qreal> dx;
    const int stride = (options & ETO_PDY) ? 2 : 1;
    if (offDx && chars) {
        // With ETO_PDY each character has a pair of advances, so 3 characters take 24 bytes
        // instead of 12. The horizontal ones are kept, and the vertical ones are read to step over
        // them. When the range does not fit, the list stays empty and the text is still drawn.
        ByteCursor d = record.bytes.sub(offDx, qint64(chars) * 4 * stride);
        if (d.ok()) {
            for (quint32 i = 0; i < chars; ++i) {
                dx.append(d.i32());
                if (stride == 2)
                    d.i32();
            }
        }
    }
    textOut(canvas, ref, s, chars, wide, dx, options, box, mode == GM_ADVANCED);
    return true;
}

bool smallTextOut(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const QPointF ref = readPoint(r);
    const quint32 chars = r.u32(), options = r.u32(), mode = r.u32();
    r.skip(8); // scales
    QRectF box;
    // The rectangle is there unless the options say otherwise, and the text follows straight after
    // it. Reading the rectangle when it is absent would swallow the first 16 bytes of text.
    if (!(options & ETO_NO_RECT))
        box = readRect(r);
    const bool wide = !(options & ETO_SMALL_CHARS);
    const char* s = r.bytesAt(r.pos(), qint64(chars) * (wide ? 2 : 1));
    if (!r.ok() || (!s && chars))
        return false;
    // This record has no advances, so the empty list leaves the spacing to the canvas.
    textOut(canvas, ref, s, chars, wide, {}, options, box, mode == GM_ADVANCED);
    return true;
}

// The handler of each record this player draws; nothing for the records it skips.
GdiRecordHandler handlerFor(quint32 type) {
    using namespace GdiRecords;
    using C = GdiCanvas;
    // Records that differ just in point size or canvas method share one template, with the choice
    // made by its arguments. A new record needs a case here, and its reader must match the layout
    // in the file. Pens, brushes, fonts and palettes are selected by the same call, as they share
    // one object table.
    switch (type) {
    case EMR_POLYBEZIER:
        return &polyShape<&C::polyBezier, false>;
    case EMR_POLYGON:
        return &polyShape<&C::polygon, false>;
    case EMR_POLYLINE:
        return &polyShape<&C::polyline, false>;
    case EMR_POLYBEZIERTO:
        return &polyShape<&C::polyBezierTo, false>;
    case EMR_POLYLINETO:
        return &polyShape<&C::polylineTo, false>;
    case EMR_POLYBEZIER16:
        return &polyShape<&C::polyBezier, true>;
    case EMR_POLYGON16:
        return &polyShape<&C::polygon, true>;
    case EMR_POLYLINE16:
        return &polyShape<&C::polyline, true>;
    case EMR_POLYBEZIERTO16:
        return &polyShape<&C::polyBezierTo, true>;
    case EMR_POLYLINETO16:
        return &polyShape<&C::polylineTo, true>;
    case EMR_POLYPOLYLINE:
        return &polyPolyShape<&C::polyPolyline, false>;
    case EMR_POLYPOLYGON:
        return &polyPolyShape<&C::polyPolygon, false>;
    case EMR_POLYPOLYLINE16:
        return &polyPolyShape<&C::polyPolyline, true>;
    case EMR_POLYPOLYGON16:
        return &polyPolyShape<&C::polyPolygon, true>;
    case EMR_POLYDRAW:
        return &polyDraw<false>;
    case EMR_POLYDRAW16:
        return &polyDraw<true>;
    case EMR_SETWINDOWEXTEX:
        return &applyValue<&readSize, &C::setWindowExt>;
    case EMR_SETVIEWPORTEXTEX:
        return &applyValue<&readSize, &C::setViewportExt>;
    case EMR_SETWINDOWORGEX:
        return &applyValue<&readPoint, &C::setWindowOrg>;
    case EMR_SETVIEWPORTORGEX:
        return &applyValue<&readPoint, &C::setViewportOrg>;
    case EMR_SETBRUSHORGEX:
        return &applyValue<&readPoint, &C::setBrushOrg>;
    case EMR_MOVETOEX:
        return &applyValue<&readPoint, &C::moveTo>;
    case EMR_LINETO:
        return &applyValue<&readPoint, &C::lineTo>;
    case EMR_OFFSETCLIPRGN:
        return &applyValue<&readPoint, &C::offsetClip>;
    case EMR_SCALEWINDOWEXTEX:
        return &scaleExtent<&C::scaleWindowExt>;
    case EMR_SCALEVIEWPORTEXTEX:
        return &scaleExtent<&C::scaleViewportExt>;
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM:
        return &worldTransform;
    case EMR_SETPIXELV:
        return &setPixel;
    case EMR_SETMAPMODE:
        return &applyValue<&readU32, &C::setMapMode>;
    case EMR_SETBKMODE:
        return &applyValue<&readU32, &C::setBkMode>;
    case EMR_SETPOLYFILLMODE:
        return &applyValue<&readU32, &C::setPolyFillMode>;
    case EMR_SETROP2:
        return &applyValue<&readU32, &C::setRop2>;
    case EMR_SETSTRETCHBLTMODE:
        return &applyValue<&readU32, &C::setStretchBltMode>;
    case EMR_SETTEXTALIGN:
        return &applyValue<&readU32, &C::setTextAlign>;
    case EMR_SETARCDIRECTION:
        return &applyValue<&readU32, &C::setArcDirection>;
    case EMR_RESTOREDC:
        return &applyValue<&readU32, &C::restoreDC>;
    case EMR_SELECTOBJECT:
    case EMR_SELECTPALETTE:
        return &applyValue<&readU32, &C::selectObject>;
    case EMR_DELETEOBJECT:
        return &applyValue<&readU32, &C::deleteObject>;
    case EMR_SELECTCLIPPATH:
        return &applyValue<&readU32, &C::selectClipPath>;
    case EMR_SAVEDC:
        return &apply<&C::saveDC>;
    case EMR_SETTEXTCOLOR:
        return &applyValue<&readColor, &C::setTextColor>;
    case EMR_SETBKCOLOR:
        return &applyValue<&readColor, &C::setBkColor>;
    case EMR_EXCLUDECLIPRECT:
        return &applyValue<&readRect, &C::excludeClipRect>;
    case EMR_INTERSECTCLIPRECT:
        return &applyValue<&readRect, &C::intersectClipRect>;
    case EMR_ELLIPSE:
        return &applyValue<&readRect, &C::ellipse>;
    case EMR_RECTANGLE:
        return &applyValue<&readRect, &C::rectangle>;
    case EMR_ROUNDRECT:
        return &roundRect;
    case EMR_ARC:
        return &arc<C::ArcKind::Arc>;
    case EMR_CHORD:
        return &arc<C::ArcKind::Chord>;
    case EMR_PIE:
        return &arc<C::ArcKind::Pie>;
    case EMR_ARCTO:
        return &arc<C::ArcKind::ArcTo>;
    case EMR_ANGLEARC:
        return &angleArc;
    case EMR_GRADIENTFILL:
        return &gradientFill;
    case EMR_CREATEPEN:
        return &createPen;
    case EMR_EXTCREATEPEN:
        return &extCreatePen;
    case EMR_CREATEBRUSHINDIRECT:
        return &createBrush;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
        return &createPatternBrush;
    case EMR_CREATEPALETTE:
        return &createPalette;
    case EMR_SETPALETTEENTRIES:
        return &setPaletteEntries;
    case EMR_RESIZEPALETTE:
        return &resizePalette;
    case EMR_EXTCREATEFONTINDIRECTW:
        return &createFont;
    case EMR_BEGINPATH:
        return &apply<&C::beginPath>;
    case EMR_ENDPATH:
        return &apply<&C::endPath>;
    case EMR_CLOSEFIGURE:
        return &apply<&C::closeFigure>;
    case EMR_FILLPATH:
        return &apply<&C::fillPath>;
    case EMR_STROKEANDFILLPATH:
        return &apply<&C::strokeAndFillPath>;
    case EMR_STROKEPATH:
        return &apply<&C::strokePath>;
    case EMR_FLATTENPATH:
        return &apply<&C::flattenPath>;
    case EMR_WIDENPATH:
        return &apply<&C::widenPath>;
    case EMR_ABORTPATH:
        return &apply<&C::abortPath>;
    case EMR_FILLRGN:
        return &fillRegion;
    case EMR_FRAMERGN:
        return &frameRegion;
    case EMR_INVERTRGN:
        return &paintRegion<&C::invertRegion>;
    case EMR_PAINTRGN:
        return &paintRegion<&C::paintRegion>;
    case EMR_EXTSELECTCLIPRGN:
        return &extSelectClipRegion;
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT:
    case EMR_MASKBLT:
        return &blit;
    case EMR_PLGBLT:
        return &plgBlt;
    case EMR_STRETCHDIBITS:
        return &stretchDibBits;
    case EMR_SETDIBITSTODEVICE:
        return &setDibBitsToDevice;
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW:
        return &extTextOut;
    case EMR_SMALLTEXTOUT:
        return &smallTextOut;
    default:
        return nullptr;
    }
}

} // namespace

// Calls visit(type, record) for each record up to the end of file or a damaged size.
template <typename Visit> void EmfPlayer::forEachRecord(Visit visit) const {
    ByteCursor all(m_document.bytes());
    qsizetype pos = m_document.recordsOffset();
    while (all.has(8) && pos <= all.size() - 8) {
        all.seek(pos);
        const quint32 type = all.u32();
        const quint32 size = all.u32();
        // A size below 8 could not even cover the type and size fields, and 0 would keep the loop
        // at the same place for ever. The size is also held to the bytes left, so the record
        // handed to the visitor lies wholly inside the file. The end record itself is not visited.
        if (size < 8 || size % 4 || qint64(size) > all.size() - pos || type == EMR_EOF)
            return;
        // The visitor gets the whole record, type and size fields included, and can stop the walk
        // by returning false.
        if (!visit(type, all.sub(pos, size)))
            return;
        pos += size;
    }
}

bool EmfPlayer::playsEmfPlus() const {
    // A GDI+ stream is played when the file has only that, or when this player draws every
    // record of it; otherwise the file's GDI records draw the picture.
    bool header = false, dual = false, drawable = true;
    // This lives outside the visitor so that it can carry over from one comment to the next, for
    // an object that is spread over several of them.
    int continuedObject = -1;
    forEachRecord([&](quint32 type, ByteCursor record) {
        ByteCursor data = emfPlusData(type, record);
        if (data.size() == 0)
            return true;
        if (!header) {
            // The first 4 bytes are the identifier. Comments before the one that opens with the
            // header record are passed over and do not count for or against the stream.
            data.seek(4);
            const quint16 plusType = data.u16(), flags = data.u16();
            if (!data.ok() || plusType != 0x4001)
                return true;
            header = true;
            dual = flags & 1;
            // The cursor goes back to the start because drawsAllOf() is given the data with its
            // identifier.
            data.seek(0);
        }
        // Once one comment cannot be drawn in full the answer stays false, and the later ones are
        // no longer examined.
        drawable = drawable && EmfPlusPlayer::drawsAllOf(data, continuedObject);
        return true;
    });
    // Without a header there is no stream to play. A file with GDI+ records alone is played even
    // if some of them cannot be drawn, as there is nothing else to show; a dual file falls back to
    // its GDI records in that case.
    return header && (!dual || drawable);
}

void EmfPlayer::play(QPainter& painter, const QRect& target) {
    // The reference device and the table size are set before the first record is played, because
    // the records rely on both for their mapping and their object indexes.
    GdiCanvas canvas(painter, target);
    canvas.setReferenceDevice(m_document.pixelsPerMm(), m_document.frameInDevicePixels());
    canvas.setTableSize(m_document.objectCount());
    std::optional<EmfPlusPlayer> emfPlus;
    // The choice takes a full pass over the records before anything is drawn, as an undrawable one
    // may come late in the file. The GDI+ player shares the canvas's painter, so both draw on the
    // same output.
    if (playsEmfPlus())
        emfPlus.emplace(canvas.painter(), canvas.deviceToOutput(), canvas.outputArea());
    forEachRecord([&](quint32 type, ByteCursor record) {
        if (emfPlus) {
            const ByteCursor data = emfPlusData(type, record);
            if (data.size() > 0) {
                emfPlus->playComment(data);
                return true;
            }
            // Between GDI+ comments the player says whether the GDI records repeat its own
            // drawing. They are skipped while it does and played as usual while it does not.
            if (emfPlus->replacesGdi())
                return true;
        }
        // Unknown records, comments (GDI+ ones included) and records with nothing to draw are
        // skipped; one that does not hold together ends playback.
        const GdiRecordHandler handler = handlerFor(type);
        ByteCursor params = record;
        // Handlers get the record twice: params starts after the type and size fields for reading
        // in order, while the whole record serves the offsets.
        params.skip(8);
        // The canvas is asked after each handled or skipped record, so playback also stops once
        // its limits are used up, even though the record itself was sound.
        return (!handler || handler(canvas, {type, record, params})) && !canvas.exhausted();
    });
}
