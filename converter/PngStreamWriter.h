// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <memory>

class QIODevice;
class QImage;

// Writes a PNG row by row, so that a large image never has to be held whole: rows go out as
// they come, with the settings Qt's PNG writer uses (8-bit RGBA, libpng's default compression
// and filters, the resolution as pHYs), so the file has the same bytes as QImageWriter's.
class PngStreamWriter {
public:
    // Writes the header of an image of size, at dotsPerMeter. Throws QuilloError.
    PngStreamWriter(QIODevice& out, QSize size, int dotsPerMeter);
    ~PngStreamWriter();
    PngStreamWriter(const PngStreamWriter&) = delete;
    PngStreamWriter& operator=(const PngStreamWriter&) = delete;

    // Writes the first rows of rows (Format_ARGB32_Premultiplied, the image's width) as the next
    // rows of the image. Throws QuilloError, also when more rows come than the image has.
    void writeRows(const QImage& rows, int count);
    // Ends the image once all its rows are written. Throws QuilloError.
    void finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
