// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of one shape-preview mouse move, with a canvas-sized picture and with a huge one: the
// move puts the snapshot back (a shared copy) and the repaint refills only the canvas area, so the
// picture's size must not matter. And the longest time the GUI thread goes without processing
// events while the open dialog previews a huge JPEG, and while an effect is switched on a huge
// picture in the main window.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/PictureFileDialog.h"
#include "app/PicturePreview.h"
#include "document/CanvasDocument.h"
#include "files/codecs/JpegCodec.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace {

void send(QWidget* target, QEvent::Type type, QPoint p, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(p), QPointF(target->mapToGlobal(p)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void BM_PreviewMove(benchmark::State& state) {
    const int side = int(state.range(0));
    const QSize size = side == 400 ? QSize(400, 220) : QSize(side, side);
    MainWindow window;
    window.show();
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    auto* document = window.findChild<CanvasDocument*>(QStringLiteral("document"));
    document->setPicture(picture);
    window.findChild<QRadioButton*>(QStringLiteral("rectangleToolButton"))->setChecked(true);
    auto* overlay = window.findChild<CanvasOverlay*>(QStringLiteral("overlay"));
    send(overlay, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    int i = 0;
    for (auto _ : state) {
        const QPoint to(100 + (i++ & 63), 100);
        send(overlay, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        benchmark::DoNotOptimize(document->canvasSurface().constBits()); // the repaint's refill
    }
    send(overlay, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_PreviewMove)->Arg(400)->Arg(8000)->Unit(benchmark::kMicrosecond);

// A 16000 x 12000 photo-like JPEG, written once.
QString hugeJpeg(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("huge.jpg"));
    if (QFile::exists(path))
        return path;
    QImage image(16000, 12000, QImage::Format_RGB888);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, row += 3) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 29);
            row[0] = uchar(((x >> 3) + grain) & 0xFF);
            row[1] = uchar(((y >> 3) + grain) & 0xFF);
            row[2] = uchar((((x + y) >> 9) & 1 ? 190 : 60) + grain);
        }
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(JpegCodec::encode(image));
    return path;
}

// Runs `start` inside the event loop, which goes on until `loop` quits (the caller connects
// that) or a minute has passed; gives back the longest stretch between two passes of the GUI
// thread's event loop meanwhile (at least the probe's 5 ms).
qint64 longestStall(QEventLoop& loop, const std::function<void()>& start) {
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(60000);
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    // A probe that asks for the event loop every 5 ms and sleeps between: the GUI thread waits
    // for events as it does in the program, rather than spinning against the worker.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(5);
    clock.start();
    QTimer::singleShot(0, &loop, start);
    loop.exec();
    return std::max(longest, clock.nsecsElapsed() - last);
}

// Times each iteration as the longest stall of one pass (-1: the pass failed, as `failure` says).
// A first pass, not timed, also lays out and paints the new window, which is not the measured
// work's doing.
void timeStalls(benchmark::State& state, const std::function<qint64()>& pass, const char* failure) {
    if (pass() < 0) {
        state.SkipWithError(failure);
        return;
    }
    for (auto _ : state) {
        const qint64 longest = pass();
        if (longest < 0) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(double(longest) / 1e9);
    }
}

// The selection moves to the huge JPEG; the event loop runs until its preview shows.
void BM_OpenDialogPreviewStall(benchmark::State& state) {
    static QTemporaryDir dir;
    const QString path = hugeJpeg(dir);
    std::unique_ptr<QFileDialog> dialog(PictureFileDialog::create(nullptr));
    dialog->show();
    auto* preview = dialog->findChild<PicturePreview*>(QStringLiteral("picturePreview"));
    if (!preview) {
        state.SkipWithError("the dialog has no picture preview");
        return;
    }
    // One pass of the selection onto the picture: the longest gap, or -1 without a preview.
    const auto previewOnce = [&]() -> qint64 {
        Q_EMIT dialog->currentChanged(QString());
        QEventLoop loop;
        QObject::connect(preview, &PicturePreview::shown, &loop, &QEventLoop::quit);
        const qint64 longest = longestStall(loop, [&] { Q_EMIT dialog->currentChanged(path); });
        return preview->shownPath() == path ? longest : -1;
    };
    timeStalls(state, previewOnce, "no preview within a minute");
}
BENCHMARK(BM_OpenDialogPreviewStall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A 16000 x 12000 picture shown at its own size in the main window; each pass clicks the invert
// box and runs the event loop until the canvas shows the rendering.
void BM_EffectStall(benchmark::State& state) {
    MainWindow window;
    window.show();
    auto* document = window.findChild<CanvasDocument*>(QStringLiteral("document"));
    auto* invert = window.findChild<QCheckBox*>(QStringLiteral("invertBox"));
    if (!document || !invert) {
        state.SkipWithError("the window has no document or invert box");
        return;
    }
    QImage picture(16000, 12000, QImage::Format_RGB32);
    picture.fill(qRgb(40, 120, 200));
    document->setOpenedAtCanvasSize(false);
    document->setPicture(std::move(picture));
    // One click: the longest gap, or -1 when the canvas did not show the rendering in time.
    const auto switchOnce = [&]() -> qint64 {
        const bool on = !invert->isChecked();
        QEventLoop loop;
        bool shown = false;
        const qint64 longest = longestStall(loop, [&] {
            invert->click();
            // The canvas takes the rendered picture when it next paints.
            QObject::connect(document, &CanvasDocument::canvasSurfaceRefilled, &loop, [&] {
                shown = true;
                loop.quit();
            });
        });
        return shown && document->effects().inverted == on ? longest : -1;
    };
    timeStalls(state, switchOnce, "the canvas did not show the effect within a minute");
}
BENCHMARK(BM_EffectStall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
