// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <optional>

// What the SVG output's filters need to know of the UTF-8 that Qt's SVG writer writes.
namespace Utf8Characters {

// The length of the UTF-8 sequence that lead starts, 0 for a byte that starts none.
inline int sequenceLength(uchar lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// XML 1.0's Char production.
inline bool xmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character bytes hold when they are exactly one whole UTF-8 character in its shortest form.
inline std::optional<char32_t> single(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    const auto lead = uchar(bytes[0]);
    const int length = sequenceLength(lead);
    if (length == 0 || bytes.size() != length)
        return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        if ((uchar(bytes[k]) & 0xC0) != 0x80)
            return std::nullopt;
        c = c << 6 | (uchar(bytes[k]) & 0x3F);
    }
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return std::nullopt;
    return c;
}

} // namespace Utf8Characters
