#include "canvas/RasterGraphic.h"

#include <QPainter>

void RasterGraphic::draw(QPainter& painter, const QRect& target) const {
    if (mImage.isNull() || target.isEmpty())
        return;
    painter.save();
    // Photographs and icons look better smoothed when scaled; at natural size this is a plain copy.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != mImage.size());
    painter.drawImage(target, mImage);
    painter.restore();
}
