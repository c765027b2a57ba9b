// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/PictureLimits.h"
#include "document/Graphic.h"

// The editable kind of graphic: pixels, and the bits per pixel a bitmap file of them holds. The
// pixel format tells that depth for all but one: Format_RGB32 stands for the display's format (32
// bits per pixel), Format_RGB888 is what the effect rendering produces, an indexed image keeps its
// palette, and the 1-bit and 16-bit (5-5-5, 5-6-5) formats of bitmap files keep theirs. A 4-bit
// file opens as an 8-bit indexed image that remembers the file's 4 bits.
class BitmapGraphic : public Graphic {
public:
    static constexpr QImage::Format DisplayFormat = QImage::Format_RGB32;
    // The file depth that the pixel format alone tells.
    static constexpr int DepthOfFormat = 0;

    BitmapGraphic() = default; // empty: no pixels
    explicit BitmapGraphic(QImage image, int fileDepth = DepthOfFormat)
        : m_image(std::move(image)), m_fileDepth(fileDepth) {}

    Kind kind() const override { return Kind::Bitmap; }
    QSize size() const override { return m_image.isNull() ? QSize(0, 0) : m_image.size(); }
    void draw(QPainter& painter, const QRect& target) const override;
    std::unique_ptr<Graphic> clone() const override;

    const QImage& image() const { return m_image; }
    QImage& image() { return m_image; }
    // New pixels keep the file depth: drawing or resizing changes what a file holds, not how.
    void setImage(QImage image) { m_image = std::move(image); }

    // The bits per pixel a bitmap file of these pixels holds: 1, 4, 8, 16, 24 or 32. The 4 bits of
    // a file hold while the image is indexed with at most 16 colours; otherwise the pixel format
    // tells.
    int fileDepth() const;

    // A white bitmap in the display's format.
    static QImage whiteImage(int width, int height);
    // The size-change rule: pixels keep their place from the top-left, what lies outside is cut,
    // new area is white, the format is kept; a width or height of 0 (or less) gives no pixels.
    static QImage resized(const QImage& image, int width, int height);

    // The pixels of `pixels` in the format and palette of `like` when that keeps every colour;
    // otherwise `pixels` as they are, so no colour the user sees is swapped for another.
    static QImage inFormatOf(const QImage& pixels, const QImage& like);
    // The same, keeping like's file depth with its format.
    static BitmapGraphic inFormatOf(const QImage& pixels, const BitmapGraphic& like);

    // Decoders and the clipboard refuse pictures beyond these sizes before allocating.
    static constexpr int MaxDimension = PictureLimits::MaxDimension;
    static constexpr qint64 MaxPixels = PictureLimits::MaxPixels;
    static bool withinLimits(QSize size);

    // A bitmap from outside (the clipboard) in the display's format: transparency is composed
    // over white, since bitmaps have none, and a palette is dropped, so that later strokes keep
    // the colours the user picked instead of the palette's nearest ones.
    static QImage fromForeignImage(const QImage& image);
    // Any graphic as a bitmap: its pixels, or its drawing at its natural size over white.
    static QImage fromGraphic(const Graphic& graphic);

private:
    QImage m_image;
    int m_fileDepth = DepthOfFormat;
};
