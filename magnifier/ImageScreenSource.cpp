#include "magnifier/ImageScreenSource.h"

#include <algorithm>

ImageScreenSource::ImageScreenSource(QImage screen)
    : mScreen(screen.convertToFormat(QImage::Format_RGB32)) {}

void ImageScreenSource::setCursorPos(QPoint position) {
    mCursor = QPoint(std::clamp(position.x(), 0, std::max(0, mScreen.width() - 1)),
                     std::clamp(position.y(), 0, std::max(0, mScreen.height() - 1)));
}

QImage ImageScreenSource::grab(const QRect& area, QColor) {
    ++mGrabCount;
    mLastGrab = area;
    return mScreen.copy(area);
}
