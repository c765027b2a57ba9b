// The main window's tray icon, About box and the spinning About button.
#include "app/QuilloApplication.h"
#include "app/TAboutForm.h"
#include "app/TQuilloMainForm.h"
#include "widgets/FlatImageButton.h"
#include "widgets/ImageStrip.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

void TQuilloMainForm::connectTrayAndAbout() {
    TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    QuilloTrayPopup = new QMenu(this);
    TrayMenu1 = QuilloTrayPopup->addAction(ImageStrip::icon(12), QStringLiteral(" Quillo (&M)"));
    TrayMenu2 = QuilloTrayPopup->addAction(ImageStrip::icon(13), QStringLiteral(" 끝내기 (&X)"));
    connect(TrayMenu1, &QAction::triggered, this,
            QuilloApplication::guarded([this] { TrayMenu1Click(); }));
    connect(TrayMenu2, &QAction::triggered, this,
            QuilloApplication::guarded([this] { ExitButtonClick(); }));
    QuilloTrayIcon->setContextMenu(QuilloTrayPopup);

    connect(QuilloTrayIcon, &QSystemTrayIcon::activated, this,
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
                QuilloApplication::runGuarded([this, button] { QuilloTrayIconClick(button); });
            });

    RotateTimer = new QTimer(this);
    RotateTimer->setInterval(150);
    connect(RotateTimer, &QTimer::timeout, this,
            QuilloApplication::guarded([this] { RotateTimerTimer(); }));
    RotateTimer->start();

    // The first retry comes after start-up has tried to add the icon once.
    TrayWatchTimer = new QTimer(this);
    TrayWatchTimer->setInterval(1000);
    connect(TrayWatchTimer, &QTimer::timeout, this,
            QuilloApplication::guarded([this] { TrayWatchTimerTimer(); }));
    TrayWatchTimer->start();

    connect(AboutButton, &FlatImageButton::clicked, this,
            QuilloApplication::guarded([this] { AboutButtonClick(); }));
}

void TQuilloMainForm::QuilloTrayIconClick(Qt::MouseButton button) {
    // The right button's menu is the tray icon's own doing.
    if (button == Qt::LeftButton)
        ToggleMainWindow();
}

void TQuilloMainForm::TrayMenu1Click() {
    ToggleMainWindow();
}

void TQuilloMainForm::ToggleMainWindow() {
    if (isVisible() && !isMinimized())
        HideApplication();
    else
        ShowApplication();
}

void TQuilloMainForm::HideApplication() {
    // Without an icon in the tray there would be no way back.
    if (!QuilloTrayIcon->isVisible() || !TrayAvailable())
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
            TrayHiddenWindows.push_back(window);
    }
    // The main window first, so that it is shown before the windows above it.
    std::stable_partition(TrayHiddenWindows.begin(), TrayHiddenWindows.end(),
                          [this](QWidget* w) { return w == this; });
    for (QWidget* window : TrayHiddenWindows)
        window->hide();
}

void TQuilloMainForm::TrayWatchTimerTimer() {
    if (!QuilloTrayIcon->isVisible()) {
        if (TrayRetriesLeft > 0) {
            --TrayRetriesLeft;
            if (TrayAvailable())
                QuilloTrayIcon->show();
        }
    } else if (HiddenToTray() && !TrayAvailable()) {
        // The tray went away with the application hidden in it.
        ShowApplication();
    }
}

void TQuilloMainForm::RotateTimerTimer() {
    AboutButtonImageIndex = AboutButtonImageIndex == 7 ? 0 : AboutButtonImageIndex + 1;
    AboutButton->setImage(ImageStrip::image(AboutButtonImageIndex));
}

void TQuilloMainForm::AboutButtonClick() {
    auto* box = new TAboutForm(this);
    ActiveAboutForm = box;
    connect(box, &QObject::destroyed, this, [this, box] {
        if (ActiveAboutForm == box)
            ActiveAboutForm = nullptr;
    });
    // The box is double-buffered already: Qt composes every repaint off-screen.
    box->ShowModal();
    // The control that had the focus before gets it back.
    if (isVisible() && !isMinimized())
        activateWindow();
}
