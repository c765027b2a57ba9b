// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>

class BitmapGraphic;

// Writes an uncompressed BMP (14-byte file header, 40-byte information header, bottom-up rows).
// The bit depth is the bitmap's file depth, so a saved canvas keeps the depth it had: 32 for the
// display's format, 24 for rendered pictures, 16 for 5-5-5 and 5-6-5 pixels (the latter with its
// channel masks), 8, 4 or 1 with their palettes.
class BmpWriter {
public:
    static constexpr int FileHeaderSize = 14;
    static constexpr int InfoHeaderSize = 40;

    // Throws QuilloError for an image without pixels or one too large for the 32-bit size fields.
    static QByteArray encode(const BitmapGraphic& bitmap);
    // An image at the depth of its pixel format.
    static QByteArray encode(const QImage& image);
};
