#include "canvas/EffectRenderer.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUILLO_EFFECTS_SSE2 1
#endif
// AVX2 is not part of the x86-64 baseline: its row function is compiled for it alone and chosen at
// run time.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUILLO_EFFECTS_AVX2 1
#endif

// The effects are meant to run one after another over the whole picture (brightness, flip, invert,
// mirror), but brightness and inversion only map each colour byte and flip and mirror only move
// whole pixels. So the result equals one pass that reads each output pixel from its flipped and
// mirrored place in the source and maps its bytes once: one read and one write of every pixel,
// which keeps the rendering at memory speed.

namespace {

// Brightness then inversion as one byte map: a saturating add or subtract, then an xor.
struct ByteMap {
    ByteMap(int offset, bool inverted)
        : add(uchar(std::clamp(offset, 0, 255))), sub(uchar(std::clamp(-offset, 0, 255))),
          flip(inverted ? 0xff : 0) {
        for (int b = 0; b < 256; ++b)
            table[b] = uchar(std::clamp(b + offset, 0, 255) ^ flip);
    }

    uchar operator()(int b) const { return table[b]; }

    uchar add;
    uchar sub;
    uchar flip;
    std::array<uchar, 256> table;
};

// Pixels x to width - 1 of a row from a 32-bit source row, one at a time.
void renderRow32Tail(const QRgb* src, uchar* dst, int x, int width, bool mirrored,
                     const ByteMap& map) {
    for (dst += 3 * x; x < width; ++x, dst += 3) {
        const QRgb pixel = src[mirrored ? width - 1 - x : x];
        dst[0] = map(qRed(pixel));
        dst[1] = map(qGreen(pixel));
        dst[2] = map(qBlue(pixel));
    }
}

// The vector forms of the byte map hold their operands in registers: the compiler cannot keep a
// ByteMap's bytes there itself, since every store through a uchar pointer might change them.
#ifdef QUILLO_EFFECTS_SSE2
struct ByteMap128 {
    explicit ByteMap128(const ByteMap& map)
        : add(_mm_set1_epi8(char(map.add))), sub(_mm_set1_epi8(char(map.sub))),
          flip(_mm_set1_epi8(char(map.flip))) {}

    __m128i operator()(__m128i v) const {
        return _mm_xor_si128(_mm_subs_epu8(_mm_adds_epu8(v, add), sub), flip);
    }

    __m128i add;
    __m128i sub;
    __m128i flip;
};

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
    const ByteMap128 map128(map);
    const int step = mirrored ? -4 : 4;
    // Sixteen pixels make 48 output bytes: three whole 16-byte stores.
    for (; x + 16 <= width; x += 16) {
        const QRgb* p = mirrored ? src + width - x - 4 : src + x;
        const __m128i a = packRgb(map128(loadPixels(p, mirrored)));
        const __m128i b = packRgb(map128(loadPixels(p + step, mirrored)));
        const __m128i c = packRgb(map128(loadPixels(p + 2 * step, mirrored)));
        const __m128i d = packRgb(map128(loadPixels(p + 3 * step, mirrored)));
        auto* out = reinterpret_cast<__m128i*>(dst + 3 * x);
        _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
#endif
    renderRow32Tail(src, dst, x, width, mirrored, map);
}

#ifdef QUILLO_EFFECTS_AVX2
#define QUILLO_AVX2 __attribute__((target("avx2"), always_inline)) inline

struct ByteMap256 {
    QUILLO_AVX2 explicit ByteMap256(const ByteMap& map)
        : add(_mm256_set1_epi8(char(map.add))), sub(_mm256_set1_epi8(char(map.sub))),
          flip(_mm256_set1_epi8(char(map.flip))) {}

    QUILLO_AVX2 __m256i operator()(__m256i v) const {
        return _mm256_xor_si256(_mm256_subs_epu8(_mm256_adds_epu8(v, add), sub), flip);
    }

    __m256i add;
    __m256i sub;
    __m256i flip;
};

// The byte shuffle and the lane permutation that turn eight 32-bit pixels (B, G, R, X) into 24
// bytes R, G, B: four pixels to twelve bytes in each half, then the halves side by side. Mirroring
// reverses the pixels inside each half and swaps the halves.
struct PackRgb256 {
    QUILLO_AVX2 explicit PackRgb256(bool mirrored)
        : shuffle(mirrored
                      ? _mm256_setr_epi8(14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0, -1, -1, -1, -1, 14,
                                         13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0, -1, -1, -1, -1)
                      : _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                         1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)),
          join(mirrored ? _mm256_setr_epi32(4, 5, 6, 0, 1, 2, 3, 7)
                        : _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7)) {}

    QUILLO_AVX2 __m256i operator()(__m256i v) const {
        return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, shuffle), join);
    }

    __m256i shuffle;
    __m256i join;
};

// Eight pixels from src (src points at the last of them when mirrored) as 24 bytes at dst. A
// whole 32-byte store writes 8 bytes too many, which the next pixels overwrite; where fewer than
// three pixels follow in the row, the bytes are stored exactly.
QUILLO_AVX2 void renderEight(const QRgb* src, uchar* dst, bool exact, const ByteMap256& map,
                             const PackRgb256& pack) {
    const __m256i v = pack(map(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src))));
    if (exact) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(v));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(v, 1));
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
    }
}

__attribute__((target("avx2"))) void renderRow32Avx2(const QRgb* src, uchar* dst, int width,
                                                     bool mirrored, const ByteMap& map) {
    const ByteMap256 map256(map);
    const PackRgb256 pack(mirrored);
    const int step = mirrored ? -8 : 8;
    int x = 0;
    // Four blocks a turn while the 32-byte stores stay inside the row.
    for (; x + 35 <= width; x += 32) {
        const QRgb* p = mirrored ? src + width - x - 8 : src + x;
        uchar* out = dst + 3 * x;
        renderEight(p, out, false, map256, pack);
        renderEight(p + step, out + 24, false, map256, pack);
        renderEight(p + 2 * step, out + 48, false, map256, pack);
        renderEight(p + 3 * step, out + 72, false, map256, pack);
    }
    for (; x + 8 <= width; x += 8)
        renderEight(mirrored ? src + width - x - 8 : src + x, dst + 3 * x, x + 11 > width, map256,
                    pack);
    renderRow32Tail(src, dst, x, width, mirrored, map);
}
#undef QUILLO_AVX2
#endif

using RowRenderer32 = void (*)(const QRgb*, uchar*, int, bool, const ByteMap&);

RowRenderer32 bestRowRenderer32() {
#ifdef QUILLO_EFFECTS_AVX2
    if (__builtin_cpu_supports("avx2"))
        return renderRow32Avx2;
#endif
    return renderRow32;
}

// One output row from a 24-bit source row: map the bytes, then reverse the pixels in place (the
// row is in the cache by then).
void renderRow24(const uchar* src, uchar* dst, int width, bool mirrored, const ByteMap& map) {
    const int bytes = 3 * width;
    int i = 0;
#ifdef QUILLO_EFFECTS_SSE2
    const ByteMap128 map128(map);
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), map128(v));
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
    static const RowRenderer32 renderRow = bestRowRenderer32();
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
        renderRow(pixels, dst, width, settings.mirrored, map);
    }
    return true;
}

// A fresh buffer the size of a big picture costs more in page faults than the rendering itself
// (the kernel maps and zeroes every page anew), and the view drops its previous rendering at each
// new one. So the buffer of the last rendering that was freed is kept for the next one of the same
// size: one spare buffer at most.
struct SpareBuffer {
    std::mutex mutex;
    uchar* block = nullptr; // the size in bytes, then the pixels at kPixelsOffset
};

constexpr std::size_t kPixelsOffset = 64;

SpareBuffer& spareBuffer() {
    // Never destroyed: an image may be freed after the static destructors have run.
    static auto* spare = new SpareBuffer;
    return *spare;
}

void recycleBuffer(void* block) {
    SpareBuffer& spare = spareBuffer();
    {
        const std::lock_guard lock(spare.mutex);
        std::swap(block, reinterpret_cast<void*&>(spare.block));
    }
    std::free(block);
}

// A Format_RGB888 image whose buffer goes back to the spare when the image is freed.
QImage newRgb888Image(int width, int height) {
    const qsizetype stride = (3 * qsizetype(width) + 3) & ~qsizetype(3);
    const std::size_t bytes = std::size_t(stride) * std::size_t(height);
    uchar* block = nullptr;
    {
        SpareBuffer& spare = spareBuffer();
        const std::lock_guard lock(spare.mutex);
        std::swap(block, spare.block);
    }
    std::size_t blockBytes = 0;
    if (block)
        std::memcpy(&blockBytes, block, sizeof blockBytes);
    if (blockBytes != kPixelsOffset + bytes) {
        std::free(block);
        blockBytes = kPixelsOffset + bytes;
        block = static_cast<uchar*>(std::malloc(blockBytes));
        if (!block)
            throw std::bad_alloc();
        std::memcpy(block, &blockBytes, sizeof blockBytes);
    }
    QImage image(block + kPixelsOffset, width, height, stride, QImage::Format_RGB888, recycleBuffer,
                 block);
    if (image.isNull()) {
        std::free(block);
        throw std::bad_alloc();
    }
    return image;
}

} // namespace

int EffectRenderer::brightnessOffset(int brightness) {
    return ((brightness - 100) * 255) / 100;
}

QImage EffectRenderer::render(const QImage& source, const EffectSettings& settings) {
    if (source.isNull())
        return QImage();
    QImage result = newRgb888Image(source.width(), source.height());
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
