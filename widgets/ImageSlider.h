// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QWidget>

class QPainter;

// A slider drawn from two images: a ruler stretched over the whole widget and a knob 22 pixels
// long along the track. The knob image holds the normal knob in its left half and the pressed
// one in its right half, for both orientations. The knob is drawn across the whole thickness of
// the widget. A click leaves the keyboard focus where it is; Tab reaches the slider, which then
// wears the focus frame and moves by keys: the arrows one step (Right, and Down on a vertical
// slider, Up on a horizontal one, towards the maximum), Page Up and Page Down ten, Home and End
// to the ends.
class ImageSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKnobLength = 22;

    explicit ImageSlider(QWidget* parent = nullptr);
    explicit ImageSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation o);

    void setRulerImage(const QPixmap& image);
    QPixmap rulerImage() const { return m_ruler; }
    void setKnobImage(const QPixmap& image);
    QPixmap knobImage() const { return m_knob; }

    // A negative maximum counts as 0. Lowering the maximum pulls the position down with it.
    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);

    // Clamps to 0 .. maximum. Setting the position from code reports nothing.
    int position() const { return m_position; }
    void setPosition(int position);

    // Moves the knob as the user does: clamped to 0 .. maximum, reported as changed() when the
    // position moves. The keys and screen readers move the slider through it.
    void slideTo(int position);

    // The knob's start along the track: round(position * (length - 22) / maximum).
    int knobOffset() const;

    // True while a mouse button holds the slider; the knob then shows its pressed half.
    bool isPressed() const { return m_pressed; }

    // The position a drag gives with the pointer at `p` along the track, or -1 when the pointer
    // lies within half a knob of the start (the position then stays as it is).
    int positionForPointer(int p) const;

Q_SIGNALS:
    // Reported at every pointer movement of a left-button drag past half a knob, also when the
    // position stays the same, and for each move by slideTo(); never at the press or the release,
    // never for setPosition().
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int trackLength() const;
    void drawKnob(QPainter& p) const;
    // Tells screen readers the new position.
    void reportPosition();

    Qt::Orientation m_orientation;
    QPixmap m_ruler;
    QPixmap m_knob;
    int m_maximum = 100;
    int m_position = 0;
    bool m_pressed = false;
};
