// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QSize>
#include <QtGlobal>

// Decoders and the clipboard refuse pictures beyond these sizes before allocating any pixels.
namespace PictureLimits {

inline constexpr int MaxDimension = 16384;
inline constexpr qint64 MaxPixels = qint64(1) << 28;

// A size whose pixels may be allocated: not empty and within both limits.
constexpr bool within(QSize size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= MaxDimension &&
           size.height() <= MaxDimension && qint64(size.width()) * size.height() <= MaxPixels;
}

// Files are read whole into memory; larger ones are refused before they are read. The two kinds
// differ: a raster file (BMP, JPEG, ICO) may hold the largest picture above uncompressed, 2^28
// pixels at 32 bits plus room for its headers, while a metafile stays in memory for as long as
// it is shown and, however large, draws only at the size asked of it.
inline constexpr qint64 MaxRasterFileBytes = MaxPixels * 4 + (qint64(1) << 20);
inline constexpr qint64 MaxMetafileBytes = qint64(256) << 20;

} // namespace PictureLimits
