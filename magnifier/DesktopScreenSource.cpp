// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnifier/DesktopScreenSource.h"

#include "widgets/PlatformLimits.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// Gives the magnifier the real pointer and desktop. Positions and sizes come from Qt, while
// PlatformLimits decides whether the pointer may be moved and the screen read. grab() tries a true
// screen grab first and falls back to painting the program's own windows, and either way the image
// has the size of the area asked for.
QPoint DesktopScreenSource::cursorPos() const {
    return QCursor::pos();
}

bool DesktopScreenSource::canMoveCursor() const {
    return PlatformLimits::canMovePointer();
}

void DesktopScreenSource::setCursorPos(QPoint position) {
    PlatformLimits::movePointer(position);
}

QSize DesktopScreenSource::primaryScreenSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

QRect DesktopScreenSource::desktopRect() const {
    // The desktop is null without a primary screen; the empty rectangle then makes the magnifier's
    // overlap empty, so it asks for no grab.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

bool DesktopScreenSource::platformCanGrab() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && PlatformLimits::canReadScreen();
}

QImage DesktopScreenSource::grab(const QRect& area, QColor background) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && platformCanGrab()) {
        // Window 0 is the desktop; its coordinates are the virtual desktop's.
        const QImage image =
            screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        // On a scaled screen the grab comes in device pixels.
        if (image.size() == area.size())
            return image;
        // A null grab counts as failure and falls through to our own windows.
        if (!image.isNull())
            return image.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    PlatformLimits::tellScreenCannotBeRead();
    return renderOwnWindows(area, background);
}

QImage DesktopScreenSource::renderOwnWindows(const QRect& area, QColor background) {
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(background);
    QWidget* active = QApplication::activeWindow();
    QList<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The active window is held back here so that it can be added last and painted over the
        // rest.
        if (window->isVisible() && !window->isMinimized() && window != active)
            windows.append(window);
    }
    // The active window lies above the others; the order among those is not known to us.
    if (active && active->isVisible() && !active->isMinimized())
        windows.append(active);

    QPainter painter(&image);
    for (QWidget* window : windows) {
        // Only the overlap is painted. For an area at (150,120) and a window at (100,100) that
        // covers it, the overlap starts at (150,120): it lands at (0,0) in the image and is taken
        // from (50,20) within the window.
        const QRect onScreen = window->geometry() & area;
        if (onScreen.isEmpty())
            continue;
        window->render(&painter, onScreen.topLeft() - area.topLeft(),
                       QRegion(onScreen.translated(-window->geometry().topLeft())),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return image;
}
