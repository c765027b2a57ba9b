// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>

// The program's strip of fourteen 16 x 16 images with transparency, by their places in it.
class ImageStrip {
public:
    static constexpr int kImageSize = 16;

    enum Entry {
        FirstSpinnerFrame = 0, // the About button's spinner: eight frames from here
        OpenAtCanvasSize = 8,  // the open menu's two landscapes
        OpenAtImageSize = 9,
        FileListHidden = 10, // the file-list button's window
        FileListShown = 11,
        Logo = 12,
        Cross = 13,
    };
    static constexpr int SpinnerFrames = 8;

    static int count();
    // A null pixmap for an index outside 0 .. count() - 1.
    static QPixmap image(int index);
    static QIcon icon(Entry entry) { return QIcon(image(entry)); }
    // The spinner's frame, 0 to 7.
    static QPixmap spinnerFrame(int frame) { return image(FirstSpinnerFrame + frame); }
};
