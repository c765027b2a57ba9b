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

} // namespace PictureLimits
