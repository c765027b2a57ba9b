#include "magnifier/Magnifier.h"

#include "magnifier/DesktopScreenSource.h"
#include "magnifier/MagnifierGeometry.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <algorithm>

Magnifier::Magnifier(QWidget* parent, std::unique_ptr<ScreenSource> source)
    : QWidget(parent),
      m_source(source ? std::move(source) : std::make_unique<DesktopScreenSource>()) {
    setFocusPolicy(Qt::NoFocus);
    // Every pixel comes from m_frame: nothing underneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
    m_refreshTimer.setInterval(int(m_delay));
    connect(&m_refreshTimer, &QTimer::timeout, this, &Magnifier::PaintNow);
    m_crossHairPicture.setOnChange([this] { PaintNow(); });
    if (m_active)
        m_refreshTimer.start();
}

Magnifier::~Magnifier() = default;

void Magnifier::setScreenSource(std::unique_ptr<ScreenSource> source) {
    if (source)
        m_source = std::move(source);
}

void Magnifier::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        m_refreshTimer.start();
    else
        m_refreshTimer.stop();
    if (!active && m_cacheOnDeactivate) {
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

int Magnifier::ZoomPercentage() const {
    return m_zoomLevel == 0 ? 0 : int((100.0 / m_zoomLevel) * 100.0);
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

void Magnifier::setDelay(unsigned milliseconds) {
    m_delay = milliseconds;
    m_refreshTimer.setInterval(int(std::min(milliseconds, unsigned(INT_MAX))));
}

void Magnifier::setCacheOnDeactivate(bool cache) {
    if (cache == m_cacheOnDeactivate)
        return;
    m_cacheOnDeactivate = cache;
    if (!cache) {
        m_cachedImage = QImage();
        if (!m_active)
            update();
    }
}

void Magnifier::setCrosshair(bool crosshair) {
    if (crosshair == m_crosshair)
        return;
    m_crosshair = crosshair;
    m_lastCursorPos = ForgottenCursorPos;
    update();
}

void Magnifier::PaintNow() {
    if (m_active) {
        if (!captureAndDraw())
            return;
    } else {
        drawStopped();
    }
    showFrameNow();
}

void Magnifier::Repaint() {
    ensureFrame();
    applyPaintRule(true, QRegion(m_frame.rect()));
    showFrameNow();
}

void Magnifier::paintEvent(QPaintEvent* event) {
    if (!m_showingFrame && !m_capturing)
        applyPaintRule(true, event->region());
    ensureFrame();
    QPainter painter(this);
    for (const QRect& r : event->region())
        painter.drawImage(r.topLeft(), m_frame, r);
}

void Magnifier::resizeEvent(QResizeEvent*) {
    m_lastCursorPos = ForgottenCursorPos;
    PaintNow();
}

void Magnifier::applyPaintRule(bool erase, const QRegion& erased) {
    ensureFrame();
    if (erase) {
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
    const MagnifierGeometry geometry =
        MagnifierGeometry::compute(cursor, m_zoomLevel, size(), m_source->primaryScreenSize());
    const QRect onScreen = geometry.source & m_source->desktopRect();
    const QImage grabbed = onScreen.isEmpty() ? QImage() : m_source->grab(onScreen, background());
    MagnifierGeometry::stretch(grabbed, onScreen, geometry.source, m_frame, background().rgb());
    if (m_crosshair)
        drawCrosshair(geometry.dx, geometry.dy);
    Q_EMIT OnContentsChanged();
    return true;
}

void Magnifier::drawCrosshair(int dx, int dy) {
    QPainter painter(&m_frame);
    const Graphic* graphic = m_crossHairPicture.graphic();
    if (!graphic || graphic->size().isEmpty()) {
        const int cx = width() / 2 + dx;
        const int cy = height() / 2 + dy;
        const int s = m_crosshairSize / 2;
        // Lines without their end points, one pixel wide.
        if (s > 0) {
            painter.fillRect(cx, cy - s, 1, 2 * s, m_crosshairColor);
            painter.fillRect(cx - s, cy, 2 * s, 1, m_crosshairColor);
        }
        return;
    }
    const QPoint topLeft((width() - graphic->width()) / 2 + dx,
                         (height() - graphic->height()) / 2 + dy);
    if (m_crossHairPicture.isBitmap()) {
        // A transparent bitmap: its bottom-left pixel's colour is see-through.
        QImage image = m_crossHairPicture.bitmap().convertToFormat(QImage::Format_ARGB32);
        const QRgb key = image.pixel(0, image.height() - 1);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (row[x] == key)
                    row[x] = 0;
            }
        }
        painter.drawImage(topLeft, image);
    } else {
        graphic->draw(painter, QRect(topLeft, graphic->size()));
    }
}

void Magnifier::drawStopped() {
    ensureFrame();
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
