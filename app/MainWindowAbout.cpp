// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's About box and the spinning About button.
#include "app/AboutDialog.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/TrayController.h"
#include "widgets/FlatImageButton.h"
#include "widgets/ImageStrip.h"

#include <QTimer>

void MainWindow::connectAbout() {
    m_spinnerTimer = new QTimer(this);
    m_spinnerTimer->setInterval(150);
    connect(m_spinnerTimer, &QTimer::timeout, this,
            Application::guarded([this] { advanceSpinner(); }));
    m_spinnerTimer->start();
}

void MainWindow::advanceSpinner() {
    m_spinnerFrame = m_spinnerFrame == 7 ? 0 : m_spinnerFrame + 1;
    m_aboutButton->setImage(ImageStrip::spinnerFrame(m_spinnerFrame));
}

void MainWindow::showAboutDialog() {
    auto* box = new AboutDialog(this);
    m_aboutDialog = box;
    connect(box, &QObject::destroyed, this, [this, box] {
        if (m_aboutDialog == box)
            m_aboutDialog = nullptr;
    });
    // The box is double-buffered already: Qt composes every repaint off-screen.
    box->showModal();
    // The control that had the focus before gets it back.
    if (isVisible() && !isMinimized())
        activateWindow();
}

// The tray's tick, invoked by name, and its state, read as a property.
void MainWindow::checkTray() {
    m_tray->checkTray();
}

bool MainWindow::isHiddenToTray() const {
    return m_tray->isApplicationHidden();
}
