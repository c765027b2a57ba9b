#pragma once

#include <QApplication>
#include <QWidget>

// Shows the busy cursor for as long as it lives: long opens and saves run on the one thread.
// The window is painted first, so that nothing a just-closed dialog covered stays on the screen
// while the work runs.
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
