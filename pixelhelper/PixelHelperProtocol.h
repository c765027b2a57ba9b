// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// What quillo-metafile-pixels and the readers that run it agree on: the Qt 5 image plug-in and
// the gdk-pixbuf loader, which load into programs of another Qt or of none and so cannot host the
// player. Plain C++, no Qt.
//
// The helper reads the metafile's bytes from standard input, never a path, and takes the request
// as options (each as --name=value):
//
//   quillo-metafile-pixels --max-bytes=N [--size-only] [--scaled-size=WxH]
//                          [--clip=X,Y,W,H] [--scaled-clip=X,Y,W,H]
//
// the same request as MetafileImage::Request, with N the most bytes of pixels the caller takes.
// It answers with a Header on standard output; unless --size-only, width x height pixels follow,
// four bytes each in the order red, green, blue, alpha, alpha not premultiplied, rows from the
// top without padding. A failure writes nothing on standard output, one line on standard error,
// and exits with a Status.
namespace PixelHelper {

// In the byte order of the machine: the helper and its callers run side by side.
struct Header {
    char magic[8];
    uint32_t naturalWidth;
    uint32_t naturalHeight;
    // The image the request makes (for --size-only, the one it would make).
    uint32_t width;
    uint32_t height;
};
static_assert(sizeof(Header) == 24);
inline constexpr char Magic[8] = {'Q', 'M', 'F', 'P', 'I', 'X', '0', '1'};
inline constexpr int BytesPerPixel = 4;

enum Status {
    Drawn = 0,
    Unreadable = 1,   // not a metafile the player can show
    BadArguments = 2, // the caller's mistake
    Refused = 3,      // the request is beyond the limits, or its pixels cannot be had
};

// The limits every reader keeps, as base/PictureLimits.h says them (the helper checks that they
// are the same): the largest image, and the largest file read.
inline constexpr int MaxDimension = 16384;
inline constexpr int64_t MaxPixels = int64_t(1) << 28;
inline constexpr int64_t MaxImageBytes = MaxPixels * BytesPerPixel;
inline constexpr int64_t MaxMetafileBytes = int64_t(256) << 20;

enum class Format { None, Emf, Wmf };

// The first bytes that tell a metafile, and which kind they tell, as MetafileDocument::formatOf
// does: an EMF header's type and signature, a placeable WMF's key, or a plain WMF header (type 1
// or 2, nine words, version 1 or 3). A reader asks this of every file its host opens, so it reads
// these bytes only.
inline constexpr size_t SniffBytes = 44;
constexpr Format formatOf(const unsigned char* head, size_t size) {
    const auto u16 = [&](size_t at) { return uint32_t(head[at] | head[at + 1] << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (size >= 4 && u32(0) == 0x9AC6CDD7u)
        return Format::Wmf;
    if (size >= 44 && u32(0) == 1 && u32(40) == 0x464D4520u)
        return Format::Emf;
    if (size >= 6 && (u16(0) == 1 || u16(0) == 2) && u16(2) == 9 &&
        (u16(4) == 0x0100 || u16(4) == 0x0300))
        return Format::Wmf;
    return Format::None;
}

} // namespace PixelHelper
