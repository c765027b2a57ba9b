// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

// The picture view's four effects. Brightness runs from 0 (black) over 100 (unchanged) to 200
// (white).
struct EffectSettings {
    int brightness = 100;
    bool inverted = false;
    bool mirrored = false;
    bool flipped = false;
};

// Renders the effects onto a picture: a pure pixel algorithm that knows nothing of widgets.
class EffectRenderer {
public:
    // The value added to every colour byte: ((brightness - 100) * 255) / 100, truncated toward
    // zero, so 0 gives -255, 99 gives -2 and 200 gives 255.
    static int brightnessOffset(int brightness);

    // A new Format_RGB888 image of the source's size: the source drawn over white, then
    // brightness (clamped to 0..255), flip, invert and mirror, in this order. A null source gives
    // a null image. Throws std::bad_alloc when the result cannot be allocated.
    static QImage render(const QImage& source, const EffectSettings& settings);
};
