// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <vector>

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;
class WindowServices;

// The application in the notification area. Its icon's left click hides the main window, with
// its own windows (an open About box), into the tray and brings them back at the next; its menu
// does the same or exits (the owner connects exitAction). While there is no notification area
// yet it keeps trying to add the icon, and should the area go away with the application hidden
// in it, the application comes back.
class TrayController : public QObject {
    Q_OBJECT
public:
    TrayController(QWidget* mainWindow, WindowServices* services, const QIcon& icon);

    QSystemTrayIcon* icon() const { return m_icon; }
    QAction* exitAction() const { return m_exitAction; }
    bool isApplicationHidden() const { return !m_hiddenWindows.empty(); }

    // Shows the icon where a notification area is; without one the program runs without it.
    void showIcon();
    void toggleApplication();
    void hideApplication();
    // Brings back what hiding took away, or the main window from its minimised state.
    void showApplication();
    // The watch timer's tick: another try to add the icon, or the application back when the
    // notification area went away.
    void checkTray();

private:
    QWidget* m_mainWindow;
    WindowServices* m_services;
    QSystemTrayIcon* m_icon;
    QMenu* m_menu;
    QAction* m_showHideAction;
    QAction* m_exitAction;
    QTimer* m_watchTimer;
    int m_retriesLeft = 31;
    // The windows that hiding took from the screen, the main window first; empty while shown.
    std::vector<QWidget*> m_hiddenWindows;
};
