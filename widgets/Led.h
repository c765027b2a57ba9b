// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

// A round two-state lamp, 16 x 16: lit in the on-colour while active, in the off-colour while
// not. It never blinks and does not switch itself: a left click only reports clicked(). A click
// leaves the keyboard focus where it is; Tab reaches the lamp, which then wears the focus frame
// and clicks on Space or Enter, at the key's release.
class Led : public QWidget {
    Q_OBJECT
public:
    explicit Led(QWidget* parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);

    QColor onColor() const { return m_on; }
    QColor offColor() const { return m_off; }
    void setOnColor(const QColor& c);
    void setOffColor(const QColor& c);

    QSize sizeHint() const override { return {16, 16}; }

    // Reports clicked(), as a click of the lamp does.
    void click();

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_active = false;
    bool m_pressed = false;
    // A Space or Enter press that its release makes a click.
    int m_pressedKey = 0;
    QColor m_on{0, 0, 255};
    QColor m_off{0, 255, 0};
};
