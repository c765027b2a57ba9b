// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>

class QIODevice;

// JPEG through libjpeg. Saving: quality 90 with baseline tables, sequential, full colour, all else
// libjpeg's defaults (JFIF 1.01, 4:2:0, standard Huffman tables). Opening: full size, 24-bit
// colour, best-quality defaults with block smoothing. Errors are QuilloError exceptions.
class JpegCodec {
public:
    static constexpr int Quality = 90;

    // Throws QuilloError for an image without pixels.
    static QByteArray encode(const QImage& image);
    // The same bytes streamed to an open device (a QSaveFile, say) without holding the whole
    // file in memory. A failed write throws QuilloError with the device's error text.
    static void encode(const QImage& image, QIODevice& device);
    // Result in Format_RGB888. Pictures beyond PictureLimits are refused before any
    // pixel memory is allocated. Data that ends early decodes as far as it goes.
    static QImage decode(const QByteArray& bytes);
    // The same for a picture to be shown within fitInto (keeping its proportions): decoded at
    // the smallest of libjpeg's scales, 1/8 to 1, that still covers that size. An empty
    // fitInto is full size.
    static QImage decode(const QByteArray& bytes, QSize fitInto);
};
