// SPDX-License-Identifier: LGPL-2.1-or-later
#include "metafile/GdiCanvas.h"

#include "metafile/PlaybackLimits.h"

#include "dib/DibHeader.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QStringDecoder>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A pen's style word packs three fields: the line style in the low four bits, the end cap in
// 0x0f00 and the join in 0xf000. Mask a field before comparing it. qtPen takes any cap or join
// value not named here, zero included, as round.
constexpr int PS_STYLE_MASK = 0x0f, PS_NULL = 5, PS_INSIDEFRAME = 6, PS_USERSTYLE = 7,
              PS_ENDCAP_MASK = 0x0f00, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200,
              PS_JOIN_MASK = 0xf000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000;
// Compare these as whole fields after masking, not bit by bit: TA_CENTER (6) contains the bit of
// TA_RIGHT (2), and TA_BASELINE (24) contains the bit of TA_BOTTOM (8).
constexpr int TA_UPDATECP = 1, TA_HMASK = 6, TA_RIGHT = 2, TA_CENTER = 6, TA_VMASK = 24,
              TA_BOTTOM = 8, TA_BASELINE = 24;
// Both flags need a box to act on; textOut ignores them when the record's box is null.
constexpr quint32 ETO_OPAQUE = 2, ETO_CLIPPED = 4;
// Bounds on how much widening and flattening multiply a path's elements.
constexpr qint64 WidenedElementsPerElement = 16, FlattenedPointsPerCurve = 512;
// Modes for combineClip, which leaves the clip as it is for any other value.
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

// Scales each axis on its own and puts the top left corner of from on that of to. An empty side of
// from gets the scale 1, which avoids dividing by zero. For x from 10 to 30 mapped onto 0 to 40,
// sx is 2 and the shift is 0 - 10 * 2 = -20, so 10 goes to 0 and 30 to 40.
QTransform rectMap(const QRectF& from, const QRectF& to) {
    const double sx = from.width() != 0 ? to.width() / from.width() : 1;
    const double sy = from.height() != 0 ? to.height() / from.height() : 1;
    return QTransform(sx, 0, 0, sy, to.x() - from.x() * sx, to.y() - from.y() * sy);
}

// Infinities and NaN become 0, not the nearest limit; std::clamp alone would hand a NaN straight
// through. Everything else is held within the limit, so that later rounding to int starts from a
// bounded number.
double clampCoord(double v) {
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -PlaybackLimits::MaxCoordinate, PlaybackLimits::MaxCoordinate);
}

// The part t0 .. t1 (0 <= t0 <= t1 <= 1) of the segment a-b that lies within area, if any.
bool clipSegment(QPointF a, QPointF b, const QRectF& area, double& t0, double& t1) {
    // Starts with the whole segment and narrows it axis by axis to the span between the two edges.
    // For a = (0, 5), b = (10, 5) and an area 2 to 6 wide and 0 to 10 high, the x axis gives 0.2
    // to 0.6 and the y axis changes nothing.
    t0 = 0;
    t1 = 1;
    const double d[2] = {b.x() - a.x(), b.y() - a.y()};
    const double from[2] = {a.x(), a.y()};
    const double low[2] = {area.left(), area.top()}, high[2] = {area.right(), area.bottom()};
    for (int axis = 0; axis < 2; ++axis) {
        // A segment parallel to this pair of edges never crosses them, and the division below
        // would have a zero divisor. It lies between the edges over its whole length or not at
        // all.
        if (d[axis] == 0) {
            if (from[axis] < low[axis] || from[axis] > high[axis])
                return false;
            continue;
        }
        double enter = (low[axis] - from[axis]) / d[axis];
        double leave = (high[axis] - from[axis]) / d[axis];
        // A segment running towards smaller coordinates meets the high edge first, so the two
        // crossings come out in reverse order.
        if (enter > leave)
            std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        // Equal values pass: a segment that just touches the area counts as a hit of no length.
        if (t0 > t1)
            return false;
    }
    return true;
}

// The dashes of path (on, off, on, ... lengths in pixels, restarting with each subpath) as open
// subpaths, only where they cross area: a dashed stroke costs what shows, never the path's whole
// length over the dash length.
QPainterPath dashesWithin(const QPainterPath& path, const QList<qreal>& dashes,
                          const QRectF& area) {
    double period = 0;
    for (qreal d : dashes)
        period += d;
    // A pattern that cannot be walked (no on/off pairs, no length, not finite) gives the path back
    // whole, as a solid line. It also guards the fmod below against a zero period.
    if (dashes.size() < 2 || dashes.size() % 2 || !(period > 0) || !std::isfinite(period))
        return path;
    QPainterPath out;
    // toSubpathPolygons turns curves into short straight pieces, so the walk below deals with line
    // segments alone.
    for (const QPolygonF& line : path.toSubpathPolygons()) {
        double along = 0;  // from the subpath's start to the segment's start
        bool open = false; // out's last subpath is a dash that ends where this segment starts
        for (qsizetype i = 1; i < line.size(); ++i) {
            const QPointF a = line[i - 1], b = line[i];
            const double length = QLineF(a, b).length();
            double t0 = 0, t1 = 0;
            // A skipped segment still adds its length to along, so that the dashes after it stay
            // in phase with the pattern. A length that is not finite adds nothing, as it would
            // spoil along for the rest of the subpath.
            if (!(length > 0) || !std::isfinite(length) || !clipSegment(a, b, area, t0, t1)) {
                along += std::isfinite(length) ? length : 0;
                open = false;
                continue;
            }
            // The segment enters the area part way along, so the dash drawn last ended somewhere
            // else and the next one needs its own moveTo.
            if (t0 > 0)
                open = false;
            const double start = along + t0 * length, end = along + t1 * length;
            // Where start falls in the pattern: dash k, which ends at dashEnd.
            const double phase = std::fmod(start, period);
            qsizetype k = 0;
            // Dash ends are kept as distances from the subpath's start. With dashes 3, 1 and start
            // 11.2, the phase is 3.2 and the first end tried is 8 + 3 = 11; that is not past
            // start, so k becomes 1 and dashEnd 12: start lies in a gap.
            double dashEnd = start - phase + dashes[0];
            while (dashEnd <= start && k + 1 < dashes.size())
                dashEnd += dashes[++k];
            // Turns a distance along the subpath into a point of this segment. It reads along, so
            // along must not grow until the segment's dashes are done.
            const auto at = [&](double s) { return a + (b - a) * ((s - along) / length); };
            for (double pos = start; pos < end;) {
                const double stop = std::min(dashEnd, end);
                // Even entries of the pattern are drawn, odd ones are gaps. A dash that runs over
                // a corner continues in the next segment without a moveTo, so the corner gets the
                // pen's join and not two caps.
                if (k % 2 == 0) {
                    if (!open)
                        out.moveTo(at(pos));
                    out.lineTo(at(stop));
                    open = true;
                } else {
                    open = false;
                }
                // The step reached the end of the entry, not just the end of the segment, so the
                // pattern moves on and wraps round after its last entry.
                if (stop >= dashEnd) {
                    k = (k + 1) % dashes.size();
                    dashEnd += dashes[k];
                }
                if (stop <= pos) // past what doubles can tell apart
                    break;
                pos = stop;
            }
            // The segment leaves the area before its end point, so the next segment cannot carry
            // on this dash.
            if (t1 < 1)
                open = false;
            along += length;
        }
    }
    return out;
}

QPointF snap(QPointF p) {
    return QPointF(std::round(clampCoord(p.x())), std::round(clampCoord(p.y())));
}

// Maps GDI's binary raster operations, where the source is the pen or brush colour. Codes 1, 11,
// 13 and 16 have no case and fall to SourceOver: qtPen and qtBrush swap in black for 1 and white
// for 16, nullPen and fillDevice drop 11, and 13 is the plain copy.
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

// Tells whether the result depends on what is already there, in which case the drawing has to go
// through onWhite. Plain painting and the inverted source do not look at the destination.
bool rop2ReadsDestination(int rop) {
    const QPainter::CompositionMode mode = rop2Mode(rop);
    return mode != QPainter::CompositionMode_SourceOver && mode != QPainter::RasterOp_NotSource;
}

// Parametric angle in degrees (counter-clockwise on screen) of the ray towards p.
double ellipseAngle(const QRectF& box, QPointF p) {
    // Dividing by the radii turns the ellipse into a unit circle, which gives the angle
    // QPainterPath's arcs count in; y is negated because it grows downwards. In a box 200 wide and
    // 100 high, the point 50 right of and 50 above the centre gives atan2(1, 0.5), about 63.4
    // degrees, not 45.
    const QPointF c = box.center();
    const double rx = box.width() / 2, ry = box.height() / 2;
    if (rx == 0 || ry == 0)
        return 0;
    return qRadiansToDegrees(std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx));
}

// The Symbol font's code points 0x20..0xFF as Unicode (Greek letters and mathematical signs);
// zero where the font has no glyph. Without the font itself the text is drawn from these.
constexpr char16_t SymbolToUnicode[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A,
    0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,
    // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284,
    0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA, 0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0};

// Symbol-font text comes as bytes 0x20..0xFF or, from Unicode records, as the private-use
// U+F020..U+F0FF; both are mapped, one character for one, so advances still line up.
QString symbolText(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        char16_t u = c.unicode();
        if (u >= 0xF020 && u <= 0xF0FF)
            u -= 0xF000;
        // For a table entry of zero the character stays as it came, U+F0xx included, since u is
        // only a working copy. The byte 0x61 and U+F061 both read entry 0x41, the Greek alpha.
        if (u >= 0x20 && u <= 0xFF && SymbolToUnicode[u - 0x20])
            c = QChar(SymbolToUnicode[u - 0x20]);
    }
    return out;
}

// Matches the whole name without regard to case. textOut uses it to remap the characters, and
// ansiTextOut to leave the character set aside.
bool isSymbolFace(const QString& face) {
    return face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
}

// Office faces and the free faces with the same metrics, so text keeps its widths and line
// breaks. Symbol text, mapped to Unicode first, needs a face with those Greek letters and signs.
struct FaceSubstitute {
    QLatin1StringView face, substitute;
};
// fontFamilies searches this from the top, ignoring case, and puts the substitute before the named
// face, so the substitute is used even where both are installed.
constexpr FaceSubstitute FaceSubstitutes[] = {
    {QLatin1StringView("Calibri"), QLatin1StringView("Carlito")},
    {QLatin1StringView("Cambria"), QLatin1StringView("Caladea")},
    {QLatin1StringView("Arial"), QLatin1StringView("Liberation Sans")},
    {QLatin1StringView("Helvetica"), QLatin1StringView("Liberation Sans")},
    {QLatin1StringView("Times New Roman"), QLatin1StringView("Liberation Serif")},
    {QLatin1StringView("Courier New"), QLatin1StringView("Liberation Mono")},
    {QLatin1StringView("Symbol"), QLatin1StringView("OpenSymbol")},
};

// The code page of a LOGFONT character set; nullptr where the bytes are taken as they are.
const char* codePageOf(int charset) {
    // The names go to QStringDecoder in ansiTextOut. One that the decoder does not know leaves it
    // invalid, and the text is then read as Latin-1.
    switch (charset) {
    case 0: // ANSI
    case 1: // DEFAULT
        return "windows-1252";
    case 77:
        return "macintosh";
    case 128:
        return "Shift_JIS";
    case 129:
        return "CP949";
    case 130:
        return "JOHAB";
    case 134:
        return "GBK";
    case 136:
        return "Big5";
    case 161:
        return "windows-1253";
    case 162:
        return "windows-1254";
    case 163:
        return "windows-1258";
    case 177:
        return "windows-1255";
    case 178:
        return "windows-1256";
    case 186:
        return "windows-1257";
    case 204:
        return "windows-1251";
    case 222:
        return "windows-874";
    case 238:
        return "windows-1250";
    case 255:
        return "IBM437";
    default:
        return nullptr; // SYMBOL and the unknown
    }
}

} // namespace

// The four bytes are kept as they come; the top one decides in color() whether the rest is a
// colour or a palette index, so the meaning depends on the palette selected at drawing time.
GdiCanvas::ColorRef GdiCanvas::readColor(ByteCursor& r) {
    return {r.u32()};
}

// Reads both layouts of the font record: wide has 32-bit numbers and a UTF-16 face, the other
// 16-bit numbers and a face of bytes. The fields must be read in this order, as the cursor moves
// on with each. A record that ends within the fixed part gives nullopt.
std::optional<GdiCanvas::Font> GdiCanvas::readFont(ByteCursor& r, bool wide) {
    auto field = [&] { return wide ? r.i32() : r.i16(); };
    Font font;
    // The sign is kept, because textOut takes a positive height as that of the whole cell and a
    // negative one as the size of the characters.
    font.height = std::clamp(field(), -1000000, 1000000);
    font.width = std::clamp(field(), -1000000, 1000000);
    // Angles are in tenths of a degree. The remainder drops whole turns and keeps the sign: 3900
    // becomes 300, and -450 stays -450.
    font.escapement = field() % 3600;
    font.orientation = field() % 3600;
    font.weight = field();
    font.italic = r.u8();
    font.underline = r.u8();
    font.strikeOut = r.u8();
    font.charset = r.u8();
    r.skip(4); // precision, quality, pitch and family
    if (!r.ok())
        return std::nullopt;
    // The face may end early without its terminator.
    for (int i = 0; i < 32 && r.has(wide ? 2 : 1); ++i) {
        // A byte is widened to the character of the same number, so a narrow face name is read as
        // Latin-1. At most 32 characters are taken, or fewer when a zero comes first.
        const char16_t ch = wide ? r.u16() : char16_t(r.u8());
        if (!ch)
            break;
        font.face.append(QChar(ch));
    }
    return font;
}

// The version is read just to step over it. The entry count is the record's own claim and is
// checked against the data in readPaletteEntries, which also fills the flags.
std::optional<GdiCanvas::Palette> GdiCanvas::readPalette(ByteCursor& r) {
    r.u16(); // version
    const quint16 count = r.u16();
    if (!r.ok())
        return std::nullopt;
    Palette palette;
    auto entries = readPaletteEntries(r, count, palette.flags.get());
    if (!entries)
        return std::nullopt;
    *palette.colors = std::move(*entries);
    return palette;
}

std::optional<QList<QRgb>> GdiCanvas::readPaletteEntries(ByteCursor& r, qint64 count,
                                                         QList<quint8>* flags) {
    // The check comes before reserve, so a count larger than the data cannot claim memory. Each
    // entry takes four bytes: 256 entries need 1024 bytes left in the cursor.
    if (count < 0 || count * 4 > r.remaining())
        return std::nullopt;
    QList<QRgb> entries;
    entries.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        // As separate declarations these reads run in order. Written as arguments of one qRgb
        // call, their order would be unspecified and the channels could be swapped.
        const int red = r.u8(), green = r.u8(), blue = r.u8();
        const quint8 flag = r.u8();
        if (flags)
            flags->append(flag);
        entries.append(qRgb(red, green, blue));
    }
    return entries;
}

// The twenty colours in force until a record selects a palette of its own. The stock mark makes
// setPaletteEntries, animatePalette and resizePalette leave it alone, and makes color() pass
// palette-relative colours through unmatched.
GdiCanvas::Palette GdiCanvas::Palette::systemDefault() {
    Palette palette;
    *palette.colors = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192),
        qRgb(192, 220, 192), qRgb(166, 202, 240), qRgb(255, 251, 240), qRgb(160, 160, 164),
        qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255)};
    palette.stock = true;
    return palette;
}

// Styles other than 1 and 2 keep the kind a new Brush starts with. The hatch is limited while
// still unsigned, so a huge value does not turn negative as an int: 0xffffffff becomes 11, which
// qtBrush paints as solid background colour.
GdiCanvas::Brush GdiCanvas::Brush::fromStyle(quint32 style, ColorRef color, quint32 hatch) {
    Brush brush;
    brush.color = color;
    if (style == 1) {
        brush.kind = Kind::Null;
    } else if (style == 2) {
        brush.kind = Kind::Hatch;
        brush.hatch = int(std::min<quint32>(hatch, 11));
    }
    return brush;
}

// Takes over the painter until the destructor: its state is saved, and its world transform is
// noted and then reset. From here on points are mapped by map() and the painter receives device
// pixels, so a drawing method must not rely on a painter transform it did not set itself.
GdiCanvas::GdiCanvas(QPainter& painter, const QRect& target) : m_painter(painter) {
    m_painter.save();
    m_painterTransform = painter.worldTransform();
    m_targetRect = target;
    m_output = m_painterTransform;
    const QRegion targetRegion(m_painterTransform.mapRect(QRectF(target)).toAlignedRect());
    // The caller's clip path is in the painter's logical coordinates, so it is read and mapped
    // before the world transform is reset below. applyClip intersects every later clip with
    // m_baseClip, which keeps the records within the target and the caller's clip.
    if (painter.hasClipping())
        m_baseClip =
            targetRegion &
            QRegion(m_painterTransform.map(painter.clipPath()).toFillPolygon().toPolygon());
    else
        m_baseClip = targetRegion;
    // With antialiasing off a pixel is either covered or not. The bitwise raster operations need
    // this, as a half-covered pixel has no meaning for them.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, false);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_painter.setWorldTransform(QTransform());
    // Pen, brush and font must not be null at any time: the drawing methods use them without a
    // check.
    m_state.pen = std::make_shared<Pen>();
    m_state.brush = std::make_shared<Brush>();
    m_state.font = std::make_shared<Font>();
    updateTransform();
    applyClip();
}

// Matches the save in the constructor, so the painter has to outlive the canvas, and every save
// made in between must already have been undone.
GdiCanvas::~GdiCanvas() {
    m_painter.restore();
}

// frame is the part of the reference device's pixels that is to fill the target. The pixels per
// millimetre matter to the metric map modes alone. m_transform is derived from both, so it is
// rebuilt at once.
void GdiCanvas::setReferenceDevice(QSizeF pixelsPerMm, const QRectF& frame) {
    m_pixelsPerMm = pixelsPerMm;
    m_output = rectMap(frame, m_targetRect) * m_painterTransform;
    updateTransform();
}

// Stretches the given window over the whole target. From then on setMapMode and the viewport
// setters do nothing, while a change of window origin or extent still moves the picture.
void GdiCanvas::setWindowMappedToTarget(const QRectF& window) {
    m_targetWindow = window;
    m_state.mapMode = 8;
    m_state.windowOrg = window.topLeft();
    m_state.windowExt = window.size();
    updateTransform();
}

QTransform GdiCanvas::pageTransform() const {
    const State& s = m_state;
    // With a target window the viewport plays no part: the current window is laid straight onto
    // the target rectangle.
    if (m_targetWindow) {
        const QRectF window(s.windowOrg, s.windowExt);
        return rectMap(window, m_targetRect);
    }
    double sx = 1, sy = 1;
    double mm = 0;
    // The fixed modes give the size of a logical unit in millimetres: 0.254 is a hundredth of an
    // inch, 0.0254 a thousandth, and 25.4 / 1440 a twentieth of a point. Modes not listed keep one
    // unit to a pixel.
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
        // Mode 7 keeps proportions: both axes take the smaller scale, each with its own sign. A
        // window of 100 x 100 on a viewport of 200 x -50 gives 2 and -0.5, which become 0.5 and
        // -0.5.
        if (s.mapMode == 7) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        break;
    }
    // In the metric modes y grows upwards, hence the minus. At 10 pixels per millimetre a unit of
    // 0.1 mm is one pixel.
    if (mm > 0) {
        sx = mm * m_pixelsPerMm.width();
        sy = -mm * m_pixelsPerMm.height();
    }
    // The shift makes the window origin land on the viewport origin. With window origin 50,
    // viewport origin 10 and scale 2 it is 10 - 100 = -90, so 50 maps to 100 - 90 = 10.
    return QTransform(sx, 0, 0, sy, s.viewportOrg.x() - s.windowOrg.x() * sx,
                      s.viewportOrg.y() - s.windowOrg.y() * sy);
}

// Rebuilds the one transform all drawing uses. It must run after every change to the world
// transform, map mode, window, viewport or output. In Qt's products the left factor applies first:
// world, then page, then output. With a target window the page already ends in the target, so
// m_output, which would place it there again, is left out.
void GdiCanvas::updateTransform() {
    const QTransform page =
        m_targetWindow ? pageTransform() * m_painterTransform : pageTransform() * m_output;
    m_transform = m_state.world * page;
}

// The way from logical units to the output: the result is a whole pixel, limited by clampCoord.
// Code that needs fractions, such as gradientTriangle, uses m_transform directly.
QPointF GdiCanvas::map(QPointF p) const {
    return snap(m_transform.map(p));
}

// Goes element by element, because each point has to be rounded and limited on its own, which
// mapping the path in one step would not do.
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
            // Qt stores a curve as three elements: the first control point, marked as the curve,
            // then the second control point and the end. The loop takes all three and skips the
            // last two.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            out.cubicTo(p, map(QPointF(c2.x, c2.y)), map(QPointF(end.x, end.y)));
            i += 2;
        }
    }
    return out;
}

// The square root of the area factor, one number for pen widths when the axes differ: scales of 2
// and 8 give 4. Rotation and mirroring do not change it.
double GdiCanvas::scale() const {
    return std::sqrt(
        std::abs(m_transform.m11() * m_transform.m22() - m_transform.m12() * m_transform.m21()));
}

// ---- state ----

void GdiCanvas::setMapMode(int mode) {
    // Modes outside 1 to 8 are ignored, and the mode is fixed once the window is mapped to the
    // target.
    if (mode < 1 || mode > 8 || m_targetWindow)
        return;
    m_state.mapMode = mode;
    updateTransform();
}

void GdiCanvas::setWindowOrg(QPointF org) {
    m_state.windowOrg = org;
    updateTransform();
}

void GdiCanvas::setWindowExt(QSizeF ext) {
    // A zero extent would have no scale, so the call is ignored and the former extent stays in
    // force.
    if (ext.width() == 0 || ext.height() == 0)
        return;
    m_state.windowExt = ext;
    updateTransform();
}

void GdiCanvas::setViewportOrg(QPointF org) {
    if (m_targetWindow)
        return;
    m_state.viewportOrg = org;
    updateTransform();
}

void GdiCanvas::setViewportExt(QSizeF ext) {
    if (m_targetWindow || ext.width() == 0 || ext.height() == 0)
        return;
    m_state.viewportExt = ext;
    updateTransform();
}

void GdiCanvas::offsetWindowOrg(QPointF d) {
    setWindowOrg(m_state.windowOrg + d);
}
void GdiCanvas::offsetViewportOrg(QPointF d) {
    setViewportOrg(m_state.viewportOrg + d);
}

// Multiplies before dividing, so 100 scaled by 3 / 2 gives 150. A zero denominator is refused
// here; a zero numerator gives a zero extent, which setWindowExt refuses.
void GdiCanvas::scaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0)
        return;
    setWindowExt(
        QSizeF(m_state.windowExt.width() * xNum / xDen, m_state.windowExt.height() * yNum / yDen));
}

void GdiCanvas::scaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0)
        return;
    setViewportExt(QSizeF(m_state.viewportExt.width() * xNum / xDen,
                          m_state.viewportExt.height() * yNum / yDen));
}

// One test covers all six numbers, as a NaN or an infinity among them makes the sum not finite. A
// transform that cannot be inverted is ignored and the old one kept; draw() needs the way back
// from pixels to logical units.
void GdiCanvas::setWorldTransform(const QTransform& t) {
    if (!t.isInvertible() ||
        !std::isfinite(t.m11() + t.m12() + t.m21() + t.m22() + t.dx() + t.dy()))
        return;
    m_state.world = t;
    updateTransform();
}

// The order of the factors is the whole difference: in mode 2 the new transform acts on points
// before the current one, in mode 3 after it. Unknown modes change nothing.
void GdiCanvas::modifyWorldTransform(const QTransform& t, int mode) {
    switch (mode) {
    case 1:
        setWorldTransform(QTransform());
        break; // MWT_IDENTITY
    case 2:
        setWorldTransform(t * m_state.world);
        break; // MWT_LEFTMULTIPLY
    case 3:
        setWorldTransform(m_state.world * t);
        break; // MWT_RIGHTMULTIPLY
    case 4:
        setWorldTransform(t);
        break; // MWT_SET
    default:
        break;
    }
}

void GdiCanvas::saveDC() {
    // Each saved clip may be a region of its own, so their rectangles are counted too.
    const qint64 clipRects = m_state.clip ? m_state.clip->rectCount() : 0;
    // A save beyond either limit is left out whole, with the stack and the count unchanged.
    if (m_stack.size() >= PlaybackLimits::MaxSavedStates ||
        m_savedClipRects + clipRects > PlaybackLimits::MaxSavedClipRects)
        return;
    m_stack.push_back(m_state);
    m_savedClipRects += clipRects;
}

void GdiCanvas::restoreDC(int which) {
    // Negative: relative to the current level; positive: an absolute level.
    qsizetype keep;
    // With three saved states, -1 keeps two and takes back the newest, while 1 keeps none and
    // takes back the first. Zero gives -1, which the range check refuses.
    if (which < 0)
        keep = qsizetype(m_stack.size()) + which;
    else
        keep = which - 1;
    if (keep < 0 || keep >= qsizetype(m_stack.size()))
        return;
    // The state is copied out before the stack is cut, which destroys it along with all states
    // saved after it.
    m_state = m_stack[size_t(keep)];
    m_stack.resize(size_t(keep));
    // Several states may have gone at once, so the count is made anew from those that remain.
    m_savedClipRects = 0;
    for (const State& saved : m_stack)
        m_savedClipRects += saved.clip ? saved.clip->rectCount() : 0;
    // The transform and the painter's clip are derived from the state and do not come back by
    // themselves. An open path is not part of the state and stays as it is.
    updateTransform();
    applyClip();
}

// ---- objects ----

void GdiCanvas::setTableSize(int size) {
    // The table grows as records fill it: a header may claim the most objects a file can have
    // and use none.
    m_objects.clear();
    // Just a first reservation of at most 256 slots; a negative size reserves none.
    m_objects.reserve(size_t(std::clamp(size, 0, 256)));
    m_firstFree = 0;
}

void GdiCanvas::setObject(quint32 index, Object object) {
    if (index >= PlaybackLimits::MaxObjects)
        return;
    // Growing fills the slots in between with empty objects. They lie at or above m_firstFree,
    // which never passes the end of the table, so it needs no correction for them.
    if (index >= m_objects.size())
        m_objects.resize(index + 1);
    // Storing an empty object frees the slot. m_firstFree must not lie above any free slot, or
    // addObject would miss it.
    if (std::holds_alternative<std::monostate>(object))
        m_firstFree = std::min<size_t>(m_firstFree, index);
    m_objects[index] = std::move(object);
}

void GdiCanvas::addObject(Object object) {
    // The lowest free slot; none below m_firstFree is free, so that a file creating thousands of
    // objects does not search the whole table for each.
    while (m_firstFree < m_objects.size() &&
           !std::holds_alternative<std::monostate>(m_objects[m_firstFree]))
        ++m_firstFree;
    // m_firstFree stays on the slot just filled; the loop above steps past it in the next call.
    // When the table is full the object is dropped.
    if (m_firstFree < m_objects.size())
        m_objects[m_firstFree] = std::move(object);
    else if (m_objects.size() < PlaybackLimits::MaxObjects)
        m_objects.push_back(std::move(object));
}

// The pointer goes into m_objects itself, so it is good until the table next grows or the slot is
// changed. Null stands for an index beyond the table.
const GdiCanvas::Object* GdiCanvas::object(quint32 index) const {
    return index < m_objects.size() ? &m_objects[index] : nullptr;
}

void GdiCanvas::selectObject(quint32 index) {
    // The top bit marks a stock object, whose number is in the other bits; these objects are not
    // in the table.
    if (index & 0x80000000u) {
        selectStockObject(index & 0x7fffffffu);
        return;
    }
    const Object* o = object(index);
    if (!o)
        return;
    // Pen, brush and font are selected as fresh copies, so deleting or replacing the table's
    // object later does not touch the selection. Saved states can share the old copy, because
    // selecting puts a new object in place and does not alter the old one. Regions and empty slots
    // match no branch and change nothing.
    if (auto* p = std::get_if<Pen>(o))
        m_state.pen = std::make_shared<Pen>(*p);
    else if (auto* b = std::get_if<Brush>(o))
        m_state.brush = std::make_shared<Brush>(*b);
    else if (auto* f = std::get_if<Font>(o))
        m_state.font = std::make_shared<Font>(*f);
    else if (auto* pal = std::get_if<Palette>(o))
        m_state.palette = *pal;
}

// Numbers 0 to 4 run from white through three greys to black. nullopt means the number is not a
// brush, which lets selectStockObject go on to pens, fonts and the palette.
std::optional<GdiCanvas::Brush> GdiCanvas::stockBrush(quint32 id) {
    static constexpr ColorRef greys[5] = {
        ColorRef::rgb(255, 255, 255), ColorRef::rgb(192, 192, 192), ColorRef::rgb(128, 128, 128),
        ColorRef::rgb(64, 64, 64), ColorRef::rgb(0, 0, 0)};
    Brush b;
    if (id < 5)
        b.color = greys[id];
    else if (id == 5)
        b.kind = Brush::Kind::Null;
    else if (id == 18) // DC_BRUSH
        b.color = ColorRef::rgb(255, 255, 255);
    else
        return std::nullopt;
    return b;
}

void GdiCanvas::selectStockObject(quint32 id) {
    if (const auto b = stockBrush(id)) {
        m_state.brush = std::make_shared<Brush>(*b);
        return;
    }
    auto pen = [&](ColorRef c, int style) {
        Pen p;
        p.color = c;
        p.style = style;
        m_state.pen = std::make_shared<Pen>(p);
    };
    switch (id) {
    case 6:
        pen(ColorRef::rgb(255, 255, 255), 0);
        break;
    case 7:
    case 19: // DC_PEN
        pen(ColorRef::rgb(0, 0, 0), 0);
        break;
    case 8:
        pen(ColorRef::rgb(0, 0, 0), PS_NULL);
        break;
    // All the stock fonts become the default Font, whose empty face fontFamilies turns into a
    // family name.
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        m_state.font = std::make_shared<Font>();
        break;
    case 15:
        m_state.palette = Palette::systemDefault();
        break;
    default:
        break;
    }
}

// The slot is emptied and not removed, since later records refer to the other objects by index.
// Lowering m_firstFree lets addObject use the slot again.
void GdiCanvas::deleteObject(quint32 index) {
    if (index < m_objects.size()) {
        m_objects[index] = Object{};
        m_firstFree = std::min<size_t>(m_firstFree, index);
    }
}

// The low byte is red, so 0x0000ff is pure red, the reverse of QRgb's order. The palette is looked
// up at each call, so a colour can change with the palette selected.
QColor GdiCanvas::color(ColorRef ref) const {
    const QRgb rgb = qRgb(ref.value & 0xff, (ref.value >> 8) & 0xff, (ref.value >> 16) & 0xff);
    const QList<QRgb>& colors = *m_state.palette.colors;
    switch (ref.value >> 24) {
    case 1: { // palette index
        // An index beyond the palette gives black.
        const quint32 index = ref.value & 0xffff;
        return QColor(index < quint32(colors.size()) ? colors[index] : qRgb(0, 0, 0));
    }
    case 2: { // palette-relative: the nearest entry of a palette the records selected, the
              // first of equals; with the default palette the colour itself, as a device of
              // more than 8 bits draws it
        if (colors.isEmpty() || m_state.palette.stock)
            return QColor(rgb);
        QRgb best = colors.first();
        // The largest squared distance is 3 * 255 * 255 = 195075, so int is wide enough and the
        // first entry is sure to replace the starting value.
        int bestDistance = std::numeric_limits<int>::max();
        for (const QRgb c : colors) {
            const int dr = qRed(c) - qRed(rgb), dg = qGreen(c) - qGreen(rgb),
                      db = qBlue(c) - qBlue(rgb);
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = c;
            }
        }
        return QColor(best);
    }
    default:
        return QColor(rgb);
    }
}

// Without an index it is the selected palette. An index beyond the table, or of an object that is
// no palette, gives null, which the callers must check.
GdiCanvas::Palette* GdiCanvas::paletteObject(std::optional<quint32> index) {
    if (!index)
        return &m_state.palette;
    return *index < m_objects.size() ? std::get_if<Palette>(&m_objects[*index]) : nullptr;
}

void GdiCanvas::setPaletteEntries(std::optional<quint32> index, quint32 start,
                                  const QList<QRgb>& entries, const QList<quint8>& flags) {
    Palette* palette = paletteObject(index);
    if (!palette || palette->stock)
        return;
    QList<QRgb>& colors = *palette->colors;
    QList<quint8>& entryFlags = *palette->flags;
    // The flags may be fewer than the colours; they are brought to the same length first, so that
    // the writes below stay in range.
    entryFlags.resize(colors.size(), 0);
    // The sum is made in 64 bits, so that a start near the top of 32 bits does not wrap round to
    // entry 0. Entries beyond the palette's end are dropped; the palette does not grow here.
    for (qsizetype i = 0; i < entries.size() && start + quint64(i) < quint64(colors.size()); ++i) {
        colors[qsizetype(start + i)] = entries[i];
        if (i < flags.size())
            entryFlags[qsizetype(start + i)] = flags[i];
    }
}

// Changes only the entries whose flag has the reserved bit. It writes to the colour list and
// repaints nothing: what is already drawn stays, and later drawing sees the new colours.
void GdiCanvas::animatePalette(quint32 start, const QList<QRgb>& entries) {
    constexpr quint8 PC_RESERVED = 1;
    Palette& palette = m_state.palette;
    if (palette.stock)
        return;
    QList<QRgb>& colors = *palette.colors;
    const QList<quint8>& flags = *palette.flags;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const quint64 at = start + quint64(i);
        // Both lists are checked, because the flags can be shorter than the colours; an entry
        // without a flag counts as not reserved.
        if (at < quint64(colors.size()) && at < quint64(flags.size()) &&
            (flags[qsizetype(at)] & PC_RESERVED))
            colors[qsizetype(at)] = entries[i];
    }
}

void GdiCanvas::resizePalette(std::optional<quint32> index, quint32 count) {
    Palette* palette = paletteObject(index);
    if (!palette || palette->stock || count == 0)
        return;
    // Entries added at the end are black with no flags. Shrinking drops the last ones, and a count
    // of zero was refused above, so the call cannot empty the palette.
    palette->colors->resize(std::min(count, PlaybackLimits::MaxPaletteEntries), qRgb(0, 0, 0));
    palette->flags->resize(palette->colors->size(), 0);
}

// ---- pens and brushes ----

bool GdiCanvas::nullPen() const {
    // Raster operation 11 leaves the destination as it is, so a pen used with it draws nothing and
    // is treated like the null pen.
    return (m_state.pen->style & PS_STYLE_MASK) == PS_NULL || m_state.rop2 == 11;
}

// Makes the Qt pen for paths already in device pixels, so the logical width is scaled here. Dash
// lengths in Qt count in pen widths, which is why each style has two patterns.
QPen GdiCanvas::qtPen() const {
    const Pen& p = *m_state.pen;
    QPen pen(color(p.color));
    const double width = p.width * scale();
    const int style = p.style & PS_STYLE_MASK;
    // Below 1.5 pixels the pen is drawn as a one-pixel line, and its cap and join are not looked
    // at.
    const bool cosmetic = width < 1.5;
    if (cosmetic) {
        // One device pixel, the last point of a line left out.
        pen.setWidth(0);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    } else {
        pen.setWidthF(std::min(width, PlaybackLimits::MaxCoordinate));
        const int cap = p.style & PS_ENDCAP_MASK, join = p.style & PS_JOIN_MASK;
        pen.setCapStyle(cap == PS_ENDCAP_SQUARE ? Qt::SquareCap
                        : cap == PS_ENDCAP_FLAT ? Qt::FlatCap
                                                : Qt::RoundCap);
        pen.setJoinStyle(join == PS_JOIN_BEVEL   ? Qt::BevelJoin
                         : join == PS_JOIN_MITER ? Qt::MiterJoin
                                                 : Qt::RoundJoin);
    }
    // The cosmetic patterns are in pixels, since such a pen is one pixel wide. The others grow
    // with the pen: 3, 1 on a pen of 4 pixels is 12 drawn and 4 left out. A style without a case,
    // such as 0, stays solid.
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
    case PS_USERSTYLE: {
        QList<qreal> dashes;
        // User dashes come in logical units and leave in pen widths: a dash of 10 at scale 2 is 20
        // pixels, or 5 widths of a 4-pixel pen. The floor of 0.5 keeps a zero dash from giving a
        // pattern without length.
        const double unit = std::max(width, 1.0);
        for (qreal d : p.userDashes)
            dashes.append(std::max(d * scale() / unit, 0.5));
        // Qt needs on/off pairs, so an odd list gets its last entry twice.
        if (dashes.size() % 2)
            dashes.append(dashes.last());
        if (!dashes.isEmpty())
            pen.setDashPattern(dashes);
        break;
    }
    default:
        break;
    }
    // Operations 1 and 16 are black and white whatever the pen's colour. rop2Mode paints both as a
    // plain copy, so the colour has to be set here.
    if (m_state.rop2 == 1)
        pen.setColor(Qt::black);
    else if (m_state.rop2 == 16)
        pen.setColor(Qt::white);
    return pen;
}

// where is the box about to be filled, in device pixels, and matters to pattern brushes alone. The
// text and background colours are read now, so the same brush can look different from one call to
// the next.
QBrush GdiCanvas::qtBrush(const Brush& b, const QRectF& where) const {
    QColor fill = color(b.color);
    if (m_state.rop2 == 1)
        fill = Qt::black;
    else if (m_state.rop2 == 16)
        fill = Qt::white;
    switch (b.kind) {
    case Brush::Kind::Null:
        return Qt::NoBrush;
    case Brush::Kind::Solid:
        return QBrush(fill);
    case Brush::Kind::Hatch: {
        // Beyond the six patterns GDI has solid fills in the brush, text or background colour.
        if (b.hatch >= 6)
            return QBrush(b.hatch < 8    ? fill
                          : b.hatch < 10 ? color(m_state.textColor)
                                         : color(m_state.bkColor));
        QImage tile(8, 8, QImage::Format_ARGB32);
        const QRgb fg = fill.rgb();
        // Between the hatch lines the background shows through unless the background mode is 2,
        // opaque. The value 0 is a fully transparent pixel in this format.
        const QRgb bg = m_state.bkMode == 2 ? color(m_state.bkColor).rgb() : 0;
        const int hatch = std::clamp(b.hatch, 0, 5);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                tile.setPixel(x, y, (HatchBits[hatch][y] >> (7 - x)) & 1 ? fg : bg);
        return QBrush(tile);
    }
    case Brush::Kind::Pattern: {
        // A pattern whose bitmap could not be had falls back to the brush's plain colour.
        if (b.pattern.isNull())
            return QBrush(fill);
        // The pattern repeats from the output's origin. One larger than what the fill shows is
        // cut to those pixels, taken where the repeats put them.
        const QRect shown = where.isEmpty() ? visibleArea() : visibleBox(where);
        QImage tile = b.pattern;
        QPoint offset;
        // Cutting pays only when what shows has fewer pixels than the pattern. When nothing shows,
        // the pattern is used whole.
        if (!shown.isEmpty() &&
            qint64(shown.width()) * shown.height() < qint64(tile.width()) * tile.height()) {
            const QImage whole = b.pattern.convertToFormat(QImage::Format_RGB32);
            tile = QImage(shown.size(), QImage::Format_RGB32);
            if (tile.isNull())
                return QBrush(fill);
            const int w = whole.width(), h = whole.height();
            // The source row and column are the output position modulo the pattern's size. Adding
            // the size before the second modulo keeps the result positive: -3 in a pattern 8 wide
            // gives (-3 + 8) % 8 = 5.
            for (int y = 0; y < shown.height(); ++y) {
                const auto* from = reinterpret_cast<const QRgb*>(
                    whole.constScanLine(int((qint64(shown.y()) + y) % h + h) % h));
                auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
                for (int x = 0, sx = int((shown.x() % w + w) % w); x < shown.width(); ++x) {
                    line[x] = from[sx];
                    if (++sx == w)
                        sx = 0;
                }
            }
            // The cut tile starts at the shown corner, so the brush is moved there below. The
            // callers set the brush origin to match, or pattern and output would not line up.
            offset = shown.topLeft();
        }
        // A two-colour pattern takes the text colour for its dark pixels and the background colour
        // for its light ones. This runs after the cut, so it costs no more than the pixels that
        // show.
        if (b.monochrome) {
            tile = tile.convertToFormat(QImage::Format_RGB32);
            const QRgb zero = color(m_state.textColor).rgb(), one = color(m_state.bkColor).rgb();
            for (int y = 0; y < tile.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
                for (int x = 0; x < tile.width(); ++x)
                    line[x] = qGray(line[x]) >= 128 ? one : zero;
            }
        }
        QBrush brush(tile);
        if (!offset.isNull())
            brush.setTransform(QTransform::fromTranslate(offset.x(), offset.y()));
        return brush;
    }
    }
    return Qt::NoBrush;
}

// The caller has to put SourceOver back after its drawing, as other methods paint without setting
// a mode.
void GdiCanvas::setCompositionForRop2() {
    m_painter.setCompositionMode(rop2Mode(m_state.rop2));
}

// Raster operations work on colour bits, which a transparent pixel does not have. So white is laid
// under the transparent pixels, the drawing is done on that, and every pixel the drawing left
// unchanged gets its old value back. Outputs other than 32-bit images with alpha are drawn on
// directly. drawing may run several times, once a strip, and must give the same result each time;
// when nothing of reach is visible it does not run.
template <typename Drawing> void GdiCanvas::onWhite(const QRectF& reach, Drawing drawing) {
    QPaintDevice* output = m_painter.device();
    QImage* image =
        output && output->devType() == QInternal::Image ? static_cast<QImage*>(output) : nullptr;
    if (!image || !image->hasAlphaChannel() || image->depth() != 32) {
        drawing();
        return;
    }
    // Strip by strip of rows, each drawn clipped to itself, so that keeping what lay beneath
    // costs a few megabytes however large the drawing.
    constexpr qint64 StripPixels = 1 << 20;
    const QRect box = visibleBox(reach);
    // A strip holds about a million pixels: 256 rows at a width of 4096. It has at least one row,
    // however wide the box.
    const int rows =
        box.isEmpty() ? 1 : int(std::clamp<qint64>(StripPixels / box.width(), 1, box.height()));
    for (int top = box.top(); !box.isEmpty() && top <= box.bottom(); top += rows) {
        const QRect strip(box.left(), top, box.width(), std::min(rows, box.bottom() + 1 - top));
        const QImage before = image->copy(strip);
        m_painter.save();
        const QTransform transform = m_painter.transform();
        m_painter.setTransform(QTransform());
        m_painter.setClipRect(strip, Qt::IntersectClip);
        // DestinationOver puts the white beneath what is there, so opaque pixels keep their value
        // and transparent ones become white.
        m_painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        m_painter.fillRect(strip, Qt::white);
        // Taken after the white and before the drawing: comparing with it shows which pixels the
        // drawing changed.
        const QImage whitened = image->copy(strip);
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_painter.setTransform(transform);
        drawing();
        m_painter.restore();
        QImage after = image->copy(strip);
        if (before.isNull() || whitened.isNull() || after.isNull())
            continue; // left on white, which shows the same
        for (int y = 0; y < strip.height(); ++y) {
            const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            const auto* white = reinterpret_cast<const QRgb*>(whitened.constScanLine(y));
            auto* now = reinterpret_cast<QRgb*>(after.scanLine(y));
            // Unchanged pixels, those under a part the drawing did not reach, return to what they
            // were with their transparency. Changed ones keep the drawn colour.
            for (int x = 0; x < strip.width(); ++x)
                if (now[x] == white[x])
                    now[x] = was[x];
        }
        m_painter.save();
        m_painter.setTransform(QTransform());
        m_painter.setClipping(false);
        // Source mode replaces the pixels, alpha included; SourceOver could not make a whitened
        // pixel transparent again. The clip is off because after holds the right value for the
        // whole strip, clipped parts included.
        m_painter.setCompositionMode(QPainter::CompositionMode_Source);
        m_painter.drawImage(strip.topLeft(), after);
        m_painter.restore();
    }
}

// Every fill of a shape ends here, with the path already in device pixels. A null brush or raster
// operation 11 draws nothing.
void GdiCanvas::fillDevice(const QPainterPath& device, const Brush& brush) {
    if (brush.kind == Brush::Kind::Null || m_state.rop2 == 11)
        return;
    const auto fill = [&] {
        setCompositionForRop2();
        // One fixed origin for all fills lets a pattern run on unbroken from one shape to the
        // next; qtBrush counts on it when it cuts a pattern.
        m_painter.setBrushOrigin(0, 0);
        m_painter.fillPath(device, qtBrush(brush, device.controlPointRect()));
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    if (rop2ReadsDestination(m_state.rop2))
        onWhite(device.controlPointRect().adjusted(-2, -2, 2, 2), fill);
    else
        fill();
}

void GdiCanvas::strokeDevice(const QPainterPath& device) {
    if (nullPen())
        return;
    const QPen pen = qtPen();
    const auto stroke = [&] {
        setCompositionForRop2();
        m_painter.strokePath(device, pen);
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    if (!rop2ReadsDestination(m_state.rop2)) {
        stroke();
        return;
    }
    // As far as the pen can reach beyond the path: half its width, a miter up to its limit of
    // widths, a square cap's corner.
    const double width = std::max(1.0, pen.widthF());
    // For example, a 10-pixel pen with miter joins and a miter limit of 2 reaches 10 * 2 + 2 = 22
    // pixels. Too small a reach would leave part of the stroke undrawn, since onWhite clips to
    // this box.
    const double reach =
        width * (pen.joinStyle() == Qt::MiterJoin ? std::max(1.0, pen.miterLimit()) : 1) + 2;
    onWhite(device.controlPointRect().adjusted(-reach, -reach, reach, reach), stroke);
}

// The common end of the shape methods: maps the path to pixels and either adds it to the open path
// or paints it, the fill first so that the outline lies on top.
void GdiCanvas::draw(const QPainterPath& logical, bool fill, bool stroke) {
    QPainterPath device = mapPath(logical);
    device.setFillRule(m_state.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    // Between beginPath and the call that uses the path, shapes are collected and not drawn,
    // whatever fill and stroke say. The current position moves to the shape's end, taken back to
    // logical units.
    if (m_inPath) {
        m_path.addPath(device);
        if (!device.isEmpty())
            m_state.current = m_transform.inverted().map(device.currentPosition());
        return;
    }
    if (fill)
        fillDevice(device, *m_state.brush);
    if (stroke)
        strokeDevice(device);
}

// ---- lines and shapes ----

void GdiCanvas::moveTo(QPointF p) {
    // The position is kept in logical units, so a later change of transform moves where it lands
    // on the output.
    m_state.current = p;
    if (m_inPath)
        m_path.moveTo(map(p));
}

void GdiCanvas::lineTo(QPointF p) {
    // In an open path the point is appended straight to m_path. Going through draw would add a
    // separate subpath, and the lines would not join. A path with nothing in it yet starts at the
    // current position.
    if (m_inPath) {
        if (m_path.elementCount() == 0)
            m_path.moveTo(map(m_state.current));
        m_path.lineTo(map(p));
    } else {
        QPainterPath path(m_state.current);
        path.lineTo(p);
        draw(path, false, true);
    }
    m_state.current = p;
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
    if (m_inPath) {
        if (m_path.elementCount() == 0)
            m_path.moveTo(map(m_state.current));
        for (QPointF p : points)
            m_path.lineTo(map(p));
    } else {
        // Outside a path the line is drawn as a polyline that starts with the current position.
        QPolygonF all;
        all << m_state.current << points;
        polyline(all);
    }
    m_state.current = points.last();
}

void GdiCanvas::polyBezier(const QPolygonF& points) {
    if (points.size() < 4)
        return;
    QPainterPath path(points[0]);
    // After the start point, each curve takes three points, and an incomplete group at the end is
    // ignored. Of 6 points, 1 to 3 make a curve, and 4 and 5 are left over.
    for (qsizetype i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    draw(path, false, true);
}

void GdiCanvas::polyBezierTo(const QPolygonF& points) {
    if (points.size() < 3)
        return;
    if (m_inPath) {
        if (m_path.elementCount() == 0)
            m_path.moveTo(map(m_state.current));
        for (qsizetype i = 0; i + 2 < points.size(); i += 3)
            m_path.cubicTo(map(points[i]), map(points[i + 1]), map(points[i + 2]));
    } else {
        QPolygonF all;
        all << m_state.current << points;
        polyBezier(all);
    }
    // The position moves to the end of the last whole curve, not to the last point given: of 7
    // points it is index 7 / 3 * 3 - 1 = 5.
    m_state.current = points[((points.size() / 3) * 3) - 1];
}

void GdiCanvas::polygon(const QPolygonF& points) {
    // Two points are enough: closed, they make a line there and back, with nothing to fill.
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    draw(path, true, true);
}

void GdiCanvas::polyPolygon(const std::vector<QPolygonF>& polygons) {
    // All polygons go into one path, so that where they overlap the fill mode decides between hole
    // and fill. Drawn one by one, an inner polygon would cover the outer one.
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
    // Each line is a drawing of its own, so with an inverting raster operation the pixels where
    // two lines cross are inverted twice.
    for (const QPolygonF& poly : polylines)
        polyline(poly);
}

void GdiCanvas::rectangle(const QRectF& box) {
    const QRectF r = box.normalized();
    // The pixel-exact way below works from two mapped corners, which is not enough for a turned
    // rectangle, and it paints at once, which is wrong inside a path.
    if (m_inPath || m_transform.isRotating()) {
        QPainterPath path;
        path.addRect(r);
        draw(path, true, true);
        return;
    }
    // GDI covers columns left .. right - 1 with the outline inside; without a pen the fill
    // is one pixel smaller.
    const QRectF d = QRectF(map(r.topLeft()), map(r.bottomRight())).normalized();
    QPainterPath fill;
    // For a box from 0 to 10, the fill with a pen covers 0 to 10 and the outline runs from 0 to 9,
    // over the last filled column. Without a pen the fill ends at 9.
    fill.addRect(nullPen() ? d.adjusted(0, 0, -1, -1) : d);
    fillDevice(fill, *m_state.brush);
    if (!nullPen()) {
        QPainterPath outline;
        // An inside-frame pen is moved in by half its width so that the whole stroke stays in the
        // box. With a 4-pixel pen on a box from 0 to 10 the outline runs from 2 to 7.
        const double inset = (m_state.pen->style & PS_STYLE_MASK) == PS_INSIDEFRAME
                                 ? m_state.pen->width * scale() / 2
                                 : 0;
        outline.addRect(d.adjusted(inset, inset, -1 - inset, -1 - inset));
        strokeDevice(outline);
    }
}

void GdiCanvas::roundRect(const QRectF& box, QSizeF corner) {
    const QRectF r = box.normalized();
    QPainterPath path;
    // The corner is given as the width and height of a whole ellipse, so half of each is the
    // radius. The sign of either has no meaning here.
    path.addRoundedRect(r, std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    draw(path, true, true);
}

// The upright case leaves out the last column and row like rectangle does, and uses one path for
// the fill and the outline, so the two agree pixel for pixel.
void GdiCanvas::ellipse(const QRectF& box) {
    const QRectF r = box.normalized();
    if (m_inPath || m_transform.isRotating()) {
        QPainterPath path;
        path.addEllipse(r);
        draw(path, true, true);
        return;
    }
    const QRectF d = QRectF(map(r.topLeft()), map(r.bottomRight())).normalized();
    QPainterPath fill;
    fill.addEllipse(d.adjusted(0, 0, -1, -1));
    fillDevice(fill, *m_state.brush);
    strokeDevice(fill);
}

// start and end give just the directions of two rays from the centre; they need not lie on the
// ellipse. Angles are worked out in logical units, and the finished path is then mapped, so a
// mirrored transform mirrors the arc with it.
void GdiCanvas::arc(ArcKind kind, const QRectF& box, QPointF start, QPointF end) {
    const QRectF r = box.normalized();
    if (r.isEmpty())
        return;
    const double a0 = ellipseAngle(r, start), a1 = ellipseAngle(r, end);
    double sweep;
    // Qt takes a negative sweep as clockwise. From 90 to 0 degrees this gives -90, the other
    // direction 270. Adding 720 keeps fmod's operand positive, as the two angles differ by at most
    // 360. Equal rays mean the whole ellipse, not an empty arc.
    if (m_state.arcDirection == 2) { // clockwise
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
        path.moveTo(m_state.current);
        // Used just to learn where the arc starts, so that a line can be drawn there from the
        // current position.
        QPainterPath arcPath;
        arcPath.arcMoveTo(r, a0);
        path.lineTo(arcPath.currentPosition());
        path.arcTo(r, a0, sweep);
        // Taken before the path is mapped, because the current position is kept in logical units
        // and without rounding.
        const QPointF last = path.currentPosition();
        if (m_inPath) {
            // connectPath carries on the open figure; draw would add the arc as a subpath of its
            // own.
            QPainterPath device = mapPath(path);
            if (m_path.elementCount() == 0)
                m_path.moveTo(device.elementAt(0));
            m_path.connectPath(device);
        } else {
            draw(path, false, true);
        }
        m_state.current = last;
        break;
    }
    case ArcKind::Chord:
        path.arcMoveTo(r, a0);
        path.arcTo(r, a0, sweep);
        path.closeSubpath();
        draw(path, true, true);
        break;
    case ArcKind::Pie:
        // Starting at the centre makes arcTo add the first radius and closeSubpath the second.
        path.moveTo(r.center());
        path.arcTo(r, a0, sweep);
        path.closeSubpath();
        draw(path, true, true);
        break;
    }
}

void GdiCanvas::setPixel(QPointF p, ColorRef ref) {
    const QPointF d = map(p);
    // One device pixel whatever the scale, so it does not grow with the picture. The raster
    // operation is not applied.
    m_painter.fillRect(QRectF(d, QSizeF(1, 1)), color(ref));
}

// Returns the region in output pixels. Each rectangle is mapped on its own, and under a turned
// transform it becomes its upright bounding box.
QRegion GdiCanvas::regionFromDevice(const QRegion& deviceRegion) const {
    // Regions come in the reference device's pixels (EMF) or logical units (WMF).
    const QTransform t = m_targetWindow ? m_transform : m_output;
    QList<QRegion> parts;
    parts.reserve(deviceRegion.rectCount());
    for (const QRect& r : deviceRegion) {
        const QRectF m = t.mapRect(QRectF(r));
        // QRect's second corner is the last pixel inside, hence the - 1: a mapped right edge of 10
        // ends at column 9. Rectangles that share an edge round it the same way, so they neither
        // overlap nor leave a gap.
        parts.append(
            QRect(QPoint(qRound(clampCoord(m.left())), qRound(clampCoord(m.top()))),
                  QPoint(qRound(clampCoord(m.right())) - 1, qRound(clampCoord(m.bottom())) - 1)));
    }
    // Adding the rectangles one at a time costs the region's size each, the square of their
    // number in all: halves are joined instead, pair by pair.
    while (parts.size() > 1) {
        // The joined pairs are written over the front of the same list; kept is never ahead of i,
        // so nothing is overwritten before it is read. An odd last part is carried over: 5 parts
        // become 3, then 2, then 1.
        qsizetype kept = 0;
        for (qsizetype i = 0; i < parts.size(); i += 2)
            parts[kept++] = i + 1 < parts.size() ? parts[i] | parts[i + 1] : parts[i];
        parts.resize(kept);
    }
    return parts.isEmpty() ? QRegion() : parts.first();
}

// Goes through fillDevice, so the null brush, pattern alignment and the binary raster operation
// work as they do for shapes.
void GdiCanvas::fillRegion(const QRegion& deviceRegion, const Brush& brush) {
    QPainterPath path;
    path.addRegion(regionFromDevice(deviceRegion));
    fillDevice(path, brush);
}

void GdiCanvas::frameRegion(const QRegion& deviceRegion, const Brush& brush, QSizeF stroke) {
    // The frame is the part of the region within stroke of its edge, drawn inside it.
    const QRegion area = regionFromDevice(deviceRegion);
    const double s = scale();
    // The frame is at least one pixel thick, however small the scale, so it does not vanish.
    const int w = std::clamp(int(std::lround(std::abs(stroke.width()) * s)), 1,
                             PlaybackLimits::MaxFramePixels);
    const int h = std::clamp(int(std::lround(std::abs(stroke.height()) * s)), 1,
                             PlaybackLimits::MaxFramePixels);
    // A pixel is inner if the pixels w to either side and h above and below all belong to the
    // region. For columns 0 to 9 and w = 2, the two sideways shifts leave 2 to 7 in common, so the
    // frame takes columns 0, 1, 8 and 9.
    const QRegion inner = area.translated(w, 0) & area.translated(-w, 0) & area.translated(0, h) &
                          area.translated(0, -h);
    QPainterPath path;
    path.addRegion(area - inner);
    fillDevice(path, brush);
}

// Inverts what is there, whatever the selected brush and raster operation. The black passed to
// fillPath has no effect, because the mode reads the destination alone.
void GdiCanvas::invertRegion(const QRegion& deviceRegion) {
    QPainterPath path;
    path.addRegion(regionFromDevice(deviceRegion));
    onWhite(path.boundingRect().adjusted(-1, -1, 1, 1), [&] {
        m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        m_painter.fillPath(path, Qt::black);
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    });
}

void GdiCanvas::polyDraw(const QPolygonF& points, const QByteArray& types) {
    constexpr int PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6;
    // Every point needs its type byte; a list of another length is refused whole.
    if (points.isEmpty() || types.size() != points.size())
        return;
    QPainterPath path(m_state.current);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const int type = quint8(types[i]) & ~PT_CLOSEFIGURE;
        if (type == PT_MOVETO) {
            path.moveTo(points[i]);
        } else if (type == PT_LINETO) {
            path.lineTo(points[i]);
        } else if (type == PT_BEZIERTO && i + 2 < points.size() &&
                   (quint8(types[i + 1]) & ~PT_CLOSEFIGURE) == PT_BEZIERTO &&
                   (quint8(types[i + 2]) & ~PT_CLOSEFIGURE) == PT_BEZIERTO) {
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
            // i now stands on the curve's last point, so the test below reads that point's close
            // flag; flags on the two control points are ignored.
            i += 2;
        } else {
            return; // GDI refuses the whole call when the types do not hold together
        }
        if (quint8(types[i]) & PT_CLOSEFIGURE)
            path.closeSubpath();
    }
    const QPointF last = points.last();
    draw(path, false, true);
    // Set after draw, which in an open path writes a position rounded to pixels into it.
    m_state.current = last;
}

void GdiCanvas::patBlt(const QRectF& box, quint32 rop) {
    const QRectF d = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
    // Bits 16 to 23 of a raster operation hold its truth table, which is all that is used here:
    // 0x00F00021 gives 0xf0.
    const int code = int((rop >> 16) & 0xff);
    switch (code) {
    case 0x00:
        m_painter.fillRect(d, Qt::black);
        break;
    case 0xff:
        m_painter.fillRect(d, Qt::white);
        break;
    case 0x55:
        // The fill colour does not matter, as the mode reads the destination alone. onWhite makes
        // transparent pixels count as white and so turn black.
        onWhite(d.adjusted(-1, -1, 1, 1), [&] {
            m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
            m_painter.fillRect(d, Qt::black);
        });
        break;
    case 0x5a:
        onWhite(d.adjusted(-1, -1, 1, 1), [&] {
            m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            m_painter.setBrushOrigin(0, 0);
            m_painter.fillRect(d, qtBrush(*m_state.brush, d));
        });
        break;
    case 0xaa:
        break;
    case 0xf0: // PATCOPY
        if (m_state.brush->kind != Brush::Kind::Null) {
            m_painter.setBrushOrigin(0, 0);
            m_painter.fillRect(d, qtBrush(*m_state.brush, d));
        }
        break;
    default:
        // Other codes are worked out pixel by pixel. When the output cannot be read back, rasterOp
        // returns false and the brush is painted plainly as the nearest thing.
        if (rasterOp(d.toAlignedRect(), nullptr, code))
            break;
        if (m_state.brush->kind != Brush::Kind::Null) {
            m_painter.setBrushOrigin(0, 0);
            m_painter.fillRect(d, qtBrush(*m_state.brush, d));
        }
        break;
    }
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void GdiCanvas::gradientRect(const QRectF& box, QColor from, QColor to, bool vertical) {
    const QRectF d = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
    QLinearGradient g(d.topLeft(), vertical ? d.bottomLeft() : d.topRight());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    m_painter.fillRect(d, g);
}

void GdiCanvas::gradientTriangle(const QPolygonF& triangle, const QColor colors[3]) {
    if (m_inPath || triangle.size() != 3)
        return;
    QPointF d[3];
    for (int i = 0; i < 3; ++i) {
        // Mapped without rounding, unlike other shapes, so that the weights below follow the true
        // corners.
        const QPointF m = m_transform.map(triangle[i]);
        d[i] = QPointF(clampCoord(m.x()), clampCoord(m.y()));
    }
    // Twice the signed area of the triangle. It divides the weights below, so a triangle that has
    // collapsed to a line must stop here.
    const double det = (d[1].y() - d[2].y()) * (d[0].x() - d[2].x()) +
                       (d[2].x() - d[1].x()) * (d[0].y() - d[2].y());
    const QRect area =
        QPolygonF({d[0], d[1], d[2]}).boundingRect().toAlignedRect() & m_baseClip.boundingRect();
    if (det == 0 || area.isEmpty())
        return;
    // Each pixel blends the corners by its barycentric weights; a huge triangle is shaded at a
    // lower resolution and scaled up, which a smooth blend hardly shows.
    const qint64 pixels = qint64(area.width()) * area.height();
    // The budget counts the shaded pixels of all triangles drawn on this canvas. Once it is spent,
    // further triangles are filled flat with the mean of their corner colours.
    if (m_shaded >= PlaybackLimits::MaxShadeTotal) {
        QPainterPath path;
        path.addPolygon(QPolygonF({d[0], d[1], d[2]}));
        const QColor mean((colors[0].red() + colors[1].red() + colors[2].red()) / 3,
                          (colors[0].green() + colors[1].green() + colors[2].green()) / 3,
                          (colors[0].blue() + colors[1].blue() + colors[2].blue()) / 3);
        m_painter.fillPath(path, mean);
        return;
    }
    // The square root spreads the saving over both directions: a triangle with four times the
    // pixel limit is shaded at half width and half height.
    const double factor = pixels > PlaybackLimits::MaxShadePixels
                              ? std::sqrt(double(PlaybackLimits::MaxShadePixels) / pixels)
                              : 1;
    const QSize size(std::max(1, int(area.width() * factor)),
                     std::max(1, int(area.height() * factor)));
    m_shaded += qint64(size.width()) * size.height();
    QImage shade(size, QImage::Format_ARGB32_Premultiplied);
    if (shade.isNull())
        return;
    shade.fill(Qt::transparent);
    const double fx = double(area.width()) / size.width(),
                 fy = double(area.height()) / size.height();
    for (int j = 0; j < size.height(); ++j) {
        auto* line = reinterpret_cast<QRgb*>(shade.scanLine(j));
        // Taken at the middle of the shaded pixel. fy is the number of output rows one shaded row
        // stands for, so at full size this is the output pixel's own centre.
        const double y = area.top() + (j + 0.5) * fy;
        for (int i = 0; i < size.width(); ++i) {
            const double x = area.left() + (i + 0.5) * fx;
            // The weight of a corner is 1 at that corner and 0 along the opposite side. The three
            // add up to 1, so l2 needs no formula of its own.
            const double l0 =
                ((d[1].y() - d[2].y()) * (x - d[2].x()) + (d[2].x() - d[1].x()) * (y - d[2].y())) /
                det;
            const double l1 =
                ((d[2].y() - d[0].y()) * (x - d[2].x()) + (d[0].x() - d[2].x()) * (y - d[2].y())) /
                det;
            const double l2 = 1 - l0 - l1;
            // A negative weight means the point is outside. The small tolerance keeps points on an
            // edge that rounding has pushed just below zero; mix clamps what this could do to a
            // channel.
            if (l0 < -1e-9 || l1 < -1e-9 || l2 < -1e-9)
                continue;
            auto mix = [&](auto channel) {
                return std::clamp(
                    int(std::lround(l0 * channel(colors[0]) + l1 * channel(colors[1]) +
                                    l2 * channel(colors[2]))),
                    0, 255);
            };
            line[i] = qRgb(mix([](const QColor& c) { return c.red(); }),
                           mix([](const QColor& c) { return c.green(); }),
                           mix([](const QColor& c) { return c.blue(); }));
        }
    }
    // Smoothing is used just for a reduced image being scaled up, and is switched off again
    // because bitmaps drawn elsewhere take the nearest pixel.
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, factor < 1);
    m_painter.drawImage(QRectF(area), shade);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// ---- text ----

void GdiCanvas::textOut(QPointF ref, const QString& rawText, const QList<qreal>& dx,
                        quint32 options, const QRectF& box, bool advancedMode) {
    // Text adds no outline to an open path and is not drawn either.
    if (m_inPath)
        return;
    const Font& f = *m_state.font;
    const QTransform& t = m_transform;
    // The lengths of the mapped unit vectors, that is the scale along and across the line,
    // whatever the rotation.
    const double sx = std::hypot(t.m11(), t.m12());
    const double sy = std::hypot(t.m21(), t.m22());
    // Written as a negation so that NaN fails too. sx divides further down, so it must not be
    // zero.
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy))
        return;

    const bool updateCp = m_state.textAlign & TA_UPDATECP;
    // With TA_UPDATECP the record's own reference point is ignored and the text starts at the
    // current position.
    const QPointF logicalRef = updateCp ? m_state.current : ref;
    const QPointF origin = map(logicalRef);

    const bool hasBox = !box.isNull() && (options & (ETO_OPAQUE | ETO_CLIPPED));
    QRectF deviceBox;
    if (hasBox)
        deviceBox = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
    // This comes before the test for empty text, because an opaque record without characters still
    // fills its box.
    if (hasBox && (options & ETO_OPAQUE))
        m_painter.fillRect(deviceBox, color(m_state.bkColor));
    if (rawText.isEmpty())
        return;

    const QString text = isSymbolFace(f.face) ? symbolText(rawText) : rawText;
    QFont font = qtFont(f);
    // A height of 0 asks for a default size, taken as 16 logical units. A negative height is the
    // character size itself and is used without the sign.
    double pixels = std::abs(double(f.height)) * sy;
    if (f.height == 0)
        pixels = 16 * sy;
    pixels = std::clamp(pixels, 1.0, PlaybackLimits::MaxFontPixels);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    if (f.height > 0) {
        // A positive height is the cell height, internal leading included.
        const QFontMetricsF cell(font);
        // setPixelSize sets the character size and not the cell's, so the size is corrected by the
        // measured ratio. If size 20 gives a cell of 25, then 20 * 20 / 25 = 16 brings the cell to
        // about 20.
        const double h = cell.ascent() + cell.descent();
        if (h > 0)
            font.setPixelSize(std::max(1, int(std::lround(pixels * pixels / h))));
    }
    if (f.width != 0) {
        // The width is the average character width: stretch the face to it.
        const double natural = QFontMetricsF(font).averageCharWidth();
        // Stretch is a percentage of the natural width: 10 wanted against 8 natural gives 125. It
        // is set after the height, since the natural width depends on the final size.
        const double wanted = std::abs(double(f.width)) * sx;
        if (natural > 0 && std::isfinite(wanted))
            font.setStretch(std::clamp(int(std::lround(100 * wanted / natural)), 1, 4000));
    }
    const QFontMetricsF metrics(font);

    QList<qreal> advances;
    double width = 0;
    // One advance per UTF-16 unit. The record's advances are in logical units and override the
    // font's; a character beyond the end of the list gets 0 and so shares its place with the next.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const double a = !dx.isEmpty()
                             ? (i < dx.size() ? dx[i] : 0) * sx
                             : metrics.horizontalAdvance(text[i]) + m_state.charExtra * sx;
        advances.append(a);
        width += a;
    }
    // Qt will set the string as a whole here, and its width can differ from the sum of single
    // characters, through kerning for instance. The alignment needs the width as drawn.
    if (dx.isEmpty() && m_state.charExtra == 0)
        width = metrics.horizontalAdvance(text);

    double x0 = 0;
    switch (m_state.textAlign & TA_HMASK) {
    case TA_RIGHT:
        x0 = -width;
        break;
    case TA_CENTER:
        x0 = -width / 2;
        break;
    default:
        break;
    }
    // The distance from the reference point down to the baseline. By default the reference is the
    // top of the cell, so the baseline lies one ascent below it; for bottom alignment it lies one
    // descent above.
    double baseline = metrics.ascent();
    switch (m_state.textAlign & TA_VMASK) {
    case TA_BOTTOM:
        baseline = -metrics.descent();
        break;
    case TA_BASELINE:
        baseline = 0;
        break;
    default:
        break;
    }

    const double worldAngle = qRadiansToDegrees(std::atan2(t.m12(), t.m11()));
    // Escapement is in tenths of a degree counter-clockwise, while the painter turns clockwise for
    // positive angles, hence the minus: 900 becomes -90 degrees.
    const double angle = worldAngle - f.escapement / 10.0;
    // Only the advanced mode turns the glyphs apart from the line they sit on.
    const double glyphTurn = advancedMode ? (f.escapement - f.orientation) / 10.0 : 0;
    QTransform placement;
    placement.translate(origin.x(), origin.y());
    placement.rotate(angle);

    // Called on both ways out below: text that follows starts from this position, so it must
    // advance even when this text lies outside the output.
    const auto moveCurrentPosition = [&] {
        if (!updateCp)
            return;
        const double logicalAdvance = width / sx;
        const double rad = qDegreesToRadians(-f.escapement / 10.0);
        m_state.current =
            logicalRef + QPointF(std::cos(rad) * logicalAdvance, -std::sin(rad) * logicalAdvance);
    };
    if (outsideRasterDevice(
            placement,
            QRectF(x0, baseline - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
            std::max(metrics.maxWidth(), metrics.height()))) {
        moveCurrentPosition();
        return;
    }
    m_painter.save();
    // The box is in device pixels, so the clip has to be set before the placement transform.
    if (hasBox && (options & ETO_CLIPPED))
        m_painter.setClipRect(deviceBox, Qt::IntersectClip);
    m_painter.setTransform(placement);
    m_painter.setFont(font);
    if (m_state.bkMode == 2)
        m_painter.fillRect(QRectF(x0, baseline - metrics.ascent(), width, metrics.height()),
                           color(m_state.bkColor));
    m_painter.setPen(color(m_state.textColor));
    // Three ways to draw, from cheap to costly: the whole string by Qt when nothing overrides its
    // spacing, the characters at given advances on one line, and each character with a transform
    // of its own when it is turned against the line.
    if (dx.isEmpty() && m_state.charExtra == 0 && glyphTurn == 0) {
        m_painter.drawText(QPointF(x0, baseline), text);
    } else if (glyphTurn == 0) {
        drawSpacedText(font, text, advances, QPointF(x0, baseline));
    } else {
        double x = x0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Each glyph starts again from the line's placement, moves along the line and then
            // turns about its own point on the baseline, so rotations do not add up.
            QTransform glyph = placement;
            glyph.translate(x, baseline);
            glyph.rotate(glyphTurn);
            m_painter.setTransform(glyph);
            m_painter.drawText(QPointF(0, 0), QString(text[i]));
            x += advances[i];
        }
    }
    m_painter.restore();
    moveCurrentPosition();
}

bool GdiCanvas::outsideRasterDevice(const QTransform& placement, const QRectF& line,
                                    double reach) const {
    // Only pixels are left out: vector outputs keep their text where it stands. A band or a
    // patch of a large output holds a small part of the picture, and Qt lays out and shapes
    // text before it finds that none of it lands.
    const QPaintEngine* engine = m_painter.paintEngine();
    const QPaintDevice* device = m_painter.device();
    if (!engine || engine->type() != QPaintEngine::Raster || !device)
        return false;
    // Glyphs reach beyond their advances and the line's height (overhangs, accents, a
    // stretched face's widest glyph, glyphs turned apart from the line): by reach all round.
    const QRectF reached = placement.mapRect(line.adjusted(-reach, -reach, reach, reach));
    return !reached.intersects(QRectF(0, 0, device->width(), device->height()));
}

namespace {

// Whether a character looks the same drawn as its face's glyph as Qt draws it alone: Qt lays
// out controls, format characters and marks of its own (nothing, or a mark on a circle).
bool drawnAsItsGlyph(QChar c) {
    // Half of a surrogate pair has no glyph by itself, so it does not count either.
    return c.isPrint() && !c.isMark() && !c.isSurrogate();
}

} // namespace

void GdiCanvas::drawSpacedText(const QFont& font, const QString& text, const QList<qreal>& advances,
                               QPointF start) {
    // Qt lays out every string it draws, so one character at a time costs a layout each: on
    // an upright line the characters the face has go out as one run of glyphs at the record's
    // positions. Characters the face lacks, or that Qt lays out its own way, and lines Qt
    // turns or underlines, are drawn one at a time as before, each in a place of its own.
    // SVG's writer draws a run of glyphs as outlines, so there every character is a text of
    // its own on the one baseline, which the converter joins into one text with its positions.
    const QTransform placement = m_painter.transform();
    const QPaintEngine* engine = m_painter.paintEngine();
    const QPaintEngine::Type device = engine ? engine->type() : QPaintEngine::Raster;
    const bool svg = device == QPaintEngine::SVG;
    // Pixels of turned glyphs are Qt's own in each way of drawing them: those stay as they were.
    const bool runs = !svg && !font.underline() && !font.strikeOut() &&
                      (placement.type() <= QTransform::TxTranslate || device == QPaintEngine::Pdf);
    const QRawFont face = runs ? QRawFont::fromFont(font) : QRawFont();
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QPointF at = start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // count goes in as the room for glyph indexes. Index 0 is a font's missing glyph, so 0
        // doubles here as the sign for a character that has to be drawn on its own.
        quint32 glyph = 0;
        int count = 1;
        if (face.isValid() && drawnAsItsGlyph(c) &&
            !face.glyphIndexesForChars(&c, 1, &glyph, &count))
            glyph = 0;
        if (glyph != 0) {
            glyphs.append(glyph);
            positions.append(at);
        } else if (svg) {
            m_painter.drawText(at, QString(c));
        } else {
            // The shift is the left factor, so it applies first and runs along the line, turned or
            // not.
            m_painter.setTransform(QTransform::fromTranslate(at.x(), at.y()) * placement);
            m_painter.drawText(QPointF(0, 0), QString(c));
        }
        at.rx() += advances[i];
    }
    // The loop may have left another transform behind, and the positions of the glyph run are
    // counted in the line's own coordinates.
    m_painter.setTransform(placement);
    if (glyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(face);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    m_painter.drawGlyphRun(QPointF(0, 0), run);
}

// An empty name is taken as Arial, which then gets its substitute like any other. The order
// matters, as Qt tries the families from first to last.
QStringList GdiCanvas::fontFamilies(const QString& face) {
    const QString named = face.isEmpty() ? QStringLiteral("Arial") : face;
    for (const FaceSubstitute& s : FaceSubstitutes)
        if (named.compare(s.face, Qt::CaseInsensitive) == 0)
            return {s.substitute, named};
    return {named};
}

// Sets everything but the size and stretch, which depend on the transform and are set by textOut.
// A weight of 0 or less leaves Qt's default weight; others are held within 100 to 900.
QFont GdiCanvas::qtFont(const Font& f) {
    QFont font;
    font.setFamilies(fontFamilies(f.face));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
    if (f.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(f.weight, 100, 900)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

void GdiCanvas::ansiTextOut(QPointF ref, const QByteArray& bytes, const QList<qreal>& dx,
                            quint32 options, const QRectF& box, bool advancedMode) {
    // Symbol text skips the character set: as Latin-1 each byte keeps its number, which is what
    // symbolText looks up.
    const char* codePage =
        isSymbolFace(m_state.font->face) ? nullptr : codePageOf(m_state.font->charset);
    QStringDecoder decoder(codePage ? codePage : "ISO-8859-1");
    if (!decoder.isValid()) {
        textOut(ref, QString::fromLatin1(bytes), dx, options, box, advancedMode);
        return;
    }
    // Byte by byte, so that each character knows how many advances it takes.
    QString text;
    QList<qreal> advances;
    qreal pending = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The advances are per byte, the characters may take several. For a two-byte character
        // with advances 6 and 6, the first byte yields nothing and leaves 6 pending, and the
        // second yields the character with 12. If one step yields several units, the first gets
        // the whole advance and the others 0.
        pending += i < dx.size() ? dx[i] : 0;
        const QString part = decoder(QByteArrayView(bytes.constData() + i, 1));
        for (qsizetype k = 0; k < part.size(); ++k) {
            text += part[k];
            advances.append(k == 0 ? pending : 0);
        }
        if (!part.isEmpty())
            pending = 0;
    }
    // An empty list is passed on empty, so that textOut goes by the font's widths; a list of zeros
    // would pile all characters on one spot.
    textOut(ref, text, dx.isEmpty() ? QList<qreal>{} : advances, options, box, advancedMode);
}

// ---- bitmaps ----

namespace {

// The source-and-destination raster operations QPainter has, for output that cannot be read
// back; others copy the source.
QPainter::CompositionMode ropMode(int code) {
    switch (code) {
    case 0xee: // SRCPAINT
        return QPainter::RasterOp_SourceOrDestination;
    case 0x88: // SRCAND
        return QPainter::RasterOp_SourceAndDestination;
    case 0x66: // SRCINVERT
        return QPainter::RasterOp_SourceXorDestination;
    case 0x44: // SRCERASE
        return QPainter::RasterOp_SourceAndNotDestination;
    case 0x33: // NOTSRCCOPY
        return QPainter::RasterOp_NotSource;
    case 0x11: // NOTSRCERASE
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case 0xbb: // MERGEPAINT
        return QPainter::RasterOp_NotSourceOrDestination;
    case 0x22:
        return QPainter::RasterOp_NotSourceAndDestination;
    case 0x99:
        return QPainter::RasterOp_NotSourceXorDestination;
    case 0xdd:
        return QPainter::RasterOp_SourceOrNotDestination;
    case 0x77:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// A ternary raster operation's code is its truth table: bit (p << 2 | s << 1 | d) of it is
// the result for pattern bit p, source bit s and destination bit d.
bool ropUsesDestination(int code) {
    // Compares the table's entries for d = 1 with those for d = 0. For 0xcc both sides are 0x44,
    // so the destination does not matter; for 0x88 they are 0x44 and 0, so it does.
    return ((code >> 1) & 0x55) != (code & 0x55);
}
bool ropUsesPattern(int code) {
    // The upper four entries are for p = 1, the lower four for p = 0: 0xf0 gives 0x0f against 0
    // and needs the pattern, 0xcc gives 0x0c twice and does not.
    return ((code >> 4) & 0x0f) != (code & 0x0f);
}

} // namespace

bool GdiCanvas::ropUsesSource(int code) {
    // Pairs the entries that differ in the source bit alone. For 0xf0 both sides are 0x30, so no
    // source is needed.
    return ((code >> 2) & 0x33) != (code & 0x33);
}

// Works on all 32 bits at once: each set bit of the code adds the positions where the three inputs
// match that row of the table. Code 0x88 has rows 3 and 7 set, which together are source AND
// destination whatever the pattern. Alpha bits are combined too, so the caller has to set alpha
// afterwards.
quint32 GdiCanvas::ternaryRop(int code, quint32 pattern, quint32 source, quint32 destination) {
    quint32 out = 0;
    for (int i = 0; i < 8; ++i)
        if ((code >> i) & 1)
            out |= ((i & 4) ? pattern : ~pattern) & ((i & 2) ? source : ~source) &
                   ((i & 1) ? destination : ~destination);
    return out;
}

QImage GdiCanvas::decodeBitmap(ByteCursor info, ByteCursor bits, int options,
                               const DibDecoder::Source& source) {
    if (const std::optional<DibHeader> h = DibHeader::read(info); h && h->rle()) {
        // Run-length data can claim a large picture with few bytes. Pixels beyond an allowance per
        // byte count as unearned and are taken from a budget shared by all bitmaps of this canvas.
        // A bitmap that would overdraw it is not decoded, and the image is null.
        const qint64 unearned =
            h->width * h->rows() - PlaybackLimits::MaxRlePixelsPerByte * bits.size();
        if (unearned > PlaybackLimits::MaxUnearnedRlePixels - m_unearnedRlePixels)
            return {};
        // Floored at zero, so that a bitmap with plenty of data does not add to the budget for
        // others.
        m_unearnedRlePixels += std::max<qint64>(unearned, 0);
    }
    return DibDecoder::decode(info, bits, options, source);
}

QImage GdiCanvas::decodePackedBitmap(ByteCursor packed, const DibDecoder::Source& source) {
    // In a packed bitmap the pixel data follows directly on the header and colour table, so the
    // size of these marks where to split. A negative size, or one beyond the data, gives a null
    // image.
    const qsizetype info = DibDecoder::infoSize(packed, source.paletteIndexes != nullptr);
    if (info < 0 || info > packed.size())
        return {};
    return decodeBitmap(packed.sub(0, info), packed.sub(info, packed.size() - info),
                        DibDecoder::Plain, source);
}

QImage GdiCanvas::shrunk(const QImage& image, const QRect& source, QSize size, const QRect& part,
                         int mode) {
    // Each output pixel combines the block of source pixels it stands for: AND keeps black
    // (BLACKONWHITE), OR keeps white (WHITEONBLACK), HALFTONE averages. Blocks are cut to the
    // bitmap, so that all of them together cost at most its pixels.
    QImage out(part.size(), QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    const QImage in = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < part.height(); ++y) {
        const qint64 oy = qint64(part.y()) + y;
        // Each output row takes source rows from oy * H / h up to (oy + 1) * H / h, and at least
        // one. Shrinking 10 rows to 4 gives the borders 0, 2, 5, 7 and 10, so no row is lost or
        // used twice. oy counts from the top of the whole shrunk image, not of part.
        const int y0 = source.top() + int(oy * source.height() / size.height());
        const int y1 =
            std::max(y0 + 1, source.top() + int((oy + 1) * source.height() / size.height()));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < part.width(); ++x) {
            const qint64 ox = qint64(part.x()) + x;
            const int x0 = source.left() + int(ox * source.width() / size.width());
            const int x1 =
                std::max(x0 + 1, source.left() + int((ox + 1) * source.width() / size.width()));
            quint32 all = 0xffffffffu, any = 0;
            qint64 sum[4] = {0, 0, 0, 0}, count = 0;
            // Blocks are counted in the source rectangle, which may reach beyond the bitmap, so
            // they are cut to its rows and columns before any pixel is read.
            for (int sy = std::max(y0, 0); sy < std::min(y1, in.height()); ++sy) {
                const auto* src = reinterpret_cast<const QRgb*>(in.constScanLine(sy));
                for (int sx = std::max(x0, 0); sx < std::min(x1, in.width()); ++sx) {
                    const QRgb p = src[sx];
                    all &= p;
                    any |= p;
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    sum[3] += qAlpha(p);
                    ++count;
                }
            }
            // A block wholly outside the bitmap has nothing to combine and stays transparent.
            // Adding count / 2 before dividing rounds the average to the nearest value: a sum of 5
            // over 2 pixels gives 3.
            if (count == 0)
                line[x] = 0;
            else if (mode == BlackOnWhite)
                line[x] = all;
            else if (mode == WhiteOnBlack)
                line[x] = any;
            else
                line[x] =
                    qRgba(int((sum[0] + count / 2) / count), int((sum[1] + count / 2) / count),
                          int((sum[2] + count / 2) / count), int((sum[3] + count / 2) / count));
        }
    }
    return out;
}

void GdiCanvas::drawDib(const QRectF& dest, ByteCursor info, ByteCursor bits, quint32 usage,
                        const QRectF& source, std::optional<Scans> scans, quint32 rop) {
    DibDecoder::Source dibSource = colorTableSource(usage);
    quint32 startScan = 0;
    // The record may hold just some of the bitmap's rows, beginning at scans->first. A first row
    // beyond the bitmap draws nothing, and this test also keeps the subtraction below from
    // wrapping.
    if (scans) {
        const int rows = DibDecoder::rows(info);
        if (scans->count == 0 || scans->first >= quint32(rows))
            return;
        startScan = scans->first;
        dibSource.scans = int(std::min<quint32>(scans->count, quint32(rows) - startScan));
    }
    const QImage image = decodeBitmap(info, bits, DibDecoder::Plain, dibSource);
    if (image.isNull())
        return;
    // A bottom-up bitmap counts its rows, and the source rectangle, from its bottom edge.
    const double sy = DibDecoder::bottomUp(info)
                          ? double(startScan) + image.height() - source.y() - source.height()
                          : source.y() - startScan;
    // With 100 rows stored bottom-up, a source at y = 10 and 20 high starts at row 100 - 10 - 20 =
    // 70 of the decoded image, whose rows count from the top.
    drawBitmap(dest, image, QRectF(source.x(), sy, source.width(), source.height()), rop);
}

void GdiCanvas::drawBitmap(const QRectF& dest, const QImage& image, const QRectF& source,
                           quint32 rop) {
    const int code = int((rop >> 16) & 0xff);
    // An operation that does not look at the source is left to patBlt, with or without an image.
    // The open path is tested here because patBlt does not test it.
    if (!ropUsesSource(code)) {
        if (!m_inPath)
            patBlt(dest, rop);
        return;
    }
    // An operation on a source that the record does not hold (or that cannot be read) fails,
    // as GDI's does, and draws nothing.
    drawBitmap(QPolygonF{dest.topLeft(), dest.topRight(), dest.bottomLeft()}, image, source, rop);
}

void GdiCanvas::copyWithin(const QRectF& dest, const QRectF& source, quint32 rop) {
    // The source is the picture being painted, so the output must be an image that can be read.
    QPaintDevice* device = m_painter.device();
    if (m_inPath || !device || device->devType() != QInternal::Image)
        return;
    const QImage& picture = *static_cast<const QImage*>(device);
    // The source's corners in the picture's pixels; what lies beyond the picture is not there.
    const QPointF origin = map(source.topLeft());
    // The sides are measured after mapping and keep their signs, so a mirrored source stays
    // mirrored in the rectangle made from them.
    const QPointF across = map(source.topRight()) - origin,
                  down = map(source.bottomLeft()) - origin;
    const QRectF pixels(origin, QSizeF(across.x() + down.x(), across.y() + down.y()));
    const auto place =
        placement(QPolygonF{dest.topLeft(), dest.topRight(), dest.bottomLeft()}, pixels);
    const QRect box = place ? visibleBox(place->mapRect(pixels.normalized())) : QRect();
    QRect area = pixels.normalized().toAlignedRect() & picture.rect();
    if (box.isEmpty() || area.isEmpty())
        return;
    // A source much larger than what shows (a small part of a picture drawn, or a huge source
    // shrunk into a few pixels) is copied only where it lands on visible output pixels, with
    // two output pixels more around them for rounding and for the stretch mode's blocks.
    if (qint64(area.width()) * area.height() > 4 * qint64(box.width()) * box.height() + 65536)
        area &= place->inverted().mapRect(QRectF(box.adjusted(-2, -2, 2, 2))).toAlignedRect();
    if (area.isEmpty())
        return;
    // underWhite makes a copy first, so an overlapping source and destination do not read pixels
    // already drawn. The copy starts at area's corner, hence the shift of the source rectangle.
    drawBitmap(dest, underWhite(picture, area), pixels.translated(-area.topLeft()), rop);
}

// Finds the map from bitmap pixels to output pixels that takes the source rectangle's top left,
// top right and bottom left to the three corners. With a source of 10 x 10 at the origin and
// corners at (100, 50), (120, 50) and (100, 80), the scales are 2 and 3, and (5, 5) goes to (110,
// 65). Negative sides mirror.
std::optional<QTransform> GdiCanvas::placement(const QPolygonF& corners,
                                               const QRectF& source) const {
    if (corners.size() != 3 || source.width() == 0 || source.height() == 0)
        return std::nullopt;
    const QPointF p0 = map(corners[0]), p1 = map(corners[1]), p2 = map(corners[2]);
    const double m11 = (p1.x() - p0.x()) / source.width(), m12 = (p1.y() - p0.y()) / source.width();
    const double m21 = (p2.x() - p0.x()) / source.height(),
                 m22 = (p2.y() - p0.y()) / source.height();
    const QTransform place(m11, m12, m21, m22, p0.x() - m11 * source.x() - m21 * source.y(),
                           p0.y() - m12 * source.x() - m22 * source.y());
    // A source rectangle that is not a number, or one so small or far that the map overflows,
    // places nothing.
    for (double v : {place.m11(), place.m12(), place.m21(), place.m22(), place.dx(), place.dy()})
        if (!std::isfinite(v))
            return std::nullopt;
    // A destination that rounds to a line or a point has no inverse, which callers need to find
    // the visible source pixels; such a bitmap is not drawn.
    if (!place.isInvertible())
        return std::nullopt;
    return place;
}

void GdiCanvas::drawBitmap(const QPolygonF& corners, const QImage& image, const QRectF& source,
                           quint32 rop) {
    const auto place = placement(corners, source);
    if (m_inPath || image.isNull() || !place)
        return;
    const int code = int((rop >> 16) & 0xff);
    // Shrinking an upright bitmap follows the stretch mode; COLORONCOLOR (and any stretch)
    // picks the nearest source pixel.
    const int mode = m_state.stretchMode;
    constexpr double Far = 1 << 29; // source rectangles beyond are never shrunk
    if ((mode == BlackOnWhite || mode == WhiteOnBlack || mode == Halftone) && place->m12() == 0 &&
        place->m21() == 0 && QRectF(-Far, -Far, 2 * Far, 2 * Far).contains(source.normalized())) {
        const double w = std::abs(place->m11()) * std::abs(source.width()),
                     h = std::abs(place->m22()) * std::abs(source.height());
        const QRect whole = source.normalized().toRect();
        // At least one direction shrinks, and neither falls below half a pixel.
        if ((w < whole.width() || h < whole.height()) && w >= 0.5 && h >= 0.5) {
            // A direction that does not shrink keeps the source's pixel count. 100 x 10 drawn at
            // 25 x 40 is first reduced to 25 x 10, and the painter then stretches the height by
            // nearest pixel.
            const QSize size(std::min(whole.width(), std::max(1, int(std::lround(w)))),
                             std::min(whole.height(), std::max(1, int(std::lround(h)))));
            // The shrunk pixels take the source's place, mirrored as it was.
            const double sx = source.width() < 0 ? -1 : 1, sy = source.height() < 0 ? -1 : 1;
            const auto shrunkPlace =
                placement(corners, QRectF(sx < 0 ? size.width() : 0, sy < 0 ? size.height() : 0,
                                          sx * size.width(), sy * size.height()));
            if (!shrunkPlace)
                return;
            // Of the shrunk image only the pixels that land on visible output pixels are
            // computed (and one more around them, for rounding): the rectangles may claim far
            // more.
            const QRect box = visibleBox(shrunkPlace->mapRect(QRectF(QPointF(0, 0), size)));
            if (box.isEmpty())
                return;
            const QRect part = shrunkPlace->inverted()
                                   .mapRect(QRectF(box))
                                   .toAlignedRect()
                                   .adjusted(-1, -1, 1, 1) &
                               QRect(QPoint(0, 0), size);
            const QImage pixels =
                part.isEmpty() ? QImage() : shrunk(image, whole, size, part, mode);
            if (pixels.isNull())
                return;
            // pixels starts at part's corner, so it is moved there first and then placed like the
            // whole shrunk image.
            drawPlaced(pixels, QTransform::fromTranslate(part.x(), part.y()) * *shrunkPlace,
                       QRectF(pixels.rect()), code);
            return;
        }
    }
    drawPlaced(image, *place, source.normalized(), code);
}

// place maps bitmap pixels to output pixels and from is the part of the bitmap to show. opacity
// counts for the plain copy, code 0xcc, alone.
void GdiCanvas::drawPlaced(const QImage& image, const QTransform& place, const QRectF& from,
                           int code, double opacity) {
    // The bitmap has no pixels beyond its edges, and only the part of it that can show is
    // computed: a bitmap drawn large into a small image never costs its drawn size.
    const QRectF area = from & QRectF(image.rect());
    if (area.isEmpty())
        return;
    const QRect box = visibleBox(place.mapRect(area));
    if (box.isEmpty())
        return;
    // The plain copy needs no look at the destination, so the painter does it directly, on any
    // output, and transparent pixels leave what is beneath.
    if (code == 0xcc) {
        m_painter.save();
        m_painter.setTransform(place);
        m_painter.setOpacity(opacity);
        m_painter.drawImage(area, image, area);
        m_painter.restore();
        return;
    }
    const auto withQtMode = [&] {
        m_painter.save();
        m_painter.setTransform(place);
        m_painter.setCompositionMode(ropMode(code));
        m_painter.drawImage(area, image, area);
        m_painter.restore();
    };
    // An output that cannot be read back (rasterOp) needs no layer of the bitmap's pixels.
    const QPaintDevice* device = m_painter.device();
    if (ropUsesDestination(code) && (!device || device->devType() != QInternal::Image)) {
        withQtMode();
        return;
    }
    // The bitmap is first brought to output pixels on a transparent layer, so that rasterOp can
    // combine it one for one with what lies there. Pixels the bitmap does not cover keep alpha 0,
    // which rasterOp takes as untouched.
    QImage layer(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setTransform(place * QTransform::fromTranslate(-box.x(), -box.y()));
        p.drawImage(area, image, area);
    }
    if (!rasterOp(box, &layer, code))
        withQtMode();
}

// Combines pattern, source and destination pixel by pixel over box. source, if given, must be as
// large as box as passed in. False means just that the output cannot be read back and the caller
// has to find another way; true also covers an empty box or a failed allocation, where nothing is
// drawn.
bool GdiCanvas::rasterOp(QRect box, const QImage* source, int code) {
    // The destination is read back from the image being painted; other outputs cannot be.
    QPaintDevice* device = m_painter.device();
    if (ropUsesDestination(code) && (!device || device->devType() != QInternal::Image))
        return false;
    const QPoint origin = box.topLeft();
    box &= visibleArea();
    if (box.isEmpty())
        return true;
    QImage destination;
    if (ropUsesDestination(code))
        destination = underWhite(*static_cast<QImage*>(device), box);
    QImage pattern;
    if (ropUsesPattern(code)) {
        // A pattern's gaps (hatches, monochrome bits) take the background colour.
        pattern = QImage(box.size(), QImage::Format_RGB32);
        pattern.fill(color(m_state.bkColor));
        QPainter p(&pattern);
        // The pattern image starts at box's corner, so the origin is moved back by that much to
        // keep the brush aligned with the output, as in fillDevice.
        p.setBrushOrigin(-box.topLeft());
        if (m_state.brush->kind != Brush::Kind::Null)
            p.fillRect(pattern.rect(), qtBrush(*m_state.brush, box));
    }
    QImage out(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull() || (ropUsesDestination(code) && destination.isNull()) ||
        (ropUsesPattern(code) && pattern.isNull()))
        return true;
    // source counts from the corner of the box before it was cut to the visible area. A box
    // starting at -5 and cut to 0 starts reading at column 5.
    const QPoint shift = box.topLeft() - origin;
    for (int y = 0; y < box.height(); ++y) {
        const auto* s =
            source ? reinterpret_cast<const QRgb*>(source->constScanLine(y + shift.y())) + shift.x()
                   : nullptr;
        const auto* d = destination.isNull()
                            ? nullptr
                            : reinterpret_cast<const QRgb*>(destination.constScanLine(y));
        const auto* p =
            pattern.isNull() ? nullptr : reinterpret_cast<const QRgb*>(pattern.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < box.width(); ++x) {
            // Pixels the source does not cover (outside it, or left out by its mask) stay.
            if (s && qAlpha(s[x]) == 0) {
                line[x] = 0;
                continue;
            }
            // The operation has mixed the alpha bits as well, so the result is made opaque here.
            line[x] = 0xff000000u | ternaryRop(code, p ? p[x] : 0, s ? s[x] : 0, d ? d[x] : 0);
        }
    }
    m_painter.save();
    m_painter.setTransform(QTransform());
    // SourceOver lets the pixels set to 0 above leave the output as it was, and the painter's clip
    // still applies, since box is just the clip's bounding rectangle.
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.drawImage(box.topLeft(), out);
    m_painter.restore();
    return true;
}

// Reads transparent pixels as white, the same ground that onWhite puts under drawings, so both
// ways of applying a raster operation agree. The result is a copy of its own.
QImage GdiCanvas::underWhite(const QImage& image, QRect box) {
    if (!image.hasAlphaChannel())
        return image.copy(box).convertToFormat(QImage::Format_RGB32);
    QImage out(box.size(), QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(Qt::white);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPoint(0, 0), image, box);
    return out;
}

// The bounding rectangle of the clip, cut to the output. Pixels in it may still be clipped away,
// so it serves to limit work and does not replace the painter's clip.
QRect GdiCanvas::visibleArea() const {
    QRect area = (m_state.clip ? *m_state.clip & m_baseClip : m_baseClip).boundingRect();
    if (const QPaintDevice* device = m_painter.device())
        area &= QRect(0, 0, device->width(), device->height());
    return area;
}

// The cut is made in floating point before the change to int, so a huge rectangle cannot overflow.
// Rounding outwards may step past the visible area again, hence the second cut. Numbers that are
// not finite give an empty box.
QRect GdiCanvas::visibleBox(const QRectF& device) const {
    for (double v : {device.left(), device.top(), device.right(), device.bottom()})
        if (!std::isfinite(v))
            return {};
    const QRect visible = visibleArea();
    const QRectF inside = device.normalized() & QRectF(visible);
    return inside.isEmpty() ? QRect() : inside.toAlignedRect() & visible;
}

QImage GdiCanvas::maskedImage(const QImage& image, const QImage& mask, QPointF shift,
                              bool whereSet) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // Offsets beyond any image leave every pixel outside the mask.
    constexpr double Far = 1 << 30;
    const bool near = std::isfinite(shift.x()) && std::isfinite(shift.y()) &&
                      std::abs(shift.x()) < Far && std::abs(shift.y()) < Far;
    const qint64 dx = near ? qint64(std::lround(shift.x())) : 0;
    const qint64 dy = near ? qint64(std::lround(shift.y())) : 0;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const qint64 my = y + dy;
        for (int x = 0; x < out.width(); ++x) {
            const qint64 mx = x + dx;
            // Places beyond the mask count as 0 bits, so with whereSet true they are cleared and
            // with false they are kept. The range is tested before the pixel is read.
            const bool set = near && mx >= 0 && my >= 0 && mx < mask.width() &&
                             my < mask.height() && qGray(mask.pixel(int(mx), int(my))) >= 128;
            if (set != whereSet)
                line[x] = 0;
        }
    }
    return out;
}

void GdiCanvas::maskedBitmap(const QRectF& dest, const QImage& image, const QRectF& source,
                             const QImage& mask, QPointF maskOrigin, quint32 rop4) {
    // Where the mask's bit is 1 the low three bytes of the code apply, where it is 0 the top
    // byte.
    if (m_inPath || image.isNull())
        return;
    // Leads from a pixel of the image to its place in the mask. With the source at x = 10 and the
    // mask's origin at 0 it is -10, so image column 12 looks at mask column 2.
    const QPointF shift = maskOrigin - source.topLeft();
    // Two passes, one for each value of the mask's bit. In each, the pixels of the other kind are
    // transparent, and drawing leaves the output alone there, so the passes do not disturb each
    // other.
    for (bool set : {false, true}) {
        // With 0xAACC0020 the set pixels get 0xcc, a plain copy, and the clear ones 0xaa, which
        // keeps the destination and is skipped.
        const int code = int(set ? (rop4 >> 16) & 0xff : (rop4 >> 24) & 0xff);
        if (code == 0xaa) // the destination as it is
            continue;
        drawBitmap(QPolygonF{dest.topLeft(), dest.topRight(), dest.bottomLeft()},
                   maskedImage(image, mask, shift, set), source, quint32(code) << 16);
    }
}

void GdiCanvas::maskedBlank(const QRectF& dest, const QImage& mask, QPointF maskOrigin,
                            quint32 rop4) {
    // There is no bitmap, so a white source as large as the destination, in logical units, stands
    // in for it. The signs are dropped because placement takes any mirroring from the corners.
    const QRectF source(0, 0, std::abs(dest.width()), std::abs(dest.height()));
    const auto place =
        placement(QPolygonF{dest.topLeft(), dest.topRight(), dest.bottomLeft()}, source);
    if (m_inPath || mask.isNull() || !place)
        return;
    // The white source is as large as the destination claims; it is made only over the output
    // pixels that show, each taking the mask's bit for the source pixel under its centre.
    const QRect box = visibleBox(place->mapRect(source));
    if (box.isEmpty())
        return;
    // Each output pixel ends up white in one of the two layers, by its mask bit, or transparent in
    // both if it lies outside the source. Each layer is then drawn with its own code.
    QImage layers[2] = {QImage(box.size(), QImage::Format_ARGB32_Premultiplied),
                        QImage(box.size(), QImage::Format_ARGB32_Premultiplied)};
    if (layers[0].isNull() || layers[1].isNull())
        return;
    constexpr double Far = 1 << 30; // a mask beyond any source leaves every bit clear
    const bool near = std::isfinite(maskOrigin.x()) && std::isfinite(maskOrigin.y()) &&
                      std::abs(maskOrigin.x()) < Far && std::abs(maskOrigin.y()) < Far;
    const qint64 dx = near ? qint64(std::lround(maskOrigin.x())) : 0;
    const qint64 dy = near ? qint64(std::lround(maskOrigin.y())) : 0;
    const QTransform back = place->inverted();
    for (int y = 0; y < box.height(); ++y) {
        auto* clear = reinterpret_cast<QRgb*>(layers[0].scanLine(y));
        auto* set = reinterpret_cast<QRgb*>(layers[1].scanLine(y));
        for (int x = 0; x < box.width(); ++x) {
            const QPointF at = back.map(QPointF(box.x() + x + 0.5, box.y() + y + 0.5));
            clear[x] = set[x] = 0;
            if (!source.contains(at))
                continue;
            const qint64 mx = qint64(std::floor(at.x())) + dx, my = qint64(std::floor(at.y())) + dy;
            const bool bit = near && mx >= 0 && my >= 0 && mx < mask.width() &&
                             my < mask.height() && qGray(mask.pixel(int(mx), int(my))) >= 128;
            (bit ? set : clear)[x] = 0xffffffffu;
        }
    }
    for (bool whereSet : {false, true}) {
        const int code = int(whereSet ? (rop4 >> 16) & 0xff : (rop4 >> 24) & 0xff);
        if (code == 0xaa) // the destination as it is
            continue;
        const QImage& layer = layers[whereSet];
        // False comes back when the output cannot be read; the layer is then painted with the
        // nearest mode the painter has.
        if (rasterOp(box, &layer, code))
            continue;
        m_painter.save();
        m_painter.setTransform(QTransform());
        m_painter.setCompositionMode(code == 0xcc ? QPainter::CompositionMode_SourceOver
                                                  : ropMode(code));
        m_painter.drawImage(box.topLeft(), layer);
        m_painter.restore();
    }
}

void GdiCanvas::blendBitmap(const QRectF& dest, const QImage& image, const QRectF& source,
                            double opacity) {
    const auto place =
        placement(QPolygonF{dest.topLeft(), dest.topRight(), dest.bottomLeft()}, source);
    // The negated test refuses NaN as well as zero and negative opacity; values above 1 are cut to
    // 1 below.
    if (m_inPath || image.isNull() || !place || !(opacity > 0))
        return;
    drawPlaced(image, *place, source.normalized(), 0xcc, std::min(opacity, 1.0));
}

// ---- paths ----

void GdiCanvas::beginPath() {
    // Drops whatever an earlier path left behind. From here to the end of the path, shapes are
    // collected by draw in device pixels, so a later change of transform does not move them.
    m_path = QPainterPath();
    m_inPath = true;
}

void GdiCanvas::abortPath() {
    m_path = QPainterPath();
    m_inPath = false;
}

void GdiCanvas::closeFigure() {
    if (m_inPath)
        m_path.closeSubpath();
}

void GdiCanvas::fillPath() {
    // Closes the path before painting. Brush, fill mode and raster operation are those in force
    // now, not those at the time the shapes were added. The path is used up and emptied.
    m_inPath = false;
    m_path.setFillRule(m_state.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    fillDevice(m_path, *m_state.brush);
    m_path = QPainterPath();
}

void GdiCanvas::strokePath() {
    m_inPath = false;
    strokeDevice(m_path);
    m_path = QPainterPath();
}

void GdiCanvas::strokeAndFillPath() {
    m_inPath = false;
    m_path.setFillRule(m_state.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    // Filled first, so that the inner half of the outline is not painted over.
    fillDevice(m_path, *m_state.brush);
    strokeDevice(m_path);
    m_path = QPainterPath();
}

void GdiCanvas::flattenPath() {
    // Qt flattens a curve into at most FlattenedPointsPerCurve points.
    qint64 estimate = 0;
    for (int i = 0; i < m_path.elementCount(); ++i)
        estimate += m_path.elementAt(i).isCurveTo() ? FlattenedPointsPerCurve : 1;
    // A path whose estimate is over the limit is left with its curves, which still draw correctly.
    if (estimate > PlaybackLimits::MaxPathElements)
        return;
    // The new path does not take over the fill rule; fillPath, strokeAndFillPath and
    // selectClipPath set it from the state before they use the path.
    QPainterPath flat;
    for (const QPolygonF& poly : m_path.toSubpathPolygons())
        flat.addPolygon(poly);
    m_path = flat;
}

void GdiCanvas::widenPath() {
    if (nullPen())
        return;
    // Widening a path multiplies its elements, and a file can widen it again and again.
    if (qint64(m_path.elementCount()) * WidenedElementsPerElement > PlaybackLimits::MaxPathElements)
        return;
    QPen pen = qtPen();
    // At least one pixel, since a thinner outline could fall between pixels and fill nothing. It
    // is worked out from the selected pen, because qtPen gives its thin pens the width 0.
    const double width = std::max(1.0, m_state.pen->width * scale());
    QPainterPath path = m_path;
    if (pen.style() != Qt::SolidLine) {
        // Only dashes that can reach the output are widened; a miter reaches out a width.
        QList<qreal> dashes = pen.dashPattern();
        // Qt's dash lengths are in pen widths and dashesWithin expects pixels: 3 on a 4-pixel pen
        // is 12.
        for (qreal& d : dashes)
            d *= width;
        const double reach = 2 * width + 2;
        path = dashesWithin(m_path, dashes,
                            QRectF(visibleArea()).adjusted(-reach, -reach, reach, reach));
        // The path is already cut into dashes; a pen that still had its pattern would dash them
        // again.
        pen.setStyle(Qt::SolidLine);
    }
    QPainterPathStroker stroker(pen);
    stroker.setWidth(width);
    m_path = stroker.createStroke(path);
}

void GdiCanvas::selectClipPath(int mode) {
    m_inPath = false;
    m_path.setFillRule(m_state.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    // Only the part of the path over the device can clip anything, and a region made from a
    // polygon costs time for every row the polygon spans: a path reaching far beyond the device
    // (a damaged file) is cut to it first.
    QPainterPath clip = m_path;
    const QRectF device = QRectF(m_baseClip.boundingRect()).adjusted(-1, -1, 1, 1);
    // A path that fits within the device is used as it is; cutting takes a full path intersection
    // and is kept for those that do not. The margin of one pixel keeps edges on the border whole.
    if (!device.contains(clip.controlPointRect())) {
        QPainterPath deviceArea;
        deviceArea.addRect(device);
        clip = clip.intersected(deviceArea);
    }
    const QRegion region(clip.toFillPolygon().toPolygon(), clip.fillRule());
    combineClip(region, mode);
    m_path = QPainterPath();
}

// ---- clipping ----

void GdiCanvas::applyClip() {
    const QRegion region = m_state.clip ? *m_state.clip & m_baseClip : m_baseClip;
    const qint64 rects = region.rectCount();
    spendClipWork(rects + (m_state.clip ? m_state.clip->rectCount() : 0));
    // Qt's raster engine sets aside room for every rectangle of a clip region on every row the
    // region spans: a finer clip than that (gigabytes for a grid of single pixels) ends the
    // picture, and nothing more is drawn.
    if (rects * region.boundingRect().height() > PlaybackLimits::MaxClipRegionSpans) {
        m_exhausted = true;
        m_painter.setClipRegion(QRegion());
        return;
    }
    m_painter.setClipRegion(region);
}

// The sum runs over the canvas's whole life, and once it passes the limit m_exhausted stays set.
// Nothing is stopped here; this just raises the flag.
void GdiCanvas::spendClipWork(qint64 rects) {
    m_clipWork += rects;
    if (m_clipWork > PlaybackLimits::MaxClipWork)
        m_exhausted = true;
}

// nullopt stands for no clip of the records' own, which leaves the base clip. That is not the same
// as an empty region, which hides everything.
void GdiCanvas::setClip(std::optional<QRegion> region) {
    m_state.clip = std::move(region);
    applyClip();
}

void GdiCanvas::combineClip(const QRegion& region, int mode) {
    // Without a clip the combination starts from the whole region, so excluding a rectangle leaves
    // all the rest visible.
    QRegion current = m_state.clip ? *m_state.clip : wholeRegion();
    QRegion operand = region;
    // Combining regions can multiply their rectangles, and a file can combine again and again:
    // beyond a few thousand, both are cut to the output first, which keeps all that can show.
    if (qint64(current.rectCount()) * operand.rectCount() > PlaybackLimits::MaxClipRects) {
        current &= wholeRegion();
        operand &= wholeRegion();
    }
    // Counted before combining and on the regions as cut above, so this is the work about to be
    // done. setClip adds the cost of applying the result.
    spendClipWork(qint64(current.rectCount()) + operand.rectCount());
    switch (mode) {
    case RGN_AND:
        setClip(current & operand);
        break;
    case RGN_OR:
        setClip(current | operand);
        break;
    case RGN_XOR:
        setClip(current ^ operand);
        break;
    case RGN_DIFF:
        setClip(current - operand);
        break;
    case RGN_COPY:
        setClip(operand);
        break;
    default:
        break;
    }
}

void GdiCanvas::intersectClipRect(const QRectF& box) {
    // Two opposite corners are mapped and rounded, so the result is an upright rectangle of whole
    // pixels, and rectangles that share an edge in logical units share it here too.
    const QRectF d = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
    combineClip(QRegion(d.toRect()), RGN_AND);
}

void GdiCanvas::excludeClipRect(const QRectF& box) {
    const QRectF d = QRectF(map(box.topLeft()), map(box.bottomRight())).normalized();
    combineClip(QRegion(d.toRect()), RGN_DIFF);
}

void GdiCanvas::selectClipRegion(const std::optional<QRegion>& deviceRegion, int mode) {
    // No region together with the copy mode removes the clip. With any other mode there is nothing
    // to combine and the clip stays.
    if (!deviceRegion) {
        if (mode == RGN_COPY)
            setClip(std::nullopt);
        return;
    }
    combineClip(regionFromDevice(*deviceRegion), mode);
}

const GdiCanvas::Region* GdiCanvas::regionObject(quint32 index) const {
    const Object* o = object(index);
    return o ? std::get_if<Region>(o) : nullptr;
}

// Replaces the clip by the region object. An index that does not name a region removes the clip.
void GdiCanvas::selectClipObject(quint32 index) {
    if (const Region* region = regionObject(index))
        combineClip(regionFromDevice(region->area), RGN_COPY);
    else
        setClip(std::nullopt);
}

void GdiCanvas::offsetClip(QPointF d) {
    if (!m_state.clip)
        return;
    // An offset is a distance, so the mapped origin is subtracted to take out the transform's
    // shift: at scale 2, an offset of 5 moves the clip by 10 pixels wherever the picture stands.
    // The regions in saved states are copies and do not move.
    const QPointF o = m_transform.map(d) - m_transform.map(QPointF(0, 0));
    m_state.clip->translate(qRound(clampCoord(o.x())), qRound(clampCoord(o.y())));
    applyClip();
}
