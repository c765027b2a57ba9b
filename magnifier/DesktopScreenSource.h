// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "magnifier/ScreenSource.h"

// The real screen: the pointer through QCursor and the desktop's pixels through the primary
// screen. Where the platform cannot read the desktop (offscreen, Wayland) the pixels are our own
// top-level windows' rendering, with the background colour around them.
class DesktopScreenSource : public ScreenSource {
public:
    QPoint cursorPos() const override;
    bool canMoveCursor() const override;
    void setCursorPos(QPoint position) override;
    QSize primaryScreenSize() const override;
    QRect desktopRect() const override;
    QImage grab(const QRect& area, QColor background) override;

    // False on the platforms whose screen grabs show nothing of other programs.
    static bool platformCanGrab();

private:
    static QImage renderOwnWindows(const QRect& area, QColor background);
};
