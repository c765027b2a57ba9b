// SPDX-License-Identifier: LGPL-2.1-or-later
#include "metafile/EmfPlusPlayer.h"

#include "metafile/EmfPlusFormat.h"
#include "metafile/MetafileDocument.h"

#include "base/PictureLimits.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QtMath>
#include <algorithm>
#include <cmath>

using namespace EmfPlus;

namespace {

// How many embedded metafiles are being played on this thread right now, and how many a
// picture has played so far: a picture that draws its embedded pictures over and over (and they
// theirs) stops playing them after a budget.
thread_local int metafileDepth = 0;
// A player constructed at depth 0 sets this back to zero; drawMetafileInto raises it before a play
// and does not lower it afterwards, so siblings and deeper levels draw on one count.
thread_local int metafilePlays = 0;
// The bytes of GDI+ records the picture itself has played, and of the embedded metafiles it
// has played in all: embedded ones play for a share of the picture's own bytes.
thread_local qint64 pictureBytes = 0;
// Raised by the size of an embedded metafile just before it plays, so what that metafile embeds in
// turn is measured against a total that already includes it.
thread_local qint64 embeddedBytes = 0;

// The angle of the point on the ellipse inside box that a ray at angle degrees from its centre
// meets, as the parameter angle that QPainterPath::arcTo takes; angles turn clockwise on screen.
double ellipseParameter(double degrees, const QRectF& box) {
    // In a box 200 wide and 100 high, the ray at 45 degrees gives atan2(sin 45 / 100, cos 45 /
    // 200), about 63.4: the point (100 cos 63.4, 50 sin 63.4) is about (44.7, 44.7), which does
    // lie on that ray.
    const double a = qDegreesToRadians(degrees);
    // A flat or empty box would divide by zero below; the tiny floor keeps both quotients finite.
    const double w = std::max(box.width(), 1e-9), h = std::max(box.height(), 1e-9);
    // atan2 forgets whole turns, so they are set aside here and added back at the end. Flooring
    // rounds towards minus infinity: -90 degrees is turn -1 with 270 left over.
    const double turns = std::floor(degrees / 360.0);
    double t = qRadiansToDegrees(std::atan2(std::sin(a) / h, std::cos(a) / w));
    // atan2 answers in -180 .. 180, while the turns taken out above leave a rest in 0 .. 360; both
    // must use the same range or a start and its end could land a turn apart.
    if (t < 0)
        t += 360;
    return turns * 360 + t;
}

// An arc as QPainterPath wants it (counter-clockwise degrees) from a start and a sweep that turn
// clockwise.
std::pair<double, double> arcAngles(const QRectF& box, double start, double sweep) {
    // More than one full turn would retrace the same outline, so the sweep stops at a turn either
    // way.
    sweep = std::clamp(sweep, -360.0, 360.0);
    const double from = ellipseParameter(start, box);
    // The span is the difference of two converted angles, because equal sweeps cover unequal
    // parameter spans on an ellipse. In a box 200 by 100, a start of 0 and a sweep of 45 give a
    // span of about 63.4.
    double span = ellipseParameter(start + sweep, box) - from;
    // A full turn is a full turn on an ellipse of any shape, so it is taken as it is and rounding
    // in the two conversions cannot leave a gap.
    if (std::abs(sweep) >= 360)
        span = sweep;
    // Both signs flip because the incoming angles turn clockwise and Qt's turn counter-clockwise.
    return {-from, -span};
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
    // A closed curve has one segment more than an open one, from the last point back to the first:
    // four points give four segments closed and three open.
    const qsizetype segments = closed ? n : n - 1;
    // A negative count, which is the default, means up to the last segment; a count that runs past
    // the end is cut to what is left.
    if (count < 0 || first + count > segments)
        count = segments - first;
    // A first segment beyond the last one leaves count at zero or below here, and the result is an
    // empty path.
    if (first < 0 || count <= 0)
        return path;
    // The tangents ask for the points at first - 1 and up to first + count + 1, which may lie
    // outside the list. Adding n before the second remainder handles negatives, since C++ keeps
    // the sign: with n = 4, index -1 becomes 3.
    const auto at = [&](qsizetype i) {
        if (closed)
            return p[((i % n) + n) % n];
        return p[std::clamp<qsizetype>(i, 0, n - 1)];
    };
    // A Bézier's control point lies a third of the tangent away from its end point. With tension
    // 0.5, k is 1/6: for points at x = 0, 6 and 12, the segment from 6 to 12 gets controls at 6 +
    // 12/6 = 8 and 12 - 6/6 = 11. Tension 0 puts the controls on the end points and gives straight
    // lines.
    const double k = tension / 3;
    path.moveTo(at(first));
    for (qsizetype i = first; i < first + count; ++i)
        path.cubicTo(at(i) + k * (at(i + 1) - at(i - 1)), at(i + 1) - k * (at(i + 2) - at(i)),
                     at(i + 1));
    // A part of a closed curve stays open; joining its ends would add a line that is not on the
    // curve.
    if (closed && first == 0 && count == segments)
        path.closeSubpath();
    return path;
}

} // namespace

// The image pixel budget halves with each level of embedding, through the shift by metafileDepth,
// so a deeply nested picture may hold fewer pixels than the one that contains it.
EmfPlusPlayer::EmfPlusPlayer(QPainter& painter, const QTransform& deviceToOutput,
                             const QRegion& clipArea)
    : m_painter(painter), m_deviceToOutput(deviceToOutput), m_clipArea(clipArea),
      m_imagePixelBudget(PlaybackLimits::MaxHeldImagePixels >> metafileDepth) {
    // An embedded player must leave these totals alone, or each nested picture would start again
    // with a full allowance.
    if (metafileDepth == 0) { // a picture of its own, not one embedded in another
        metafilePlays = 0;
        pictureBytes = embeddedBytes = 0;
    }
}

// The cursor is a copy, so the caller's position does not move. ok() is asked after the read, so a
// comment too short to hold the identifier does not match.
bool EmfPlusPlayer::isEmfPlusComment(ByteCursor commentData) {
    return commentData.u32() == CommentIdentifier && commentData.ok();
}

// A dry run over the same record framing as playComment, painting nothing: it answers false at the
// first drawing record without a handler, or the first image or brush that cannot be drawn. The
// caller keeps continuedObject from one comment to the next, because an object may be spread over
// several; -1 means none is in progress.
bool EmfPlusPlayer::drawsAllOf(ByteCursor c, int& continuedObject) {
    // Steps over the four-byte identifier that isEmfPlusComment checks.
    c.seek(4);
    // A record header takes 12 bytes: type and flags at two each, size and data size at four each.
    while (c.remaining() >= 12) {
        const qsizetype start = c.pos();
        const quint16 type = c.u16(), flags = c.u16();
        const quint32 size = c.u32(), dataSize = c.u32();
        // The size counts the header and the data size does not, so a size of 20 with 6 data bytes
        // is valid and ends in two bytes of padding. The test against 12 must come first, since
        // size - 12 is unsigned and would wrap round.
        if (size < 12 || size - 12 > c.remaining() || dataSize > size - 12)
            return true; // the rest is damaged and will not be played
        // The first test relies on the drawing types being numbered in one run from Clear to
        // DrawString. The two clip records count as drawing because they decide what later
        // drawings show; other state records without a handler do not make the answer false.
        const bool drawing = (type >= Clear && type <= DrawString) || type == SetClipRegion ||
                             type == OffsetClip || type == DrawDriverString ||
                             type == StrokeFillPath;
        // This asks the same table that playRecord dispatches through, so the answer follows when
        // a handler is added or removed.
        if (drawing && !handlerFor(type))
            return false;
        // Only the first part of an object continued over several records starts with its
        // header.
        const bool firstPart = type == ObjectRecord && continuedObject != (flags & 0x7fff);
        // Updated after firstPart has been worked out, since that test needs the value the
        // previous record left. A record without the continued flag ends the run.
        if (type == ObjectRecord)
            continuedObject = (flags & ContinuedFlag) ? flags & 0x7fff : -1;
        if (firstPart) {
            // The kind sits in bits 8 to 14 of the flags: 0x0503 gives 5.
            const int kind = (flags >> 8) & 0x7f;
            ByteCursor data = c.sub(start + 12, dataSize);
            // The first part of a continued object has four bytes in front of the object's own
            // data, which would otherwise be read as its header.
            if (flags & ContinuedFlag)
                data.skip(4);
            if (kind == ImageKind && !readImageHeader(data).drawable())
                return false;
            if (kind == BrushKind && !drawableBrushType(readBrushType(data)))
                return false;
        }
        // Moving on by the size, not the data size, takes the padding along and does not depend on
        // how much was read above.
        c.seek(start + size);
    }
    return true;
}

// Walks the records of one comment and hands them on in order. State such as the clip, the
// transforms and the object table lives in the player, so comments must be played in file order on
// the same player.
void EmfPlusPlayer::playComment(ByteCursor c) {
    // Counted before the records play, so the budgets in spendPathWork and drawMetafileInto
    // already include the bytes of this comment. Embedded comments add nothing, or nesting would
    // earn itself more allowance.
    if (metafileDepth == 0)
        pictureBytes += c.size();
    c.seek(4);
    while (c.remaining() >= 12) {
        const qsizetype start = c.pos();
        Record record;
        record.type = c.u16();
        record.flags = c.u16();
        const quint32 size = c.u32(), dataSize = c.u32();
        // Without a believable size the next record cannot be found, so the rest of this comment
        // is dropped; records already played keep their effect.
        if (size < 12 || size - 12 > c.remaining() || dataSize > size - 12)
            return;
        record.data = c.sub(start + 12, dataSize);
        playRecord(record);
        // The handler reads through its own cursor, so this one moves by the record's size whether
        // the handler succeeded, failed or stopped early.
        c.seek(start + size);
    }
}

// The one place that ties record types to handlers. A null result makes playRecord skip the record
// and, for a drawing record, makes drawsAllOf answer false, so a case added here changes both what
// is played and what is reported as drawable.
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
    // One handler serves both types and looks at the record's type to tell them apart, as the
    // handlers for curves and images do.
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
    // These have a handler although they change nothing, which matters for StrokeFillPath:
    // drawsAllOf counts it as drawing and would otherwise turn the picture down.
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
    // Containers are pushed on the same stack as saved states, so ending one is the same search
    // and pop as a restore.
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
    // After the end or before the header, records are passed over without an error, so the caller
    // can go on feeding comments.
    if (m_ended)
        return;
    if (!m_headerSeen && record.type != Header)
        return;
    // Cleared before the handler runs, so that a value the handler sets itself outlasts this
    // record and is dropped by the next one.
    m_deviceContextOpen = false;
    if (const Handler handler = handlerFor(record.type))
        (this->*handler)(record); // a malformed record is left out
}

// ---- geometry ----

bool EmfPlusPlayer::readRect(ByteCursor& r, bool compressed, QRectF& out) {
    // The order is x, y, width, height, as four 16-bit integers (8 bytes) when compressed and four
    // floats (16 bytes) otherwise.
    double v[4];
    for (double& x : v) {
        x = compressed ? double(r.i16()) : double(r.f32());
        // Leaving here stops the cursor in the middle of the rectangle and leaves out untouched,
        // so callers give up the whole record and do not read on.
        if (!inRange(x))
            return false;
    }
    // Negative widths and heights get through; fillRects and setClipRect normalise them for
    // themselves.
    out = QRectF(v[0], v[1], v[2], v[3]);
    return r.ok();
}

bool EmfPlusPlayer::readRects(ByteCursor& r, quint32 count, bool compressed, QList<QRectF>& out) {
    // The count comes from the file, so it is held against the bytes that are left before memory
    // is reserved for it. The product is taken in 64 bits: 0x20000000 rectangles of 8 bytes would
    // wrap to 0 in 32.
    if (qint64(count) * (compressed ? 8 : 16) > r.remaining())
        return false;
    out.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        QRectF rect;
        // One bad rectangle fails the whole list, and the callers then draw none of it.
        if (!readRect(r, compressed, rect))
            return false;
        out.append(rect);
    }
    return true;
}

bool EmfPlusPlayer::readPoints(ByteCursor& r, quint32 count, quint16 flags, QPolygonF& out) {
    // Success is read from the cursor, so callers must test the returned value and not the length
    // of the list. An empty list can succeed, which is why drawBeziers asks for that separately.
    out = readPointList(r, count, flags & CompressedFlag, flags & RelativeFlag);
    return r.ok();
}

// At 96 dpi, one point is 96 / 72 = 1.33 device pixels, a document unit 0.32 and a millimetre
// about 3.78. The two directions are kept apart because the resolutions may differ.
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

// Qt maps points as row vectors, so the leftmost matrix acts first: world, then the enclosing
// containers, then page units, then device to output. With inches at 96 dpi and a page scale of 2,
// a world x of 0.5 becomes 96 device pixels under plain transforms.
QTransform EmfPlusPlayer::worldToOutput() const {
    const double sx = unitToDevice(m_state.pageUnit) * m_state.pageScale;
    const double sy = unitToDevice(m_state.pageUnit, true) * m_state.pageScale;
    return m_state.world * m_state.containerBase * QTransform::fromScale(sx, sy) * m_deviceToOutput;
}

// The work is added even when the answer is no, so later calls start from the higher total. The
// limit grows with the picture's own bytes: a long picture may spend more than a short one, and a
// refusal can end once more bytes have arrived.
bool EmfPlusPlayer::spendPathWork(qint64 elements) {
    m_pathWork += elements;
    return m_pathWork <=
           PlaybackLimits::MaxPathWork + PlaybackLimits::PathWorkPerByte * pictureBytes;
}

// Loads the current state into the painter. Callers save the painter before this and restore it
// after drawing, so that clip, mode and transform do not leak into what is drawn next.
void EmfPlusPlayer::preparePainter() {
    // The clip area and the state's clip are both in output coordinates, so they have to be set
    // under an identity transform; the world transform follows last.
    m_painter.setWorldTransform(QTransform());
    m_painter.setClipRegion(m_clipArea);
    // Every drawing rasterises the clip again: once that has cost the picture its budget, a
    // clip of many elements stands in by its bounding box.
    if (m_state.clip && !spendPathWork(m_state.clip->elementCount()) &&
        m_state.clip->elementCount() > 5) {
        // The box replaces the stored clip, so later drawings in this state pay for a rectangle's
        // five elements and not for the full outline again. States saved earlier hold their own
        // copy, and a restore brings the detailed clip back.
        const QRectF box = m_state.clip->boundingRect();
        m_state.clip = QPainterPath();
        m_state.clip->addRect(box);
    }
    // Intersecting, not replacing, keeps the clip area set above in force.
    if (m_state.clip)
        m_painter.setClipPath(*m_state.clip, Qt::IntersectClip);
    m_painter.setRenderHint(QPainter::Antialiasing, m_state.antialias);
    // Source mode overwrites what is there, alpha included; the other mode blends over it.
    m_painter.setCompositionMode(m_state.sourceCopy ? QPainter::CompositionMode_Source
                                                    : QPainter::CompositionMode_SourceOver);
    m_painter.setWorldTransform(worldToOutput());
}

// ---- drawing records ----

bool EmfPlusPlayer::clear(const Record& record) {
    ByteCursor r = record.data;
    const QColor color = argb(r.u32());
    if (!r.ok())
        return false;
    m_painter.save();
    preparePainter();
    // The clip stays where preparePainter put it; just the transform is dropped, so the colour
    // covers the clip area whatever the world transform is.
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
    // The flags go along with the value because they tell whether it is a colour or the number of
    // a brush object. No brush means nothing is drawn.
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
    // The low byte of the flags names the pen's slot. The pointer is tested together with the
    // geometry, before anything is drawn.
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
    // addPolygon leaves the outline open even when the points form a ring, so the last edge is
    // added here.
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
    // Closing joins the last point to the first with a proper line join; without the flag both
    // ends keep their caps.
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
    // readRect ends by asking the cursor whether it is still good, so a record that starts with
    // the rectangle needs no test of its own.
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
    // Starting at the centre makes arcTo draw the first straight edge to where the arc begins, and
    // closing the subpath draws the second one back.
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
        // arcMoveTo lifts the pen to the arc's start; without it arcTo would first draw a line
        // from the path's origin.
        path.arcMoveTo(box, from);
        path.arcTo(box, from, span);
    }
    stroke(path, *pen);
    return true;
}

bool EmfPlusPlayer::fillPath(const Record& record) {
    ByteCursor r = record.data;
    // Here the brush comes from the data and the path from the flags; drawPath likewise takes its
    // pen from the data, unlike the other outline records, which keep the pen in the flags.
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
    // The emptiness test guards points[0] below, since a count of zero can be read without an
    // error.
    if (!r.ok() || !pen || !readPoints(r, count, record.flags, points) || points.isEmpty())
        return false;
    QPainterPath path(points[0]);
    // Curves share their end points, so k curves need 1 + 3k points. Seven points give two curves;
    // six give one, and the two left over are ignored.
    for (qsizetype i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    stroke(path, *pen);
    return true;
}

bool EmfPlusPlayer::drawString(const Record& record) {
    ByteCursor r = record.data;
    const quint32 brushValue = r.u32(), formatId = r.u32(), length = r.u32();
    QRectF box;
    // The order counts: readRect moves the cursor past the box, and just then does remaining()
    // tell how many bytes of text follow. The length is in UTF-16 units of two bytes and is capped
    // before it is used.
    if (!r.ok() || length > PlaybackLimits::MaxTextLength || !readRect(r, false, box) ||
        qint64(length) * 2 > r.remaining())
        return false;
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(r.data() + r.pos()), length);
    // A byte can name a slot beyond the table, hence the test before indexing; a slot that holds
    // another kind of object gives null as well.
    const quint32 fontId = record.flags & 0xff;
    const Font* font = fontId < TableSize ? std::get_if<Font>(&m_objects[fontId]) : nullptr;
    const auto brush = recordBrush(record.flags, brushValue);
    if (!font || !brush)
        return false;
    // A format number that names no format object is not an error: the text is drawn with the
    // default format.
    StringFormat format;
    if (formatId < TableSize)
        if (const auto* f = std::get_if<StringFormat>(&m_objects[formatId]))
            format = *f;

    const auto scaled = outputFont(*font);
    // Text too small or too stretched to draw is left out on purpose, so the record still counts
    // as handled.
    if (!scaled)
        return true;
    const auto& [qfont, k] = *scaled;
    const QTransform world = worldToOutput();

    // Without a layout box the text sits at the box's corner, aligned around it.
    const int flags = int(format.alignment) |
                      (format.wrap && box.width() > 0 ? Qt::TextWordWrap : 0) |
                      (format.clip ? 0 : Qt::TextDontClip);
    // Layout happens in the font's pixels and k scales them back to world units. With k = 0.5, a
    // box 100 units wide is laid out 200 pixels wide.
    QRectF layout(box.topLeft() / k, box.size() / k);
    constexpr double Far = 1.0e6;
    if (box.width() <= 0) {
        // The wide box is placed so that the anchor stays at the given corner: centred text moves
        // it left by half its width, right-aligned text by all of it. setLeft keeps the right edge
        // in place, so the width must be set afterwards.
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
    // Replaces the transform that preparePainter set, putting the font scale in front of the world
    // transform so that the layout rectangle lands on the record's box.
    m_painter.setWorldTransform(QTransform::fromScale(k, k) * world);
    m_painter.setFont(qfont);
    // Qt draws text with the pen, so the brush's fill is wrapped in one.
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

// Returns the font at a whole pixel size and the factor from its pixels to world units, or nothing
// when the text is to be left out. It depends on the current transform, so it has to be asked anew
// for each string.
std::optional<std::pair<QFont, double>> EmfPlusPlayer::outputFont(const Font& font) const {
    // The em size in world units, drawn at a whole number of output pixels through a scale.
    double em = font.emSize;
    // Sizes in a unit of their own go through device pixels into world units, because
    // worldToOutput multiplies the page scale in again. 12 points at 96 dpi are 16 device pixels,
    // or 16 / 96 world units when the page counts in inches. setPageTransform refuses scales of
    // zero or less, so the page scale can be divided by.
    if (font.unit != 0)
        em *= unitToDevice(font.unit) / (unitToDevice(m_state.pageUnit) * m_state.pageScale);
    const QTransform t = worldToOutput();
    // The root of the determinant is the average scale of the two axes: scales of 2 and 8 give 4.
    // Rotation does not change it.
    const double outputEm = em * std::sqrt(std::abs(t.determinant()));
    // A flattened transform has determinant 0 and ends here too. The limit of half a pixel also
    // protects the division at the end, since lround(0.5) is 1 and pixels is therefore not 0.
    if (!std::isfinite(outputEm) || outputEm < 0.5)
        return std::nullopt;
    // Qt caches the pixels of glyphs that are small on average through the transform, and of
    // colour glyphs at any size: text squeezed flat and stretched far, or stretched beyond twice
    // the largest font size, would fill that cache with enormous glyphs, and is left out. The
    // longer axis of the transform's image of a unit circle gives the stretch.
    const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
    // For scales of 2 and 8, sum is 68 and the determinant 16; the inner root is sqrt(4624 - 1024)
    // = 60, and sqrt((68 + 60) / 2) = 8, the longer axis. The max with 0 absorbs rounding when the
    // axes are equal.
    const double sum = a * a + b * b + c * c + d * d;
    const double stretch =
        std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * std::pow(a * d - b * c, 2)))) / 2);
    if (em * stretch > 2 * PlaybackLimits::MaxFontPixels ||
        (outputEm < PlaybackLimits::CachedGlyphPixels &&
         em * stretch > PlaybackLimits::MaxStretchedGlyphPixels))
        return std::nullopt;
    // Beyond the largest font size the pixels stop growing and the returned factor makes up the
    // rest.
    const int pixels = int(std::lround(std::min(outputEm, PlaybackLimits::MaxFontPixels)));
    QFont qfont = font.font;
    qfont.setPixelSize(pixels);
    qfont.setStyleStrategy(
        QFont::StyleStrategy((m_state.textAntialias ? QFont::PreferAntialias : QFont::NoAntialias) |
                             QFont::PreferMatch));
    // An em of 16 units that covers 20.4 output pixels gives a 20-pixel font and a factor of 0.8,
    // so rounding the pixel size does not change the size of the text.
    return std::pair{qfont, em / pixels};
}

bool EmfPlusPlayer::drawDriverString(const Record& record) {
    ByteCursor r = record.data;
    const quint32 brushValue = r.u32(), options = r.u32(), matrixPresent = r.u32(), count = r.u32();
    // A glyph takes ten bytes, two for its value and eight for its position. Both tests come
    // before the list is allocated from a count that the file supplies.
    if (!r.ok() || count > PlaybackLimits::MaxGlyphs || qint64(count) * 10 > r.remaining())
        return false;
    QList<quint16> glyphs(count);
    for (quint16& g : glyphs)
        g = r.u16();
    // The file holds one position per glyph even when just the first is used, and the matrix comes
    // after them, so the full list has to be read.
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
    // An empty run stops here, before positions[0] is used.
    if (!scaled || count == 0)
        return true;
    const auto& [qfont, k] = *scaled;
    // Each glyph's origin (on the base line) is given; with realized advances only the first is,
    // and the rest follow the font's advances.
    constexpr quint32 CharactersFlag = 0x1, RealizedAdvanceFlag = 0x4;
    m_painter.save();
    preparePainter();
    // The font scale acts first, then the record's own matrix, then the world. Positions are
    // divided by k below so that this first step brings them back to their values in the file.
    m_painter.setWorldTransform(QTransform::fromScale(k, k) * (matrix ? *matrix : QTransform()) *
                                worldToOutput());
    m_painter.setPen(QPen(brush->fill, 0));
    m_painter.setFont(qfont);
    if (options & CharactersFlag) {
        // The values are UTF-16 characters.
        if (options & RealizedAdvanceFlag) {
            // Drawn as one string from the first position, so that Qt's own advances place the
            // rest.
            const QString text(reinterpret_cast<const QChar*>(glyphs.constData()), glyphs.size());
            m_painter.drawText(positions[0] / k, text);
        } else {
            // Separate calls pin each character to its given origin; a single string would drift
            // off by the difference between the advances.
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
            // The pen is noted before it moves: advances of 10, 8 and 9 from x = 0 put the glyphs
            // at 0, 10 and 18.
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
        // The positions already hold the full offsets, so the run itself is drawn at the origin.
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
    // Three corners can describe a rotated or skewed image; the fourth follows from them. A plain
    // destination rectangle is turned into the same three corners, so both record types share the
    // code below.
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
    // sourceToWorld divides by the source's width and height, so zero is turned away here.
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
    // Metafiles are replayed as drawing records and take no image attributes. One that exceeds a
    // budget is left out, and the record still counts as handled.
    if (image->metafile) {
        drawMetafileInto(*image, source, corners);
        return true;
    }
    drawImageInto(*image, source, corners, attributes);
    return true;
}

void EmfPlusPlayer::drawMetafileInto(const Image& image, const QRectF& source,
                                     const QPolygonF& corners) {
    const qint64 size = image.metafile->size();
    // Three limits cover the whole tree of embedded pictures: nesting depth, number of plays, and
    // bytes played as a multiple of the picture's own size. The fixed minimum lets a very small
    // picture embed something.
    if (metafileDepth >= PlaybackLimits::MaxMetafileDepth ||
        metafilePlays >= PlaybackLimits::MaxMetafilePlays ||
        embeddedBytes + size >
            PlaybackLimits::EmbeddedBytesPerByte * pictureBytes + PlaybackLimits::MinEmbeddedBytes)
        return;
    // Charged before playing, so that metafiles nested inside this one see the reduced allowance.
    ++metafilePlays;
    embeddedBytes += size;
    // The metafile plays onto the destination itself, so raster operations meet what is there.
    // Its target has about as many pixels as its bounds take in the output, and a transform
    // takes it from there onto the source rectangle's place.
    const QTransform place = sourceToWorld(source, corners);
    const QTransform t = place * worldToOutput();
    // The length of a mapped edge is measured, not its bounding box, so a rotated metafile gets
    // the same pixel size as an upright one.
    const double across =
        QLineF(t.map(image.bounds.topLeft()), t.map(image.bounds.topRight())).length();
    const double down =
        QLineF(t.map(image.bounds.topLeft()), t.map(image.bounds.bottomLeft())).length();
    // Checked before the conversion to int, which is undefined for infinities and NaN.
    if (!std::isfinite(across) || !std::isfinite(down))
        return;
    const int width = int(std::clamp(std::ceil(across), 1.0, double(PictureLimits::MaxDimension)));
    const int height = int(std::clamp(std::ceil(down), 1.0, double(PictureLimits::MaxDimension)));
    // Target pixels go to the metafile's bounds: bounds 300 wide on a target of 150 pixels scale
    // by 2 and then move by the left edge. The clamps above keep the divisors at 1 or more.
    const QTransform targetToBounds =
        QTransform::fromScale(image.bounds.width() / width, image.bounds.height() / height) *
        QTransform::fromTranslate(image.bounds.left(), image.bounds.top());
    m_painter.save();
    preparePainter();
    m_painter.setWorldTransform(t);
    // The source rectangle is clipped while its own transform is set; changing the transform on
    // the next line does not move a clip that is already in place.
    m_painter.setClipRect(source, Qt::IntersectClip);
    m_painter.setWorldTransform(targetToBounds * t);
    // Players made during the play read this depth in their constructors, which halves their pixel
    // budget and keeps them from resetting the totals.
    ++metafileDepth;
    try {
        const MetafileDocument document(*image.metafile);
        document.play(m_painter, QRect(0, 0, width, height));
    } catch (...) {
        // A metafile that cannot be read draws nothing.
    }
    // Reached after an exception too, because the catch swallows it. Otherwise the thread would
    // stay one level deep, and later pictures would count as embedded and the painter would keep
    // its saved state.
    --metafileDepth;
    m_painter.restore();
}

QTransform EmfPlusPlayer::sourceToWorld(const QRectF& source, const QPolygonF& corners) {
    // The source's top-left, top-right and bottom-left corners land on the three points.
    const QPointF across = (corners[1] - corners[0]) / source.width();
    const QPointF down = (corners[2] - corners[0]) / source.height();
    // For a source at x = 10 that is 20 wide, landing on corners from x = 100 to 140, across is 2
    // and the offset is 100 - 10 * 2 = 80, so source x 10 maps to 80 + 20 = 100. A rotated target
    // gives across a y part as well.
    return QTransform(across.x(), across.y(), down.x(), down.y(),
                      corners[0].x() - source.x() * across.x() - source.y() * down.x(),
                      corners[0].y() - source.x() * across.y() - source.y() * down.y());
}

void EmfPlusPlayer::drawImageInto(const Image& image, const QRectF& source,
                                  const QPolygonF& corners, const ImageAttributes& attributes) {
    const QTransform toOutput = sourceToWorld(source, corners) * worldToOutput();
    const QRect visible = visibleOutput(toOutput.map(QPolygonF(source)).boundingRect());
    // A picture wholly outside the clip, or flattened to a line, is dropped before the painter is
    // touched; the inverse is needed later in drawImagePart.
    if (visible.isEmpty() || !toOutput.isInvertible())
        return;
    m_painter.save();
    preparePainter();
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, m_state.smoothImages);
    m_painter.setWorldTransform(toOutput);
    // The part of the source rectangle that has image pixels behind it; the rectangle may reach
    // past the image's edges.
    const QRectF inside = source.intersected(QRectF(QPointF(0, 0), image.image.size()));
    if (inside != source) {
        // Beyond the image's edges the wrap mode tiles it, or the clamp colour shows.
        if (attributes.wrap >= 0 && attributes.wrap <= 3) {
            // The tiles fill the whole source rectangle, the image's own area included, so nothing
            // is left to draw. The restore before this early return pairs with the save above.
            m_painter.fillRect(source, tiledBrush(image.image, attributes.wrap));
            m_painter.restore();
            return;
        }
        // Painted across the whole source rectangle first; the image then goes on top of its own
        // part. A transparent colour is skipped, so what was there stays.
        if (attributes.clampColour.alpha() > 0)
            m_painter.fillRect(source, attributes.clampColour);
    }
    if (!inside.isEmpty())
        drawImagePart(image.image, inside, visible);
    m_painter.restore();
}

// Works with bounding boxes, so the result may be larger than what really shows but does not cut
// anything off. It bounds how much of an image drawImagePart reads.
QRect EmfPlusPlayer::visibleOutput(const QRectF& outputBounds) const {
    QRectF area = QRectF(m_clipArea.boundingRect());
    if (m_state.clip)
        area &= m_state.clip->boundingRect();
    area &= outputBounds;
    // toAlignedRect rounds outwards and could step over the clip area's edge, hence the second
    // intersection.
    return area.isEmpty() ? QRect() : area.toAlignedRect() & m_clipArea.boundingRect();
}

void EmfPlusPlayer::drawImagePart(const QImage& image, const QRectF& part, const QRect& visible) {
    // The mapping is taken from the painter, so the caller must have set the image-to-output
    // transform before calling.
    const QTransform toOutput = m_painter.worldTransform();
    if (!toOutput.isInvertible())
        return;
    // The image pixels that land in the visible output, with one more round them for smoothing.
    const QRectF shown = toOutput.inverted()
                             .mapRect(QRectF(visible))
                             .adjusted(-1, -1, 1, 1)
                             .intersected(part)
                             .intersected(QRectF(image.rect()));
    if (shown.isEmpty())
        return;
    // Rounded outwards to whole pixels for use as a source rectangle, then held inside the image.
    const QRect pixels = shown.toAlignedRect() & image.rect();
    // Output pixels to an image pixel, across and down.
    const QPointF origin = toOutput.map(QPointF(0, 0));
    // Lengths of mapped unit steps, which stay right under rotation and skew.
    const double across = QLineF(origin, toOutput.map(QPointF(1, 0))).length();
    const double down = QLineF(origin, toOutput.map(QPointF(0, 1))).length();
    const double coveredWidth = pixels.width() * across, coveredHeight = pixels.height() * down;
    // A 4000 by 3000 image drawn 400 by 300 has 12,000,000 pixels against 4 * 120,000, so it is
    // reduced. The constant leaves parts of up to 262,144 pixels, such as 512 by 512, as they are.
    // The negation also sends a NaN to the plain drawing.
    if (!(double(pixels.width()) * pixels.height() >
          4 * std::max(coveredWidth * coveredHeight, 65536.0))) {
        m_painter.drawImage(shown, image, shown);
        return;
    }
    // Far smaller than it is: the part shrinks to twice the pixels it covers first, sampling
    // only those, so that neither the drawing nor a vector output takes more of the image.
    const QSize size(int(std::clamp(std::ceil(2 * coveredWidth), 1.0, double(pixels.width()))),
                     int(std::clamp(std::ceil(2 * coveredHeight), 1.0, double(pixels.height()))));
    QImage reduced(size, QImage::Format_ARGB32_Premultiplied);
    if (reduced.isNull())
        return;
    // A new QImage holds undefined pixels until it is filled.
    reduced.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the reduced image is drawn from.
        QPainter p(&reduced);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform, m_state.smoothImages);
        p.drawImage(QRectF(reduced.rect()), image, QRectF(pixels));
    }
    // Taken from the final size, since rounding up and clamping may have moved it off the exact
    // factor. For 4000 pixels reduced to 800 this is 0.2.
    const double sx = double(size.width()) / pixels.width();
    const double sy = double(size.height()) / pixels.height();
    // The drawn part keeps its fractional edges: it is moved to the reduced image's origin and
    // then scaled. With pixels starting at 100, a left edge of 100.5 becomes 0.5 * 0.2 = 0.1.
    m_painter.drawImage(shown, reduced,
                        QRectF((shown.left() - pixels.left()) * sx,
                               (shown.top() - pixels.top()) * sy, shown.width() * sx,
                               shown.height() * sy));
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
    // The two rules differ where the curve crosses itself: odd-even leaves areas enclosed twice
    // empty, winding can fill them.
    path.setFillRule((record.flags & 0x2000) ? Qt::WindingFill : Qt::OddEvenFill);
    fill(path, *brush);
    return true;
}

bool EmfPlusPlayer::drawCurve(const Record& record) {
    ByteCursor r = record.data;
    const double tension = r.f32();
    const bool closed = record.type == DrawClosedCurve;
    quint32 first = 0, segments = 0;
    // An open curve carries a first segment and a segment count ahead of its point count; a closed
    // one does not, and reading them there would shift the fields that follow.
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
    // cardinalSpline cuts the segment count to what the points allow, so just the first segment is
    // checked here. For a closed curve first stays 0, and that check simply refuses an empty list.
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
    // outputFont turns this into the font's style strategy; shapes follow the separate antialias
    // flag.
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
    // Modes other than nearest neighbour share one smooth filter, used both for drawing an image
    // and for reducing it first.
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
    // The limit is shared with containers. A save refused here leaves no entry, so the restore
    // meant for it does not find this state.
    if (!r.ok() || m_saved.size() >= PlaybackLimits::MaxSavedStates)
        return false;
    m_saved.push_back({id, m_state});
    return true;
}

bool EmfPlusPlayer::restore(const Record& record) {
    ByteCursor r = record.data;
    const quint32 id = r.u32();
    if (!r.ok())
        return false;
    // Searched from the newest entry, because an id may occur more than once and the latest save
    // is the one meant.
    const auto found = std::find_if(m_saved.rbegin(), m_saved.rend(),
                                    [id](const SavedState& s) { return s.id == id; });
    if (found == m_saved.rend())
        return false;
    // Copied out before the erase below destroys the entry.
    m_state = found->state;
    // A reverse iterator's base points one past its element, hence the step back. The entry goes
    // together with the ones above it: restoring 2 from a stack of 1, 2, 3 leaves 1.
    m_saved.erase(std::prev(found.base()), m_saved.end());
    return true;
}

bool EmfPlusPlayer::beginContainer(const Record& record) {
    ByteCursor r = record.data;
    QRectF dest, source;
    if (!readRect(r, false, dest) || !readRect(r, false, source))
        return false;
    const quint32 id = r.u32();
    if (!r.ok() || m_saved.size() >= PlaybackLimits::MaxSavedStates)
        return false;
    // Pushed before the state changes, so that ending the container brings back the outer
    // transform and clip.
    m_saved.push_back({id, m_state});
    // The source rectangle lands on the destination rectangle.
    QTransform t;
    // An empty source rectangle leaves the mapping as the identity. Otherwise a source of 10 by 10
    // at the origin on a destination of 20 by 20 at (50, 50) sends (5, 5) to (60, 60).
    if (source.width() != 0 && source.height() != 0) {
        const double sx = dest.width() / source.width(), sy = dest.height() / source.height();
        t = QTransform::fromTranslate(-source.x(), -source.y()) * QTransform::fromScale(sx, sy) *
            QTransform::fromTranslate(dest.x(), dest.y());
    }
    // The outer world transform moves into the base and the world starts afresh, so transform
    // records inside the container, a reset included, cannot undo where it was placed.
    m_state.containerBase = t * m_state.world * m_state.containerBase;
    m_state.world = QTransform();
    // The clip at this moment becomes the outer bound: resetClip returns to it, and setClip
    // intersects with it.
    m_state.containerClip = m_state.clip;
    return true;
}

bool EmfPlusPlayer::beginContainerNoParams(const Record& record) {
    ByteCursor r = record.data;
    const quint32 id = r.u32();
    if (!r.ok() || m_saved.size() >= PlaybackLimits::MaxSavedStates)
        return false;
    m_saved.push_back({id, m_state});
    // As for a container with rectangles, but without the mapping from source to destination.
    m_state.containerBase = m_state.world * m_state.containerBase;
    m_state.world = QTransform();
    m_state.containerClip = m_state.clip;
    return true;
}

void EmfPlusPlayer::applyToWorld(const QTransform& t, quint16 flags) {
    // Prepending applies t to points before the existing transform, appending after it. With a
    // world that doubles, a shift by 10 sends x = 1 to 22 when prepended and to 12 when appended.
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
    // The container's base is left alone, so inside a container this returns to the container's
    // own origin.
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
    // A factor of zero is accepted and flattens the world; drawImageInto and outputFont test for
    // that before they draw.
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
    // The scale must be above zero because outputFont divides by it.
    if (!r.ok() || !inRange(scale) || scale <= 0)
        return false;
    // Unknown units are stored as they are; unitToDevice counts them as device pixels.
    m_state.pageUnit = record.flags & 0xff;
    m_state.pageScale = scale;
    return true;
}

// ---- clipping ----

bool EmfPlusPlayer::resetClip(const Record&) {
    // Outside a container there is no container clip, so this removes the clip and leaves the
    // player's clip area as the one limit.
    m_state.clip = m_state.containerClip;
    return true;
}

void EmfPlusPlayer::setClip(const QPainterPath& worldShape, int combineMode) {
    // The clip is kept in output coordinates, so later changes to the world or page transform do
    // not move it.
    const QPainterPath shape = worldToOutput().map(worldShape);
    QPainterPath current;
    if (m_state.clip) {
        current = *m_state.clip;
    } else {
        // No clip means everything is visible, but combining needs an actual shape: excluding a
        // hole, for one, has to start from the full clip area.
        current.addRect(QRectF(m_clipArea.boundingRect()));
    }
    // Modes beyond 1 .. 5 replace the clip.
    m_state.clip = combineMode >= 1 && combineMode <= 5
                       ? combined(current, shape, combineMode, m_combineBudget)
                       : shape;
    // Done last, since a replacing or uniting mode could otherwise reach outside the enclosing
    // container.
    if (m_state.containerClip)
        m_state.clip = combined(*m_state.clip, *m_state.containerClip, 1, m_combineBudget);
}

bool EmfPlusPlayer::setClipRect(const Record& record) {
    ByteCursor r = record.data;
    QRectF box;
    if (!readRect(r, false, box))
        return false;
    QPainterPath shape;
    shape.addRect(box.normalized());
    // The combine mode sits in bits 8 to 11 of the flags: 0x0100 gives 1, intersect, and 0
    // replaces the clip.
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
    // Replacing the clip with an unbounded region is the same as resetting it.
    if (region->infinite && mode == 0) {
        m_state.clip = m_state.containerClip;
        return true;
    }
    QPainterPath area = region->area;
    // For the other modes an infinite region becomes a rectangle over the clip area. It is mapped
    // back to world coordinates because setClip maps its shape forward again.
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
    // An infinite region has no outline to fill, so the clip area is painted in output
    // coordinates, still under the current clip.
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
        // Subtracting the mapped origin leaves scale and rotation and drops the translation. With
        // a world that doubles and then moves by 100, an offset of 10 gives 120 - 100 = 20 output
        // pixels.
        const QPointF shift = t.map(QPointF(dx, dy)) - t.map(QPointF(0, 0));
        m_state.clip->translate(shift);
    }
    return true;
}
