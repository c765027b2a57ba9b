// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/Picture.h"

#include "base/QuilloError.h"

#include <QPainter>

QImage Picture::bitmap() const {
    if (!isBitmap())
        return {};
    // The kind check above makes this downcast valid. The returned QImage shares its pixels with
    // the graphic until one side is written, so a caller cannot change the picture through it.
    return static_cast<const BitmapGraphic&>(*m_graphic).image();
}

const BitmapGraphic* Picture::asBitmap() const {
    return isBitmap() ? static_cast<const BitmapGraphic*>(m_graphic.get()) : nullptr;
}

void Picture::assign(const Picture& other) {
    // Assigning a picture to itself reports no change.
    if (&other == this)
        return;
    // Cloned, so that each picture owns its graphic alone; an empty source empties this picture
    // too.
    m_graphic = other.m_graphic ? other.m_graphic->clone() : nullptr;
    changed();
}

std::unique_ptr<Graphic> Picture::setGraphic(std::unique_ptr<Graphic> graphic) {
    // After the swap the parameter holds the former graphic, or null if there was none, and the
    // owner is told while the new one is already in place.
    std::swap(m_graphic, graphic);
    changed();
    return graphic;
}

void Picture::setBitmap(QImage image) {
    m_graphic = std::make_unique<BitmapGraphic>(std::move(image));
    changed();
}

void Picture::setBitmap(BitmapGraphic bitmap) {
    m_graphic = std::make_unique<BitmapGraphic>(std::move(bitmap));
    changed();
}

void Picture::clear() {
    m_graphic.reset();
    changed();
}

const BitmapGraphic& Picture::drawableBitmap() const {
    if (!isBitmap())
        throw InvalidOperationError(
            QStringLiteral("Can only modify an image if it contains a bitmap"));
    return static_cast<const BitmapGraphic&>(*m_graphic);
}

BitmapGraphic& Picture::bitmapGraphic() {
    // Casting const away is sound here: this method is non-const and m_graphic points to a
    // non-const Graphic.
    return const_cast<BitmapGraphic&>(drawableBitmap());
}

void Picture::draw(const std::function<void(QPainter&)>& operation) {
    // Throws before anything is drawn or reported when there is no bitmap. The operation must not
    // replace this picture's graphic, because the reference points into it.
    QImage& image = bitmapGraphic().image();
    if (image.isNull()) {
        // nothing to draw on
    } else if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888) {
        QPainter painter(&image);
        operation(painter);
    } else {
        // Palette and 16-bit images are drawn on as a full-colour copy; they keep their format
        // only when it holds every colour drawn, so a stroke keeps the colour the user picked.
        QImage work = image.convertToFormat(BitmapGraphic::DisplayFormat);
        {
            // The inner block ends the painter before `work` is read and converted back.
            QPainter painter(&work);
            operation(painter);
        }
        image = BitmapGraphic::inFormatOf(work, image);
    }
    // Reached for a null image too: the operation is then skipped, but the change is still
    // reported.
    changed();
}

void Picture::resizeBitmap(int width, int height) {
    BitmapGraphic& bitmap = bitmapGraphic();
    bitmap.setImage(BitmapGraphic::resized(bitmap.image(), width, height));
    changed();
}

void Picture::changed() {
    if (m_onChange)
        m_onChange();
}
