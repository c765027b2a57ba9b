// SPDX-License-Identifier: LGPL-2.1-or-later
#include "dib/DibDecoder.h"

#include "dib/DibHeader.h"

#include "base/PictureLimits.h"

#include <QList>
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

bool sizeAllowed(const DibHeader& h) {
    return h.width <= PictureLimits::MaxDimension && h.rows() <= PictureLimits::MaxDimension &&
           PictureLimits::within(QSize(int(h.width), h.rows()));
}

// A compression this decoder reads, with the depth it needs.
bool readableCompression(const DibHeader& h) {
    switch (h.compression) {
    case DibHeader::Rgb:
    case DibHeader::BitFields:
    case DibHeader::AlphaBitFields:
        return true;
    case DibHeader::Rle8:
        return h.bitCount == 8 && !h.topDown();
    case DibHeader::Rle4:
        return h.bitCount == 4 && !h.topDown();
    default:
        return false;
    }
}

// One bit-field channel scaled to 8 bits: round(v * 255 / max), through a table for channels
// of up to 16 bits.
class ChannelScale {
public:
    explicit ChannelScale(quint32 mask)
        : m_mask(mask), m_shift(mask ? std::countr_zero(mask) : 0), m_max(mask >> m_shift) {
        if (m_max > 0 && m_max <= 0xffff) {
            m_table.resize(m_max + 1);
            for (quint32 v = 0; v <= m_max; ++v)
                m_table[v] = uchar(scale(v));
        }
    }

    bool present() const { return m_max != 0; }

    int operator()(quint32 pixel) const {
        if (!m_max)
            return 0;
        const quint32 v = (pixel & m_mask) >> m_shift;
        return m_table.empty() ? scale(v) : m_table[v];
    }

private:
    int scale(quint32 v) const { return int((quint64(v) * 510 + m_max) / (quint64(m_max) * 2)); }

    quint32 m_mask;
    int m_shift;
    quint32 m_max;
    std::vector<uchar> m_table;
};

// Runs of an RLE stream into an index image already filled with 0 (rows stored bottom-up).
// Returns false when the stream ends, or an absolute run is cut short, while pixels remain.
bool decodeRle(ByteCursor bits, bool four, QImage& image) {
    const int width = image.width(), height = image.height();
    int x = 0, y = 0;
    while (y < height) {
        if (bits.remaining() < 2)
            return y == height - 1 && x >= width;
        const int count = bits.u8();
        const int value = bits.u8();
        uchar* line = image.scanLine(height - 1 - y);
        if (count > 0) {
            const int end = std::min(width, x + count);
            for (int i = 0; x < end; ++i, ++x)
                line[x] = uchar(four ? ((i & 1) ? value & 0x0f : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // delta
            const int dx = bits.u8();
            const int dy = bits.u8();
            if (!bits.ok())
                return false;
            x = std::min(width, x + dx);
            y += dy;
        } else { // absolute run, padded to a word
            const int n = value;
            const int bytes = four ? (n + 1) / 2 : n;
            ByteCursor run = bits.sub(bits.pos(), bytes);
            if (!run.ok())
                return false;
            const auto* src = reinterpret_cast<const uchar*>(run.data());
            for (int i = 0; i < n && x < width; ++i, ++x)
                line[x] = four ? ((i & 1) ? src[i / 2] & 0x0f : src[i / 2] >> 4) : src[i];
            bits.skip(std::min<qsizetype>(bytes + (bytes & 1), bits.remaining()));
        }
    }
    return true;
}

// The pixel indices of a 1-, 4- or 8-bit bitmap as a top-down Format_Indexed8 image without a
// colour table; null when the pixel data is short or (with strictRle) the RLE stream damaged.
QImage decodeIndices(const DibHeader& h, ByteCursor bits, bool strictRle) {
    const int w = int(h.width), rows = h.rows();
    QImage image(w, rows, QImage::Format_Indexed8);
    if (image.isNull())
        return {};
    if (h.rle()) {
        image.fill(0);
        if (!decodeRle(bits, h.compression == DibHeader::Rle4, image) && strictRle)
            return {};
        return image;
    }
    const qint64 stride = h.stride();
    if (stride * rows > bits.size())
        return {};
    for (int y = 0; y < rows; ++y) {
        const auto* src = reinterpret_cast<const uchar*>(bits.data()) + stride * y;
        uchar* line = image.scanLine(h.topDown() ? y : rows - 1 - y);
        switch (h.bitCount) {
        case 1:
            for (int x = 0; x < w; ++x)
                line[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 4:
            for (int x = 0; x < w; ++x)
                line[x] = (x & 1) ? src[x >> 1] & 0x0f : src[x >> 1] >> 4;
            break;
        default:
            std::memcpy(line, src, size_t(w));
            break;
        }
    }
    return image;
}

// The pixels of a 16-, 24- or 32-bit bitmap, top-down, in Format_RGB32 or (24 bits only)
// Format_RGB888. keepAlpha: a plain 32-bit bitmap's fourth byte as premultiplied alpha, into
// Format_ARGB32_Premultiplied. A bit-field alpha channel is composed over white.
QImage decodeDirect(const DibHeader& h, ByteCursor bits, QImage::Format format, bool keepAlpha) {
    const int w = int(h.width), rows = h.rows();
    const qint64 stride = h.stride();
    if (stride * rows > bits.size())
        return {};
    keepAlpha = keepAlpha && h.bitCount == 32 && h.compression == DibHeader::Rgb;
    QImage image(w, rows, keepAlpha ? QImage::Format_ARGB32_Premultiplied : format);
    if (image.isNull())
        return {};

    const ChannelScale red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    const bool plain32 = h.bitCount == 32 && !alpha.present() && h.masks[0] == 0x00ff0000 &&
                         h.masks[1] == 0x0000ff00 && h.masks[2] == 0x000000ff;
    for (int y = 0; y < rows; ++y) {
        const auto* src = reinterpret_cast<const uchar*>(bits.data()) + stride * y;
        uchar* row = image.scanLine(h.topDown() ? y : rows - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(row);
        if (h.bitCount == 24) {
            if (format == QImage::Format_RGB888) {
                for (int x = 0; x < w; ++x) {
                    row[3 * x] = src[3 * x + 2];
                    row[3 * x + 1] = src[3 * x + 1];
                    row[3 * x + 2] = src[3 * x];
                }
            } else {
                for (int x = 0; x < w; ++x)
                    line[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            }
        } else if (keepAlpha) {
            // Premultiplied: a channel above its alpha is damaged data, held to it.
            for (int x = 0; x < w; ++x) {
                const int a = src[4 * x + 3];
                line[x] = qRgba(std::min<int>(src[4 * x + 2], a), std::min<int>(src[4 * x + 1], a),
                                std::min<int>(src[4 * x], a), a);
            }
        } else if (plain32) {
            for (int x = 0; x < w; ++x)
                line[x] = 0xff000000u | quint32(src[4 * x]) | (quint32(src[4 * x + 1]) << 8) |
                          (quint32(src[4 * x + 2]) << 16);
        } else {
            for (int x = 0; x < w; ++x) {
                const quint32 v = h.bitCount == 16
                                      ? quint32(src[2 * x] | (src[2 * x + 1] << 8))
                                      : quint32(src[4 * x]) | (quint32(src[4 * x + 1]) << 8) |
                                            (quint32(src[4 * x + 2]) << 16) |
                                            (quint32(src[4 * x + 3]) << 24);
                int r = red(v), g = green(v), b = blue(v);
                if (alpha.present()) {
                    // Over white: c * a + 255 * (1 - a), rounded.
                    const int a = alpha(v), rest = 255 * (255 - a) + 127;
                    r = (r * a + rest) / 255;
                    g = (g * a + rest) / 255;
                    b = (b * a + rest) / 255;
                }
                line[x] = qRgb(r, g, b);
            }
        }
    }
    return image;
}

// The colour table of a header, `entries` of its palette read from the table's bytes; entries
// of 2 bytes are indexes into `indexed`.
QList<QRgb> readPalette(const DibHeader& h, ByteCursor table, int entries,
                        const QList<QRgb>* indexed = nullptr) {
    QList<QRgb> palette(entries);
    for (int i = 0; i < entries; ++i) {
        if (h.colorEntrySize == 2) {
            const quint16 index = table.u16();
            palette[i] = indexed && index < indexed->size() ? indexed->at(index) : qRgb(0, 0, 0);
            continue;
        }
        const int b = table.u8(), g = table.u8(), r = table.u8();
        if (h.colorEntrySize == 4)
            table.u8();
        palette[i] = qRgb(r, g, b);
    }
    return palette;
}

} // namespace

qsizetype DibDecoder::infoSize(ByteCursor info, bool paletteIndexes) {
    const std::optional<DibHeader> h = DibHeader::read(info);
    if (!h)
        return -1;
    // Indexes replace only a table of colours a pixel names.
    const int entrySize = paletteIndexes && h->bitCount <= 8 ? 2 : h->colorEntrySize;
    return h->colorTableOffset + qsizetype(h->tableEntries) * entrySize;
}

bool DibDecoder::bottomUp(ByteCursor info) {
    const std::optional<DibHeader> h = DibHeader::read(info);
    return h && h->height > 0;
}

int DibDecoder::rows(ByteCursor info) {
    const std::optional<DibHeader> h = DibHeader::read(info);
    return h ? h->rows() : 0;
}

QImage DibDecoder::decode(ByteCursor info, ByteCursor bits, int options, const Source& source) {
    const std::optional<DibHeader> header = DibHeader::read(info);
    if (!header)
        return {};
    DibHeader h = *header;
    if (source.paletteIndexes && h.bitCount <= 8)
        h.colorEntrySize = 2;
    if (source.scans > 0 && source.scans < h.rows() && !h.rle())
        h.height = h.height < 0 ? -source.scans : source.scans;
    if (!sizeAllowed(h) || !readableCompression(h))
        return {};
    if (h.bitCount > 8)
        return decodeDirect(h, bits, QImage::Format_RGB32, options & KeepAlpha);

    QImage indices = decodeIndices(h, bits, false);
    if (indices.isNull())
        return {};
    const qsizetype tableSize = qsizetype(h.paletteSize) * h.colorEntrySize;
    ByteCursor table = info.sub(h.colorTableOffset, tableSize);
    QList<QRgb> palette = readPalette(h, table, h.paletteSize, source.paletteIndexes);
    if (!table.ok()) {
        // Missing colour table: fall back to a grey ramp rather than refusing the picture.
        for (int i = 0; i < h.paletteSize; ++i) {
            const int v = h.paletteSize > 1 ? i * 255 / (h.paletteSize - 1) : 0;
            palette[i] = qRgb(v, v, v);
        }
    }
    if ((options & MonochromeBits) && h.bitCount == 1)
        palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    // Indices beyond the palette show black.
    palette.resize(256, qRgb(0, 0, 0));
    indices.setColorTable(palette);
    return indices.convertToFormat(QImage::Format_RGB32);
}

QImage DibDecoder::decodePacked(ByteCursor packed, const Source& source) {
    const qsizetype info = infoSize(packed, source.paletteIndexes);
    if (info < 0 || info > packed.size())
        return {};
    return decode(packed.sub(0, info), packed.sub(info, packed.size() - info), Plain, source);
}

QImage DibDecoder::decodeFile(ByteCursor file) {
    const std::optional<BmpFileHeader> header = BmpFileHeader::read(file);
    if (!header)
        return {};
    const DibHeader& h = header->dib;
    if (!sizeAllowed(h) || !readableCompression(h))
        return {};
    ByteCursor dib = file.sub(BmpFileHeader::Size, file.size() - BmpFileHeader::Size);

    // The pixels start where the file header says; an offset that points into the header
    // itself is broken, and then they follow the colour table.
    qsizetype bitsStart = qsizetype(header->pixelOffset) - BmpFileHeader::Size;
    if (bitsStart < h.colorTableOffset)
        bitsStart = h.colorTableOffset + qsizetype(h.tableEntries) * h.colorEntrySize;
    if (bitsStart > dib.size())
        return {};
    const ByteCursor bits = dib.sub(bitsStart, dib.size() - bitsStart);

    switch (h.bitCount) {
    case 16:
    case 32:
        return decodeDirect(h, bits, QImage::Format_RGB32, false);
    case 24:
        return decodeDirect(h, bits, QImage::Format_RGB888, false);
    default:
        break;
    }

    // The palette is what fits between the header and the pixels; entries missing from it, and
    // indices beyond it, are black.
    const int entries = int(
        std::min<qsizetype>(h.paletteSize, (bitsStart - h.colorTableOffset) / h.colorEntrySize));
    QList<QRgb> palette =
        readPalette(h, dib.sub(h.colorTableOffset, qsizetype(entries) * h.colorEntrySize), entries);
    palette.resize(h.paletteSize, qRgb(0, 0, 0));

    if (h.bitCount == 1 && !h.rle()) {
        // Format_Mono stores rows as the file does: most significant bit first, 32-bit aligned.
        const int w = int(h.width), rows = h.rows();
        const qint64 stride = h.stride();
        if (stride * rows > bits.size())
            return {};
        QImage image(w, rows, QImage::Format_Mono);
        if (image.isNull())
            return {};
        for (int y = 0; y < rows; ++y)
            std::memcpy(image.scanLine(h.topDown() ? y : rows - 1 - y), bits.data() + stride * y,
                        size_t(std::min<qint64>(stride, image.bytesPerLine())));
        palette.resize(2, qRgb(0, 0, 0));
        image.setColorTable(palette);
        return image;
    }

    QImage image = decodeIndices(h, bits, true);
    if (image.isNull())
        return {};
    if (palette.size() < (1 << h.bitCount)) {
        int highest = 0;
        for (int y = 0; y < image.height(); ++y) {
            const uchar* line = image.constScanLine(y);
            highest = std::max<int>(highest, *std::max_element(line, line + image.width()));
        }
        if (highest >= palette.size())
            palette.resize(highest + 1, qRgb(0, 0, 0));
    }
    image.setColorTable(palette);
    return image;
}
