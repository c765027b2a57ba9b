// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/EffectRenderer.h"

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
// AVX2 and AVX-512 are not part of the x86-64 baseline: their code is compiled for them alone and
// chosen at run time.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUILLO_EFFECTS_AVX 1
#define QUILLO_AVX2_FUNCTION __attribute__((target("avx2")))
#define QUILLO_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#define QUILLO_AVX512_FUNCTION __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define QUILLO_AVX512_INLINE                                                                       \
    __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline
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

// Source and result of one rendering: output row y comes from source row height - 1 - y when
// flipped, and output pixel x from source pixel width - 1 - x when mirrored.
struct Frame {
    const uchar* source;
    qsizetype sourceStride;
    uchar* output;
    qsizetype outputStride;
    int width;
    int height;
    bool flipped;
    bool mirrored;

    const uchar* sourceRow(int y) const {
        return source + (flipped ? height - 1 - y : y) * sourceStride;
    }
    const QRgb* sourcePixels(int y) const { return reinterpret_cast<const QRgb*>(sourceRow(y)); }
    uchar* outputRow(int y) const { return output + y * outputStride; }
};

// The widest instructions in use. The rows of a 32-bit source are rendered in blocks as wide as
// these allow, and what is left at the end of a row by the next narrower blocks.
enum class Simd { Scalar, Sse2, Avx2, Avx512Vbmi };

// What this processor runs. QUILLO_EFFECTS_SIMD ("scalar", "sse2" or "avx2") caps the choice, so
// that the tests check the narrower code on any machine.
Simd availableSimd() {
    Simd simd = Simd::Scalar;
#ifdef QUILLO_EFFECTS_SSE2
    simd = Simd::Sse2;
#endif
#ifdef QUILLO_EFFECTS_AVX
    if (__builtin_cpu_supports("avx2")) {
        simd = Simd::Avx2;
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
            simd = Simd::Avx512Vbmi;
    }
#endif
    const QByteArray cap = qgetenv("QUILLO_EFFECTS_SIMD");
    const Simd capped = cap == "scalar" ? Simd::Scalar
                        : cap == "sse2" ? Simd::Sse2
                        : cap == "avx2" ? Simd::Avx2
                                        : Simd::Avx512Vbmi;
    return std::min(simd, capped);
}

// Pixels x to width - 1 of an output row from a 32-bit source row (alpha byte ignored).
inline void renderPixels(const QRgb* src, uchar* dst, int x, int width, bool mirrored,
                         const ByteMap& map) {
    for (dst += 3 * x; x < width; ++x, dst += 3) {
        const QRgb pixel = src[mirrored ? width - 1 - x : x];
        dst[0] = map(qRed(pixel));
        dst[1] = map(qGreen(pixel));
        dst[2] = map(qBlue(pixel));
    }
}

void renderScalar(const Frame& frame, const ByteMap& map) {
    for (int y = 0; y < frame.height; ++y)
        renderPixels(frame.sourcePixels(y), frame.outputRow(y), 0, frame.width, frame.mirrored,
                     map);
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

void renderSse2(const Frame& frame, const ByteMap& map) {
    const ByteMap128 map128(map);
    const int width = frame.width;
    const bool mirrored = frame.mirrored;
    const int step = mirrored ? -4 : 4;
    for (int y = 0; y < frame.height; ++y) {
        const QRgb* src = frame.sourcePixels(y);
        uchar* dst = frame.outputRow(y);
        int x = 0;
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
        renderPixels(src, dst, x, width, mirrored, map);
    }
}
#endif

#ifdef QUILLO_EFFECTS_AVX
struct ByteMap256 {
    QUILLO_AVX2_INLINE explicit ByteMap256(const ByteMap& map)
        : add(_mm256_set1_epi8(char(map.add))), sub(_mm256_set1_epi8(char(map.sub))),
          flip(_mm256_set1_epi8(char(map.flip))) {}

    QUILLO_AVX2_INLINE __m256i operator()(__m256i v) const {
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
    QUILLO_AVX2_INLINE explicit PackRgb256(bool mirrored)
        : shuffle(mirrored
                      ? _mm256_setr_epi8(14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0, -1, -1, -1, -1, 14,
                                         13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0, -1, -1, -1, -1)
                      : _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                         1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)),
          join(mirrored ? _mm256_setr_epi32(4, 5, 6, 0, 1, 2, 3, 7)
                        : _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7)) {}

    QUILLO_AVX2_INLINE __m256i operator()(__m256i v) const {
        return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, shuffle), join);
    }

    __m256i shuffle;
    __m256i join;
};

// Eight pixels from src (src points at the last of them when mirrored) as 24 bytes at dst. A
// whole 32-byte store writes 8 bytes too many, which the next pixels overwrite; where fewer than
// three pixels follow in the row, the bytes are stored exactly.
QUILLO_AVX2_INLINE void renderEight(const QRgb* src, uchar* dst, bool exact, const ByteMap256& map,
                                    const PackRgb256& pack) {
    const __m256i v = pack(map(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src))));
    if (exact) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(v));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(v, 1));
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
    }
}

// Pixels x to width - 1 of an output row, eight at a time.
QUILLO_AVX2_INLINE void renderPixelsAvx2(const QRgb* src, uchar* dst, int x, int width,
                                         bool mirrored, const ByteMap256& map,
                                         const PackRgb256& pack) {
    const int step = mirrored ? -8 : 8;
    // Four blocks a turn while the 32-byte stores stay inside the row.
    for (; x + 35 <= width; x += 32) {
        const QRgb* p = mirrored ? src + width - x - 8 : src + x;
        uchar* out = dst + 3 * x;
        renderEight(p, out, false, map, pack);
        renderEight(p + step, out + 24, false, map, pack);
        renderEight(p + 2 * step, out + 48, false, map, pack);
        renderEight(p + 3 * step, out + 72, false, map, pack);
    }
    for (; x + 8 <= width; x += 8)
        renderEight(mirrored ? src + width - x - 8 : src + x, dst + 3 * x, x + 11 > width, map,
                    pack);
}

QUILLO_AVX2_FUNCTION void renderAvx2(const Frame& frame, const ByteMap& map) {
    const ByteMap256 map256(map);
    const PackRgb256 pack(frame.mirrored);
    const int width = frame.width;
    const int blocks = width / 8 * 8;
    for (int y = 0; y < frame.height; ++y) {
        const QRgb* src = frame.sourcePixels(y);
        uchar* dst = frame.outputRow(y);
        renderPixelsAvx2(src, dst, 0, width, frame.mirrored, map256, pack);
        renderPixels(src, dst, blocks, width, frame.mirrored, map);
    }
}

struct ByteMap512 {
    QUILLO_AVX512_INLINE explicit ByteMap512(const ByteMap& map)
        : add(_mm512_set1_epi8(char(map.add))), sub(_mm512_set1_epi8(char(map.sub))),
          flip(_mm512_set1_epi8(char(map.flip))) {}

    QUILLO_AVX512_INLINE __m512i operator()(__m512i v) const {
        return _mm512_xor_si512(_mm512_subs_epu8(_mm512_adds_epu8(v, add), sub), flip);
    }

    __m512i add;
    __m512i sub;
    __m512i flip;
};

// 64 pixels in four registers of sixteen make 192 output bytes, three whole 64-byte stores; each
// store picks its bytes from two neighbouring registers (indexes 0 to 63 from the first, 64 to 127
// from the second). Mirrored, the pixels of each register are taken in reverse.
constexpr std::array<uchar, 192> packIndexes512(bool mirrored) {
    std::array<uchar, 192> indexes{};
    for (int k = 0; k < 192; ++k) {
        const int pixel = k / 3;
        const int channel = k % 3; // red, green, blue: bytes 2, 1, 0 of a pixel
        const int inRegister = mirrored ? 15 - pixel % 16 : pixel % 16;
        const int second = pixel / 16 == k / 64 ? 0 : 64;
        indexes[k] = uchar(second + 4 * inRegister + 2 - channel);
    }
    return indexes;
}

constexpr std::array<uchar, 192> kPackIndexes512[2] = {packIndexes512(false), packIndexes512(true)};

QUILLO_AVX512_FUNCTION void renderAvx512Vbmi(const Frame& frame, const ByteMap& map) {
    const ByteMap512 map512(map);
    const ByteMap256 map256(map);
    const bool mirrored = frame.mirrored;
    const PackRgb256 pack256(mirrored);
    const uchar* indexes = kPackIndexes512[mirrored].data();
    const __m512i pack0 = _mm512_loadu_si512(indexes);
    const __m512i pack1 = _mm512_loadu_si512(indexes + 64);
    const __m512i pack2 = _mm512_loadu_si512(indexes + 128);
    const int width = frame.width;
    const int step = mirrored ? -16 : 16;
    for (int y = 0; y < frame.height; ++y) {
        const QRgb* src = frame.sourcePixels(y);
        uchar* dst = frame.outputRow(y);
        int x = 0;
        for (; x + 64 <= width; x += 64) {
            const QRgb* p = mirrored ? src + width - x - 16 : src + x;
            const __m512i a = map512(_mm512_loadu_si512(p));
            const __m512i b = map512(_mm512_loadu_si512(p + step));
            const __m512i c = map512(_mm512_loadu_si512(p + 2 * step));
            const __m512i d = map512(_mm512_loadu_si512(p + 3 * step));
            uchar* out = dst + 3 * x;
            _mm512_storeu_si512(out, _mm512_permutex2var_epi8(a, pack0, b));
            _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi8(b, pack1, c));
            _mm512_storeu_si512(out + 128, _mm512_permutex2var_epi8(c, pack2, d));
        }
        renderPixelsAvx2(src, dst, x, width, mirrored, map256, pack256);
        renderPixels(src, dst, width / 8 * 8, width, mirrored, map);
    }
}
#endif

void render32(const Frame& frame, const ByteMap& map, Simd simd) {
    switch (simd) {
#ifdef QUILLO_EFFECTS_AVX
    case Simd::Avx512Vbmi:
        return renderAvx512Vbmi(frame, map);
    case Simd::Avx2:
        return renderAvx2(frame, map);
#endif
#ifdef QUILLO_EFFECTS_SSE2
    case Simd::Sse2:
        return renderSse2(frame, map);
#endif
    default:
        return renderScalar(frame, map);
    }
}

// From a 24-bit source each row is a run of bytes to map; mirroring then reverses the pixels of
// the output row in place, while it is still in the cache.
void render24(const Frame& frame, const ByteMap& map, Simd simd) {
    const int bytes = 3 * frame.width;
    for (int y = 0; y < frame.height; ++y) {
        const uchar* src = frame.sourceRow(y);
        uchar* dst = frame.outputRow(y);
        int i = 0;
#ifdef QUILLO_EFFECTS_SSE2
        if (simd >= Simd::Sse2) {
            const ByteMap128 map128(map);
            for (; i + 16 <= bytes; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), map128(v));
            }
        }
#else
        Q_UNUSED(simd);
#endif
        for (; i < bytes; ++i)
            dst[i] = map(src[i]);
        if (frame.mirrored) {
            for (uchar *l = dst, *r = dst + bytes - 3; l < r; l += 3, r -= 3)
                std::swap_ranges(l, l + 3, r);
        }
    }
}

bool isOpaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = 0xffffffff;
        for (int x = 0; x < image.width(); ++x)
            all &= row[x];
        if (qAlpha(all) != 255)
            return false;
    }
    return true;
}

// The source as a 32-bit or 24-bit image whose alpha bytes, if any, are all 255: the formats the
// renderer reads directly as they are, anything else drawn over white.
QImage opaqueOverWhite(const QImage& source) {
    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
        return source;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: // opaque pixels are stored alike
        if (isOpaque(source))
            return source;
        break;
    default:
        if (!source.hasAlphaChannel())
            return source.convertToFormat(QImage::Format_RGB32);
        break;
    }
    QImage white(source.size(), QImage::Format_RGB32);
    if (white.isNull())
        throw std::bad_alloc();
    white.fill(Qt::white);
    QPainter painter(&white);
    // Explicit rectangles: one source pixel per target pixel, whatever the device pixel ratio.
    painter.drawImage(white.rect(), source, source.rect());
    return white;
}

// A fresh buffer the size of a big picture costs more in page faults than the rendering itself
// (the kernel maps and zeroes every page anew), and the view drops its previous rendering at each
// new one. So the buffer of the last rendering that was freed is kept for the next one of the same
// size: one spare buffer at most.
struct SpareBuffer {
    std::mutex mutex;
    void* block = nullptr; // its size in bytes, then the pixels at kPixelsOffset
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
        std::swap(block, spare.block);
    }
    std::free(block);
}

// A Format_RGB888 image whose buffer goes back to the spare when the image is freed.
QImage newRgb888Image(int width, int height) {
    const qsizetype stride = (3 * qsizetype(width) + 3) & ~qsizetype(3);
    const std::size_t blockBytes = kPixelsOffset + std::size_t(stride) * std::size_t(height);
    void* block = nullptr;
    {
        SpareBuffer& spare = spareBuffer();
        const std::lock_guard lock(spare.mutex);
        std::swap(block, spare.block);
    }
    std::size_t spareBytes = 0;
    if (block)
        std::memcpy(&spareBytes, block, sizeof spareBytes);
    if (spareBytes != blockBytes) {
        std::free(block);
        block = std::malloc(blockBytes);
        if (!block)
            throw std::bad_alloc();
        std::memcpy(block, &blockBytes, sizeof blockBytes);
    }
    QImage image(static_cast<uchar*>(block) + kPixelsOffset, width, height, stride,
                 QImage::Format_RGB888, recycleBuffer, block);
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
    static const Simd simd = availableSimd();
    const QImage opaque = opaqueOverWhite(source);
    QImage result = newRgb888Image(opaque.width(), opaque.height());
    const Frame frame{opaque.constBits(),    opaque.bytesPerLine(), result.bits(),
                      result.bytesPerLine(), opaque.width(),        opaque.height(),
                      settings.flipped,      settings.mirrored};
    const ByteMap map(brightnessOffset(settings.brightness), settings.inverted);
    if (opaque.depth() == 32)
        render32(frame, map, simd);
    else
        render24(frame, map, simd);
    return result;
}
