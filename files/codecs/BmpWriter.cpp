// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/codecs/BmpWriter.h"

#include "base/QuilloError.h"
#include "document/BitmapGraphic.h"

#include <QtEndian>
#include <cstring>

namespace {

// Writes at `out` and moves the caller's pointer on, so the order of the calls is the order of the
// fields in the file. The caller sizes the buffer beforehand.
void put16(char*& out, quint16 value) {
    qToLittleEndian(value, out);
    out += 2;
}

void put32(char*& out, quint32 value) {
    qToLittleEndian(value, out);
    out += 4;
}

// The palette as written: at most 2^bits entries; an indexed image without a colour table gets
// a grey ramp, which is how its indices read.
QList<QRgb> paletteFor(const QImage& image, int bits) {
    const int capacity = 1 << bits;
    QList<QRgb> table = image.colorTable();
    if (table.size() > capacity)
        table.resize(capacity);
    if (table.isEmpty()) {
        for (int i = 0; i < capacity; ++i) {
            // Spreads the levels evenly from 0 to 255: with 4 bits there are 16 entries, and index
            // 5 becomes 5 * 255 / 15 = 85.
            const int level = i * 255 / (capacity - 1);
            table.append(qRgb(level, level, level));
        }
    }
    return table;
}

quint8 reverseBits(quint8 b) {
    // Swaps the nibbles, then the bit pairs, then the single bits: 0x12 becomes 0x21, then 0x84
    // and at last 0x48.
    b = quint8((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = quint8((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return quint8((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

} // namespace

QByteArray BmpWriter::encode(const QImage& image) {
    return encode(BitmapGraphic(image));
}

QByteArray BmpWriter::encode(const BitmapGraphic& bitmap) {
    const QImage& source = bitmap.image();
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        throw QuilloError(QStringLiteral("Cannot write an empty bitmap"));

    // The row loop reads the pixels by this depth, so it has to agree with the format the image
    // has after the switch below.
    const int bits = bitmap.fileDepth();
    QImage image = source;
    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_RGB555:
    case QImage::Format_RGB16:
        break;
    default:
        image = source.convertToFormat(QImage::Format_RGB32);
        break;
    }

    const int width = image.width();
    const int height = image.height();
    const QList<QRgb> palette = bits <= 8 ? paletteFor(image, bits) : QList<QRgb>();
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes for 15 bytes of pixels. The 64-bit arithmetic keeps wide images from
    // overflowing.
    const qint64 rowBytes = (qint64(width) * bits + 31) / 32 * 4;
    const qint64 pixelBytes = rowBytes * height;
    // 5-6-5 pixels need their channel masks; 5-5-5 is what 16 bits mean without them.
    const bool bitFields = image.format() == QImage::Format_RGB16;
    // Where the pixels begin: 14 + 40 + 1024 = 1078 with 256 palette entries, 14 + 40 + 12 = 66
    // with channel masks.
    const qint64 offset =
        FileHeaderSize + InfoHeaderSize + qint64(palette.size()) * 4 + (bitFields ? 12 : 0);
    const qint64 fileSize = offset + pixelBytes;
    // Checked before the buffer is allocated and before the sizes are narrowed to 32 bits.
    if (fileSize > qint64(0xFFFFFFFFu))
        throw QuilloError(QStringLiteral("The bitmap is too large to be written"));

    // Zero-filled, so row padding and the unused bits of the last byte need no extra work.
    QByteArray bytes(qsizetype(fileSize), '\0');
    char* out = bytes.data();

    *out++ = 'B';
    *out++ = 'M';
    put32(out, quint32(fileSize));
    put16(out, 0);
    put16(out, 0);
    put32(out, quint32(offset));

    put32(out, InfoHeaderSize);
    put32(out, quint32(width));
    put32(out, quint32(height)); // positive: rows stored bottom-up
    put16(out, 1);
    put16(out, quint16(bits));
    put32(out, bitFields ? 3 : 0); // no compression, or bit fields
    put32(out, quint32(pixelBytes));
    put32(out, 0);
    put32(out, 0);
    // Stating the count lets a reader handle a palette shorter than 2^bits; 0 goes with an image
    // without one.
    put32(out, quint32(palette.size()));
    put32(out, 0);

    if (bitFields) {
        put32(out, 0xF800);
        put32(out, 0x07E0);
        put32(out, 0x001F);
    }
    for (const QRgb colour : palette) {
        *out++ = char(qBlue(colour));
        *out++ = char(qGreen(colour));
        *out++ = char(qRed(colour));
        *out++ = 0;
    }

    for (int y = height - 1; y >= 0; --y) {
        const uchar* src = image.constScanLine(y);
        uchar* dst = reinterpret_cast<uchar*>(out);
        switch (bits) {
        // Alpha is not written: the fourth byte of a pixel keeps the buffer's zero.
        case 32: {
            const QRgb* pixels = reinterpret_cast<const QRgb*>(src);
            for (int x = 0; x < width; ++x) {
                const QRgb p = pixels[x];
                dst[4 * x] = uchar(qBlue(p));
                dst[4 * x + 1] = uchar(qGreen(p));
                dst[4 * x + 2] = uchar(qRed(p));
            }
            break;
        }
        case 24:
            // Format_RGB888 holds red first and the file blue first, so the outer bytes change
            // places.
            for (int x = 0; x < width; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
            break;
        case 16:
            // Both 16-bit formats hold their pixels as the file does, in the machine's order.
            for (int x = 0; x < width; ++x)
                qToLittleEndian(reinterpret_cast<const quint16*>(src)[x], dst + 2 * x);
            break;
        case 8:
            std::memcpy(dst, src, size_t(width));
            break;
        case 4:
            // Two pixels share a byte, the even one in the high half: indices 3 and 10 give 0x3A.
            // The OR relies on the zero-filled buffer.
            for (int x = 0; x < width; ++x)
                dst[x / 2] |= uchar((src[x] & 0x0F) << (x % 2 ? 0 : 4));
            break;
        case 1: {
            // BMP keeps the leftmost pixel in the high bit, as Format_Mono does.
            const int fullBytes = width / 8;
            const int restBits = width % 8;
            const bool lsb = image.format() == QImage::Format_MonoLSB;
            for (int i = 0; i < fullBytes + (restBits ? 1 : 0); ++i)
                dst[i] = lsb ? reverseBits(src[i]) : src[i];
            // Clears the bits past the last pixel: with a width of 10 restBits is 2, and the low
            // byte of 0xFF00 >> 2 is 0xC0, the two leftmost bits.
            if (restBits)
                dst[fullBytes] &= uchar(0xFF00 >> restBits);
            break;
        }
        }
        out += rowBytes;
    }
    return bytes;
}
