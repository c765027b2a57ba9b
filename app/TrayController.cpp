// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrayController.h"

#include "app/Application.h"
#include "app/WindowServices.h"
#include "widgets/ImageStrip.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <algorithm>

TrayController::TrayController(QWidget* mainWindow, WindowServices* services, const QIcon& icon)
    : QObject(mainWindow), m_mainWindow(mainWindow), m_services(services),
      m_icon(new QSystemTrayIcon(icon, this)), m_menu(new QMenu(mainWindow)) {
    setObjectName(QStringLiteral("tray"));
    m_icon->setObjectName(QStringLiteral("trayIcon"));
    m_icon->setToolTip(QStringLiteral("Quillo"));
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_showHideAction =
        m_menu->addAction(ImageStrip::icon(ImageStrip::Logo), QStringLiteral(" Quillo (&M)"));
    m_showHideAction->setObjectName(QStringLiteral("trayShowHideAction"));
    m_exitAction =
        m_menu->addAction(ImageStrip::icon(ImageStrip::Cross), QStringLiteral(" 끝내기 (&X)"));
    m_exitAction->setObjectName(QStringLiteral("trayExitAction"));
    connect(m_showHideAction, &QAction::triggered, this,
            Application::guarded([this] { toggleApplication(); }));
    m_icon->setContextMenu(m_menu);

    // The right button's menu is the icon's own doing; a double click's press has already been
    // reported as a click of its own.
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    Application::runGuarded([this] { toggleApplication(); });
            });

    // The first retry comes after start-up has tried to add the icon once.
    m_watchTimer = new QTimer(this);
    m_watchTimer->setObjectName(QStringLiteral("trayWatchTimer"));
    m_watchTimer->setInterval(1000);
    connect(m_watchTimer, &QTimer::timeout, this, Application::guarded([this] { checkTray(); }));
    m_watchTimer->start();
}

void TrayController::showIcon() {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
}

void TrayController::toggleApplication() {
    if (m_mainWindow->isVisible() && !m_mainWindow->isMinimized())
        hideApplication();
    else
        showApplication();
}

void TrayController::hideApplication() {
    // Without an icon in the tray there would be no way back.
    if (!m_icon->isVisible() || !m_services->isSystemTrayAvailable())
        return;
    // Hidden windows have no taskbar entry; the main window's own windows (an open About box)
    // go with it and come back with it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || (window->windowFlags() & Qt::Popup) == Qt::Popup)
            continue;
        bool ours = false;
        for (QWidget* w = window; w && !ours; w = w->parentWidget())
            ours = w == m_mainWindow;
        if (ours)
            m_hiddenWindows.push_back(window);
    }
    // The main window first, so that it is shown before the windows above it.
    std::stable_partition(m_hiddenWindows.begin(), m_hiddenWindows.end(),
                          [this](QWidget* w) { return w == m_mainWindow; });
    for (QWidget* window : m_hiddenWindows)
        window->hide();
}

void TrayController::showApplication() {
    // Nothing is hidden or minimised at start; this brings the window back when it is. The
    // taskbar entry returns with the windows that hiding to the tray took away.
    std::vector<QWidget*> hidden;
    hidden.swap(m_hiddenWindows);
    if (hidden.empty() && !m_mainWindow->isMinimized())
        return;
    m_mainWindow->showNormal();
    QWidget* active = m_mainWindow;
    const QWidgetList alive = QApplication::topLevelWidgets();
    for (QWidget* window : hidden) {
        if (window != m_mainWindow && alive.contains(window)) {
            window->show();
            active = window; // an About box open before hiding is on top again
        }
    }
    active->raise();
    active->activateWindow();
}

void TrayController::checkTray() {
    if (!m_icon->isVisible()) {
        if (m_retriesLeft > 0) {
            --m_retriesLeft;
            if (m_services->isSystemTrayAvailable())
                m_icon->show();
        }
    } else if (isApplicationHidden() && !m_services->isSystemTrayAvailable()) {
        // The tray went away with the application hidden in it.
        showApplication();
    }
}
