// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/Cp949Text.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Bytes of one character (one or two UTF-16 units) in code page 949; characters the code page
// cannot hold count as one byte, the "?" they would be stored as.
int characterBytes(iconv_t cd, const QString& character) {
    QByteArray utf8 = character.toUtf8();
    char out[8];
    char* in = utf8.data();
    size_t inLeft = size_t(utf8.size());
    char* outPtr = out;
    size_t outLeft = sizeof out;
    // Returns the shared descriptor to its initial state, so a failed character cannot affect the
    // next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == size_t(-1))
        return 1;
    // The bytes written are the buffer size less what is left: 8 - 6 = 2 for a Korean syllable.
    return int(sizeof out - outLeft);
}

template <typename Visit> void forEachCharacter(const QString& text, Visit visit) {
    iconv_t cd = iconv_open("CP949", "UTF-8");
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is kept together as two units; a high surrogate at the very end counts
        // as one.
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, units);
        // Without a converter the UTF-8 length stands in, so a Korean syllable then counts three
        // bytes.
        const int bytes =
            cd == iconv_t(-1) ? int(character.toUtf8().size()) : characterBytes(cd, character);
        if (!visit(i, units, bytes))
            break;
        i += units;
    }
    if (cd != iconv_t(-1))
        iconv_close(cd);
}

} // namespace

int Cp949Text::byteLength(const QString& text) {
    int total = 0;
    forEachCharacter(text, [&](qsizetype, qsizetype, int bytes) {
        total += bytes;
        return true;
    });
    return total;
}

QString Cp949Text::truncated(const QString& text, int maxBytes) {
    int total = 0;
    qsizetype end = 0;
    forEachCharacter(text, [&](qsizetype start, qsizetype units, int bytes) {
        // Stops at the first character that does not fit, even if a later one would: "가나A" with 3
        // bytes gives "가".
        if (total + bytes > maxBytes)
            return false;
        total += bytes;
        end = start + units;
        return true;
    });
    return text.left(end);
}
