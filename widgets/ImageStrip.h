#pragma once

#include <QIcon>
#include <QPixmap>

// The program's strip of fourteen 16 x 16 images with transparency: 0-7 the spinner frames,
// 8 and 9 the two landscapes of the open menu, 10 and 11 the file-list button's window (list
// hidden, list shown), 12 the logo, 13 the grey cross.
class ImageStrip {
public:
    static constexpr int kImageSize = 16;

    static int count();
    // A null pixmap for an index outside 0 .. count() - 1.
    static QPixmap image(int index);
    static QIcon icon(int index) { return QIcon(image(index)); }
};
