// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

class QPainter;
class QWidget;

// Marks our own controls while they hold the keyboard focus and the keyboard brought it there,
// as Qt's controls show theirs: a one-pixel line of alternating black and white dots along the
// inside of `area`. It shows on any background, and the control looks as it always does once
// the focus has moved on. Nothing is drawn otherwise.
void drawFocusFrame(QPainter& painter, const QWidget& widget, const QRect& area);
