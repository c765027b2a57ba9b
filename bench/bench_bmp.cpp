// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/codecs/BmpWriter.h"
#include "files/codecs/RasterFileCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <benchmark/benchmark.h>

// Opening a 4000 x 3000 BMP from memory through our decoder against Qt's BMP reader on the same
// bytes, at 24 bits and at 8 bits with a full palette. Qt's side is its reader alone, without
// the conversion to the file's depth that opening used to add to it.

namespace {

constexpr int Width = 4000;
constexpr int Height = 3000;

QImage makePicture(int depth) {
    QImage image(Width, Height, QImage::Format_RGB888);
    quint32 seed = 12345;
    for (int y = 0; y < Height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < Width * 3; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = uchar((x / 3 + y) + (seed >> 29));
        }
    }
    if (depth == 8)
        return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    return image;
}

const QByteArray& bmpFile(int depth) {
    static const QByteArray file24 = BmpWriter::encode(makePicture(24));
    static const QByteArray file8 = BmpWriter::encode(makePicture(8));
    return depth == 8 ? file8 : file24;
}

void BM_BmpDecode(benchmark::State& state) {
    const QByteArray& bytes = bmpFile(int(state.range(0)));
    for (auto _ : state) {
        QImage image = RasterFileCodec::decodeBmp(bytes);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_QtBmpRead(benchmark::State& state) {
    QByteArray bytes = bmpFile(int(state.range(0)));
    for (auto _ : state) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "bmp");
        QImage image = reader.read();
        if (image.isNull())
            state.SkipWithError("Qt could not read the picture");
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(BM_BmpDecode)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtBmpRead)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
