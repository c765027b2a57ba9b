#include "canvas/EffectRenderer.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUILLO_EFFECTS_SSE2 1
#endif

// The effects are meant to run one after another over the whole picture (brightness, flip, invert,
// mirror), but brightness and inversion only map each colour byte and flip and mirror only move
// whole pixels. So the result equals one pass that reads each output pixel from its flipped and
// mirrored place in the source and maps its bytes once: one read and one write of every pixel,
// which keeps the rendering at memory speed.

namespace {

// Brightness then inversion as one byte map: a saturating add or subtract, then an xor.
class ByteMap {
public:
    ByteMap(int offset, bool inverted)
        : mAdd(uchar(std::clamp(offset, 0, 255))), mSub(uchar(std::clamp(-offset, 0, 255))),
          mXor(inverted ? 0xff : 0) {
        for (int b = 0; b < 256; ++b)
            mTable[b] = uchar(std::clamp(b + offset, 0, 255) ^ mXor);
    }

    uchar operator()(int b) const { return mTable[b]; }

#ifdef QUILLO_EFFECTS_SSE2
    __m128i operator()(__m128i v) const {
        v = _mm_subs_epu8(_mm_adds_epu8(v, _mm_set1_epi8(char(mAdd))), _mm_set1_epi8(char(mSub)));
        return _mm_xor_si128(v, _mm_set1_epi8(char(mXor)));
    }
#endif

private:
    uchar mAdd;
    uchar mSub;
    uchar mXor;
    std::array<uchar, 256> mTable;
};

#ifdef QUILLO_EFFECTS_SSE2
// Four 32-bit pixels (memory order B, G, R, X) to twelve bytes R, G, B, … at the bottom of the
// register; the top four bytes become zero.
inline __m128i packRgb(__m128i v) {
    const __m128i g = _mm_and_si128(v, _mm_set1_epi32(0x0000ff00));
    const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 16), _mm_set1_epi32(0x000000ff));
    const __m128i b = _mm_and_si128(_mm_slli_epi32(v, 16), _mm_set1_epi32(0x00ff0000));
    v = _mm_or_si128(g, _mm_or_si128(r, b));
    // Close the gap inside each 64-bit half, then the gap between the halves.
    v = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi64x(0x0000000000ffffff)),
                     _mm_and_si128(_mm_srli_epi64(v, 8), _mm_set1_epi64x(0x0000ffffff000000)));
    return _mm_or_si128(_mm_and_si128(v, _mm_set_epi64x(0, -1)),
                        _mm_srli_si128(_mm_and_si128(v, _mm_set_epi64x(-1, 0)), 2));
}

// Four pixels from src, in reverse order when mirrored (src then points at the last of them).
inline __m128i loadPixels(const QRgb* src, bool mirrored) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    return mirrored ? _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)) : v;
}
#endif

// One output row from a 32-bit source row (the alpha byte is ignored).
void renderRow32(const QRgb* src, uchar* dst, int width, bool mirrored, const ByteMap& map) {
    int x = 0;
#ifdef QUILLO_EFFECTS_SSE2
    // Sixteen pixels make 48 output bytes: three whole 16-byte stores.
    for (; x + 16 <= width; x += 16, dst += 48) {
        const QRgb* p = mirrored ? src + width - x - 4 : src + x;
        const int step = mirrored ? -4 : 4;
        const __m128i a = packRgb(map(loadPixels(p, mirrored)));
        const __m128i b = packRgb(map(loadPixels(p + step, mirrored)));
        const __m128i c = packRgb(map(loadPixels(p + 2 * step, mirrored)));
        const __m128i d = packRgb(map(loadPixels(p + 3 * step, mirrored)));
        auto* out = reinterpret_cast<__m128i*>(dst);
        _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
#endif
    for (; x < width; ++x, dst += 3) {
        const QRgb p = src[mirrored ? width - 1 - x : x];
        dst[0] = map(qRed(p));
        dst[1] = map(qGreen(p));
        dst[2] = map(qBlue(p));
    }
}

// One output row from a 24-bit source row: map the bytes, then reverse the pixels in place (the
// row is in the cache by then).
void renderRow24(const uchar* src, uchar* dst, int width, bool mirrored, const ByteMap& map) {
    const int bytes = 3 * width;
    int i = 0;
#ifdef QUILLO_EFFECTS_SSE2
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), map(v));
    }
#endif
    for (; i < bytes; ++i)
        dst[i] = map(src[i]);
    if (mirrored) {
        for (uchar *l = dst, *r = dst + bytes - 3; l < r; l += 3, r -= 3)
            std::swap_ranges(l, l + 3, r);
    }
}

bool rowIsOpaque(const QRgb* row, int width) {
    QRgb all = 0xffffffff;
    for (int x = 0; x < width; ++x)
        all &= row[x];
    return qAlpha(all) == 255;
}

// The source drawn over white as a 32-bit image whose alpha byte is ignored.
QImage opaqueOverWhite(const QImage& source) {
    if (!source.hasAlphaChannel())
        return source.convertToFormat(QImage::Format_RGB32);
    QImage white(source.size(), QImage::Format_RGB32);
    if (white.isNull())
        throw std::bad_alloc();
    white.fill(Qt::white);
    QPainter painter(&white);
    // Explicit rectangles: one source pixel per target pixel, whatever the device pixel ratio.
    painter.drawImage(white.rect(), source, source.rect());
    return white;
}

// Renders a 32-bit or 24-bit source; returns false (and a partly written result) when a row of an
// image with alpha is not opaque.
bool renderOpaque(const QImage& source, QImage& result, const EffectSettings& settings,
                  const ByteMap& map) {
    const int width = source.width();
    const int height = source.height();
    const bool wide = source.depth() == 32;
    const bool checkAlpha = source.hasAlphaChannel();
    uchar* const out = result.bits();
    const qsizetype outStride = result.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        const uchar* row = source.constScanLine(settings.flipped ? height - 1 - y : y);
        uchar* dst = out + y * outStride;
        if (!wide) {
            renderRow24(row, dst, width, settings.mirrored, map);
            continue;
        }
        const auto* pixels = reinterpret_cast<const QRgb*>(row);
        if (checkAlpha && !rowIsOpaque(pixels, width))
            return false;
        renderRow32(pixels, dst, width, settings.mirrored, map);
    }
    return true;
}

} // namespace

int EffectRenderer::brightnessOffset(int brightness) {
    return ((brightness - 100) * 255) / 100;
}

QImage EffectRenderer::render(const QImage& source, const EffectSettings& settings) {
    if (source.isNull())
        return QImage();
    QImage result(source.size(), QImage::Format_RGB888);
    if (result.isNull())
        throw std::bad_alloc();
    const ByteMap map(brightnessOffset(settings.brightness), settings.inverted);

    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: // opaque pixels are stored alike
        if (renderOpaque(source, result, settings, map))
            return result;
        break;
    default:
        break;
    }
    renderOpaque(opaqueOverWhite(source), result, settings, map);
    return result;
}
