// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

// What the magnifier needs of the screen: the cursor, the screen's size and its pixels. The
// desktop implements it for real; tests and benchmarks put a screen of their own behind it.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;

    virtual QPoint cursorPos() const = 0;
    // Some platforms (Wayland) let no program move the pointer; a move then does nothing.
    virtual bool canMoveCursor() const { return true; }
    // Where the pointer can really go is the platform's business: a move may end elsewhere.
    virtual void setCursorPos(QPoint position) = 0;
    // The primary display's size in pixels.
    virtual QSize primaryScreenSize() const = 0;
    // Every screen together; grabs are asked only for parts of it.
    virtual QRect desktopRect() const = 0;
    // The pixels of `area`, which lies within desktopRect(). Pixels the source has nothing for
    // (no window of ours there, where the platform cannot read the screen) are `background`.
    virtual QImage grab(const QRect& area, QColor background) = 0;
};
