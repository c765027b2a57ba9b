// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "magnifier/ScreenSource.h"

// A screen made of an image, with a pointer that stays on it, for tests and benchmarks.
class ImageScreenSource : public ScreenSource {
public:
    explicit ImageScreenSource(QImage screen);

    QPoint cursorPos() const override { return m_cursor; }
    // Like Wayland when false: the program may not move the pointer, the user's moves
    // (setCursorPos) still count.
    bool canMoveCursor() const override { return m_cursorMovable; }
    void setCursorMovable(bool movable) { m_cursorMovable = movable; }
    // Clamped to the screen, as a real pointer is.
    void setCursorPos(QPoint position) override;
    QSize primaryScreenSize() const override { return m_screen.size(); }
    QRect desktopRect() const override { return m_screen.rect(); }
    QImage grab(const QRect& area, QColor background) override;

    int grabCount() const { return m_grabCount; }
    // The area of the last grab.
    QRect lastGrab() const { return m_lastGrab; }

private:
    QImage m_screen;
    QPoint m_cursor;
    bool m_cursorMovable = true;
    int m_grabCount = 0;
    QRect m_lastGrab;
};
