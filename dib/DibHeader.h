// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include "base/ByteCursor.h"

#include <QtGlobal>
#include <optional>

// The header of a device-independent bitmap, as metafiles embed it and as .bmp files hold it
// after their file header: core (12 bytes), OS/2 2.x (16 or 64), info (40) or V2 to V5 (52, 56,
// 108, 124), with bit-field masks inside the header or after an info header. The one reading of
// it that the DIB decoder and the file codecs share.
struct DibHeader {
    enum Compression : quint32 { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

    quint32 size = 0; // of the header itself, in bytes
    qint64 width = 0;
    qint64 height = 0; // negative: rows stored top-down
    int bitCount = 0;
    quint32 compression = Rgb;
    // Red, green, blue and alpha. Uncompressed 16- and 32-bit pixels get their fixed layouts
    // (5-5-5 and 8-8-8) and no alpha.
    quint32 masks[4] = {0, 0, 0, 0};
    qsizetype colorTableOffset = 0; // header plus any masks after it
    int colorEntrySize = 4;         // 3 after a core header
    int tableEntries = 0;           // entries the colour table takes up
    int paletteSize = 0;            // of those, the ones a pixel can name (up to 8 bits per pixel)

    // The header at the start of info; nothing when its size, planes, dimensions, depth or (OS/2)
    // compression are not ones a bitmap can have, or it is cut short. The dimensions are not
    // checked against any picture limit.
    static std::optional<DibHeader> read(ByteCursor info);

    bool rle() const { return compression == Rle8 || compression == Rle4; }
    int rows() const { return int(height < 0 ? -height : height); }
    bool topDown() const { return height < 0; }
    qint64 stride() const { return ((width * bitCount + 31) / 32) * 4; }
};

// The start of a .bmp file: "BM", the file header, then the DIB header.
struct BmpFileHeader {
    static constexpr qsizetype Size = 14; // of the file header alone

    quint32 pixelOffset = 0; // from the start of the file, as the file header gives it
    DibHeader dib;

    // Nothing when the signature is wrong or the DIB header does not read.
    static std::optional<BmpFileHeader> read(ByteCursor file);
};
