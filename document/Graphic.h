// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>

class QPainter;

// One picture's content: a bitmap, a decoded JPEG image, an icon or a metafile. Each knows its
// natural size and draws itself scaled into a rectangle.
class Graphic {
public:
    enum class Kind { Bitmap, JpegImage, Icon, Metafile };

    virtual ~Graphic() = default;
    virtual Kind kind() const = 0;
    virtual QSize size() const = 0;
    virtual void draw(QPainter& painter, const QRect& target) const = 0;
    // An independent copy; raster content shares pixels until one side is written.
    virtual std::unique_ptr<Graphic> clone() const = 0;

    int width() const { return size().width(); }
    int height() const { return size().height(); }
};
