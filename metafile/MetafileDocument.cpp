// SPDX-License-Identifier: LGPL-2.1-or-later
#include "metafile/MetafileDocument.h"

#include "base/ByteCursor.h"
#include "base/PictureLimits.h"
#include "base/QuilloError.h"
#include "base/RegularFile.h"
#include "metafile/EmfPlayer.h"
#include "metafile/PlaybackLimits.h"
#include "metafile/WmfPlayer.h"

#include <QFile>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace {

// Turns the bytes of an EMF or WMF file into a document that can be played. The factories collect
// the bytes under a size limit and hand them to the constructor, which picks the parser from the
// first value. Each parser checks the header before it stores the record offset, object count,
// natural size and the frame or window. A failed check throws out of the constructor, so no
// half-parsed document exists. Playback then passes the document to the player of its format. The
// one state that documents share is the play watcher.
constexpr quint32 EmfSignature = 0x464D4520; // " EMF"
constexpr quint32 PlaceableKey = 0x9AC6CDD7;
// Devices are read in pieces of this size, so that a stream is refused once it passes the limit
// instead of after it has been swallowed whole.
constexpr qint64 ReadChunk = qint64(1) << 20;
// How long a sequential device may keep the reader waiting for more bytes.
constexpr int ReadWaitMs = 30000;

// Neither this nor u16At checks bounds, so the caller must test the length first, as formatOf
// does.
quint32 u32At(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.data() + at);
}
quint16 u16At(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

QuilloError tooLarge(qint64 width, qint64 height) {
    return QuilloError(
        QStringLiteral("The metafile is too large (%1 x %2)").arg(width).arg(height));
}

// The natural size only tells how large the picture is meant to be; pixels are allocated for it
// only where it is drawn at that size (requireDrawableAtNaturalSize).
QSize checkedSize(double width, double height) {
    // Must come before the comparisons: NaN compares false with everything and would reach the int
    // conversion.
    if (!std::isfinite(width) || !std::isfinite(height))
        throw QuilloError(QStringLiteral("The metafile's size is invalid"));
    // A mirrored picture has a negative extent but still a size, so the sign is dropped here. An
    // extent of 0.4 rounds to 0 and counts as empty.
    const double w = std::round(std::abs(width)), h = std::round(std::abs(height));
    if (w < 1 || h < 1)
        throw QuilloError(QStringLiteral("The metafile is empty"));
    // The cap of 1e18 applies to the message only: it keeps llround within the range of qint64.
    if (w > PlaybackLimits::MaxNaturalDimension || h > PlaybackLimits::MaxNaturalDimension)
        throw tooLarge(std::llround(std::min(w, 1e18)), std::llround(std::min(h, 1e18)));
    return QSize(int(w), int(h));
}

double logicalUnitsPerInch(int mapMode) {
    switch (mapMode) {
    case 2:
        return 254; // 0.1 mm
    case 3:
        return 2540; // 0.01 mm
    case 4:
        return 100;
    case 5:
        return 1000;
    case 6:
        return 1440;
    // With 96 units to the inch, the conversion to 96 pixels per inch leaves the extent unchanged.
    default:
        return 96; // pixels, or units the picture defines for itself
    }
}

} // namespace

MetafileDocument::MetafileDocument(QByteArray bytes) : m_bytes(std::move(bytes)) {
    // Reads m_bytes, since the parameter has been moved from.
    ByteCursor c(m_bytes);
    const quint32 first = c.u32();
    if (!c.ok())
        throw QuilloError(QStringLiteral("The metafile is truncated"));
    // An EMF file starts with the 32-bit record type 1. A plain WMF header cannot be mistaken for
    // it: its 16-bit type 1 and header length 9 read together as 0x00090001.
    if (first == 1) {
        m_format = Format::Emf;
        parseEmf();
    } else {
        m_format = Format::Wmf;
        parseWmf();
    }
}

void MetafileDocument::parseEmf() {
    ByteCursor c(m_bytes);
    c.u32(); // type
    const quint32 size = c.u32();
    c.skip(16); // bounds
    const qint32 fl = c.i32(), ft = c.i32(), fr = c.i32(), fb = c.i32();
    const quint32 signature = c.u32();
    c.u32(); // version
    c.u32(); // bytes
    c.u32(); // records
    const quint16 handles = c.u16();
    c.u16();
    c.skip(12); // description, palette entries
    const qint32 devW = c.i32(), devH = c.i32(), mmW = c.i32(), mmH = c.i32();
    // One check covers all the reads above, so no value may be used before it.
    if (!c.ok() || signature != EmfSignature)
        throw QuilloError(QStringLiteral("Not a valid enhanced metafile"));
    // The size becomes the offset of the first record after the header, so it must cover the fixed
    // 88 bytes, stay within the file and keep the records on four-byte boundaries.
    if (size < 88 || size > quint32(m_bytes.size()) || size % 4)
        throw QuilloError(QStringLiteral("The metafile header is invalid"));
    // The millimetres are divisors below, and the pixel counts must be positive for a usable
    // scale.
    if (devW <= 0 || devH <= 0 || mmW <= 0 || mmH <= 0)
        throw QuilloError(QStringLiteral("The metafile header is invalid"));
    m_recordsOffset = size;
    m_objectCount = handles;
    m_pixelsPerMm = QSizeF(double(devW) / mmW, double(devH) / mmH);
    // The frame is in hundredths of a millimetre. A width of 10000 on a device of 1920 pixels and
    // 480 mm gives 10000 * 1920 / 48000 = 400 pixels. Converting to double before subtracting
    // avoids integer overflow.
    const double w = (double(fr) - fl) * devW / (double(mmW) * 100);
    const double h = (double(fb) - ft) * devH / (double(mmH) * 100);
    m_naturalSize = checkedSize(w, h);
    m_frame = QRectF(double(fl) * devW / (double(mmW) * 100),
                     double(ft) * devH / (double(mmH) * 100), w, h);
}

void MetafileDocument::parseWmf() {
    ByteCursor c(m_bytes);
    qsizetype offset = 0;
    bool placeable = false;
    QRectF box;
    int inch = 0;
    if (c.u32() == PlaceableKey) {
        placeable = true;
        c.u16(); // handle
        const qint16 l = c.i16(), t = c.i16(), r = c.i16(), b = c.i16();
        inch = c.u16();
        // The units per inch divide the box below, so zero is refused.
        if (!c.ok() || inch == 0)
            throw QuilloError(QStringLiteral("The metafile header is invalid"));
        box = QRectF(QPointF(l, t), QPointF(r, b));
        // The placeable header takes 22 bytes: the 16 read so far, then a reserved field and a
        // checksum, which are not examined.
        offset = 22;
    }
    ByteCursor h = ByteCursor(m_bytes).sub(offset, 18);
    const quint16 type = h.u16(), headerWords = h.u16();
    h.u16(); // version
    h.u32(); // size
    const quint16 objects = h.u16();
    if (!h.ok() || (type != 1 && type != 2) || headerWords != 9)
        throw QuilloError(QStringLiteral("Not a valid Windows metafile"));
    m_recordsOffset = offset + 18;
    m_objectCount = objects;

    if (placeable) {
        // A box 2880 units wide at 1440 units per inch is 2 inches, or 192 pixels.
        m_naturalSize = checkedSize(box.width() / inch * 96, box.height() / inch * 96);
        m_window = box;
    }

    // The window the records set; a picture without a placeable header takes its size from it.
    ByteCursor r(m_bytes);
    r.seek(m_recordsOffset);
    int mapMode = 1;
    std::optional<QPointF> org;
    std::optional<QSizeF> ext;
    // A record needs at least 6 bytes, for its size and function.
    while (r.remaining() >= 6) {
        const qsizetype start = r.pos();
        const quint32 words = r.u32();
        const quint16 function = r.u16();
        // The size counts 16-bit words and includes its own three-word head. Refusing less than 3
        // guarantees that every pass moves forward, and widening to 64 bits keeps the doubling
        // from overflowing.
        if (words < 3 || qint64(words) * 2 > r.size() - start || function == 0)
            break;
        // The last map mode seen before the loop ends counts, whereas the first origin and the
        // first extent are kept.
        if (function == 0x0103 && words >= 4) {
            mapMode = r.i16();
        } else if (function == 0x020B && words >= 5 && !org) {
            // WMF stores these parameters in reverse order, y before x.
            const qint16 y = r.i16(), x = r.i16();
            org = QPointF(x, y);
        } else if (function == 0x020C && words >= 5 && !ext) {
            const qint16 y = r.i16(), x = r.i16();
            ext = QSizeF(x, y);
        }
        // Seeks from the record's start, so parameters left unread do not matter.
        r.seek(start + qsizetype(words) * 2);
        if (org && ext)
            break;
    }
    if (!placeable) {
        if (!ext || ext->width() == 0 || ext->height() == 0)
            throw QuilloError(QStringLiteral("The metafile does not tell its size"));
        // In map mode 2, an extent of 508 units gives 508 / 254 * 96 = 192 pixels.
        const double perInch = logicalUnitsPerInch(mapMode);
        m_naturalSize = checkedSize(ext->width() / perInch * 96, ext->height() / perInch * 96);
        m_window = QRectF(org.value_or(QPointF(0, 0)), *ext);
    } else if (ext && ext->width() != 0 && ext->height() != 0) {
        m_window = QRectF(org.value_or(QPointF(0, 0)), *ext);
    }
}

std::optional<MetafileDocument::Format> MetafileDocument::formatOf(QByteArrayView head) {
    if (head.size() >= 4 && u32At(head, 0) == PlaceableKey)
        return Format::Wmf;
    // The signature lies at byte 40, after type, size, bounds and frame, hence the 44 bytes
    // needed.
    if (head.size() >= 44 && u32At(head, 0) == 1 && u32At(head, 40) == EmfSignature)
        return Format::Emf;
    // A plain WMF header: memory or disk metafile, nine words long, version 1 or 3.
    if (head.size() >= 6 && (u16At(head, 0) == 1 || u16At(head, 0) == 2) && u16At(head, 2) == 9 &&
        (u16At(head, 4) == 0x0100 || u16At(head, 4) == 0x0300))
        return Format::Wmf;
    return std::nullopt;
}

bool MetafileDocument::drawableAtNaturalSize() const {
    return PictureLimits::within(m_naturalSize);
}

void MetafileDocument::requireDrawableAtNaturalSize() const {
    if (!drawableAtNaturalSize())
        throw tooLarge(m_naturalSize.width(), m_naturalSize.height());
}

MetafileDocument MetafileDocument::fromFile(const QString& path) {
    QFile file(path);
    try {
        openRegularFile(file);
    } catch (const QuilloError& error) {
        // Only a failure to open is given the path; errors from reading or parsing pass through
        // unchanged.
        throw QuilloError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, error.message()));
    }
    return fromDevice(file);
}

MetafileDocument MetafileDocument::fromDevice(QIODevice& device) {
    const auto oversized = [] { return QuilloError(QStringLiteral("The metafile is too large")); };
    if (!device.isReadable())
        throw QuilloError(QStringLiteral("The metafile cannot be read"));
    if (!device.isSequential() && device.size() - device.pos() > PictureLimits::MaxMetafileBytes)
        throw oversized();
    QByteArray bytes;
    for (;;) {
        // One byte over the limit is allowed in, which is how an oversized stream is noticed. The
        // check after appending throws at that point, so room never falls below 1.
        const qint64 room = PictureLimits::MaxMetafileBytes + 1 - bytes.size();
        // A file or buffer says what is left: a small picture is not read into a buffer of a
        // whole chunk.
        const qint64 chunk = device.isSequential()
                                 ? ReadChunk
                                 : std::clamp<qint64>(device.size() - device.pos(), 1, ReadChunk);
        const QByteArray piece = device.read(std::min(room, chunk));
        if (piece.isEmpty()) {
            // An empty read from a sequential device may just mean that nothing has arrived yet.
            // The wait applies to each gap, not to the whole transfer.
            if (device.atEnd() || !device.isSequential() || !device.waitForReadyRead(ReadWaitMs))
                break;
            continue;
        }
        bytes += piece;
        if (bytes.size() > PictureLimits::MaxMetafileBytes)
            throw oversized();
    }
    return MetafileDocument(std::move(bytes));
}

namespace {

// Atomic because it may be set while other threads are playing.
std::atomic<MetafileDocument::PlayWatcher> playWatcher{nullptr};

} // namespace

void MetafileDocument::setPlayWatcher(PlayWatcher watcher) {
    playWatcher = watcher;
}

void MetafileDocument::play(QPainter& painter, const QRect& target) const {
    if (target.isEmpty())
        return;
    // Loaded once into a local, so that a watcher cleared by another thread between the test and
    // the call cannot lead to a null call.
    if (const PlayWatcher watcher = playWatcher.load(); watcher && painter.device())
        watcher(QSize(painter.device()->width(), painter.device()->height()));
    if (m_format == Format::Emf)
        EmfPlayer(*this).play(painter, target);
    else
        WmfPlayer(*this).play(painter, target);
}
