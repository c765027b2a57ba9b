#include "magnifier/Magnifier.h"

#include <QPainter>
#include <climits>

Magnifier::Magnifier(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void Magnifier::setActive(bool active) {
    mActive = active;
    update();
}

void Magnifier::setZoomLevel(int level) {
    if (level == mZoomLevel || level < 1)
        return;
    mZoomLevel = level;
    update();
}

int Magnifier::ZoomPercentage() const {
    return mZoomLevel == 0 ? 0 : int((100.0 / mZoomLevel) * 100.0);
}

void Magnifier::setZoomPercentage(int percentage) {
    if (percentage == 0)
        return;
    const double level = (100.0 / percentage) * 100.0;
    if (level < 1.0 || level > double(INT_MAX))
        return;
    setZoomLevel(int(level));
}

void Magnifier::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}
