// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnifier/Magnifier.h"

#include "magnifier/DesktopScreenSource.h"
#include "magnifier/MagnifierGeometry.h"
#include "widgets/FocusFrame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>

namespace {

// The refresh timer's interval in milliseconds.
constexpr int RefreshInterval = 100;

} // namespace

Magnifier::Magnifier(QWidget* parent, std::unique_ptr<ScreenSource> source)
    : QWidget(parent),
      m_source(source ? std::move(source) : std::make_unique<DesktopScreenSource>()) {
    setFocusPolicy(Qt::TabFocus);
    // Every pixel comes from m_frame: nothing underneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
    m_refreshTimer.setObjectName(QStringLiteral("refreshTimer"));
    m_refreshTimer.setInterval(RefreshInterval);
    connect(&m_refreshTimer, &QTimer::timeout, this, &Magnifier::paintNow);
    if (m_active)
        m_refreshTimer.start();
}

Magnifier::~Magnifier() = default;

void Magnifier::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        m_refreshTimer.start();
    } else {
        m_refreshTimer.stop();
        ensureFrame();
        m_cachedImage = m_frame.copy();
    }
    update();
}

void Magnifier::setZoomLevel(int level) {
    if (level == m_zoomLevel || level < 1)
        return;
    m_zoomLevel = level;
    m_lastCursorPos = ForgottenCursorPos;
    update();
}

void Magnifier::setZoomPercentage(int percentage) {
    if (percentage == 0)
        return;
    const double level = (100.0 / percentage) * 100.0;
    // Out of int's range the level would be below 1 or absurd; both are ignored.
    if (level < 1.0 || level > double(INT_MAX))
        return;
    setZoomLevel(int(level));
}

void Magnifier::paintNow() {
    if (m_active) {
        if (!captureAndDraw())
            return;
    } else {
        drawStopped();
    }
    showFrameNow();
}

void Magnifier::eraseAndPaintNow() {
    ensureFrame();
    applyPaintRule(QRegion(m_frame.rect()));
    showFrameNow();
}

void Magnifier::paintEvent(QPaintEvent* event) {
    if (!m_showingFrame && !m_capturing)
        applyPaintRule(event->region());
    ensureFrame();
    QPainter painter(this);
    for (const QRect& r : event->region())
        painter.drawImage(r.topLeft(), m_frame, r);
    drawFocusFrame(painter, *this, rect());
}

void Magnifier::focusInEvent(QFocusEvent*) {
    // Only the frame changes: a repaint request would run the paint rule, which blanks an active
    // magnifier whose cursor has not moved.
    showFrameNow();
}

void Magnifier::focusOutEvent(QFocusEvent*) {
    showFrameNow();
}

void Magnifier::resizeEvent(QResizeEvent*) {
    m_lastCursorPos = ForgottenCursorPos;
    paintNow();
}

void Magnifier::applyPaintRule(const QRegion& erased) {
    ensureFrame();
    {
        // Ended before the drawing below paints the frame with a painter of its own.
        QPainter painter(&m_frame);
        for (const QRect& r : erased)
            painter.fillRect(r, background());
    }
    if (m_active)
        captureAndDraw();
    else
        drawStopped();
}

bool Magnifier::captureAndDraw() {
    const QPoint cursor = m_source->cursorPos();
    if (cursor == m_lastCursorPos || m_capturing)
        return false;
    // Rendering our own windows may deliver our pending resize (which paints) and paints this
    // widget too: neither may capture again, and the paint shows the frame on show.
    QScopedValueRollback<bool> capturing(m_capturing, true);
    m_lastCursorPos = cursor;
    ensureFrame();
    const QRect area =
        MagnifierGeometry::captureArea(cursor, m_zoomLevel, size(), m_source->primaryScreenSize());
    const QRect onScreen = area & m_source->desktopRect();
    const QImage grabbed = onScreen.isEmpty() ? QImage() : m_source->grab(onScreen, background());
    MagnifierGeometry::stretch(grabbed, onScreen, area, m_frame, background().rgb());
    Q_EMIT contentsChanged();
    return true;
}

void Magnifier::drawStopped() {
    ensureFrame();
    // Only a magnifier without a size stops with nothing on show.
    if (m_cachedImage.isNull()) {
        m_frame.fill(background());
        return;
    }
    QPainter painter(&m_frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_cachedImage);
}

void Magnifier::showFrameNow() {
    if (!isVisible())
        return;
    QScopedValueRollback<bool> showing(m_showingFrame, true);
    repaint();
}

void Magnifier::ensureFrame() {
    if (m_frame.size() == size())
        return;
    // A size change keeps what is on show at the top-left; new area shows the background.
    QImage frame(size(), QImage::Format_RGB32);
    frame.fill(background());
    if (!m_frame.isNull()) {
        QPainter painter(&frame);
        painter.drawImage(0, 0, m_frame);
    }
    m_frame = frame;
}

QColor Magnifier::background() const {
    return palette().color(backgroundRole());
}
