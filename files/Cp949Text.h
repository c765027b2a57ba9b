// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Byte widths of text in code page 949, the Korean ANSI code page: a Korean syllable takes two
// bytes, a Latin letter one. The file list's fields are measured in these bytes.
class Cp949Text {
public:
    static int byteLength(const QString& text);
    // The longest prefix of whole characters that fits in `maxBytes`.
    static QString truncated(const QString& text, int maxBytes);
};
