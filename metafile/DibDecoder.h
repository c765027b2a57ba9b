#pragma once

#include "metafile/ByteCursor.h"

#include <QImage>

// Device-independent bitmaps as metafiles embed them: a BITMAPINFO (core, info or V4/V5 header
// plus colour table) and the pixel bits, 1/4/8/16/24/32 bits per pixel, uncompressed, bit fields
// or RLE. Every size is checked against the bytes present and the picture limits before any
// allocation; a bad bitmap gives a null image.
class DibDecoder {
public:
    enum Option {
        Plain = 0,
        KeepAlpha = 1,      // a 32-bit bitmap keeps its fourth byte as premultiplied alpha
        MonochromeBits = 2, // a 1-bit bitmap shows its bits, 0 black and 1 white, not its colours
    };
    // Top-down image in Format_RGB32. The header tells whether the rows were stored bottom-up.
    static QImage decode(ByteCursor info, ByteCursor bits, int options = Plain);
    // Whether the header says the rows are stored bottom-up (a positive height).
    static bool bottomUp(ByteCursor info);
    // A packed DIB: header, colour table and bits in one run.
    static QImage decodePacked(ByteCursor packed);
    // The byte size of header plus colour table, or -1 when the header is unreadable.
    static qsizetype infoSize(ByteCursor info);
};
