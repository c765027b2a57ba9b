// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A button that is nothing but its image, centred, over whatever lies below it: no frame and no
// background. While it is held down the image shifts by one pixel. A click leaves the keyboard
// focus where it is; Tab reaches the button, which then wears the focus frame and clicks on
// Space or Enter, at the key's release.
class FlatImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FlatImageButton(QWidget* parent = nullptr);

    void setImage(const QPixmap& image);
    QPixmap image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QPixmap m_image;
};
