// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QString>

// What the desktop lets a program do with the mouse pointer and the screen. Wayland lets no
// program move the pointer or read other programs' windows: there the program does without,
// and says so once on the error output, in its own words, in place of Qt's warning at every
// attempt.
class PlatformLimits {
public:
    static bool canMovePointer();
    // Whether a program may place its own windows; on Wayland the compositor does, and a drag
    // that moves a window is handed to it.
    static bool canPlaceWindows();
    // Whether the screen's pixels around our windows can be read.
    static bool canReadScreen();

    // Moves the pointer to a point of the virtual desktop where the platform allows it;
    // elsewhere nothing moves.
    static void movePointer(QPoint globalPos);

    // What the magnifier shows where the screen cannot be read, in two lines; empty where it
    // can.
    static QString screenReadingNotice();
    // Says the screen reading notice on the error output, the first time only.
    static void tellScreenCannotBeRead();

private:
    static bool onWayland();
};
