// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <memory>

class QIODevice;
class QImage;
class QRect;

// Writes a PNG row by row, so that a large image never has to be held whole: rows go out as
// they come, 8-bit RGBA with libpng's default compression and the resolution as pHYs.
// An opaque image (pixels inside another document) is written as 8-bit RGB at a faster
// compression, without pHYs.
class PngStreamWriter {
public:
    enum class Alpha { Kept, Opaque };
    // Writes the header of an image of size, at dotsPerMeter (for Alpha::Kept). Throws
    // QuilloError.
    PngStreamWriter(QIODevice& out, QSize size, int dotsPerMeter, Alpha alpha = Alpha::Kept);
    ~PngStreamWriter();
    PngStreamWriter(const PngStreamWriter&) = delete;
    PngStreamWriter& operator=(const PngStreamWriter&) = delete;

    // Writes the first rows of rows (Format_ARGB32_Premultiplied, the image's width) as the next
    // rows of the image. Throws QuilloError, also when more rows come than the image has.
    void writeRows(const QImage& rows, int count);
    // Writes the rows of part of image (Format_RGB32 for Alpha::Opaque, else
    // Format_ARGB32_Premultiplied; part as wide as the PNG) as the next rows. Throws QuilloError.
    void writeRows(const QImage& image, const QRect& part);
    // Ends the image once all its rows are written. Throws QuilloError.
    void finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
