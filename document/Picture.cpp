#include "document/Picture.h"

#include "base/QuilloError.h"

#include <QPainter>

QImage Picture::bitmap() const {
    if (!isBitmap())
        return {};
    return static_cast<const BitmapGraphic&>(*m_graphic).image();
}

void Picture::assign(const Picture& other) {
    if (&other == this)
        return;
    m_graphic = other.m_graphic ? other.m_graphic->clone() : nullptr;
    changed();
}

void Picture::setGraphic(std::unique_ptr<Graphic> graphic) {
    m_graphic = std::move(graphic);
    changed();
}

void Picture::setBitmap(QImage image) {
    m_graphic = std::make_unique<BitmapGraphic>(std::move(image));
    changed();
}

void Picture::clear() {
    m_graphic.reset();
    changed();
}

BitmapGraphic& Picture::bitmapGraphic() {
    if (!isBitmap())
        throw InvalidOperationError(
            QStringLiteral("Can only modify an image if it contains a bitmap"));
    return static_cast<BitmapGraphic&>(*m_graphic);
}

void Picture::draw(const std::function<void(QPainter&)>& operation) {
    QImage& image = bitmapGraphic().image();
    if (image.isNull()) {
        // nothing to draw on
    } else if (image.format() == QImage::Format_Indexed8 || image.depth() < 8) {
        // QPainter cannot paint on indexed images: draw on a full-colour copy and map the result
        // back onto the palette, so the bitmap keeps its format.
        const QList<QRgb> palette = image.colorTable();
        QImage work = image.convertToFormat(BitmapGraphic::DisplayFormat);
        {
            QPainter painter(&work);
            operation(painter);
        }
        image = work.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
    } else {
        QPainter painter(&image);
        operation(painter);
    }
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
