#pragma once

#include "document/Picture.h"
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

    bool Active() const { return m_active; }
    // Starting and stopping: the timer follows; stopping takes the cache; a repaint is requested.
    void setActive(bool active);

    int ZoomLevel() const { return m_zoomLevel; }
    // Values below 1 and the present value are ignored; otherwise LastCursorPos is forgotten and a
    // repaint requested.
    void setZoomLevel(int level);
    // 0 when ZoomLevel is 0, else the integer part of (100 / ZoomLevel) × 100.
    int ZoomPercentage() const;
    // 0 is ignored; otherwise the level becomes the integer part of (100 / p) × 100, so values
    // above 10000 or below 0 (a level below 1) change nothing.
    void setZoomPercentage(int percentage);

    unsigned Delay() const { return m_delay; }
    void setDelay(unsigned milliseconds);

    bool CacheOnDeactivate() const { return m_cacheOnDeactivate; }
    // Turning it off drops the cache (and repaints while stopped).
    void setCacheOnDeactivate(bool cache);
    // Null when there is none.
    const QImage& CachedImage() const { return m_cachedImage; }

    bool Crosshair() const { return m_crosshair; }
    void setCrosshair(bool crosshair);
    QColor CrosshairColor() const { return m_crosshairColor; }
    void setCrosshairColor(const QColor& color) { m_crosshairColor = color; }
    int CrosshairSize() const { return m_crosshairSize; }
    void setCrosshairSize(int size) { m_crosshairSize = size; }
    // Drawn in place of the crosshair lines when it holds a non-empty graphic. Every change of it
    // runs PaintNow.
    Picture& CrossHairPicture() { return m_crossHairPicture; }
    void setCrossHairPicture(const Picture& picture) { m_crossHairPicture.assign(picture); }

    // Where the last capture was taken; ForgottenCursorPos when forgotten.
    QPoint LastCursorPos() const { return m_lastCursorPos; }

    // Paints at once without erasing: each timer tick. While active with the cursor unmoved it
    // returns straight after comparing the two positions.
    void PaintNow();
    // Erases and paints at once, before returning.
    void Repaint();
    void Refresh() { Repaint(); }

    // The pixels the magnifier shows (its size once it has painted).
    const QImage& shownImage() const { return m_frame; }

    ScreenSource& screenSource() { return *m_source; }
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

    std::unique_ptr<ScreenSource> m_source;
    QTimer m_refreshTimer;
    bool m_active = true;
    int m_zoomLevel = 100;
    unsigned m_delay = 100;
    bool m_cacheOnDeactivate = true;
    bool m_crosshair = false;
    QColor m_crosshairColor = Qt::black;
    int m_crosshairSize = 20;
    Picture m_crossHairPicture;
    QPoint m_lastCursorPos = ForgottenCursorPos;
    QImage m_cachedImage;
    QImage m_frame;
    // While our own paint shows m_frame (PaintNow, Repaint) the paint event only copies it.
    bool m_showingFrame = false;
    bool m_capturing = false;
};
