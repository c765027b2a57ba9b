// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QWidget>

// Shows the busy cursor for as long as it lives, around long opens and saves. The window is
// painted first, so that nothing a just-closed dialog covered stays on the screen should the work
// end before the window could be painted again.
class BusyCursor {
public:
    explicit BusyCursor(QWidget* window) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (window && window->isVisible())
            window->repaint();
    }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
