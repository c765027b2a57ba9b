// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QApplication;
class QWidget;
class BalloonHintWindow;

// Shows every widget's tool tip as a balloon instead of Qt's plain tip. It watches the whole
// application: a tool-tip request for a widget with a tip (the tray icon's too) opens the
// balloon by the mouse cursor, right of and below it where the screen has room; leaving the widget,
// a mouse button, a key, the wheel or a timeout closes it. Widgets without a tip of their own pass
// the request on to their parent, as Qt does.
class BalloonHint : public QObject {
    Q_OBJECT
public:
    // Sets the 100 ms hint style and starts watching; calling it again returns the same object.
    // The application owns the result.
    static BalloonHint* install(QApplication& app);
    static BalloonHint* instance();

    ~BalloonHint() override;

    // The balloon shown now, or null.
    BalloonHintWindow* visibleBalloon() const;
    QWidget* target() const { return m_target; }

    void hideBalloon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BalloonHint(QObject* parent);
    void showFor(QWidget* target, const QPoint& globalPos);
    BalloonHintWindow* balloonFor(QWidget* target);

    QPointer<QWidget> m_target;
    QPointer<BalloonHintWindow> m_balloon;
    QTimer m_hideTimer;
};
