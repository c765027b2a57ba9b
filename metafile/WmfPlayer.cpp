// SPDX-License-Identifier: LGPL-2.1-or-later
#include "metafile/WmfPlayer.h"

#include "dib/DibDecoder.h"
#include "metafile/GdiCanvas.h"
#include "metafile/GdiRecord.h"
#include "metafile/MetafileDocument.h"

#include <QPainter>

namespace {

// Plays the records of a Windows metafile, in file order, onto a GdiCanvas. play() walks the
// records, handlerFor() picks a handler by function number, and the handler decodes the parameters
// through its own cursor before it calls the canvas. Objects and device state live in the canvas,
// so a record depends on those before it. A handler returns false only when its record cannot be
// read, which ends playback, and it calls the canvas only after its checks. Many parameters are
// stored in the reverse of GDI's argument order, hence readers that take y before x.
enum : quint16 {
    META_EOF = 0x0000,
    META_SETBKCOLOR = 0x0201,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_OFFSETWINDOWORG = 0x020F,
    META_SCALEWINDOWEXT = 0x0410,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ARC = 0x0817,
    META_ELLIPSE = 0x0418,
    META_PIE = 0x081A,
    META_RECTANGLE = 0x041B,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_SAVEDC = 0x001E,
    META_SETPIXEL = 0x041F,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_FRAMEREGION = 0x0429,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_TEXTOUT = 0x0521,
    META_BITBLT = 0x0922,
    META_STRETCHBLT = 0x0B23,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_RESTOREDC = 0x0127,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_CHORD = 0x0830,
    META_EXTTEXTOUT = 0x0A32,
    META_SETDIBTODEV = 0x0D33,
    META_SELECTPALETTE = 0x0234,
    META_SETPALENTRIES = 0x0037,
    META_ANIMATEPALETTE = 0x0436,
    META_RESIZEPALETTE = 0x0139,
    META_POLYPOLYGON = 0x0538,
    META_DIBBITBLT = 0x0940,
    META_DIBSTRETCHBLT = 0x0B41,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_STRETCHDIB = 0x0F43,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPALETTE = 0x00F7,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEREGION = 0x06FF,
};

constexpr quint16 ETO_OPAQUE = 2, ETO_CLIPPED = 4;
// SetDIBitsToDevice records carry no raster operation, so setDibToDev() passes this plain copy.
constexpr quint32 SRCCOPY = 0x00CC0020;

// Rectangles come as bottom, right, top, left.
QRectF readRect(ByteCursor& r) {
    // Each declarator finishes before the next begins, so the reads follow the file's order.
    // Written as arguments of one call, their order would be unspecified.
    const qint16 b = r.i16(), rr = r.i16(), t = r.i16(), l = r.i16();
    return QRectF(QPointF(l, t), QPointF(rr, b));
}

// Leaves the check of r.ok() to the caller, which can make one check after all its reads.
QPointF readPointYX(ByteCursor& r) {
    const qint16 y = r.i16(), x = r.i16();
    return QPointF(x, y);
}

QSizeF readSizeYX(ByteCursor& r) {
    const QPointF p = readPointYX(r);
    return QSizeF(p.x(), p.y());
}

bool readPoints(ByteCursor& r, qint64 count, QPolygonF& out) {
    // A point takes 4 bytes, so testing the count against the bytes left keeps a false count from
    // reserving memory the record could not fill. Negative counts from signed fields stop here
    // too.
    if (count < 0 || count * 4 > r.remaining())
        return false;
    out.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        // Points in lists are stored x first, unlike the single points of readPointYX().
        const qint16 x = r.i16(), y = r.i16();
        out.append(QPointF(x, y));
    }
    return r.ok();
}

// A Region object: a header and scans of (left, right) pairs between a top and a bottom. Some
// writers give the object count two bytes rather than four; the region size, which counts the
// whole object, tells which.
bool readRegion(ByteCursor r, QRegion& out) {
    const qsizetype total = r.remaining();
    // The long header is 2 + 2 + 4 + 2 bytes up to and including the region size, then 2 for the
    // scan count, 2 for the largest scan and 8 for the bounds: 22. The short one saves 2.
    qsizetype header = 22;
    {
        // With a two-byte object count the region size lies at offset 6; in the long form that
        // offset holds the upper half of the count.
        ByteCursor shortForm = r.sub(6, 2);
        if (shortForm.u16() == total)
            header = 20;
    }
    r.skip(header - 12); // chain, type, object count, region size
    const quint16 scans = r.u16();
    r.u16();   // largest scan
    r.skip(8); // bounding rectangle
    if (!r.ok())
        return false;
    QList<QRect> rects;
    // A scan takes at least 8 bytes: count, top, bottom and the count again. Scans that end early
    // leave the rectangles read so far in use.
    for (quint16 i = 0; i < scans && r.remaining() >= 8; ++i) {
        const quint16 count = r.u16();
        const qint16 top = r.i16(), bottom = r.i16();
        // The count is of coordinates, not pairs. A count of 4 is two pairs and needs 4 * 2 bytes
        // plus 2 for the repeated count, 10 in all.
        if (count % 2 || qint64(count) * 2 + 2 > r.remaining())
            break;
        for (quint16 k = 0; k < count / 2; ++k) {
            const qint16 left = r.i16(), right = r.i16();
            // The file's right and bottom are exclusive but QRect's second corner is inclusive,
            // hence the - 1: left 10 and right 20 make a width of 10. Empty and inverted spans are
            // dropped.
            if (right > left && bottom > top)
                rects.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        }
        r.u16(); // count again
    }
    out = QRegion();
    out.setRects(rects.constData(), int(rects.size()));
    return true;
}

// The 16 colours of a 4-bit device, in the order of its pixel values.
constexpr QRgb DeviceColors16[16] = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

// A device-dependent bitmap (Bitmap16: type, width, height, bytes a row, planes, bits a pixel,
// then the rows top-down). Monochrome pixels take the text colour for 0 and the background
// colour for 1, as they do when copied to a colour device; 4-bit pixels are the 16 device
// colours, 8-bit ones index the palette selected into the device (the system palette's 20 colours
// unless a record selected one), 16-bit ones are 5-5-5, 24- and 32-bit ones blue, green, red.
// Rows may be as long as WidthBytes says or, when the bits are shorter, the 2-byte-aligned
// minimum. A null image when the bits do not fit.
QImage deviceBitmap(const GdiCanvas& canvas, ByteCursor r) {
    r.u16(); // type
    const qint16 width = r.i16(), height = r.i16(), widthBytes = r.i16();
    const quint8 planes = r.u8(), bits = r.u8();
    if (!r.ok() || planes != 1 || width <= 0 || height <= 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return {};
    // Rows are padded to 16 bits: 17 pixels of 24 bits are 408 bits, or 51 bytes, and take 52.
    const qint64 minimum = ((qint64(width) * bits + 15) / 16) * 2;
    qint64 stride = widthBytes;
    // A negative widthBytes is below the minimum as well, so it also falls back to it.
    if (stride < minimum || stride * height > r.remaining())
        stride = minimum;
    // From here on every row lies inside the record, so the pixel loop reads without further
    // checks.
    if (stride * height > r.remaining())
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Taken when the record is played, so a monochrome bitmap gets the colours in force at that
    // point.
    const QRgb zero = canvas.color(canvas.textColor()).rgb();
    const QRgb one = canvas.color(canvas.bkColor()).rgb();
    const QList<QRgb>& palette = canvas.paletteColors();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(r.data() + r.pos()) + stride * y;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit of its byte.
                line[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? one : zero;
                break;
            case 4:
                // The high half of a byte is the left pixel, the low half the right one.
                line[x] = DeviceColors16[(x & 1) ? row[x >> 1] & 0x0f : row[x >> 1] >> 4];
                break;
            case 8:
                // An index past the end of the palette paints black rather than reading beyond the
                // list.
                line[x] = row[x] < palette.size() ? palette[row[x]] : qRgb(0, 0, 0);
                break;
            case 16: {
                // Little-endian, with red in the high five bits. Each channel is stretched from
                // 0..31 to 0..255, so 31 becomes 255 and 16 becomes 131.
                const int v = row[2 * x] | row[2 * x + 1] << 8;
                line[x] = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31,
                               (v & 31) * 255 / 31);
                break;
            }
            case 24:
                line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                break;
            default:
                // The fourth byte is not used, as the image has no alpha.
                line[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
                break;
            }
        }
    }
    return image;
}

// ---- device state ----

bool scaleWindowExt(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    // The divisor comes before the multiplier and y before x; the call below puts them back as
    // multiplier, divisor, x first.
    const qint16 yd = r.i16(), yn = r.i16(), xd = r.i16(), xn = r.i16();
    if (!r.ok())
        return false;
    canvas.scaleWindowExt(xn, xd, yn, yd);
    return true;
}

// ---- drawing ----

bool roundRect(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    // The corner size is stored height first and comes before the box.
    const qint16 h = r.i16(), w = r.i16();
    const QRectF box = readRect(r);
    if (!r.ok())
        return false;
    canvas.roundRect(box, QSizeF(w, h));
    return true;
}

template <GdiCanvas::ArcKind Kind> bool arc(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    // The end point is stored before the start; canvas.arc() takes the start first.
    const QPointF end = readPointYX(r), start = readPointYX(r);
    const QRectF box = readRect(r);
    if (!r.ok())
        return false;
    canvas.arc(Kind, box, start, end);
    return true;
}

bool patBlt(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 rop = r.u32();
    // Stored height first, so x and y come last although the rectangle needs them first.
    const qint16 h = r.i16(), w = r.i16(), y = r.i16(), x = r.i16();
    if (!r.ok())
        return false;
    canvas.patBlt(QRectF(x, y, w, h), rop);
    return true;
}

bool setPixel(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const GdiCanvas::ColorRef c = GdiCanvas::readColor(r);
    const QPointF p = readPointYX(r);
    if (!r.ok())
        return false;
    canvas.setPixel(p, c);
    return true;
}

// Polygons and polylines: a count and the points.
template <void (GdiCanvas::*Draw)(const QPolygonF&)>
bool poly(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    // Signed, so a count with its top bit set is negative and readPoints() refuses it.
    const qint16 count = r.i16();
    QPolygonF points;
    if (!r.ok() || !readPoints(r, count, points))
        return false;
    (canvas.*Draw)(points);
    return true;
}

bool polyPolygon(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint16 polys = r.u16();
    // Checked before the vectors are allocated, so their size is bounded by the record's own
    // length.
    if (!r.ok() || qint64(polys) * 2 > r.remaining())
        return false;
    // All counts come first, then the points of all the figures on end. Two figures of 3 and 4
    // points are 4 bytes of counts and then 28 bytes of points.
    std::vector<quint16> counts(polys);
    for (auto& c : counts)
        c = r.u16();
    std::vector<QPolygonF> shapes(polys);
    // One figure short of points drops the whole record: the canvas is called only once all of
    // them are read.
    for (quint16 i = 0; i < polys; ++i)
        if (!readPoints(r, counts[i], shapes[i]))
            return false;
    canvas.polyPolygon(shapes);
    return true;
}

// ---- text ----

bool textOut(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const qint16 length = r.i16();
    // Text is padded to an even length, so 5 characters take 6 bytes. The position follows the
    // padding and would be misread without it.
    if (!r.ok() || length < 0 || qint64(length + (length & 1)) > r.remaining())
        return false;
    const QByteArray text(r.data() + r.pos(), length);
    r.skip(length + (length & 1));
    const QPointF p = readPointYX(r);
    if (!r.ok())
        return false;
    canvas.ansiTextOut(p, text, {}, 0, QRectF());
    return true;
}

bool extTextOut(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const QPointF p = readPointYX(r);
    const qint16 length = r.i16();
    const quint16 options = r.u16();
    QRectF box;
    // The rectangle is present only when one of these flags is set, and it is stored left, top,
    // right, bottom, not in the order readRect() expects.
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        const qint16 l = r.i16(), t = r.i16(), rr = r.i16(), b = r.i16();
        box = QRectF(QPointF(l, t), QPointF(rr, b));
    }
    if (!r.ok() || length < 0 || length > r.remaining())
        return false;
    const QByteArray text(r.data() + r.pos(), length);
    r.skip(length + (length & 1));
    QList<qreal> dx;
    // The advances are optional. They are taken only when there is one for every character;
    // otherwise dx stays empty, never partly filled.
    if (r.remaining() >= qint64(length) * 2)
        for (int i = 0; i < length; ++i)
            dx.append(r.i16());
    canvas.ansiTextOut(p, text, dx, options, box);
    return true;
}

// ---- objects ----

bool createPen(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    GdiCanvas::Pen pen;
    pen.style = r.u16();
    // The width is a point of which only x counts; y is read next just to reach the colour. The
    // i16 is widened to int before std::abs, so -32768 becomes 32768 without overflow.
    pen.width = std::abs(r.i16());
    r.i16();
    pen.color = GdiCanvas::readColor(r);
    if (!r.ok())
        return false;
    canvas.addObject(pen);
    return true;
}

bool createBrush(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint16 style = r.u16();
    const GdiCanvas::ColorRef color = GdiCanvas::readColor(r);
    const quint16 hatch = r.u16();
    if (!r.ok())
        return false;
    canvas.addObject(GdiCanvas::Brush::fromStyle(style, color, hatch));
    return true;
}

bool createFont(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const auto font = GdiCanvas::readFont(r, false);
    // A font that cannot be read ends playback, so no later record can pick an object by a shifted
    // index.
    if (!font)
        return false;
    canvas.addObject(*font);
    return true;
}

bool createPalette(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const auto palette = GdiCanvas::readPalette(r);
    if (!palette)
        return false;
    canvas.addObject(*palette);
    return true;
}

// SetPalEntries and AnimatePalette: entries of the palette selected into the device, a start, a
// count and the entries.
bool changePalette(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint16 start = r.u16(), count = r.u16();
    if (!r.ok())
        return false;
    // Only SetPalEntries passes the flags on; AnimatePalette replaces the colours alone.
    QList<quint8> flags;
    const auto entries = GdiCanvas::readPaletteEntries(r, count, &flags);
    if (!entries)
        return false;
    if (record.type == META_ANIMATEPALETTE)
        canvas.animatePalette(start, *entries);
    else
        canvas.setPaletteEntries(std::nullopt, start, *entries, flags);
    return true;
}

bool resizePalette(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint16 count = r.u16();
    if (!r.ok())
        return false;
    // No palette is named in the record: nullopt stands for the one selected into the device.
    canvas.resizePalette(std::nullopt, count);
    return true;
}

bool dibCreatePatternBrush(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    // The style is not consulted: whatever it says, the data is read as a packed DIB.
    r.u16(); // style
    const quint16 usage = r.u16();
    if (!r.ok())
        return false;
    GdiCanvas::Brush brush;
    brush.kind = GdiCanvas::Brush::Kind::Pattern;
    brush.pattern =
        DibDecoder::decodePacked(r.sub(r.pos(), r.remaining()), canvas.colorTableSource(usage));
    // A bitmap that does not decode still adds a brush, a solid one in the brush's default colour,
    // so that later object indices stay right.
    if (brush.pattern.isNull())
        brush.kind = GdiCanvas::Brush::Kind::Solid;
    canvas.addObject(brush);
    return true;
}

// A device-dependent bitmap: a Bitmap16 header (its bits pointer unused), 18 reserved bytes, then
// the rows top-down. Monochrome ones are drawn; deeper ones, which depend on a device we do not
// have, paint grey.
bool createPatternBrush(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    GdiCanvas::Brush brush;
    // The colour that stays when the test below fails; the brush is added either way and playback
    // goes on.
    brush.color = GdiCanvas::ColorRef::rgb(160, 160, 164);
    r.u16(); // type
    const qint16 width = r.i16(), height = r.i16(), widthBytes = r.i16();
    const quint8 planes = r.u8(), bitsPixel = r.u8();
    // The 4 bytes of the bits pointer and the 18 reserved ones.
    r.skip(4 + 18);
    // The row must hold all its pixels, (width + 7) / 8 bytes, and all rows must lie in the
    // record; the loop below relies on both.
    if (r.ok() && planes == 1 && bitsPixel == 1 && width > 0 && height > 0 &&
        widthBytes >= (width + 7) / 8 && qint64(widthBytes) * height <= r.remaining()) {
        QImage bits(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            const auto* row =
                reinterpret_cast<const uchar*>(r.data() + r.pos()) + qsizetype(y) * widthBytes;
            auto* line = reinterpret_cast<QRgb*>(bits.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
        // Unlike deviceBitmap(), this keeps plain black and white and marks the brush monochrome
        // instead of taking the canvas's colours now.
        brush.kind = GdiCanvas::Brush::Kind::Pattern;
        brush.pattern = bits;
        brush.monochrome = true;
    }
    canvas.addObject(brush);
    return true;
}

// A region that does not read keeps its slot, empty, so later indices stay right.
bool createRegion(GdiCanvas& canvas, const GdiRecord& record) {
    GdiCanvas::Region region;
    // The result is ignored on purpose: on failure readRegion() leaves the area as it was, which
    // is empty.
    readRegion(record.params, region.area);
    canvas.addObject(region);
    return true;
}

// ---- regions ----

// The region and brush objects that FillRegion and FrameRegion name; nothing when either index
// names no such object.
std::optional<std::pair<QRegion, GdiCanvas::Brush>>
regionAndBrush(const GdiCanvas& canvas, quint16 regionIndex, quint16 brushIndex) {
    // The brush is looked up only once the region is found, and std::get_if rejects an index that
    // names another kind of object.
    const GdiCanvas::Region* region = canvas.regionObject(regionIndex);
    const auto* o = region ? canvas.object(brushIndex) : nullptr;
    const auto* brush = o ? std::get_if<GdiCanvas::Brush>(o) : nullptr;
    if (!brush)
        return std::nullopt;
    return std::pair(region->area, *brush);
}

bool fillRegion(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint16 regionIndex = r.u16(), brushIndex = r.u16();
    if (!r.ok())
        return false;
    // An index that names the wrong object skips this record only; a record too short to read ends
    // playback.
    if (const auto both = regionAndBrush(canvas, regionIndex, brushIndex))
        canvas.fillRegion(both->first, both->second);
    return true;
}

bool frameRegion(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint16 regionIndex = r.u16(), brushIndex = r.u16();
    // The frame's height is stored before its width.
    const qint16 h = r.i16(), w = r.i16();
    if (!r.ok())
        return false;
    if (const auto both = regionAndBrush(canvas, regionIndex, brushIndex))
        canvas.frameRegion(both->first, both->second, QSizeF(w, h));
    return true;
}

// InvertRegion and PaintRegion: a region object alone.
template <void (GdiCanvas::*Paint)(const QRegion&)>
bool paintRegion(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint16 regionIndex = r.u16();
    if (!r.ok())
        return false;
    // As in fillRegion(), an unknown index draws nothing and playback continues.
    if (const GdiCanvas::Region* region = canvas.regionObject(regionIndex))
        (canvas.*Paint)(region->area);
    return true;
}

// ---- bitmaps ----

// BitBlt, StretchBlt and their DIB forms. Without a bitmap (a record of the fixed size only) the
// source is the picture itself.
bool bitBlt(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 function = record.type;
    const bool stretch = function == META_STRETCHBLT || function == META_DIBSTRETCHBLT;
    // The high byte of the function number is the count of parameter words without a bitmap; 3
    // more words hold the size and the function. For META_BITBLT, 0x09 + 3 = 12 words, so a record
    // of exactly 24 bytes has no bitmap.
    const bool withBitmap = record.bytes.size() != qsizetype((function >> 8) + 3) * 2;
    const quint32 rop = r.u32();
    qint16 srcH = 0, srcW = 0;
    if (stretch) {
        srcH = r.i16();
        srcW = r.i16();
    }
    const qint16 ySrc = r.i16(), xSrc = r.i16();
    // Only the form without a bitmap has this unused word; reading it in the other would shift the
    // rectangle by one field.
    if (!withBitmap)
        r.u16();
    const qint16 h = r.i16(), w = r.i16(), y = r.i16(), x = r.i16();
    if (!r.ok())
        return false;
    // The records that do not stretch store no source size: it is the destination's.
    if (!stretch) {
        srcW = w;
        srcH = h;
    }
    QImage image;
    if (withBitmap) {
        const ByteCursor bitmap = r.sub(r.pos(), r.remaining());
        // DIB forms bring their own colour table, while the older forms depend on the colours and
        // palette of the canvas.
        image = function == META_DIBBITBLT || function == META_DIBSTRETCHBLT
                    ? DibDecoder::decodePacked(bitmap)
                    : deviceBitmap(canvas, bitmap);
    }
    // Bits 16 to 23 of the raster operation are its ternary code, 0xCC for SRCCOPY. The test is on
    // withBitmap, not on the image, so a bitmap that failed to decode is not replaced by a copy of
    // the picture.
    if (!withBitmap && GdiCanvas::ropUsesSource(int((rop >> 16) & 0xff)))
        canvas.copyWithin(QRectF(x, y, w, h), QRectF(xSrc, ySrc, srcW, srcH), rop);
    else
        canvas.drawBitmap(QRectF(x, y, w, h), image, QRectF(xSrc, ySrc, srcW, srcH), rop);
    return true;
}

// A packed DIB, split into its header and colour table and its bits.
void drawPackedDib(GdiCanvas& canvas, const QRectF& dest, ByteCursor dib, quint16 usage,
                   const QRectF& source, std::optional<GdiCanvas::Scans> scans, quint32 rop) {
    // The second argument tells whether the colour table holds palette indexes instead of colours,
    // which changes its length and so where the bits begin.
    const qsizetype info =
        DibDecoder::infoSize(dib, canvas.colorTableSource(usage).paletteIndexes != nullptr);
    // The bitmap is left out but the caller still reports success, so the records after it are
    // played.
    if (info < 0 || info > dib.size())
        return;
    canvas.drawDib(dest, dib.sub(0, info), dib.sub(info, dib.size() - info), usage, source, scans,
                   rop);
}

bool stretchDib(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint32 rop = r.u32();
    const quint16 usage = r.u16();
    // Both rectangles are stored in reverse, the source before the destination, each as height,
    // width, y, x.
    const qint16 srcH = r.i16(), srcW = r.i16(), ySrc = r.i16(), xSrc = r.i16(), h = r.i16(),
                 w = r.i16(), y = r.i16(), x = r.i16();
    if (!r.ok())
        return false;
    drawPackedDib(canvas, QRectF(x, y, w, h), r.sub(r.pos(), r.remaining()), usage,
                  QRectF(xSrc, ySrc, srcW, srcH), std::nullopt, rop);
    return true;
}

bool setDibToDev(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const quint16 usage = r.u16(), scans = r.u16(), startScan = r.u16();
    const qint16 ySrc = r.i16(), xSrc = r.i16(), h = r.i16(), w = r.i16(), y = r.i16(), x = r.i16();
    if (!r.ok())
        return false;
    // Nothing is scaled, so the source size is the destination's. The record may hold just a band
    // of the bitmap's rows; startScan and scans say which.
    drawPackedDib(canvas, QRectF(x, y, w, h), r.sub(r.pos(), r.remaining()), usage,
                  QRectF(xSrc, ySrc, w, h), GdiCanvas::Scans{startScan, scans}, SRCCOPY);
    return true;
}

// The handler of each record this player draws; nothing for the records it skips.
GdiRecordHandler handlerFor(quint16 function) {
    using namespace GdiRecords;
    // Records that carry a single value pair a reader with a canvas method through applyValue;
    // those with more parameters or special cases have a handler above.
    switch (function) {
    case META_SETBKCOLOR:
        return &applyValue<&readColor, &GdiCanvas::setBkColor>;
    case META_SETTEXTCOLOR:
        return &applyValue<&readColor, &GdiCanvas::setTextColor>;
    case META_SETBKMODE:
        return &applyValue<&readI16, &GdiCanvas::setBkMode>;
    case META_SETMAPMODE:
        return &applyValue<&readI16, &GdiCanvas::setMapMode>;
    case META_SETROP2:
        return &applyValue<&readI16, &GdiCanvas::setRop2>;
    case META_SETSTRETCHBLTMODE:
        return &applyValue<&readI16, &GdiCanvas::setStretchBltMode>;
    case META_SETPOLYFILLMODE:
        return &applyValue<&readI16, &GdiCanvas::setPolyFillMode>;
    case META_SETTEXTCHAREXTRA:
        return &applyValue<&readI16, &GdiCanvas::setTextCharExtra>;
    case META_RESTOREDC:
        // Signed because, as in GDI, a negative level counts back from the current state: -1 is
        // the latest save.
        return &applyValue<&readI16, &GdiCanvas::restoreDC>;
    case META_SETTEXTALIGN:
        return &applyValue<&readU16, &GdiCanvas::setTextAlign>;
    // Palettes are added to the same object table as pens and brushes, so one method selects
    // either.
    case META_SELECTOBJECT:
    case META_SELECTPALETTE:
        return &applyValue<&readU16, &GdiCanvas::selectObject>;
    case META_DELETEOBJECT:
        return &applyValue<&readU16, &GdiCanvas::deleteObject>;
    case META_SELECTCLIPREGION:
        return &applyValue<&readU16, &GdiCanvas::selectClipObject>;
    case META_SAVEDC:
        return &apply<&GdiCanvas::saveDC>;
    case META_SETWINDOWORG:
        return &applyValue<&readPointYX, &GdiCanvas::setWindowOrg>;
    case META_OFFSETWINDOWORG:
        return &applyValue<&readPointYX, &GdiCanvas::offsetWindowOrg>;
    case META_LINETO:
        return &applyValue<&readPointYX, &GdiCanvas::lineTo>;
    case META_MOVETO:
        return &applyValue<&readPointYX, &GdiCanvas::moveTo>;
    case META_OFFSETCLIPRGN:
        return &applyValue<&readPointYX, &GdiCanvas::offsetClip>;
    case META_SETWINDOWEXT:
        return &applyValue<&readSizeYX, &GdiCanvas::setWindowExt>;
    case META_SCALEWINDOWEXT:
        return &scaleWindowExt;
    case META_EXCLUDECLIPRECT:
        return &applyValue<&readRect, &GdiCanvas::excludeClipRect>;
    case META_INTERSECTCLIPRECT:
        return &applyValue<&readRect, &GdiCanvas::intersectClipRect>;
    case META_ELLIPSE:
        return &applyValue<&readRect, &GdiCanvas::ellipse>;
    case META_RECTANGLE:
        return &applyValue<&readRect, &GdiCanvas::rectangle>;
    case META_ROUNDRECT:
        return &roundRect;
    case META_ARC:
        // The three shapes store the same parameters and differ only in the kind passed to the
        // canvas.
        return &arc<GdiCanvas::ArcKind::Arc>;
    case META_PIE:
        return &arc<GdiCanvas::ArcKind::Pie>;
    case META_CHORD:
        return &arc<GdiCanvas::ArcKind::Chord>;
    case META_PATBLT:
        return &patBlt;
    case META_SETPIXEL:
        return &setPixel;
    case META_TEXTOUT:
        return &textOut;
    case META_EXTTEXTOUT:
        return &extTextOut;
    case META_POLYGON:
        return &poly<&GdiCanvas::polygon>;
    case META_POLYLINE:
        return &poly<&GdiCanvas::polyline>;
    case META_POLYPOLYGON:
        return &polyPolygon;
    case META_CREATEPENINDIRECT:
        return &createPen;
    case META_CREATEBRUSHINDIRECT:
        return &createBrush;
    case META_CREATEFONTINDIRECT:
        return &createFont;
    case META_CREATEPALETTE:
        return &createPalette;
    case META_SETPALENTRIES:
    case META_ANIMATEPALETTE:
        return &changePalette;
    case META_RESIZEPALETTE:
        return &resizePalette;
    case META_DIBCREATEPATTERNBRUSH:
        return &dibCreatePatternBrush;
    case META_CREATEPATTERNBRUSH:
        return &createPatternBrush;
    case META_CREATEREGION:
        return &createRegion;
    case META_FILLREGION:
        return &fillRegion;
    case META_FRAMEREGION:
        return &frameRegion;
    case META_INVERTREGION:
        return &paintRegion<&GdiCanvas::invertRegion>;
    case META_PAINTREGION:
        return &paintRegion<&GdiCanvas::paintRegion>;
    case META_BITBLT:
    case META_STRETCHBLT:
    case META_DIBBITBLT:
    case META_DIBSTRETCHBLT:
        // One handler serves all four and tells them apart by record.type.
        return &bitBlt;
    case META_STRETCHDIB:
        return &stretchDib;
    case META_SETDIBTODEV:
        return &setDibToDev;
    default:
        return nullptr;
    }
}

} // namespace

void WmfPlayer::play(QPainter& painter, const QRect& target) {
    GdiCanvas canvas(painter, target);
    // Sets the mapping before the first record, so that even a picture that never sets its window
    // lands in the target; later records may change it.
    canvas.setWindowMappedToTarget(m_document.initialWindow());
    canvas.setTableSize(m_document.objectCount());
    ByteCursor all(m_document.bytes());
    qsizetype pos = m_document.recordsOffset();
    // A record header is 6 bytes, a four-byte size and a two-byte function. The sizes are signed,
    // so data shorter than that makes the bound negative and the loop does not run.
    while (pos <= all.size() - 6) {
        all.seek(pos);
        const quint32 words = all.u32();
        const quint16 function = all.u16();
        // The size is in 16-bit words and includes the header, so fewer than 3 is impossible, and
        // 0 would keep the loop in place for good. Widening first matters: 0x80000000 words
        // doubled in 32 bits would wrap to 0.
        if (function == META_EOF || words < 3 || qint64(words) * 2 > all.size() - pos)
            return;
        // Unknown records are skipped; one that does not hold together ends playback.
        const GdiRecordHandler handler = handlerFor(function);
        // Handlers get the whole record, whose length bitBlt() needs, and the parameters after the
        // 6-byte header. A record of 5 words has 10 bytes, 4 of them parameters.
        if (handler && !handler(canvas, {function, all.sub(pos, qint64(words) * 2),
                                         all.sub(pos + 6, qint64(words) * 2 - 6)}))
            return;
        // Asked after each record, so playback stops soon after the canvas reports its limits
        // spent, keeping what is drawn.
        if (canvas.exhausted())
            return;
        // Steps by the declared size, not by what the handler read, so extra bytes at the end of a
        // record do no harm.
        pos += qint64(words) * 2;
    }
}
