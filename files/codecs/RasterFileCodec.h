// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>

// BMP decoding through our own DIB decoder, ICO through Qt's image reader. Sizes are checked
// against PictureLimits before any pixels are read; failures are QuilloError exceptions.
class RasterFileCodec {
public:
    // The file's depth is kept: 1-bit stays Format_Mono and 4- or 8-bit Format_Indexed8 (with
    // the palette), 24-bit becomes Format_RGB888, 16- and 32-bit Format_RGB32 (alpha composed
    // over white). Short pixel data and damaged RLE streams are refused.
    static QImage decodeBmp(const QByteArray& bytes);
    // The largest entry by area, then by depth, in Format_ARGB32.
    static QImage decodeIcon(const QByteArray& bytes);
};
