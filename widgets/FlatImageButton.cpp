// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/FlatImageButton.h"

#include "widgets/FocusFrame.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

bool isEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

FlatImageButton::FlatImageButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(false);
}

void FlatImageButton::setImage(const QPixmap& image) {
    m_image = image;
    // The size hint follows the image, so a layout has to be told to ask for it again.
    updateGeometry();
    update();
}

// The size is in logical pixels: a 32 x 32 image with a device pixel ratio of 2 asks for 16 x 16.
QSize FlatImageButton::sizeHint() const {
    return m_image.isNull() ? QSize(16, 16) : m_image.deviceIndependentSize().toSize();
}

void FlatImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_image.isNull()) {
        const QSize s = m_image.deviceIndependentSize().toSize();
        QPoint at((width() - s.width()) / 2, (height() - s.height()) / 2);
        if (isDown())
            at += QPoint(1, 1);
        p.drawPixmap(at, m_image);
    }
    drawFocusFrame(p, *this, rect());
}

void FlatImageButton::keyPressEvent(QKeyEvent* event) {
    // Enter holds the button down as Space does; Qt's button only knows Space.
    if (isEnter(event)) {
        // Repeats of a held key are swallowed, so they neither press again nor reach Qt's
        // handling.
        if (!event->isAutoRepeat())
            setDown(true);
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void FlatImageButton::keyReleaseEvent(QKeyEvent* event) {
    // The isDown() test ignores the release of an Enter that was pressed while another control had
    // the focus.
    if (isEnter(event) && !event->isAutoRepeat() && isDown()) {
        setDown(false);
        event->accept();
        // Comes last because a slot connected to the click may delete the button.
        click();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}
