// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnifier/ImageScreenSource.h"
#include "magnifier/Magnifier.h"

#include <QApplication>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

// The magnifier as the main window has it (161 × 278, shown, running). A capture is timed over
// a 1920 × 1080 screen image, so that it measures our side (the area, the copy out of the screen,
// the stretch, the repaint) and not the X server's grab. The idle tick reads the real cursor
// through QCursor and must neither capture nor allocate: every operator new is counted.

namespace {

long long allocations = 0;

QImage randomScreen() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator random(1);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = 0xff000000u | random.generate();
    }
    return image;
}

void BM_MagnifierCapture(benchmark::State& state) {
    auto source = std::make_unique<ImageScreenSource>(randomScreen());
    ImageScreenSource* screen = source.get();
    Magnifier zoom(nullptr, std::move(source));
    zoom.resize(161, 278);
    zoom.setZoomPercentage(int(state.range(0)));
    zoom.show();
    QApplication::processEvents();
    // Two cursor positions in turn, so that every tick captures.
    const QPoint positions[] = {{900, 500}, {901, 500}};
    int next = 0;
    for (auto _ : state) {
        screen->setCursorPos(positions[next]);
        next ^= 1;
        zoom.paintNow();
        benchmark::DoNotOptimize(zoom.shownImage().constBits());
    }
    if (screen->grabCount() < state.iterations())
        state.SkipWithError("a tick did not capture");
}

void BM_MagnifierIdleTick(benchmark::State& state) {
    Magnifier zoom;
    zoom.resize(161, 278);
    zoom.setZoomPercentage(200);
    zoom.show();
    QApplication::processEvents();
    zoom.paintNow();
    const QPoint last = zoom.lastCursorPos();
    const long long before = allocations;
    for (auto _ : state)
        zoom.paintNow();
    state.counters["allocs_per_tick"] =
        double(allocations - before) /
        double(std::max<benchmark::IterationCount>(1, state.iterations()));
    if (zoom.lastCursorPos() != last)
        state.SkipWithError("the cursor moved while idling");
}

} // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

BENCHMARK(BM_MagnifierCapture)->Arg(200)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MagnifierIdleTick)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv) {
    // The screen's own grab and cursor round trip are not what we measure.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
