// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A button that is nothing but its image, centred, over whatever lies below it: no frame, no
// background and no keyboard focus. While it is held down the image shifts by one pixel.
class FlatImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FlatImageButton(QWidget* parent = nullptr);

    void setImage(const QPixmap& image);
    QPixmap image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_image;
};
