// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/Graphic.h"

// A decoded JPEG image or icon: pixels that are shown but cannot be drawn on. The view turns it
// into a bitmap through the effect rendering when the picture must be edited.
class RasterGraphic : public Graphic {
public:
    RasterGraphic(Kind kind, QImage image) : m_kind(kind), m_image(std::move(image)) {}

    Kind kind() const override { return m_kind; }
    QSize size() const override { return m_image.isNull() ? QSize(0, 0) : m_image.size(); }
    void draw(QPainter& painter, const QRect& target) const override;
    std::unique_ptr<Graphic> clone() const override {
        return std::make_unique<RasterGraphic>(m_kind, m_image);
    }

    const QImage& image() const { return m_image; }

private:
    Kind m_kind;
    QImage m_image;
};
