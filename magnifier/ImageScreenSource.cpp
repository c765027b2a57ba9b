// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnifier/ImageScreenSource.h"

#include <algorithm>

// Converted once here, so that each grab is already in a format MagnifierGeometry::stretch() reads
// directly.
ImageScreenSource::ImageScreenSource(QImage screen)
    : m_screen(screen.convertToFormat(QImage::Format_RGB32)) {}

void ImageScreenSource::setCursorPos(QPoint position) {
    // The inner max keeps the upper bound at 0 for an empty image; std::clamp needs bounds in
    // order.
    m_cursor = QPoint(std::clamp(position.x(), 0, std::max(0, m_screen.width() - 1)),
                      std::clamp(position.y(), 0, std::max(0, m_screen.height() - 1)));
}

QImage ImageScreenSource::grab(const QRect& area, QColor) {
    ++m_grabCount;
    m_lastGrab = area;
    return m_screen.copy(area);
}
