// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "metafile/MetafileDocument.h"

#include <QColor>
#include <QImage>
#include <QPainter>

// The document played onto a white image of the given size, as the program shows it.
inline QImage render(const MetafileDocument& document, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.play(painter, QRect(QPoint(0, 0), size));
    painter.end();
    return image;
}

// The image composited over white, as a page or a window shows it.
inline QImage overWhite(const QImage& image) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}
