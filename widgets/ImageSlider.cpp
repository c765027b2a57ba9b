// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ImageSlider.h"

#include "widgets/FocusFrame.h"
#include "widgets/PlatformLimits.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

ImageSlider::ImageSlider(QWidget* parent) : ImageSlider(Qt::Horizontal, parent) {}

ImageSlider::ImageSlider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), m_orientation(orientation) {
    setFocusPolicy(Qt::TabFocus);
}

void ImageSlider::setOrientation(Qt::Orientation o) {
    if (o == m_orientation)
        return;
    m_orientation = o;
    update();
}

void ImageSlider::setRulerImage(const QPixmap& image) {
    m_ruler = image;
    update();
}

void ImageSlider::setKnobImage(const QPixmap& image) {
    m_knob = image;
    update();
}

// A negative maximum counts as 0, which keeps the range valid for the clamps elsewhere. A position
// beyond the new maximum is pulled down without a report or a changed signal.
void ImageSlider::setMaximum(int maximum) {
    m_maximum = std::max(maximum, 0);
    m_position = std::min(m_position, m_maximum);
    update();
}

// For the owner's use: it tells accessibility tools about the new value but does not emit changed,
// so an owner may set the position from its changed handler without a loop.
void ImageSlider::setPosition(int position) {
    const int clamped = std::clamp(position, 0, m_maximum);
    if (clamped == m_position)
        return;
    m_position = clamped;
    update();
    reportPosition();
}

void ImageSlider::slideTo(int position) {
    const int clamped = std::clamp(position, 0, m_maximum);
    if (clamped == m_position)
        return;
    m_position = clamped;
    // Paints at once instead of queueing, so the knob is already in its new place while the
    // receivers of changed run.
    repaint();
    reportPosition();
    Q_EMIT changed();
}

void ImageSlider::reportPosition() {
    QAccessibleValueChangeEvent event(this, m_position);
    QAccessible::updateAccessibility(&event);
}

int ImageSlider::trackLength() const {
    return m_orientation == Qt::Horizontal ? width() : height();
}

// The knob's near edge travels over the track less the knob's own length. With 100 pixels of room
// and a maximum of 50, position 10 gives offset 20. A slider shorter than its knob has no room and
// keeps the offset at 0.
int ImageSlider::knobOffset() const {
    if (m_maximum == 0)
        return 0;
    const int room = std::max(trackLength() - kKnobLength, 0);
    return qRound(double(m_position) * room / m_maximum);
}

void ImageSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_ruler.isNull())
        p.drawPixmap(rect(), m_ruler);
    if (!m_knob.isNull())
        drawKnob(p);
    drawFocusFrame(p, *this, rect());
}

void ImageSlider::drawKnob(QPainter& p) const {
    const QSize whole = m_knob.deviceIndependentSize().toSize();
    const double scale = m_knob.devicePixelRatio();
    // The image holds both states side by side. At a width of 21 each half is 10 wide: the normal
    // knob takes columns 0 to 9, the pressed one 11 to 20.
    const int half = whole.width() / 2;
    // Normal knob from the left edge, pressed knob up to the right edge: an odd width leaves the
    // middle column unused.
    const int left = m_pressed ? whole.width() - half : 0;
    // The source rectangle counts in the image's real pixels, so the logical sizes are scaled by
    // its pixel ratio.
    const QRectF source(left * scale, 0, half * scale, whole.height() * scale);
    const QRect target = m_orientation == Qt::Horizontal
                             ? QRect(knobOffset(), 0, kKnobLength, height())
                             : QRect(0, knobOffset(), width(), kKnobLength);
    p.drawPixmap(QRectF(target), m_knob, source);
}

// A press only shows the pressed knob and starts the drag; the position changes with the first
// move.
void ImageSlider::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
    update();
    event->accept();
}

void ImageSlider::mouseReleaseEvent(QMouseEvent* event) {
    // Held until the last button is let go.
    if (event->buttons() == Qt::NoButton) {
        m_pressed = false;
        update();
    }
    event->accept();
}

// Works out the position that puts the knob's middle under the pointer; -1 tells the caller to
// leave the position alone. With 100 pixels of room and a maximum of 50 a step is 2 pixels, so a
// pointer 31 pixels past half the knob gives 15.5, rounded to 16.
int ImageSlider::positionForPointer(int p) const {
    const int half = kKnobLength / 2;
    if (p - half <= 0 || m_maximum == 0)
        return -1;
    const double step = double(trackLength() - kKnobLength) / m_maximum;
    // Without room for the knob to travel there is nothing to divide by.
    if (step <= 0)
        return m_maximum;
    // The pointer can go half a knob further than the knob itself, hence the cap.
    return std::min(qRound((p - half) / step), m_maximum);
}

void ImageSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return;
    // The cursor stays within the slider's strip for the whole drag.
    const QPoint local = event->position().toPoint();
    const QPoint held(std::clamp(local.x(), 0, std::max(width() - 1, 0)),
                      std::clamp(local.y(), 0, std::max(height() - 1, 0)));
    if (held != local)
        PlatformLimits::movePointer(mapToGlobal(held));
    // Any held button keeps the cursor in the strip, but only the left one moves the knob.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int position = positionForPointer(m_orientation == Qt::Horizontal ? held.x() : held.y());
    if (position < 0)
        return;
    const bool moved = position != m_position;
    m_position = position;
    repaint();
    if (moved)
        reportPosition();
    // Sent for each move handled in a left drag, even when the position stays the same; only the
    // accessibility report depends on a real change.
    Q_EMIT changed();
}

// In a vertical slider positions grow downwards, so Down and Page Down add there and subtract in a
// horizontal one. The sum may leave the range here, since slideTo clamps it; at an end, a further
// step then changes and reports nothing.
void ImageSlider::keyPressEvent(QKeyEvent* event) {
    const bool vertical = m_orientation == Qt::Vertical;
    constexpr int page = 10;
    int to = m_position;
    switch (event->key()) {
    case Qt::Key_Right:
        to += 1;
        break;
    case Qt::Key_Left:
        to -= 1;
        break;
    case Qt::Key_Down:
        to += vertical ? 1 : -1;
        break;
    case Qt::Key_Up:
        to += vertical ? -1 : 1;
        break;
    case Qt::Key_PageDown:
        to += vertical ? page : -page;
        break;
    case Qt::Key_PageUp:
        to += vertical ? -page : page;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = m_maximum;
        break;
    default:
        // The base class ignores keys it does not know, which lets them travel on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    slideTo(to);
}
