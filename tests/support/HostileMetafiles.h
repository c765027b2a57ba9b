// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/MetafileBuilders.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <cstring>
#include <limits>

// Pictures of a few hundred bytes, each of one bitmap record whose fields claim far more than
// the record holds: rectangles of a billion pixels, sources beyond the bitmap, transforms close
// to flat or not numbers at all, bitmaps that a few bytes of RLE say are 16384 pixels square.
// tests/data/hostile/ holds them as files (tst_metafile writes them there with
// QUILLO_WRITE_HOSTILE=folder); playing one costs what the output shows, never what it claims.
namespace HostileMetafiles {

// Every picture is this many pixels square at its natural size, so that each draws at once
// into a target as large as the thumbnailer and the converter ever make by default.
inline constexpr int Natural = 1024;

struct Picture {
    QString name;
    QByteArray bytes;
};

inline qint32 floatBits(float f) {
    qint32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

inline QByteArray words(std::initializer_list<qint32> values) {
    QByteArray out;
    for (qint32 v : values)
        EmfBuilder::put32(out, quint32(v));
    return out;
}

// A BITMAPINFOHEADER with two colour table entries (black, white) where the depth has a table.
inline QByteArray dibHeader(int width, int height, int bits, int compression = 0) {
    QByteArray bmi =
        words({40, width, height, 1 | (bits << 16), compression, 0, 0, 0, bits <= 8 ? 2 : 0, 0});
    if (bits <= 8)
        bmi += QByteArray::fromHex("00000000ffffff00");
    return bmi;
}

// 2 x 1 pixels, red and blue, 24 bits.
inline QByteArray redBlueBitmap() {
    return dibHeader(2, 1, 24) + QByteArray::fromHex("0000ffff00000000");
}

// A side x side 8-bit RLE bitmap whose stream is one run of two pixels and then its end.
inline QByteArray rleBitmap(int side = 16384) {
    return dibHeader(side, side, 8, 1) + QByteArray::fromHex("02010001");
}

// An EMF picture of natural x natural pixels: the stretch mode (none for 0), then one record of
// the type with its bounds, fields and bitmap.
inline QByteArray emfBitmapPicture(int mode, quint32 type, const QByteArray& fields,
                                   const QByteArray& bitmap, int natural = Natural) {
    EmfBuilder emf;
    if (mode)
        emf.record(21, {mode}); // SETSTRETCHBLTMODE
    emf.record(type, {0, 0, natural - 1, natural - 1}, fields + bitmap);
    return emf.build(natural, natural);
}

// EMR_BITBLT (76), STRETCHBLT (77), ALPHABLEND (114), TRANSPARENTBLT (116): destination,
// operation, source origin and transform, source size (not for BitBlt), the bitmap after it.
inline QByteArray emfBlit(int mode, quint32 type, QRect dest, quint32 rop, QPoint src,
                          QSize srcSize, const QByteArray& bitmap, float scale = 1,
                          int natural = Natural) {
    constexpr qint32 bmiSize = 40;
    const qint32 fixed = type == 76 ? 100 : 108;
    QByteArray fields =
        words({dest.x(), dest.y(), dest.width(), dest.height(), qint32(rop), src.x(), src.y(),
               floatBits(scale), 0, 0, floatBits(scale), 0, 0, 0, 0, fixed, bmiSize,
               fixed + bmiSize, qint32(bitmap.size()) - bmiSize});
    if (type != 76)
        fields += words({srcSize.width(), srcSize.height()});
    return emfBitmapPicture(mode, type, fields, bitmap, natural);
}

// EMR_STRETCHDIBITS: destination origin and size, source, operation.
inline QByteArray emfStretchDibits(int mode, QRect dest, QRect src, quint32 rop,
                                   const QByteArray& bitmap, int bmiSize) {
    return emfBitmapPicture(mode, 81,
                            words({dest.x(), dest.y(), src.x(), src.y(), src.width(), src.height(),
                                   80, bmiSize, 80 + bmiSize, qint32(bitmap.size()) - bmiSize, 0,
                                   qint32(rop), dest.width(), dest.height()}),
                            bitmap);
}

// EMR_MASKBLT: source and mask are optional (empty), the mask a 2 x 1 monochrome bitmap.
inline QByteArray emfMaskBlt(QRect dest, quint32 rop4, QPoint src, QPoint maskOrigin,
                             bool withSource) {
    const QByteArray source = withSource ? redBlueBitmap() : QByteArray();
    const QByteArray mask = dibHeader(2, 1, 1) + QByteArray::fromHex("80000000");
    const qint32 at = 128, maskAt = at + qint32(source.size());
    return emfBitmapPicture(0, 78,
                            words({dest.x(),
                                   dest.y(),
                                   dest.width(),
                                   dest.height(),
                                   qint32(rop4),
                                   src.x(),
                                   src.y(),
                                   floatBits(1),
                                   0,
                                   0,
                                   floatBits(1),
                                   0,
                                   0,
                                   0,
                                   0,
                                   withSource ? at : 0,
                                   withSource ? 40 : 0,
                                   withSource ? at + 40 : 0,
                                   withSource ? 8 : 0,
                                   maskOrigin.x(),
                                   maskOrigin.y(),
                                   0,
                                   maskAt,
                                   48,
                                   maskAt + 48,
                                   4}),
                            source + mask);
}

// EMR_PLGBLT of the red and blue pair onto three points, through a source transform.
inline QByteArray emfPlgBlt(QPoint a, QPoint b, QPoint c, QRect src, float m11, float m22) {
    return emfBitmapPicture(0, 79,
                            words({a.x(),
                                   a.y(),
                                   b.x(),
                                   b.y(),
                                   c.x(),
                                   c.y(),
                                   src.x(),
                                   src.y(),
                                   src.width(),
                                   src.height(),
                                   floatBits(m11),
                                   0,
                                   0,
                                   floatBits(m22),
                                   0,
                                   0,
                                   0,
                                   0,
                                   140,
                                   40,
                                   180,
                                   8,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0}),
                            redBlueBitmap());
}

// A pattern brush of the RLE bitmap selected, then a rectangle over the whole picture.
inline QByteArray emfPatternBrush() {
    EmfBuilder emf;
    const QByteArray bitmap = rleBitmap();
    emf.record(94, {1, 0, 32, 48, 80, qint32(bitmap.size()) - 48}, bitmap);
    emf.record(37, {1});
    emf.record(43, {0, 0, Natural + 1, Natural + 1});
    return emf.build(Natural, Natural);
}

// A WMF of Natural pixels square whose window then shrinks horizontally and stretches
// vertically, so that one record can both shrink and stretch; `add` writes its bitmap records.
template <typename Add> QByteArray wmfPicture(Add add) {
    WmfBuilder wmf;
    wmf.record(0x020C, {Natural, Natural}); // SETWINDOWEXT: the natural size
    wmf.record(0x0107, {4});                // SETSTRETCHBLTMODE HALFTONE
    wmf.record(0x020C, {1, 32767});         // SETWINDOWEXT: height, width
    add(wmf);
    return wmf.build();
}

inline QList<Picture> all() {
    constexpr int Max = std::numeric_limits<qint32>::max(),
                  Min = std::numeric_limits<qint32>::min();
    const QByteArray pair = redBlueBitmap();
    const QByteArray rle = rleBitmap();
    QList<Picture> out;
    // Shrinking by the stretch mode once sized its result by the record's rectangles.
    out.append({QStringLiteral("stretchblt-huge-source.emf"),
                emfBlit(4, 77, QRect(0, 0, 1162477569, 64), 0x00CC0020, QPoint(0, 0),
                        QSize(-16777214, 128), pair)});
    // The same in a picture of 8 x 8 pixels, which a thumbnail draws 32 times as large.
    out.append({QStringLiteral("stretchblt-huge-source-small-picture.emf"),
                emfBlit(4, 77, QRect(0, 0, 1162477569, 3), 0x00CC0020, QPoint(0, 0),
                        QSize(-16777214, 128), pair, 1, 8)});
    out.append({QStringLiteral("stretchblt-blackonwhite-tall.emf"),
                emfBlit(1, 77, QRect(0, 0, 64, 1162477569), 0x00CC0020, QPoint(0, 0),
                        QSize(128, -16777214), pair)});
    out.append({QStringLiteral("stretchblt-whiteonblack-inverted.emf"),
                emfBlit(2, 77, QRect(Min / 2, Min / 2, Max, Max), 0x00660046, QPoint(0, 0),
                        QSize(Max, Max), pair)});
    out.append({QStringLiteral("stretchblt-tiny-source-transform.emf"),
                emfBlit(4, 77, QRect(0, 0, Max, Max), 0x00660046, QPoint(0, 0), QSize(2, 1), pair,
                        1e-30f)});
    out.append({QStringLiteral("stretchblt-nan-source-transform.emf"),
                emfBlit(4, 77, QRect(0, 0, 8, 8), 0x00CC0020, QPoint(1, 1), QSize(2, 1), pair,
                        std::numeric_limits<float>::quiet_NaN())});
    out.append(
        {QStringLiteral("bitblt-huge.emf"), emfBlit(4, 76, QRect(Min / 2, Min / 2, Max, Max),
                                                    0x00660046, QPoint(Min, Min), {}, pair)});
    out.append({QStringLiteral("stretchdibits-huge.emf"),
                emfStretchDibits(4, QRect(0, 0, 1162477569, 1162477569),
                                 QRect(0, 0, -16777214, 16777214), 0x00660046, pair, 40)});
    out.append(
        {QStringLiteral("stretchdibits-rle-huge.emf"),
         emfStretchDibits(4, QRect(0, 0, 8, 8), QRect(0, 0, 16384, 16384), 0x00CC0020, rle, 48)});
    // Within the allowance of pixels an RLE stream may claim beyond its bytes, twice: the
    // second is beyond it.
    {
        const QByteArray allowed = rleBitmap(2048);
        EmfBuilder emf;
        emf.record(21, {4});
        for (int i = 0; i < 2; ++i)
            emf.record(81,
                       {0, 0, Natural - 1, Natural - 1, 0, 0, 0, 0, 2048, 2048, 80, 48, 128,
                        qint32(allowed.size()) - 48, 0, 0x00CC0020, Natural, Natural},
                       allowed);
        out.append(
            {QStringLiteral("stretchdibits-rle-allowance.emf"), emf.build(Natural, Natural)});
    }
    out.append({QStringLiteral("setdibitstodevice-huge.emf"),
                emfBitmapPicture(0, 80,
                                 words({Min, Min, 0, 0, Max, Max, 76, 48, 124,
                                        qint32(rle.size()) - 48, 0, 0, Max}),
                                 rle)});
    out.append(
        {QStringLiteral("maskblt-huge-mask-offset.emf"),
         emfMaskBlt(QRect(0, 0, Max, Max), 0x00CC0020, QPoint(0, 0), QPoint(Min, Max), true)});
    out.append({QStringLiteral("maskblt-huge-without-source.emf"),
                emfMaskBlt(QRect(Min / 2, Min / 2, Max, Max), 0x55AA0029, QPoint(0, 0),
                           QPoint(-8, -8), false)});
    out.append({QStringLiteral("plgblt-degenerate.emf"),
                emfPlgBlt(QPoint(0, 0), QPoint(Max, 1), QPoint(Max, 2), QRect(0, 0, 2, 1), 1, 1)});
    out.append({QStringLiteral("plgblt-tiny-source.emf"),
                emfPlgBlt(QPoint(Min, 0), QPoint(Max, Min), QPoint(0, Max), QRect(0, 0, Max, Max),
                          1e-20f, 1e-20f)});
    out.append({QStringLiteral("alphablend-huge.emf"),
                emfBlit(0, 114, QRect(Min / 2, Min / 2, Max, Max), 0x00800000, QPoint(0, 0),
                        QSize(-16777214, 16777214), pair)});
    out.append({QStringLiteral("transparentblt-huge.emf"),
                emfBlit(4, 116, QRect(0, 0, Max, Max), 0x00ff0000, QPoint(0, 0),
                        QSize(Max, 16777214), pair)});
    out.append({QStringLiteral("pattern-brush-huge.emf"), emfPatternBrush()});

    // WMF: 16-bit fields, but a window that maps them far.
    out.append(
        {QStringLiteral("wmf-dibstretchblt-huge.wmf"), wmfPicture([&](WmfBuilder& w) {
             w.record(0x0B41, {0x0020, 0x00cc, -32768, 32767, 0, 0, 32767, 32767, 0, 0}, pair);
         })});
    out.append(
        {QStringLiteral("wmf-stretchdib-rle-huge.wmf"), wmfPicture([&](WmfBuilder& w) {
             w.record(0x0F43, {0x0020, 0x00cc, 0, 16384, 16384, 0, 0, 32767, 32767, 0, 0}, rle);
         })});
    out.append({QStringLiteral("wmf-setdibitstodevice-huge.wmf"), wmfPicture([&](WmfBuilder& w) {
                    w.record(0x0D33, {0, -1, 0, 0, 0, 32767, 32767, -32768, -32768}, rle);
                })});
    out.append({QStringLiteral("wmf-dibpatternbrush-huge.wmf"), wmfPicture([&](WmfBuilder& w) {
                    w.record(0x0142, {5, 0}, rle); // DIBCREATEPATTERNBRUSH, BS_DIBPATTERNPT
                    w.record(0x012D, {0});
                    w.record(0x041B, {32767, 32767, 0, 0}); // RECTANGLE
                })});
    return out;
}

} // namespace HostileMetafiles
