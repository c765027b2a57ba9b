// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/RasterGraphic.h"

#include <QPainter>

void RasterGraphic::draw(QPainter& painter, const QRect& target) const {
    if (m_image.isNull() || target.isEmpty())
        return;
    painter.save();
    // Photographs and icons look better smoothed when scaled; at natural size this is a plain copy.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != m_image.size());
    painter.drawImage(target, m_image);
    painter.restore();
}
