// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include "base/ByteCursor.h"

#include <QImage>
#include <QList>

// How a metafile record gives its bitmap: with paletteIndexes the colour table holds 16-bit
// indexes into that palette (DIB_PAL_COLORS; an index beyond it is black) instead of colours;
// scans > 0: the bits hold only that many scan lines of the header's rows.
struct DibSource {
    const QList<QRgb>* paletteIndexes = nullptr;
    int scans = 0;
};

// Device-independent bitmaps, as metafiles embed them and as .bmp files hold them: a BITMAPINFO
// (a header DibHeader reads, plus colour table) and the pixel bits, 1/4/8/16/24/32 bits per
// pixel, uncompressed, bit fields or RLE. Every size is checked against the bytes
// present and the picture limits before any allocation; a bad bitmap gives a null image. Every
// pixel of a returned image is defined: pixels an RLE stream skips take palette entry 0.
class DibDecoder {
public:
    enum Option {
        Plain = 0,
        KeepAlpha = 1,      // a 32-bit bitmap keeps its fourth byte as premultiplied alpha
        MonochromeBits = 2, // a 1-bit bitmap shows its bits, 0 black and 1 white, not its colours
    };
    using Source = DibSource;
    // Top-down image in Format_RGB32. The header tells whether the rows were stored bottom-up.
    // An RLE stream that ends early leaves the rest at palette entry 0.
    static QImage decode(ByteCursor info, ByteCursor bits, int options = Plain,
                         const Source& source = {});
    // Whether the header says the rows are stored bottom-up (a positive height).
    static bool bottomUp(ByteCursor info);
    // The number of rows the header gives, or 0 when it is unreadable.
    static int rows(ByteCursor info);
    // A packed DIB: header, colour table and bits in one run.
    static QImage decodePacked(ByteCursor packed, const Source& source = {});
    // The byte size of header plus colour table (of 16-bit entries with paletteIndexes), or -1
    // when the header is unreadable.
    static qsizetype infoSize(ByteCursor info, bool paletteIndexes = false);

    // A whole .bmp file: the file header, then the DIB, whose pixels start at the offset the
    // file header gives. The image keeps the file's depth: 1-bit Format_Mono and 4- or 8-bit
    // (RLE too) Format_Indexed8 with the file's palette, 24-bit Format_RGB888, 16- and 32-bit
    // Format_RGB32, alpha (where a bit-field mask gives one) composed over white. Short pixel
    // data and a damaged RLE stream give a null image.
    static QImage decodeFile(ByteCursor file);
};
