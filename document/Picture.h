// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/BitmapGraphic.h"

#include <functional>
#include <memory>

class QPainter;

// Holds one graphic or none and reports every change to its owner: an assignment, a resize, and
// each drawing operation on its bitmap.
class Picture {
public:
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    void setOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }

    const Graphic* graphic() const { return m_graphic.get(); }
    bool hasGraphic() const { return m_graphic != nullptr; }
    bool isBitmap() const { return m_graphic && m_graphic->kind() == Graphic::Kind::Bitmap; }
    int width() const { return m_graphic ? m_graphic->width() : 0; }
    int height() const { return m_graphic ? m_graphic->height() : 0; }
    QSize size() const { return {width(), height()}; }

    // The bitmap's pixels; a null image when the picture holds no bitmap.
    QImage bitmap() const;
    // The bitmap with its file depth; null when the picture holds no bitmap.
    const BitmapGraphic* asBitmap() const;
    // The bitmap to draw on; throws InvalidOperationError when the picture holds none.
    const BitmapGraphic& drawableBitmap() const;

    // Assignments: each is one change. setGraphic hands back the graphic it replaces.
    void assign(const Picture& other);
    std::unique_ptr<Graphic> setGraphic(std::unique_ptr<Graphic> graphic);
    void setBitmap(QImage image);
    void setBitmap(BitmapGraphic bitmap);
    void clear();

    // Draws on the bitmap: one change. The picture must hold a bitmap.
    void draw(const std::function<void(QPainter&)>& operation);
    // The size-change rule on the bitmap: one change. The picture must hold a bitmap.
    void resizeBitmap(int width, int height);

private:
    void changed();
    BitmapGraphic& bitmapGraphic();

    std::unique_ptr<Graphic> m_graphic;
    std::function<void()> m_onChange;
};
