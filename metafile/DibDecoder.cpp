/*
 * Turns a device-independent bitmap, given as a header with colour table and separate pixel bits
 * or as one packed block, into a QImage. The header is parsed into one normalised form that gives
 * the size of the table, the row order and the pixel layout. Decoding then refuses sizes beyond
 * the picture limits, builds the palette, checks that uncompressed bits are complete and converts
 * row by row. Run-length data goes through a buffer of palette indices first. Refusals give a null
 * image.
 */
#include "metafile/DibDecoder.h"

#include "base/PictureLimits.h"

#include <QList>
#include <algorithm>
#include <bit>

namespace {

struct DibHeader {
    qint64 width = 0;
    qint64 height = 0; // negative: rows stored top-down
    int bitCount = 0;
    quint32 compression = 0;
    quint32 colorsUsed = 0;
    quint32 masks[3] = {0, 0, 0};
    qsizetype headerSize = 0;
    qsizetype colorTableOffset = 0;
    int colorEntrySize = 4;
    int colorCount = 0;
};

constexpr quint32 BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;

// The cursor is taken by value, so callers keep theirs where it was. Success means a positive
// width, a non-zero height and a known bit count; the compression value is judged later, in
// decode().
bool readHeader(ByteCursor info, DibHeader& h) {
    const quint32 size = info.u32();
    if (!info.ok())
        return false;
    // The short header has 16-bit sizes and three-byte colours. It carries no compression or
    // colour count, so those keep their zero defaults: plain pixels and a full table.
    if (size == 12) {
        h.width = info.u16();
        h.height = info.i16();
        info.u16(); // planes
        h.bitCount = info.u16();
        h.colorEntrySize = 3;
    } else if (size >= 40 && size <= 1024) {
        h.width = info.i32();
        h.height = info.i32();
        info.u16();
        h.bitCount = info.u16();
        h.compression = info.u32();
        info.skip(12); // image size, resolution
        h.colorsUsed = info.u32();
        info.u32(); // important colours
        if (size >= 52) {
            h.masks[0] = info.u32();
            h.masks[1] = info.u32();
            h.masks[2] = info.u32();
        }
    } else {
        return false;
    }
    // One check covers all the reads above, since a failed cursor stays failed. INT32_MIN is
    // refused because it has no positive 32-bit counterpart.
    if (!info.ok() || h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
        return false;
    h.headerSize = size;
    h.colorTableOffset = size;
    if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
        if (size == 40) { // masks follow the 40-byte header
            // sub() counts from the start of the range, not from the read position. The longer
            // form has a fourth mask, which is not read but still moves the colour table to offset
            // 56.
            ByteCursor masks = info.sub(40, h.compression == BI_BITFIELDS ? 12 : 16);
            h.masks[0] = masks.u32();
            h.masks[1] = masks.u32();
            h.masks[2] = masks.u32();
            if (!masks.ok())
                return false;
            h.colorTableOffset = 40 + (h.compression == BI_BITFIELDS ? 12 : 16);
        }
    }
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
        // At 8 bits, 16 colours used gives 16 entries, while 0 or 300 gives the full 256.
        h.colorCount =
            h.colorsUsed && h.colorsUsed < (1u << h.bitCount) ? int(h.colorsUsed) : 1 << h.bitCount;
        break;
    case 16:
    case 24:
    case 32:
        // Pixels of these depths do not index the table, but its entries still count towards
        // infoSize().
        h.colorCount = h.colorsUsed <= 256 ? int(h.colorsUsed) : 0;
        break;
    default:
        return false;
    }
    return true;
}

int shiftOf(quint32 mask) {
    return mask ? std::countr_zero(mask) : 0;
}

int scaleChannel(quint32 value, quint32 mask) {
    if (!mask)
        return 0;
    const quint32 v = (value & mask) >> shiftOf(mask);
    const quint32 max = mask >> shiftOf(mask);
    // Stretches a channel to 0–255. For mask 0x03e0 and value 0x0200, v is 16 and max is 31, so
    // the result is 16 × 255 / 31 = 131.
    return int(v * 255 / max);
}

// Runs of an RLE stream into an index buffer (bottom-up rows); stops quietly at the end of data.
void decodeRle(ByteCursor bits, bool four, int width, int height, QList<uchar>& out) {
    int x = 0, y = 0;
    // Only the escapes below change y, and this test runs again before the next write, so a delta
    // cannot lead to a row outside the buffer. Pixels that are jumped over keep the index they
    // had.
    while (bits.remaining() >= 2 && y < height) {
        const int count = bits.u8();
        const int value = bits.u8();
        if (count > 0) {
            // In four-bit data the two halves of the byte alternate, high first: count 5 with
            // value 0x3a writes 3, 10, 3, 10, 3.
            for (int i = 0; i < count && x < width; ++i, ++x)
                out[qsizetype(y) * width + x] =
                    uchar(four ? ((i & 1) ? value & 0x0f : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return;
        } else if (value == 2) { // delta
            x += bits.u8();
            y += bits.u8();
        } else { // absolute run, padded to a word
            const int n = value;
            const int bytes = four ? (n + 1) / 2 : n;
            // The whole run is checked here, because the loop below indexes its bytes directly. A
            // truncated run ends decoding and keeps what was written so far.
            ByteCursor run = bits.sub(bits.pos(), bytes);
            if (!run.ok())
                return;
            for (int i = 0; i < n; ++i) {
                const int byte = quint8(run.data()[four ? i / 2 : i]);
                const int index = four ? ((i & 1) ? byte & 0x0f : byte >> 4) : byte;
                // Pixels past the right edge are dropped, not wrapped into the next row.
                if (x < width)
                    out[qsizetype(y) * width + x] = uchar(index);
                ++x;
            }
            // Five four-bit pixels take 3 bytes and 1 of padding, so 4 are skipped.
            bits.skip(bytes + (bytes & 1));
        }
    }
}

} // namespace

qsizetype DibDecoder::infoSize(ByteCursor info) {
    DibHeader h;
    if (!readHeader(info, h))
        return -1;
    // The offset of the pixels in a packed bitmap: a 40-byte header at 4 bits with no colour count
    // gives 40 + 16 × 4 = 104. Whether the table is really there is not checked.
    return h.colorTableOffset + qsizetype(h.colorCount) * h.colorEntrySize;
}

// An unreadable header also gives false.
bool DibDecoder::bottomUp(ByteCursor info) {
    DibHeader h;
    return readHeader(info, h) && h.height > 0;
}

QImage DibDecoder::decode(ByteCursor info, ByteCursor bits, int options) {
    DibHeader h;
    if (!readHeader(info, h))
        return {};
    const qint64 height = h.height < 0 ? -h.height : h.height;
    const bool topDown = h.height < 0;
    // Tested on the 64-bit values, before they are narrowed to int and before anything is
    // allocated.
    if (h.width > PictureLimits::MaxDimension || height > PictureLimits::MaxDimension ||
        !PictureLimits::within(QSize(int(h.width), int(height))))
        return {};
    const int w = int(h.width), ht = int(height);

    QList<QRgb> palette(h.colorCount);
    ByteCursor table = info.sub(h.colorTableOffset, qsizetype(h.colorCount) * h.colorEntrySize);
    for (int i = 0; i < h.colorCount; ++i) {
        const int b = table.u8(), g = table.u8(), r = table.u8();
        if (h.colorEntrySize == 4)
            table.u8();
        palette[i] = qRgb(r, g, b);
    }
    // sub() is all or nothing, so a table cut short counts as missing too. With 16 entries the
    // ramp climbs in steps of 17. Deeper pixels do not use the palette and need no ramp.
    if (!table.ok() && h.colorCount > 0 && h.bitCount <= 8) {
        // Missing colour table: fall back to a grey ramp rather than refusing the picture.
        for (int i = 0; i < h.colorCount; ++i) {
            const int v = h.colorCount > 1 ? i * 255 / (h.colorCount - 1) : 0;
            palette[i] = qRgb(v, v, v);
        }
    }
    if ((options & MonochromeBits) && h.bitCount == 1)
        palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    auto colorAt = [&](int index) -> QRgb {
        // A table may be shorter than the depth allows: with 16 entries, a pixel byte of 200
        // becomes black.
        return index < palette.size() ? palette[index] : qRgb(0, 0, 0);
    };

    const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    if (rle && ((h.compression == BI_RLE8 && h.bitCount != 8) ||
                (h.compression == BI_RLE4 && h.bitCount != 4) || topDown))
        return {};
    if (!rle && h.compression != BI_RGB && h.compression != BI_BITFIELDS &&
        h.compression != BI_ALPHABITFIELDS)
        return {};

    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, giving 151 / 32 = 4 words,
    // or 16 bytes.
    const qint64 stride = ((qint64(w) * h.bitCount + 31) / 32) * 4;
    // The pixel loop below reads through a raw pointer and depends on this check. Run-length data
    // has no fixed size and is read through checked cursors instead.
    if (!rle && stride * ht > bits.size())
        return {};

    const bool alpha = (options & KeepAlpha) && h.bitCount == 32 && h.compression == BI_RGB;
    QImage image(w, ht, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return {};

    if (rle) {
        // Starts at index 0, so pixels the stream skips or never reaches take the first palette
        // colour.
        QList<uchar> indices(qsizetype(w) * ht, 0);
        decodeRle(bits, h.compression == BI_RLE4, w, ht, indices);
        for (int y = 0; y < ht; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(ht - 1 - y));
            for (int x = 0; x < w; ++x)
                line[x] = colorAt(indices[qsizetype(y) * w + x]);
        }
        return image;
    }

    quint32 masks[3] = {h.masks[0], h.masks[1], h.masks[2]};
    // Plain 16-bit pixels are five bits per channel and plain 32-bit ones eight. These replace any
    // masks a longer header carried; bit-field pictures keep their own.
    if (h.compression == BI_RGB && h.bitCount == 16) {
        masks[0] = 0x7c00;
        masks[1] = 0x03e0;
        masks[2] = 0x001f;
    } else if (h.compression == BI_RGB && h.bitCount == 32) {
        masks[0] = 0x00ff0000;
        masks[1] = 0x0000ff00;
        masks[2] = 0x000000ff;
    }

    for (int y = 0; y < ht; ++y) {
        const auto* src = reinterpret_cast<const uchar*>(bits.data()) + stride * y;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(topDown ? y : ht - 1 - y));
        for (int x = 0; x < w; ++x) {
            switch (h.bitCount) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
                line[x] = colorAt((src[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            case 4:
                line[x] = colorAt((x & 1) ? src[x >> 1] & 0x0f : src[x >> 1] >> 4);
                break;
            case 8:
                line[x] = colorAt(src[x]);
                break;
            case 16: {
                const quint32 v = quint32(src[2 * x] | (src[2 * x + 1] << 8));
                line[x] = qRgb(scaleChannel(v, masks[0]), scaleChannel(v, masks[1]),
                               scaleChannel(v, masks[2]));
                break;
            }
            case 24:
                line[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                break;
            case 32: {
                const quint32 v = quint32(src[4 * x]) | (quint32(src[4 * x + 1]) << 8) |
                                  (quint32(src[4 * x + 2]) << 16) | (quint32(src[4 * x + 3]) << 24);
                if (alpha) {
                    // Premultiplied: a channel above its alpha is damaged data, held to it.
                    const int a = src[4 * x + 3];
                    line[x] =
                        qRgba(std::min<int>(src[4 * x + 2], a), std::min<int>(src[4 * x + 1], a),
                              std::min<int>(src[4 * x], a), a);
                    break;
                }
                line[x] = qRgb(scaleChannel(v, masks[0]), scaleChannel(v, masks[1]),
                               scaleChannel(v, masks[2]));
                break;
            }
            }
        }
    }
    return image;
}

// The table must be complete here, or the block is refused, so the grey ramp does not come into
// play. A block that ends right after the table passes this test, and decode() then refuses it if
// it is uncompressed.
QImage DibDecoder::decodePacked(ByteCursor packed) {
    const qsizetype info = infoSize(packed);
    if (info < 0 || info > packed.size())
        return {};
    return decode(packed.sub(0, info), packed.sub(info, packed.size() - info));
}
