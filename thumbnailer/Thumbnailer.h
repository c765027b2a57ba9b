// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Previews of EMF and WMF files for file managers, drawn by the metafile player without a
// window: only ever at the preview's size, however large the picture says it is.
class Thumbnailer {
public:
    // File managers ask for 128 to 1024; anything larger is refused as a mistake.
    static constexpr int MaxSize = 4096;

    // The natural size scaled so that its longer side is `size`, its proportions kept and each
    // side at least one pixel.
    static QSize fit(QSize natural, int size);
    // The metafile at path played onto white at fit(natural size, size). Throws QuilloError
    // when the file is no metafile this program can show or size is out of range.
    static QImage render(const QString& path, int size);
    // Writes image as a PNG into the file at path, in place (made when there is none), so that
    // whoever holds that file open reads the preview. The PNG is made whole before the file is
    // touched; a write that fails leaves the file empty (or no file where there was none) and
    // throws QuilloError.
    static void writePng(const QImage& image, const QString& path);
};
