// SPDX-License-Identifier: LGPL-2.1-or-later
#include "dib/DibHeader.h"

#include <algorithm>

namespace {

// OS/2 2.x gives 3 and 4 other meanings (Huffman 1D, RLE24), neither of which is read.
constexpr quint32 Os2Huffman = 3, Os2Rle24 = 4;

constexpr quint32 CoreHeader = 12, Os2ShortHeader = 16, InfoHeader = 40, V2Header = 52,
                  V3Header = 56, Os2Header = 64, V4Header = 108, V5Header = 124;

bool knownInfoHeader(quint32 size) {
    switch (size) {
    case Os2ShortHeader:
    case InfoHeader:
    case V2Header:
    case V3Header:
    case Os2Header:
    case V4Header:
    case V5Header:
        return true;
    default:
        return false;
    }
}

} // namespace

// Works on its own copy of the cursor. The size field picks the layout, and one ok() test after
// the fixed fields catches a header cut short anywhere in them.
std::optional<DibHeader> DibHeader::read(ByteCursor info) {
    DibHeader h;
    const quint32 size = info.u32();
    quint16 planes = 0;
    quint32 colorsUsed = 0;
    const bool os2 = size == Os2ShortHeader || size == Os2Header;
    if (size == CoreHeader) {
        h.width = info.u16();
        h.height = info.i16();
        planes = info.u16();
        h.bitCount = info.u16();
        h.colorEntrySize = 3;
    } else if (knownInfoHeader(size)) {
        h.width = info.i32();
        h.height = info.i32();
        planes = info.u16();
        h.bitCount = info.u16();
        // A 16-byte header ends after the bit count, so compression stays Rgb and the colours-used
        // count stays 0.
        if (size > Os2ShortHeader) {
            h.compression = info.u32();
            info.skip(12); // image size, resolution
            colorsUsed = info.u32();
            info.u32(); // important colours
        }
        // The 64-byte OS/2 header is large enough to pass the size test too, but its bytes here
        // are not channel masks.
        if (size >= V2Header && !os2) {
            h.masks[0] = info.u32();
            h.masks[1] = info.u32();
            h.masks[2] = info.u32();
        }
        if (size >= V3Header && !os2)
            h.masks[3] = info.u32();
    } else {
        return std::nullopt;
    }
    // INT32_MIN is refused because rows() negates the height into an int, and 2147483648 does not
    // fit one.
    if (!info.ok() || planes != 1 || h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
        return std::nullopt;
    // Without this, 3 in an OS/2 header would pass for BitFields, which has the same number.
    if (os2 && (h.compression == Os2Huffman || h.compression == Os2Rle24))
        return std::nullopt;
    h.size = size;
    h.colorTableOffset = size;
    // Only an info header has its masks behind it, which moves the colour table from 40 to 52
    // (three masks) or 56 (four).
    if (size == InfoHeader && (h.compression == BitFields || h.compression == AlphaBitFields)) {
        const int count = h.compression == BitFields ? 3 : 4;
        ByteCursor masks = info.sub(InfoHeader, count * 4);
        for (int i = 0; i < count; ++i)
            h.masks[i] = masks.u32();
        if (!masks.ok())
            return std::nullopt;
        h.colorTableOffset = InfoHeader + count * 4;
    }
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return std::nullopt;
    }
    // The table holds the colours-used count, at most 256 entries, whatever the depth can name.
    h.tableEntries = int(std::min<quint32>(colorsUsed, 256));
    // A 4-bit bitmap claiming 20 colours gets tableEntries 20, so the pixels are still sought
    // after the whole table, but paletteSize 16. A count of 0 means a full table, here 16 entries.
    if (h.bitCount <= 8) {
        if (h.tableEntries == 0)
            h.tableEntries = 1 << h.bitCount;
        h.paletteSize = std::min(h.tableEntries, 1 << h.bitCount);
    }
    // Has to follow the mask reads, so that masks stored in a V2 or later header are overwritten
    // for plain pixels.
    if (h.compression == Rgb) {
        // Plain pixels: fixed layouts, and a fourth byte that is not alpha.
        if (h.bitCount == 16) {
            h.masks[0] = 0x7c00;
            h.masks[1] = 0x03e0;
            h.masks[2] = 0x001f;
        } else if (h.bitCount == 32) {
            h.masks[0] = 0x00ff0000;
            h.masks[1] = 0x0000ff00;
            h.masks[2] = 0x000000ff;
        }
        h.masks[3] = 0;
    }
    return h;
}

std::optional<BmpFileHeader> BmpFileHeader::read(ByteCursor file) {
    if (file.u8() != 'B' || file.u8() != 'M')
        return std::nullopt;
    file.skip(8); // file size, reserved
    BmpFileHeader header;
    header.pixelOffset = file.u32();
    if (!file.ok())
        return std::nullopt;
    // The ok() test has shown the 14 file header bytes to be present, so the remaining length is
    // not negative.
    const std::optional<DibHeader> dib = DibHeader::read(file.sub(Size, file.size() - Size));
    if (!dib)
        return std::nullopt;
    header.dib = *dib;
    return header;
}
