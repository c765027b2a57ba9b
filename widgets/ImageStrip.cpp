// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ImageStrip.h"

#include "widgets/ArtworkPaths.h"

#include <QImage>

namespace {

// One PNG holds the whole strip side by side. Kept as a QImage: unlike pixmaps, images may
// outlive the application object, which a function-local static does.
const QImage& stripImage() {
    static const QImage strip = [] {
        return Artwork::png(Artwork::StripPath)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }();
    return strip;
}

} // namespace

int ImageStrip::count() {
    return stripImage().width() / kImageSize;
}

QPixmap ImageStrip::image(int index) {
    if (index < 0 || index >= count())
        return {};
    return QPixmap::fromImage(stripImage().copy(index * kImageSize, 0, kImageSize, kImageSize));
}
