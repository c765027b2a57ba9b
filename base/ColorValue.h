// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QColor>
#include <QtGlobal>

// A colour as the program passes it around: the low three bytes are red, green and blue; values
// above them name special colours. The only special one we use is the "default" colour, which
// pens and brushes receive unchanged and draw as black.
using ColorValue = quint32;

inline constexpr ColorValue DefaultColor = 0x20000000u;

inline constexpr ColorValue colorValueFromRgb(int r, int g, int b) {
    return ColorValue(r & 0xff) | (ColorValue(g & 0xff) << 8) | (ColorValue(b & 0xff) << 16);
}

// What the colour looks like when drawn: special values draw black.
inline QColor drawColor(ColorValue c) {
    if (c > 0x00ffffffu)
        return QColor(0, 0, 0);
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

inline ColorValue colorValueFromQColor(const QColor& c) {
    return colorValueFromRgb(c.red(), c.green(), c.blue());
}
