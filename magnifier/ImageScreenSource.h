#pragma once

#include "magnifier/ScreenSource.h"

// A screen made of an image, with a pointer that stays on it, for tests and benchmarks.
class ImageScreenSource : public ScreenSource {
public:
    explicit ImageScreenSource(QImage screen);

    QPoint cursorPos() const override { return mCursor; }
    // Clamped to the screen, as a real pointer is.
    void setCursorPos(QPoint position) override;
    QSize primaryScreenSize() const override { return mScreen.size(); }
    QRect desktopRect() const override { return mScreen.rect(); }
    QImage grab(const QRect& area, QColor background) override;

    const QImage& screen() const { return mScreen; }
    int grabCount() const { return mGrabCount; }
    // The area of the last grab.
    QRect lastGrab() const { return mLastGrab; }

private:
    QImage mScreen;
    QPoint mCursor;
    int mGrabCount = 0;
    QRect mLastGrab;
};
