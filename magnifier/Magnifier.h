#pragma once

#include "canvas/Picture.h"
#include "magnifier/ScreenSource.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <climits>
#include <memory>

// The live screen magnifier: every Delay milliseconds while Active it shows the screen around the
// cursor, captured at ZoomLevel percent of its own size and stretched over its whole area. A tick
// with the cursor where the last capture was taken does nothing at all. Stopped, it shows the
// image it cached when it stopped, or its background colour.
//
// What the magnifier shows is kept in an image of its own, which only the paint rule writes: Qt
// repaints from it, so "painting without erasing" (PaintNow) leaves the pixels that are already on
// show, while a repaint request (Repaint, or one from the window system) erases first.
class Magnifier : public QWidget {
    Q_OBJECT
public:
    // The cursor position that no cursor ever has: forgetting LastCursorPos makes the next paint
    // capture.
    static constexpr QPoint ForgottenCursorPos{INT_MAX, INT_MAX};

    // Without a source the magnifier reads the real desktop.
    explicit Magnifier(QWidget* parent = nullptr, std::unique_ptr<ScreenSource> source = {});
    ~Magnifier() override;

    bool Active() const { return mActive; }
    // Starting and stopping: the timer follows; stopping takes the cache; a repaint is requested.
    void setActive(bool active);

    int ZoomLevel() const { return mZoomLevel; }
    // Values below 1 and the present value are ignored; otherwise LastCursorPos is forgotten and a
    // repaint requested.
    void setZoomLevel(int level);
    // 0 when ZoomLevel is 0, else the integer part of (100 / ZoomLevel) × 100.
    int ZoomPercentage() const;
    // 0 is ignored; otherwise the level becomes the integer part of (100 / p) × 100, so values
    // above 10000 or below 0 (a level below 1) change nothing.
    void setZoomPercentage(int percentage);

    unsigned Delay() const { return mDelay; }
    void setDelay(unsigned milliseconds);

    bool CacheOnDeactivate() const { return mCacheOnDeactivate; }
    // Turning it off drops the cache (and repaints while stopped).
    void setCacheOnDeactivate(bool cache);
    // Null when there is none.
    const QImage& CachedImage() const { return mCachedImage; }

    bool Crosshair() const { return mCrosshair; }
    void setCrosshair(bool crosshair);
    QColor CrosshairColor() const { return mCrosshairColor; }
    void setCrosshairColor(const QColor& color) { mCrosshairColor = color; }
    int CrosshairSize() const { return mCrosshairSize; }
    void setCrosshairSize(int size) { mCrosshairSize = size; }
    // Drawn in place of the crosshair lines when it holds a non-empty graphic. Every change of it
    // runs PaintNow.
    Picture& CrossHairPicture() { return mCrossHairPicture; }
    void setCrossHairPicture(const Picture& picture) { mCrossHairPicture.assign(picture); }

    // Where the last capture was taken; ForgottenCursorPos when forgotten.
    QPoint LastCursorPos() const { return mLastCursorPos; }

    // Paints at once without erasing: each timer tick. While active with the cursor unmoved it
    // returns straight after comparing the two positions.
    void PaintNow();
    // Erases and paints at once, before returning.
    void Repaint();
    void Refresh() { Repaint(); }

    // The pixels the magnifier shows (its size once it has painted).
    const QImage& shownImage() const { return mFrame; }

    ScreenSource& screenSource() { return *mSource; }
    void setScreenSource(std::unique_ptr<ScreenSource> source);

Q_SIGNALS:
    // After every capture.
    void OnContentsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyPaintRule(bool erase, const QRegion& erased);
    // Returns false, having done nothing, when the cursor is where the last capture was taken.
    bool captureAndDraw();
    void drawCrosshair(int dx, int dy);
    void drawStopped();
    void showFrameNow();
    void ensureFrame();
    QColor background() const;

    std::unique_ptr<ScreenSource> mSource;
    QTimer mRefreshTimer;
    bool mActive = true;
    int mZoomLevel = 100;
    unsigned mDelay = 100;
    bool mCacheOnDeactivate = true;
    bool mCrosshair = false;
    QColor mCrosshairColor = Qt::black;
    int mCrosshairSize = 20;
    Picture mCrossHairPicture;
    QPoint mLastCursorPos = ForgottenCursorPos;
    QImage mCachedImage;
    QImage mFrame;
    // While our own paint shows mFrame (PaintNow, Repaint) the paint event only copies it.
    bool mShowingFrame = false;
    bool mCapturing = false;
};
