// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "magnifier/ScreenSource.h"

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <climits>
#include <memory>

// The live screen magnifier: every 100 ms while active it shows the screen around the cursor,
// captured at zoomLevel() percent of its own size and stretched over its whole area. A tick with
// the cursor where the last capture was taken does nothing at all. Stopped, it shows the image
// that was on show when it stopped.
//
// What the magnifier shows is kept in an image of its own, which only the paint rule writes: Qt
// repaints from it, so paintNow() leaves the pixels that are already on show, while
// eraseAndPaintNow() and a repaint from the window system erase first.
//
// Tab reaches the magnifier, so that a screen reader can tell what it shows; while it has the
// focus a frame marks it, drawn over what it shows and never into its image.
class Magnifier : public QWidget {
    Q_OBJECT
public:
    // The cursor position that no cursor ever has: forgetting the last cursor position makes the
    // next paint capture.
    static constexpr QPoint ForgottenCursorPos{INT_MAX, INT_MAX};

    // Without a source the magnifier reads the real desktop.
    explicit Magnifier(QWidget* parent = nullptr, std::unique_ptr<ScreenSource> source = {});
    ~Magnifier() override;

    bool isActive() const { return m_active; }
    // Starting and stopping: the timer follows; stopping keeps what is on show; a repaint is
    // requested.
    void setActive(bool active);

    int zoomLevel() const { return m_zoomLevel; }
    // Values below 1 and the present value are ignored; otherwise the last cursor position is
    // forgotten and a repaint requested.
    void setZoomLevel(int level);
    // 0 is ignored; otherwise the level becomes the integer part of (100 / p) × 100, so values
    // above 10000 or below 0 (a level below 1) change nothing.
    void setZoomPercentage(int percentage);

    // Where the last capture was taken; ForgottenCursorPos when forgotten.
    QPoint lastCursorPos() const { return m_lastCursorPos; }
    // The next paint captures, wherever the cursor is.
    void forgetCursorPos() { m_lastCursorPos = ForgottenCursorPos; }

    // Paints at once without erasing: each timer tick. While active with the cursor unmoved it
    // returns straight after comparing the two positions.
    void paintNow();
    // Erases and paints at once, before returning: with the cursor unmoved since the last capture
    // an active magnifier then shows its background.
    void eraseAndPaintNow();

    // The pixels the magnifier shows (its size once it has painted).
    const QImage& shownImage() const { return m_frame; }

    ScreenSource& screenSource() { return *m_source; }

Q_SIGNALS:
    // After every capture.
    void contentsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Fills `erased` with the background, then draws: a capture while active, else the cache.
    void applyPaintRule(const QRegion& erased);
    // Returns false, having done nothing, when the cursor is where the last capture was taken.
    bool captureAndDraw();
    void drawStopped();
    void showFrameNow();
    void ensureFrame();
    QColor background() const;

    std::unique_ptr<ScreenSource> m_source;
    // A named child, so that a test can tell whether ticks still come.
    QTimer m_refreshTimer{this};
    bool m_active = true;
    int m_zoomLevel = 100;
    QPoint m_lastCursorPos = ForgottenCursorPos;
    // What was on show when the magnifier stopped; shown while it is stopped.
    QImage m_cachedImage;
    QImage m_frame;
    // While our own paint shows m_frame (paintNow, eraseAndPaintNow) the paint event only copies
    // it.
    bool m_showingFrame = false;
    bool m_capturing = false;
};
