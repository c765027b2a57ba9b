// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/EffectRenderer.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

// Effect rendering against memcpy on the same picture: a Format_RGB32 source (the display format
// pictures come in), all four effects on with brightness 50, the worst case. The memcpy side copies
// the source's bytes into a destination of the same byte size, allocated once and already touched:
// the cheapest way to move those bytes. render() writes its 24-bit result (three quarters of those
// bytes) into a new image each time, as the view does; that buffer is the one the previous result
// gave back, as it is when the view replaces its rendering.

namespace {

QImage makeSource(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(1);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xff000000u | random.generate();
    }
    return image;
}

void BM_Effects(benchmark::State& state) {
    const QImage source = makeSource(int(state.range(0)), int(state.range(1)));
    const EffectSettings settings{50, true, true, true};
    for (auto _ : state) {
        QImage result = EffectRenderer::render(source, settings);
        benchmark::DoNotOptimize(result.constBits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * source.sizeInBytes());
}

void BM_Memcpy(benchmark::State& state) {
    const QImage source = makeSource(int(state.range(0)), int(state.range(1)));
    std::vector<uchar> destination(size_t(source.sizeInBytes()), 0);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.constBits(), destination.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * source.sizeInBytes());
}

} // namespace

BENCHMARK(BM_Effects)->Args({400, 220})->Args({4000, 3000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Args({400, 220})->Args({4000, 3000})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
