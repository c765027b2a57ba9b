// SPDX-License-Identifier: LGPL-2.1-or-later
#include "metafile/EmfPlusPlayer.h"

#include "dib/DibDecoder.h"
#include "dib/DibHeader.h"
#include "metafile/EmfPlusFormat.h"
#include "metafile/GdiCanvas.h"
#include "metafile/MetafileDocument.h"

#include "base/PictureLimits.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

using namespace EmfPlus;

namespace {

// Values without a case become flat, and that includes the anchor caps 0x11 to 0x14: readPen
// records those apart as an EndCap, so the stroke under them ends flat.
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

// Any value but 1 and 2 gives a mitre join, which is also what readPen sets before it looks at the
// flags.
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

// Styles 0 to 5 have a Qt pattern of their own. All others share an even dense pattern, so that an
// unlisted hatch still shows a mixture of its two colours.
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

} // namespace

// ---- header and objects ----

bool EmfPlusPlayer::header(const Record& record) {
    // The fields are read through a copy of the cursor, so the record itself keeps its position.
    // One ok() after the last field covers all four reads.
    ByteCursor r = record.data;
    r.u32(); // version
    r.u32(); // flags: reference device kind
    const quint32 dpiX = r.u32(), dpiY = r.u32();
    if (!r.ok())
        return false;
    // Each axis is judged by itself: 300 stays 300.0, while 0 or 200000 becomes 96.0.
    const auto sane = [](quint32 dpi) { return dpi >= 1 && dpi <= 100000 ? double(dpi) : 96.0; };
    m_dpi = QSizeF(sane(dpiX), sane(dpiY));
    // Set only after all four fields were there; a header cut short leaves both the resolution and
    // this mark as they were.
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
    // The low byte of the flags is the table slot, bits 8 to 14 are the kind, and bit 15 says that
    // more parts follow. Flags of 0x8502 mean slot 2, kind 5 (an image), continued.
    const quint32 id = record.flags & 0xff;
    const int kind = (record.flags >> 8) & 0x7f;
    ByteCursor r = record.data;
    if (!(record.flags & ContinuedFlag)) {
        // An unflagged record ends a pending object only if slot and kind both match. Unlike the
        // flagged parts it has no total size in front, so its data is taken from the first byte.
        if (m_pending && m_pending->id == id && m_pending->kind == kind) {
            // The last part of an object continued over several records.
            PendingObject pending = std::move(*m_pending);
            // The pending object is given up before the size check, so a failure here cannot leave
            // old bytes for later records to be joined to.
            m_pending.reset();
            // Only too many bytes are refused. An object that ends short of its total still goes
            // to its reader, which decides whether the data is enough.
            if (pending.bytes.size() + r.size() > qint64(pending.total))
                return false;
            pending.bytes.append(r.data(), r.size());
            storeObject(id, kind, ByteCursor(pending.bytes));
            return true;
        }
        // A whole object for another slot or kind drops whatever was unfinished; the parts of two
        // objects cannot be interleaved.
        m_pending.reset();
        storeObject(id, kind, r);
        return true;
    }
    // Each flagged part starts with the size of the whole object, not of the part. It is bounded
    // here before any bytes are gathered.
    const quint32 total = r.u32();
    if (!r.ok() || total > PlaybackLimits::MaxObjectBytes)
        return false;
    // The total is kept from the first part; the totals repeated in later parts are checked
    // against the limit above but do not replace it.
    if (!m_pending || m_pending->id != id || m_pending->kind != kind)
        m_pending = PendingObject{id, kind, total, {}};
    // What remains after the four bytes of the total is this part's share of the object.
    const qsizetype piece = r.remaining();
    if (m_pending->bytes.size() + piece > qint64(m_pending->total)) {
        m_pending.reset();
        return false;
    }
    m_pending->bytes.append(r.data() + r.pos(), piece);
    // An object is complete as soon as its total is reached, even if this record is still flagged
    // as continued. With a total of 100, parts of 60 and 40 bytes store the object at the second
    // part, without waiting for an unflagged one.
    if (m_pending->bytes.size() == qint64(m_pending->total)) {
        // The bytes move to a local that lives until storeObject returns, as the cursor passed to
        // it reads from them.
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
    // Serves the optional of each reader alike; an empty one leaves the object in its default
    // state, which matches none of the lookups.
    const auto take = [&object](auto read) {
        if (read)
            object = std::move(*read);
    };
    // An image may use what the other slots leave of the pixel budget. The slot being written does
    // not count, since its content is about to be replaced: with a budget of 10 million and 7
    // million held elsewhere, 3 million are left. The lower bound keeps the result from going
    // negative.
    const qint64 imagePixels = std::max<qint64>(0, m_imagePixelBudget - heldImagePixels(id));
    switch (kind) {
    case BrushKind:
        take(readBrush(data, imagePixels));
        break;
    case PenKind:
        take(readPen(data, imagePixels));
        break;
    case PathKind:
        take(readPath(data));
        break;
    case RegionKind:
        // The member is passed by reference, so the cost of combining areas is drawn from one
        // budget across the region objects, not granted anew to each.
        take(readRegion(data, m_combineBudget));
        break;
    case FontKind:
        take(readFont(data));
        break;
    case StringFormatKind:
        take(readStringFormat(data));
        break;
    case ImageKind:
        take(readImage(data, imagePixels));
        break;
    case ImageAttributesKind: {
        data.u32(); // version
        data.u32(); // reserved
        ImageAttributes attributes;
        attributes.wrap = int(data.u32());
        attributes.clampColour = argb(data.u32());
        // The attributes are stored only if all four fields were present; otherwise the slot ends
        // up empty.
        if (data.ok())
            object = attributes;
        break;
    }
    default:
        break;
    }
    m_objects[id] = std::move(object);
}

// Leaves the cursor just behind the type, where the fields of that brush type begin; readBrush
// goes on from there. The result means nothing if the data was too short, so callers have to check
// ok().
quint32 EmfPlusPlayer::readBrushType(ByteCursor& r) {
    r.u32(); // version
    return r.u32();
}

// The brush types run from 0 to LinearGradientBrush without a gap, so a single comparison covers
// them. It holds only as long as that stays the highest value.
bool EmfPlusPlayer::drawableBrushType(quint32 type) {
    return type <= LinearGradientBrush;
}

// Counts the decoded pixels in the table apart from one slot. Textures count as well, whether they
// belong to a brush or sit in a pen's brush. Metafile images and brushes without a texture have a
// null image and add 0; a 1000 by 500 bitmap adds 500000.
qint64 EmfPlusPlayer::heldImagePixels(quint32 except) const {
    const auto pixels = [](const QImage& image) { return qint64(image.width()) * image.height(); };
    qint64 held = 0;
    for (quint32 i = 0; i < TableSize; ++i) {
        if (i == except)
            continue;
        if (const auto* image = std::get_if<Image>(&m_objects[i]))
            held += pixels(image->image);
        else if (const auto* brush = std::get_if<Brush>(&m_objects[i]))
            held += pixels(brush->fill.textureImage());
        else if (const auto* pen = std::get_if<Pen>(&m_objects[i]))
            held += pixels(pen->stroke.brush().textureImage());
    }
    return held;
}

// Reads the type and then the fields of that type. Textures and path gradients have readers of
// their own, while the simpler types are read here and share the ok() check at the end. Pens use
// this too, for the brush stored at their end.
std::optional<EmfPlusPlayer::Brush> EmfPlusPlayer::readBrush(ByteCursor& r, qint64 imagePixels) {
    const quint32 type = readBrushType(r);
    Brush brush;
    switch (type) {
    case SolidBrush:
        brush.fill = QBrush(argb(r.u32()));
        break;
    case HatchBrush: {
        const quint32 style = r.u32();
        const QColor fore = argb(r.u32()), back = argb(r.u32());
        brush.fill = QBrush(fore, hatchStyle(style));
        // A Qt pattern brush holds only the colour of its lines, so the colour between them is
        // kept beside it.
        brush.background = back;
        break;
    }
    case TextureBrush:
        return readTexture(r, imagePixels);
    case PathGradientBrush:
        return readPathGradient(r);
    case LinearGradientBrush: {
        const quint32 flags = r.u32();
        const qint32 wrap = r.i32();
        const double x = r.f32(), y = r.f32(), w = r.f32(), h = r.f32();
        const QColor from = argb(r.u32()), to = argb(r.u32());
        r.skip(8);
        // The numbers are checked before they are used to build points. Width and height may be
        // negative, as only their magnitude is limited.
        if (!r.ok() || !inRange(x) || !inRange(y) || !inRange(w) || !inRange(h))
            return std::nullopt;
        std::optional<QTransform> transform;
        // The optional parts follow one another without markers: first the matrix, then the
        // colours or factors. Each must be read in this order, or the next would start at the
        // wrong byte.
        if (flags & 0x02) {
            transform = readMatrix(r);
            if (!transform)
                return std::nullopt;
        }
        // The colours run along x only, from the left edge of the rectangle to its right edge. A
        // rectangle at x 10 with width 50 runs from 10 to 60; any slant comes from the transform.
        QLinearGradient gradient(QPointF(x, y), QPointF(x + w, y));
        QGradientStops stops{{0.0, from}, {1.0, to}};
        if (flags & 0x04) { // preset colours: positions, then colours
            const quint32 count = r.u32();
            // Each stop takes four bytes of position and four of colour. The product is made in 64
            // bits, so a huge count cannot wrap round and pass, and the test comes before the list
            // is allocated.
            if (!r.ok() || count < 2 || count > PlaybackLimits::MaxGradientStops ||
                qint64(count) * 8 > r.remaining())
                return std::nullopt;
            // All positions come before the first colour, so they have to be gathered before any
            // stop can be made.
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
            if (!r.ok() || count < 2 || count > PlaybackLimits::MaxGradientStops ||
                qint64(count) * 8 > r.remaining())
                return std::nullopt;
            QList<double> positions(count);
            for (double& p : positions)
                p = r.f32();
            stops.clear();
            for (quint32 i = 0; i < count; ++i) {
                const double f = r.f32();
                const double share = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
                // Mixes one channel: from 0 to 200 with a share of 0.25 gives 50. As the share
                // lies between 0 and 1, the result stays between the two channel values and is
                // valid for QColor.
                const auto mix = [&](int a, int b) {
                    return int(std::lround(a + (b - a) * share));
                };
                const QColor c(mix(from.red(), to.red()), mix(from.green(), to.green()),
                               mix(from.blue(), to.blue()), mix(from.alpha(), to.alpha()));
                stops.append(
                    {std::isfinite(positions[i]) ? std::clamp(positions[i], 0.0, 1.0) : 0.0, c});
            }
        }
        // The positions come from the data in any order. A stable sort keeps stops of equal
        // position in the order in which they were read.
        std::stable_sort(
            stops.begin(), stops.end(),
            [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
        gradient.setStops(stops);
        // Mode 4 extends the end colours and 0 repeats the run. The flipping modes 1 to 3 all
        // become a reflection, since a gradient along one line has only one direction to flip in;
        // unknown values do the same.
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
    // Solid and hatch brushes have had no check of their own until here, and neither have the
    // colours or factors read last for a linear gradient.
    if (!r.ok())
        return std::nullopt;
    return brush;
}

// Blend positions and then as many values: count, positions, values.
static bool readBlend(ByteCursor& r, QList<double>& positions, QList<quint32>& values) {
    // Both uses have this layout, four bytes a position and four a value, which allows the size to
    // be tested before the lists grow.
    const quint32 count = r.u32();
    if (!r.ok() || count < 2 || count > PlaybackLimits::MaxGradientStops ||
        qint64(count) * 8 > r.remaining())
        return false;
    positions.resize(count);
    // The values stay raw 32-bit words because their meaning depends on the caller: ARGB colours
    // for presets, floats for blend factors.
    values.resize(count);
    for (double& p : positions) {
        const double v = r.f32();
        // Positions that are not finite become 0, so the sorting done by the caller compares only
        // ordinary numbers.
        p = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    }
    for (quint32& v : values)
        v = r.u32();
    return r.ok();
}

// Gathers centre, surrounding colours, boundary and the optional parts in a shared PathGradient.
// The order of reading is fixed by the data: colours, boundary, matrix, blend, focus. The brush
// returned carries the gradient beside a plain fill.
std::optional<EmfPlusPlayer::Brush> EmfPlusPlayer::readPathGradient(ByteCursor& r) {
    const quint32 flags = r.u32();
    r.i32(); // wrap mode: only the inside of the boundary is painted
    auto gradient = std::make_shared<PathGradient>();
    gradient->centreColour = argb(r.u32());
    const double cx = r.f32(), cy = r.f32();
    const quint32 colours = r.u32();
    // At least one surrounding colour is required, so the surround list of a finished gradient is
    // not empty.
    if (!r.ok() || !inRange(cx) || !inRange(cy) || colours == 0 ||
        colours > PlaybackLimits::MaxBoundaryPoints || qint64(colours) * 4 > r.remaining())
        return std::nullopt;
    gradient->centre = QPointF(cx, cy);
    for (quint32 i = 0; i < colours; ++i)
        gradient->surround.append(argb(r.u32()));
    if (flags & 0x01) { // the boundary is a path
        const quint32 size = r.u32();
        // The path is read inside its declared size, and the outer cursor then jumps by that size.
        // Whatever readPath leaves unread therefore cannot shift the fields after it. A size
        // beyond the data makes the skip fail, which is tested below.
        ByteCursor data = r.sub(r.pos(), size);
        r.skip(size);
        const auto path = readPath(data);
        if (!r.ok() || !path)
            return std::nullopt;
        // Curves are flattened to straight lines here, and only the first figure of the path
        // serves as the boundary.
        const QList<QPolygonF> figures = path->path.toSubpathPolygons();
        if (figures.isEmpty())
            return std::nullopt;
        gradient->boundary = figures.first();
        // The limit is tested after flattening, as one curve of a few points can turn into many.
        if (quint32(gradient->boundary.size()) > PlaybackLimits::MaxBoundaryPoints)
            return std::nullopt;
    } else { // the boundary is a polygon
        const quint32 count = r.u32();
        if (!r.ok() || count > PlaybackLimits::MaxBoundaryPoints)
            return std::nullopt;
        // The polygon's points are plain floats, neither compressed nor relative, so each takes
        // eight bytes. A count the data cannot hold puts the cursor in its failed state, which the
        // next check sees.
        gradient->boundary = readPointList(r, count, false, false);
        if (!r.ok())
            return std::nullopt;
    }
    // Fewer than three points enclose no area.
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
        // Factors are read only if there are no preset colours, which take precedence when both
        // flags are set.
        if (!readBlend(r, positions, values))
            return std::nullopt;
        for (qsizetype i = 0; i < positions.size(); ++i) {
            float f;
            // The word holds the bits of a float and must be copied, not converted: 0x3F000000 is
            // the factor 0.5, whereas a conversion would give about a thousand million.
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
            // Stopping at 0.99 keeps the inner part smaller than the boundary, so some width is
            // left for the change of colour.
            return std::isfinite(f) ? std::clamp(f, 0.0, 0.99) : 0.0;
        };
        // One number serves both axes: scales of 0.4 and 0.2 give a focus of 0.3.
        gradient->focus = (sane(fx) + sane(fy)) / 2;
    }
    if (!r.ok())
        return std::nullopt;
    Brush brush;
    brush.fill = QBrush(gradient->centreColour); // what a pen of this brush draws with
    brush.pathGradient = std::move(gradient);
    return brush;
}

// A texture is flags, a wrap mode, an optional matrix and then a complete image object, which
// readImage reads as it would one from an image record.
std::optional<EmfPlusPlayer::Brush> EmfPlusPlayer::readTexture(ByteCursor& r, qint64 imagePixels) {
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
    const auto image = readImage(r, imagePixels);
    // An embedded metafile is read successfully but has no pixels, so it is refused here: only a
    // decoded image can be tiled.
    if (!image || image->image.isNull())
        return std::nullopt;
    Brush brush;
    // Mirrored tiles multiply the pixels held: 1000 by 1000 flipped both ways needs 4 million. The
    // smaller of the two limits therefore applies to the doubled tile as well, not just to the
    // image.
    brush.fill =
        tiledBrush(image->image, wrap, std::min(imagePixels, PlaybackLimits::MaxTilePixels));
    // The fill may already have a transform that undoes the shrinking in tiledBrush. It has to act
    // first and the record's matrix after it; setting the matrix alone would show a shrunken tile
    // at its reduced size.
    if (transform)
        brush.fill.setTransform(brush.fill.transform() * *transform);
    // tiledBrush repeats the image for mode 4 just as for mode 0, so the wish not to repeat has to
    // be kept separately.
    brush.clampTexture = wrap == 4;
    return brush;
}

// Reads the data of one custom cap through a cursor of its own. Type 0 is a path with an inset and
// type 1 an arrow given by width, height and inset. No value means that the line end gets no cap.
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
        // A cap whose flags ask for neither filling nor stroking draws nothing, so it is not kept.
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
        // Bit 0x1 alone decides: a cap with both bits is filled, one with only 0x2 is not.
        cap.filled = flags & 0x1;
        // The scale is worked into the path here, as it was into the inset, so both are in the
        // same units afterwards.
        cap.path = QTransform::fromScale(scale, scale).map(path->path);
        return cap;
    }
    if (type != 1) // adjustable arrows
        return std::nullopt;
    cap.width = r.f32();
    cap.height = r.f32();
    cap.middleInset = r.f32();
    cap.filled = r.u32() != 0;
    // The range test has to come before the clamping, because std::clamp would let a value that is
    // not a number through.
    if (!r.ok() || !inRange(cap.width) || !inRange(cap.height) || !inRange(cap.middleInset))
        return std::nullopt;
    cap.width = std::clamp(cap.width, 0.0, 100.0);
    cap.height = std::clamp(cap.height, 0.0, 100.0);
    // Depends on the height having been clamped first, as that is the upper bound here and must
    // not be below 0. With a height of 3, an inset of 5 becomes 3.
    cap.middleInset = std::clamp(cap.middleInset, 0.0, cap.height);
    return cap;
}

// The fixed fields are followed by optional ones in the order of their flag bits, lowest first,
// and then by the brush. Each flagged field must be consumed even where its value is rejected, or
// everything behind it, brush included, would be read from the wrong place.
std::optional<EmfPlusPlayer::Pen> EmfPlusPlayer::readPen(ByteCursor& r, qint64 imagePixels) const {
    r.u32(); // version
    r.u32(); // type
    const quint32 flags = r.u32();
    Pen pen;
    pen.unit = int(r.u32());
    const double width = r.f32();
    // A width of 0 is accepted; only negative ones and those out of range make the pen unreadable.
    if (!r.ok() || !inRange(width) || width < 0)
        return std::nullopt;
    QPen& q = pen.stroke;
    pen.width = width;
    // A new QPen has square caps and bevel joins, so the defaults for a pen without these flags
    // have to be set explicitly.
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
    if (flags & 0x0001) // pen transform
        r.skip(24);
    // Anchors are shapes two pen widths across at the line's ends.
    const auto anchor = [](qint32 cap) -> std::optional<EndCap> {
        if (cap < 0x11 || cap > 0x14)
            return std::nullopt;
        // The order of this list follows the cap values from 0x11 on: cap 0x13 picks index 2, the
        // diamond.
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
        // One value sets both: an anchor gives a flat Qt cap and an EndCap, any other cap gives a
        // Qt style and no EndCap.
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
        // A limit that is not finite leaves Qt's default in place.
        if (std::isfinite(limit))
            q.setMiterLimit(std::clamp(limit, 1.0, 100.0));
    }
    // Only remembered here and applied further down, because the dash lengths that a custom style
    // needs come later in the data.
    qint32 lineStyle = 0;
    if (flags & 0x0020)
        lineStyle = r.i32();
    if (flags & 0x0040) {
        const qint32 cap = r.i32();
        // Only 2 and 3 are kept as dash caps; every other value counts as 0.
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
            // Dashes beyond the limit are still read, to reach the next field, but not kept. The
            // lower bound keeps a dash from having no length. Values that are not finite are
            // dropped, which may leave an odd number and so a solid line.
            if (i < PlaybackLimits::MaxDashes && std::isfinite(d))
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
        // The positions are the edges of stripes across the pen: 0, 0.3, 0.7, 1 makes two stripes,
        // each three tenths of the width. An odd count would leave a stripe without its second
        // edge.
        bool valid = count >= 2 && count % 2 == 0 && count <= PlaybackLimits::MaxCompoundPositions;
        for (quint32 i = 0; i < count; ++i) {
            const double position = r.f32();
            // After the first bad position the rest is still read, so the cursor reaches the end
            // of the list.
            if (!valid)
                continue;
            valid = std::isfinite(position) && position >= 0 && position <= 1 &&
                    (pen.compound.isEmpty() || position >= pen.compound.last());
            pen.compound.append(position);
        }
        // Positions gathered before the bad one are thrown away, as part of a list would draw the
        // wrong stripes.
        if (!valid)
            pen.compound.clear();
    }
    for (quint32 bit : {0x0800u, 0x1000u}) // custom start and end caps
        if (flags & bit) {
            const quint32 size = r.u32();
            const ByteCursor data = r.sub(r.pos(), size);
            // The pen's cursor moves by the declared size whatever readCustomCap makes of the
            // data, so a cap that cannot be read does not spoil the pen.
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
        // Qt's dash patterns are pairs of dash and gap, so only an even list is used. With any
        // other the pen stays solid.
        if (dashes.size() >= 2 && dashes.size() % 2 == 0)
            q.setDashPattern(dashes);
        break;
    default:
        break;
    }
    // The brush is a complete brush object at the very end; without a readable one there is no
    // pen.
    const auto brush = readBrush(r, imagePixels);
    if (!brush)
        return std::nullopt;
    // Only the Qt fill goes into the stroke, not the brush's other members. For a path gradient
    // that is the plain centre colour which readPathGradient put there.
    q.setBrush(brush->fill);
    return pen;
}

// The data holds all points first and then one type for each point. Both lists are read in full
// before the path is built, as a curve needs several points at once.
std::optional<EmfPlusPlayer::Path> EmfPlusPlayer::readPath(ByteCursor& r) {
    r.u32(); // version
    const quint32 count = r.u32();
    const quint32 flags = r.u32();
    if (!r.ok())
        return std::nullopt;
    // Fails the cursor if the data cannot hold the points or if they exceed MaxPathPoints, so
    // count is bounded before memory is reserved for the types.
    const QPolygonF points = readPointList(r, count, flags & CompressedFlag, flags & RelativeFlag);
    if (!r.ok())
        return std::nullopt;
    QByteArray types;
    types.reserve(count);
    while (quint32(types.size()) < count && r.ok()) {
        const quint8 t = r.u8();
        // With run lengths, a byte with bit 0x40 holds a count in its low six bits, and the next
        // byte is the type to repeat: 0x43 0x01 stands for three line points. A count of 0 adds
        // nothing but still uses up two bytes, so the loop ends with the data at the latest.
        if ((flags & RunLengthTypesFlag) && (t & 0x40)) {
            const quint8 type = r.u8();
            // A run longer than the points still without a type is cut, which keeps the two lists
            // equally long.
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
        // The low three bits tell what the point is: 0 starts a figure, 3 belongs to a Bezier
        // curve, and anything else is the end of a line.
        switch (t & 0x07) {
        case 0:
            path.moveTo(points[i]);
            break;
        case 3:
            // A curve takes this point and the next two, and the index moves on to its end point.
            // If fewer than three points are left, nothing is added for them.
            if (i + 2 < count) {
                path.cubicTo(points[i], points[i + 1], points[i + 2]);
                i += 2;
            }
            break;
        default:
            path.lineTo(points[i]);
            break;
        }
        // Must look at the type again rather than at t: after a curve the index stands at its end
        // point, and that is the point whose bit 0x80 closes the figure.
        if (quint8(types[i]) & 0x80)
            path.closeSubpath();
    }
    return out;
}

// Starts the recursion with depth 0 and one node counter that the whole tree shares.
std::optional<EmfPlusPlayer::Region> EmfPlusPlayer::readRegion(ByteCursor& r, qint64& budget) {
    r.u32(); // version
    r.u32(); // node count: the tree itself says where it ends
    int nodes = 0;
    return readRegionNode(r, 0, nodes, budget);
}

// Reads one node and, for a combination, its two operands, which follow it directly, the left with
// all its descendants before the right. Any node that cannot be read makes the whole region
// unreadable.
std::optional<EmfPlusPlayer::Region> EmfPlusPlayer::readRegionNode(ByteCursor& r, int depth,
                                                                   int& nodes, qint64& budget) {
    // Two separate limits: the depth bounds the recursion, and the shared counter bounds the work
    // of a tree that is wide rather than deep.
    if (depth > PlaybackLimits::MaxRegionDepth || ++nodes > PlaybackLimits::MaxRegionNodes)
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
        // Normalizing turns a box of negative width or height the right way round: x 10 with width
        // -4 covers 6 to 10.
        region.area.addRect(box.normalized());
        return region;
    }
    case 0x10000001: { // path
        const quint32 length = r.u32();
        ByteCursor data = r.sub(r.pos(), length);
        // The node's length, not the path's own content, decides where the next node begins.
        r.skip(length);
        auto path = readPath(data);
        if (!r.ok() || !path)
            return std::nullopt;
        region.area = path->path;
        return region;
    }
    case 0x10000002: // empty
        // The area is still an empty path and the region is not infinite, which is how an empty
        // region is represented.
        return region;
    case 0x10000003: // infinite
        region.infinite = true;
        return region;
    default:
        break;
    }
    // The remaining types 1 to 5 are the modes of combined(), to which the number is passed on
    // unchanged.
    if (type < 1 || type > 5)
        return std::nullopt;
    auto left = readRegionNode(r, depth + 1, nodes, budget);
    if (!left)
        return std::nullopt;
    auto right = readRegionNode(r, depth + 1, nodes, budget);
    if (!right)
        return std::nullopt;
    // An infinite operand stands for a rectangle beyond any coordinate the player draws.
    const auto area = [](const Region& g) {
        if (!g.infinite)
            return g.area;
        QPainterPath all;
        all.addRect(-PlaybackLimits::MaxCoordinate, -PlaybackLimits::MaxCoordinate,
                    2 * PlaybackLimits::MaxCoordinate, 2 * PlaybackLimits::MaxCoordinate);
        return all;
    };
    // Where the result is infinite for certain, the flag is kept instead of the large rectangle:
    // both operands for an intersection, either one for a union. Other cases, such as an infinite
    // region without a box, are worked out with the rectangle and give a finite area. Neither
    // shortcut costs any budget.
    if (type == 1 && left->infinite && right->infinite)
        region.infinite = true;
    else if (type == 2 && (left->infinite || right->infinite))
        region.infinite = true;
    else
        region.area = combined(area(*left), area(*right), int(type), budget);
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
    // The length counts UTF-16 units, so the name needs twice as many bytes; the 64-bit product
    // keeps a huge length from wrapping. A size of 0 or less is refused.
    if (!r.ok() || !inRange(out.emSize) || out.emSize <= 0 || qint64(length) * 2 > r.remaining())
        return std::nullopt;
    GdiCanvas::Font face;
    face.face = QString::fromUtf16(reinterpret_cast<const char16_t*>(r.data() + r.pos()),
                                   qsizetype(length));
    // The style is a set of bits, so 3 means bold and italic together.
    face.weight = (style & 1) ? 700 : 400;
    face.italic = style & 2;
    face.underline = style & 4;
    face.strikeOut = style & 8;
    // The face is given no size here; that stays in emSize with its unit, for whoever draws with
    // the font.
    out.font = GdiCanvas::qtFont(face);
    return out;
}

// A metafile's header ends after its type, while a bitmap has five more fields. The cursor is left
// where the content starts. Nothing is verified here, so callers check ok() and drawable().
EmfPlusPlayer::ImageHeader EmfPlusPlayer::readImageHeader(ByteCursor& r) {
    ImageHeader h;
    r.u32(); // version
    h.type = r.u32();
    if (h.type == MetafileImage) {
        h.metafileType = r.u32();
        return h;
    }
    h.width = r.i32();
    h.height = r.i32();
    h.stride = r.i32();
    h.format = r.u32();
    h.bitmapType = r.u32();
    return h;
}

// A bitmap stored as a compressed file says itself how its pixels are coded, so the format field
// matters only for raw pixels.
bool EmfPlusPlayer::ImageHeader::drawable() const {
    if (type == MetafileImage)
        return metafileType >= 1 && metafileType <= 5;
    return type == BitmapImage && (bitmapType == 1 || knownPixelFormat(format));
}

// Takes one of three ways. A metafile is kept as bytes together with its bounds and played later;
// a compressed file is decoded at once; raw pixels are converted row by row. The pixel allowance
// applies to the last two only.
std::optional<EmfPlusPlayer::Image> EmfPlusPlayer::readImage(ByteCursor& r, qint64 imagePixels) {
    const ImageHeader h = readImageHeader(r);
    if (!r.ok() || !h.drawable())
        return std::nullopt;
    Image out;
    if (h.type == MetafileImage) {
        const quint32 metafileType = h.metafileType, size = r.u32();
        if (!r.ok() || size > r.remaining())
            return std::nullopt;
        // A real copy: it has to outlive the record's data, and the steps below may change its
        // length.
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
            // The header gives the file's size in 16-bit words at offset 6, behind the 22 bytes of
            // a placeable header if there is one. With 500 words announced, that makes 22 + 1000 =
            // 1022 bytes; data of 1010 bytes would get 12 zeros.
            const qsizetype start = metafileType == 2 ? 22 : 0;
            ByteCursor header(data);
            header.seek(start + 6);
            const qint64 announced = start + qint64(header.u32()) * 2;
            if (header.ok() && announced > data.size() &&
                announced - data.size() <= PlaybackLimits::MaxMissingEmbeddedBytes)
                data.resize(announced, '\0');
        }
        // From here on the bytes are constant and shared, so copies of the Image refer to the same
        // data.
        auto bytes = std::make_shared<const QByteArray>(std::move(data));
        // The document is built only to learn the bounds. If it throws, just this image is given
        // up and playback goes on.
        try {
            const MetafileDocument document(*bytes);
            if (document.format() == MetafileDocument::Format::Emf) {
                out.bounds = document.frameInDevicePixels();
            } else {
                // A placeable header's box, else the window its records set.
                ByteCursor header(*bytes);
                out.bounds = document.initialWindow();
                if (header.u32() == 0x9AC6CDD7u) {
                    // Passes over the 16-bit field between the key and the box.
                    header.u16();
                    const qint16 left = header.i16(), top = header.i16(), right = header.i16(),
                                 bottom = header.i16();
                    out.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
                }
            }
        } catch (...) {
            return std::nullopt;
        }
        // A box without positive width and height would give no size to scale the picture from.
        if (!out.bounds.isValid())
            return std::nullopt;
        out.metafile = std::move(bytes);
        return out;
    }
    // Images are held as they decode, at most four bytes a pixel, which Qt draws without
    // converting them whole.
    const auto fits = [imagePixels](QSize size) {
        // Both tests are needed: the first bounds a picture by itself, the second by what the
        // table still allows.
        return PictureLimits::within(size) && qint64(size.width()) * size.height() <= imagePixels;
    };
    const auto held = [&out](QImage image) -> std::optional<Image> {
        if (image.isNull())
            return std::nullopt;
        out.image = std::move(image);
        return out;
    };
    if (h.bitmapType == 1) { // a compressed file: PNG, JPEG, GIF, BMP and the like
        const ByteCursor file = r.sub(r.pos(), r.remaining());
        // BMP files go through our own reader, which defines every pixel; an RLE stream of a
        // few bytes may claim any size, so the header is weighed before a pixel is allocated.
        if (r.remaining() >= 2 && r.data()[r.pos()] == 'B' && r.data()[r.pos() + 1] == 'M') {
            const auto header = BmpFileHeader::read(file);
            // The width is compared before it is converted to int, so the conversion cannot change
            // its value.
            if (!header || header->dib.width > PictureLimits::MaxDimension ||
                !fits(QSize(int(header->dib.width), header->dib.rows())))
                return std::nullopt;
            return held(DibDecoder::decodeFile(file));
        }
        // Refers to the record's bytes without copying them, which suffices because the buffer and
        // the reader are gone when this block ends.
        QByteArray bytes = QByteArray::fromRawData(r.data() + r.pos(), r.remaining());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Taken from the file's header, so a picture that is too large can be turned away before
        // its pixels are decoded.
        const QSize size = reader.size();
        if (!PictureLimits::within(size))
            return std::nullopt;
        // A larger image is decoded smaller where its format can do that as it decodes.
        QSize decoded = size;
        if (!fits(size)) {
            if (!reader.supportsOption(QImageIOHandler::ScaledSize) || imagePixels <= 0)
                return std::nullopt;
            // The root shares the reduction between both sides: 4000 by 3000 with 3 million pixels
            // allowed gives a factor of 0.5, so 2000 by 1500.
            const double f =
                std::sqrt(double(imagePixels) / (double(size.width()) * size.height()));
            decoded =
                QSize(std::max(1, int(size.width() * f)), std::max(1, int(size.height() * f)));
            reader.setScaledSize(decoded);
        }
        // The allocation limit is not set here: it is the whole program's (a static of
        // QImageReader), and the program that reads this picture has its own.
        return held(reader.read());
    }
    if (!fits(QSize(h.width, h.height)))
        return std::nullopt;
    auto pixels = readBitmapPixels(r, h.format, h.width, h.height, h.stride);
    if (!pixels)
        return std::nullopt;
    return held(std::move(*pixels));
}

std::optional<QImage> EmfPlusPlayer::readBitmapPixels(ByteCursor& r, quint32 format, int width,
                                                      int height, qint32 stride) {
    if (!knownPixelFormat(format))
        return std::nullopt;
    // The depth is part of the format number: 0x00030402 has 4 in bits 8 to 15. The format check
    // above makes sure it is one of the depths handled below.
    const int bits = int((format >> 8) & 0xff);
    // Indexed formats carry their palette first: flags, count, ARGB entries.
    QList<QRgb> palette;
    // This bit is set in the three indexed formats and in none of the others.
    if (format & 0x00010000) {
        const quint32 paletteFlags = r.u32(), count = r.u32();
        if (!r.ok() || count > 256 || qint64(count) * 4 > r.remaining())
            return std::nullopt;
        for (quint32 i = 0; i < count; ++i) {
            const QRgb entry = r.u32();
            // Without the alpha flag the entries are opaque whatever their fourth byte says.
            palette.append((paletteFlags & 1) ? entry : (entry | 0xff000000u));
        }
        // Filled up with opaque black, or cut, to exactly as many entries as a pixel can name. A
        // 4-bit image with 10 colours gets 6 black ones, so the lookup below needs no test.
        palette.resize(qsizetype(1) << bits, qRgb(0, 0, 0));
    }
    // A row must fit in the stride, rounded up to whole bytes: 10 pixels of 1 bit need 2. This
    // also rules out negative strides. All rows must be present before the image is allocated, as
    // the loop reads them without further checks.
    if (stride < (qint64(width) * bits + 7) / 8 || qint64(stride) * height > r.remaining())
        return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 + 7 =
    // 255, where a plain shift would stop at 248. Six-bit values work alike, with 63 giving 255.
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
                // For 4 bits, the first pixel of a byte is shifted by 4 and the second by 0; for 1
                // bit, the shifts go from 7 down to 0.
                const int shift = 8 - bits * (x % perByte + 1);
                line[x] = palette[(byte >> shift) & ((1 << bits) - 1)];
                break;
            }
            case 16: {
                // Put together from single bytes, low byte first, so the result does not depend on
                // the machine's byte order.
                const uint v = row[2 * x] | (uint(row[2 * x + 1]) << 8);
                // Only the high byte of the grey value is kept, as the image has 8 bits a channel.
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
                // The bytes are stored blue, green, red.
                const uchar* p = row + 3 * x;
                line[x] = qRgb(p[2], p[1], p[0]);
                break;
            }
            default: {
                const uchar* p = row + 4 * x;
                // For Rgb32 the fourth byte carries no alpha and is replaced by full opacity.
                line[x] = qRgba(p[2], p[1], p[0], format == Rgb32 ? 255 : p[3]);
                break;
            }
            }
        }
    }
    // These colours are already multiplied by their alpha, so only the label of the format
    // changes. A conversion would multiply them a second time.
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
    // This read may fail on a short format without making it invalid, which is why ok() is asked
    // again before the value is used.
    const quint32 trimming = r.u32();
    StringFormat format;
    const Qt::Alignment across[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    const Qt::Alignment down[3] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    // Values above 2 are treated as 2, so the index stays inside both tables.
    format.alignment =
        across[std::min<quint32>(alignment, 2)] | down[std::min<quint32>(lineAlignment, 2)];
    // The bits for wrapping and clipping switch these off, hence the negation; the one for whole
    // lines switches its setting on.
    format.wrap = !(flags & 0x1000);
    format.wholeLines = flags & 0x2000;
    format.clip = !(flags & 0x4000);
    // Modes 3 and 4 both put the ellipsis at the end and 5 puts it in the middle; any other mode
    // leaves the default.
    if (r.ok() && (trimming == 3 || trimming == 4))
        format.elide = Qt::ElideRight;
    else if (r.ok() && trimming == 5)
        format.elide = Qt::ElideMiddle;
    return format;
}

// Null stands alike for an id beyond the table, an empty slot and an object of another kind. The
// pointer leads into the table, so it must not be kept across a record that defines an object. The
// three lookups below work the same way.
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

// The same field is either a colour or a slot number, as the flag says. The brush is returned by
// value, so it stays usable when its slot is redefined; no value means that the slot holds no
// brush.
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
