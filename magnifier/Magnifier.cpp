#include "magnifier/Magnifier.h"

#include "magnifier/DesktopScreenSource.h"
#include "magnifier/MagnifierGeometry.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <algorithm>

Magnifier::Magnifier(QWidget* parent, std::unique_ptr<ScreenSource> source)
    : QWidget(parent),
      mSource(source ? std::move(source) : std::make_unique<DesktopScreenSource>()) {
    setFocusPolicy(Qt::NoFocus);
    // Every pixel comes from mFrame: nothing underneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
    mRefreshTimer.setInterval(int(mDelay));
    connect(&mRefreshTimer, &QTimer::timeout, this, &Magnifier::PaintNow);
    mCrossHairPicture.setOnChange([this] { PaintNow(); });
    if (mActive)
        mRefreshTimer.start();
}

Magnifier::~Magnifier() = default;

void Magnifier::setScreenSource(std::unique_ptr<ScreenSource> source) {
    if (source)
        mSource = std::move(source);
}

void Magnifier::setActive(bool active) {
    if (active == mActive)
        return;
    mActive = active;
    if (active)
        mRefreshTimer.start();
    else
        mRefreshTimer.stop();
    if (!active && mCacheOnDeactivate) {
        ensureFrame();
        mCachedImage = mFrame.copy();
    }
    update();
}

void Magnifier::setZoomLevel(int level) {
    if (level == mZoomLevel || level < 1)
        return;
    mZoomLevel = level;
    mLastCursorPos = ForgottenCursorPos;
    update();
}

int Magnifier::ZoomPercentage() const {
    return mZoomLevel == 0 ? 0 : int((100.0 / mZoomLevel) * 100.0);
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
    mDelay = milliseconds;
    mRefreshTimer.setInterval(int(std::min(milliseconds, unsigned(INT_MAX))));
}

void Magnifier::setCacheOnDeactivate(bool cache) {
    if (cache == mCacheOnDeactivate)
        return;
    mCacheOnDeactivate = cache;
    if (!cache) {
        mCachedImage = QImage();
        if (!mActive)
            update();
    }
}

void Magnifier::setCrosshair(bool crosshair) {
    if (crosshair == mCrosshair)
        return;
    mCrosshair = crosshair;
    mLastCursorPos = ForgottenCursorPos;
    update();
}

void Magnifier::PaintNow() {
    if (mActive) {
        if (!captureAndDraw())
            return;
    } else {
        drawStopped();
    }
    showFrameNow();
}

void Magnifier::Repaint() {
    ensureFrame();
    applyPaintRule(true, QRegion(mFrame.rect()));
    showFrameNow();
}

void Magnifier::paintEvent(QPaintEvent* event) {
    if (!mShowingFrame && !mCapturing)
        applyPaintRule(true, event->region());
    ensureFrame();
    QPainter painter(this);
    for (const QRect& r : event->region())
        painter.drawImage(r.topLeft(), mFrame, r);
}

void Magnifier::resizeEvent(QResizeEvent*) {
    mLastCursorPos = ForgottenCursorPos;
    PaintNow();
}

void Magnifier::applyPaintRule(bool erase, const QRegion& erased) {
    ensureFrame();
    if (erase) {
        QPainter painter(&mFrame);
        for (const QRect& r : erased)
            painter.fillRect(r, background());
    }
    if (mActive)
        captureAndDraw();
    else
        drawStopped();
}

bool Magnifier::captureAndDraw() {
    const QPoint cursor = mSource->cursorPos();
    if (cursor == mLastCursorPos || mCapturing)
        return false;
    // Rendering our own windows may deliver our pending resize (which paints) and paints this
    // widget too: neither may capture again, and the paint shows the frame on show.
    QScopedValueRollback<bool> capturing(mCapturing, true);
    mLastCursorPos = cursor;
    ensureFrame();
    const MagnifierGeometry geometry =
        MagnifierGeometry::compute(cursor, mZoomLevel, size(), mSource->primaryScreenSize());
    const QRect onScreen = geometry.source & mSource->desktopRect();
    const QImage grabbed = onScreen.isEmpty() ? QImage() : mSource->grab(onScreen, background());
    MagnifierGeometry::stretch(grabbed, onScreen, geometry.source, mFrame, background().rgb());
    if (mCrosshair)
        drawCrosshair(geometry.dx, geometry.dy);
    Q_EMIT OnContentsChanged();
    return true;
}

void Magnifier::drawCrosshair(int dx, int dy) {
    QPainter painter(&mFrame);
    const Graphic* graphic = mCrossHairPicture.graphic();
    if (!graphic || graphic->size().isEmpty()) {
        const int cx = width() / 2 + dx;
        const int cy = height() / 2 + dy;
        const int s = mCrosshairSize / 2;
        // Lines without their end points, one pixel wide.
        if (s > 0) {
            painter.fillRect(cx, cy - s, 1, 2 * s, mCrosshairColor);
            painter.fillRect(cx - s, cy, 2 * s, 1, mCrosshairColor);
        }
        return;
    }
    const QPoint topLeft((width() - graphic->width()) / 2 + dx,
                         (height() - graphic->height()) / 2 + dy);
    if (mCrossHairPicture.isBitmap()) {
        // A transparent bitmap: its bottom-left pixel's colour is see-through.
        QImage image = mCrossHairPicture.bitmap().convertToFormat(QImage::Format_ARGB32);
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
    if (mCachedImage.isNull()) {
        mFrame.fill(background());
        return;
    }
    QPainter painter(&mFrame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, mCachedImage);
}

void Magnifier::showFrameNow() {
    if (!isVisible())
        return;
    QScopedValueRollback<bool> showing(mShowingFrame, true);
    repaint();
}

void Magnifier::ensureFrame() {
    if (mFrame.size() == size())
        return;
    // A size change keeps what is on show at the top-left; new area shows the background.
    QImage frame(size(), QImage::Format_RGB32);
    frame.fill(background());
    if (!mFrame.isNull()) {
        QPainter painter(&frame);
        painter.drawImage(0, 0, mFrame);
    }
    mFrame = frame;
}

QColor Magnifier::background() const {
    return palette().color(backgroundRole());
}
