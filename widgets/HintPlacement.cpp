// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/HintPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// One axis: the hint's first coordinate, after the side it goes on. `forward` is where it starts
// on the preferred side (right, below); `backwardEnd` is where it ends on the other. A pointer
// near an edge, or over a panel outside the available area, pushes the hint onto the area.
int placeOnAxis(int forward, int backwardEnd, int length, int first, int last, bool* backward) {
    *backward = false;
    const int forwardStart = std::max(forward, first);
    if (forwardStart + length - 1 <= last)
        return forwardStart;
    const int backwardStart = std::min(backwardEnd, last) - length + 1;
    if (backwardStart >= first) {
        *backward = true;
        return backwardStart;
    }
    // Room on neither side: the side with more of it, then pushed onto the area.
    *backward = backwardEnd - first > last - forward;
    if (length >= last - first + 1)
        return first;
    return std::clamp(*backward ? backwardStart : forwardStart, first, last - length + 1);
}

} // namespace

HintPlacement HintPlacement::place(const QPoint& pointer, const QSize& size, const QRect& available,
                                   int tipInset) {
    HintPlacement result;
    const int w = size.width();
    const int h = size.height();
    if (available.isEmpty()) {
        result.geometry = QRect(pointer + kBelowRightOffset - QPoint(tipInset, 0), size);
        return result;
    }
    const int x = placeOnAxis(pointer.x() + kBelowRightOffset.x() - tipInset,
                              pointer.x() - kAboveLeftOffset.x() + tipInset, w, available.left(),
                              available.right(), &result.leftOfPointer);
    const int y =
        placeOnAxis(pointer.y() + kBelowRightOffset.y(), pointer.y() - kAboveLeftOffset.y(), h,
                    available.top(), available.bottom(), &result.above);
    result.geometry = QRect(x, y, w, h);
    return result;
}

QRect HintPlacement::availableAreaAt(const QPoint& pointer) {
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
