#pragma once

#include "canvas/Graphic.h"

// A decoded JPEG image or icon: pixels that are shown but cannot be drawn on. The view turns it
// into a bitmap through the effect rendering when the picture must be edited.
class RasterGraphic : public Graphic {
public:
    RasterGraphic(Kind kind, QImage image) : mKind(kind), mImage(std::move(image)) {}

    Kind kind() const override { return mKind; }
    QSize size() const override { return mImage.isNull() ? QSize(0, 0) : mImage.size(); }
    void draw(QPainter& painter, const QRect& target) const override;
    std::unique_ptr<Graphic> clone() const override {
        return std::make_unique<RasterGraphic>(mKind, mImage);
    }

    const QImage& image() const { return mImage; }

private:
    Kind mKind;
    QImage mImage;
};
