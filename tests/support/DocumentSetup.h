// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/CanvasDocument.h"

#include <QImage>

// Gives the document a restore point as a stroke would keep it, then puts the picture back: the
// picture is shown as a bitmap afterwards, as it is at any stroke start.
inline void keepAsRestorePoint(CanvasDocument& document, const QImage& image) {
    const QImage shown = document.picture().bitmap();
    document.setPicture(image);
    document.keepPictureAsRestorePoint();
    document.setPicture(shown);
}
