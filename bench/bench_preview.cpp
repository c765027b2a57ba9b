// The cost of one shape-preview mouse move, with a canvas-sized picture and with a huge one: the
// move puts the snapshot back (a shared copy) and the repaint refills only the canvas area, so the
// picture's size must not matter.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "document/CanvasDocument.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"

#include <QMouseEvent>
#include <QRadioButton>
#include <benchmark/benchmark.h>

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
    document->picture().setBitmap(picture);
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
