// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/FlatImageButton.h"

#include <QPainter>

// Draws the image centred and leaves press tracking and clicks to QAbstractButton, whose down
// state shifts the drawing. A new image asks for a new layout as well as a repaint.
FlatImageButton::FlatImageButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
}

void FlatImageButton::setImage(const QPixmap& image) {
    m_image = image;
    updateGeometry();
    update();
}

QSize FlatImageButton::sizeHint() const {
    // In logical pixels: an image 64 pixels wide at ratio 2 asks for 32.
    return m_image.isNull() ? QSize(16, 16) : m_image.deviceIndependentSize().toSize();
}

void FlatImageButton::paintEvent(QPaintEvent*) {
    if (m_image.isNull())
        return;
    QPainter p(this);
    const QSize s = m_image.deviceIndependentSize().toSize();
    QPoint at((width() - s.width()) / 2, (height() - s.height()) / 2);
    if (isDown())
        at += QPoint(1, 1);
    p.drawPixmap(at, m_image);
}
