// The main window's tray icon, About box and the spinning About button.
#include "app/AboutDialog.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "widgets/FlatImageButton.h"
#include "widgets/ImageStrip.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

void MainWindow::connectTrayAndAbout() {
    m_trayMenu = new QMenu(this);
    m_trayShowHideAction =
        m_trayMenu->addAction(ImageStrip::icon(ImageStrip::Logo), QStringLiteral(" Quillo (&M)"));
    m_trayExitAction =
        m_trayMenu->addAction(ImageStrip::icon(ImageStrip::Cross), QStringLiteral(" 끝내기 (&X)"));
    connect(m_trayShowHideAction, &QAction::triggered, this,
            Application::guarded([this] { toggleMainWindow(); }));
    m_trayIcon->setContextMenu(m_trayMenu);

    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // The press of a double click has already been reported as a click of its own.
                Qt::MouseButton button = Qt::NoButton;
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                    button = Qt::LeftButton;
                    break;
                case QSystemTrayIcon::Context:
                    button = Qt::RightButton;
                    break;
                case QSystemTrayIcon::MiddleClick:
                    button = Qt::MiddleButton;
                    break;
                case QSystemTrayIcon::DoubleClick:
                case QSystemTrayIcon::Unknown:
                    return;
                }
                Application::runGuarded([this, button] { onTrayIconClicked(button); });
            });

    m_spinnerTimer = new QTimer(this);
    m_spinnerTimer->setInterval(150);
    connect(m_spinnerTimer, &QTimer::timeout, this,
            Application::guarded([this] { advanceSpinner(); }));
    m_spinnerTimer->start();

    // The first retry comes after start-up has tried to add the icon once.
    m_trayWatchTimer = new QTimer(this);
    m_trayWatchTimer->setInterval(1000);
    connect(m_trayWatchTimer, &QTimer::timeout, this,
            Application::guarded([this] { checkTray(); }));
    m_trayWatchTimer->start();
}

void MainWindow::onTrayIconClicked(Qt::MouseButton button) {
    // The right button's menu is the tray icon's own doing.
    if (button == Qt::LeftButton)
        toggleMainWindow();
}

void MainWindow::toggleMainWindow() {
    if (isVisible() && !isMinimized())
        hideApplication();
    else
        showApplication();
}

void MainWindow::hideApplication() {
    // Without an icon in the tray there would be no way back.
    if (!m_trayIcon->isVisible() || !m_services->isSystemTrayAvailable())
        return;
    // Hidden windows have no taskbar entry; the main window's own windows (an open About box)
    // go with it and come back with it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || (window->windowFlags() & Qt::Popup) == Qt::Popup)
            continue;
        bool ours = false;
        for (QWidget* w = window; w && !ours; w = w->parentWidget())
            ours = w == this;
        if (ours)
            m_windowsHiddenToTray.push_back(window);
    }
    // The main window first, so that it is shown before the windows above it.
    std::stable_partition(m_windowsHiddenToTray.begin(), m_windowsHiddenToTray.end(),
                          [this](QWidget* w) { return w == this; });
    for (QWidget* window : m_windowsHiddenToTray)
        window->hide();
}

void MainWindow::checkTray() {
    if (!m_trayIcon->isVisible()) {
        if (m_trayRetriesLeft > 0) {
            --m_trayRetriesLeft;
            if (m_services->isSystemTrayAvailable())
                m_trayIcon->show();
        }
    } else if (isHiddenToTray() && !m_services->isSystemTrayAvailable()) {
        // The tray went away with the application hidden in it.
        showApplication();
    }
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
