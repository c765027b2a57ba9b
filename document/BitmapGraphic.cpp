// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/BitmapGraphic.h"

#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstring>

// Paints an image into a rectangle, and makes new images from given ones: resized, moved to
// another image's format, or flattened onto white. The static helpers leave their input unchanged
// and may return it as it is when nothing has to be done. Indexed images need extra care: a
// conversion must carry the palette, and white must be found in or added to it before it can fill
// new area. The file depth follows from the pixel format, except for a remembered 4 bits.
void BitmapGraphic::draw(QPainter& painter, const QRect& target) const {
    if (m_image.isNull() || target.isEmpty())
        return;
    // Bitmaps are scaled by repeating or dropping pixels, never smoothed.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, m_image);
    // The caller's painter gets back the smoothing hint it came with.
    painter.restore();
}

// The copy shares its pixels with this graphic until either is written to, as QImage copies do.
std::unique_ptr<Graphic> BitmapGraphic::clone() const {
    return std::make_unique<BitmapGraphic>(*this);
}

QImage BitmapGraphic::whiteImage(int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, DisplayFormat);
    image.fill(Qt::white);
    return image;
}

namespace {

bool isIndexed(const QImage& image) {
    return image.format() == QImage::Format_Indexed8 || image.depth() < 8;
}

} // namespace

int BitmapGraphic::fileDepth() const {
    switch (m_image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
        // Resizing can add white to a full 16-colour palette; 17 colours no longer fit 4 bits, so
        // the depth becomes 8.
        return m_fileDepth == 4 && m_image.colorCount() <= 16 ? 4 : 8;
    case QImage::Format_RGB555:
    case QImage::Format_RGB16:
        return 16;
    case QImage::Format_RGB888:
        return 24;
    default:
        return 32;
    }
}

QImage BitmapGraphic::inFormatOf(const QImage& pixels, const QImage& like) {
    if (pixels.isNull() || like.isNull() || pixels.format() == like.format())
        return pixels;
    QImage converted = isIndexed(like) ? pixels.convertToFormat(like.format(), like.colorTable(),
                                                                Qt::ThresholdDither)
                                       : pixels.convertToFormat(like.format());
    // Kept only when it shows exactly the same colours.
    const QImage::Format full = QImage::Format_RGB32;
    // Both sides are compared in RGB32, so a grey pixel forced to black or white by a two-colour
    // palette shows up as a difference and the original pixels are returned.
    if (converted.isNull() || converted.convertToFormat(full) != pixels.convertToFormat(full))
        return pixels;
    return converted;
}

BitmapGraphic BitmapGraphic::inFormatOf(const QImage& pixels, const BitmapGraphic& like) {
    QImage converted = inFormatOf(pixels, like.image());
    // Taken before converted is moved from. If the conversion was refused the formats differ, and
    // like's remembered depth is not passed on.
    const bool kept = converted.format() == like.image().format();
    return BitmapGraphic(std::move(converted), kept ? like.m_fileDepth : DepthOfFormat);
}

namespace {

// The palette index of white, added to the palette when it has room.
int whiteIndex(QImage& image) {
    QList<QRgb> table = image.colorTable();
    const QRgb white = qRgb(255, 255, 255);
    for (int i = 0; i < table.size(); ++i)
        if ((table[i] | 0xff000000u) == white)
            return i;
    if (table.size() < 256) {
        table.append(white);
        image.setColorTable(table);
        return int(table.size()) - 1;
    }
    // In a full palette without white the smallest summed channel distance wins: (250, 250, 250)
    // at 15 beats (255, 255, 200) at 55.
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < table.size(); ++i) {
        const int d = (255 - qRed(table[i])) + (255 - qGreen(table[i])) + (255 - qBlue(table[i]));
        if (d < bestDistance)
            best = i, bestDistance = d;
    }
    return best;
}

} // namespace

QImage BitmapGraphic::resized(const QImage& source, int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    if (source.isNull())
        return whiteImage(width, height);
    if (source.size() == QSize(width, height))
        return source;

    // Sub-byte formats are widened so rows can be copied byte-wise.
    const QImage src =
        source.depth() < 8 ? source.convertToFormat(QImage::Format_Indexed8) : source;
    QImage result(width, height, src.format());
    if (result.isNull())
        throw std::bad_alloc();
    result.setDotsPerMeterX(src.dotsPerMeterX());
    result.setDotsPerMeterY(src.dotsPerMeterY());
    if (src.format() == QImage::Format_Indexed8) {
        result.setColorTable(src.colorTable());
        // The palette must be set first, because whiteIndex searches it and may append to it. The
        // fill value is an index, not a colour.
        result.fill(uint(whiteIndex(result)));
    } else {
        result.fill(Qt::white);
    }
    const int rows = std::min(height, src.height());
    // Bytes for the shared width only, as the two images may differ in row length: 10 pixels of
    // RGB888 give 30. Widening has made the depth at least 8, so the division drops no pixels.
    const qsizetype rowBytes = qsizetype(std::min(width, src.width())) * src.depth() / 8;
    for (int y = 0; y < rows; ++y)
        std::memcpy(result.scanLine(y), src.constScanLine(y), size_t(rowBytes));
    // A 1-bit bitmap keeps its depth while its palette, white included, still fits; so does a
    // 4-bit one, whose depth its graphic remembers.
    if (source.depth() == 1 && result.colorCount() <= 2)
        return result.convertToFormat(source.format(), result.colorTable());
    return result;
}

bool BitmapGraphic::withinLimits(QSize size) {
    return PictureLimits::within(size);
}

QImage BitmapGraphic::fromForeignImage(const QImage& image) {
    if (image.isNull())
        return image;
    if (!image.hasAlphaChannel())
        return image.convertToFormat(DisplayFormat);
    QImage opaque = whiteImage(image.width(), image.height());
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    return opaque;
}

QImage BitmapGraphic::fromGraphic(const Graphic& graphic) {
    // The kind makes the cast valid; a bitmap's pixels are returned without being drawn or checked
    // against the limits.
    if (graphic.kind() == Kind::Bitmap)
        return static_cast<const BitmapGraphic&>(graphic).image();
    if (!withinLimits(graphic.size()))
        return {};
    QImage image = whiteImage(graphic.width(), graphic.height());
    QPainter painter(&image);
    graphic.draw(painter, image.rect());
    return image;
}
