// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's magnifier handlers: the percentage list, the start/stop button and the nudge.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "magnifier/Magnifier.h"
#include "widgets/FixedHeightDelegate.h"
#include "widgets/PlatformLimits.h"

#include <QComboBox>
#include <QPushButton>

void MainWindow::connectMagnifierControls() {
    // The magnifier starts stopped at level 50, until the start-up state sets the list's level.
    m_magnifier->setZoomLevel(50);
    m_magnifier->setActive(false);
    m_zoomBox->setItemDelegate(new FixedHeightDelegate(14, m_zoomBox));
    // Where only our own windows can be shown, the magnifier's hint says so.
    m_magnifier->setToolTip(PlatformLimits::screenReadingNotice());
    // activated: the user's choice, by mouse or keys, not our own index changes.
    connect(m_zoomBox, &QComboBox::activated, this,
            Application::guarded([this] { onZoomChanged(); }));
}

void MainWindow::onZoomChanged() {
    m_magnifier->setZoomPercentage(m_zoomBox->currentText().toInt());
}

void MainWindow::toggleMagnifier() {
    m_magnifier->setActive(!m_magnifier->isActive());
    showMagnifierCaption(m_magnifier->isActive() ? MagnifierCaption::Running
                                                 : MagnifierCaption::Stopped);
    if (m_magnifier->isActive())
        nudgeMagnifier();
}

void MainWindow::showMagnifierCaption(MagnifierCaption caption) {
    static const QString captions[] = {QStringLiteral("시작 (S)"), QStringLiteral("정지 (S)"),
                                       QStringLiteral("동작 (S)")};
    m_magnifierButton->setText(captions[int(caption)]);
}

void MainWindow::nudgeMagnifier() {
    // Moving the cursor makes the repaint capture even when the mouse has not moved since the
    // last capture; each move reads the position anew, so the cursor ends where it was unless the
    // first move could not happen.
    ScreenSource& screen = m_magnifier->screenSource();
    if (!screen.canMoveCursor()) {
        // The same fresh capture, without the move the platform does not allow.
        m_magnifier->forgetCursorPos();
        m_magnifier->eraseAndPaintNow();
        return;
    }
    const QPoint down = screen.cursorPos() + QPoint(0, 1);
    screen.setCursorPos(down);
    m_magnifier->eraseAndPaintNow();
    screen.setCursorPos(screen.cursorPos() - QPoint(0, 1));
}
