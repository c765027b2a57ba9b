// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"
#include "document/CanvasDocument.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestServices.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"
#include "widgets/ImageSlider.h"
#include "widgets/SizeHandle.h"

#include <QClipboard>
#include <QCursor>
#include <QMouseEvent>
#include <QtTest>

#include <memory>

namespace {

// Delivers one mouse event straight to the target, past Qt's hit testing, so a local point may lie
// outside the widget, as in a drag that has left it. sendEvent returns after the handler has run,
// so a test can compare results on its next line. For a move, button is NoButton and buttons holds
// what is down; for a release, buttons no longer holds the released one.
void send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Drags the two edge sliders and the corner handle of a real window with synthetic mouse events,
// then checks that canvas panel, picture, slider positions, tooltips and title agree on the size.
// The canvas starts at 400 by 220, which is also the largest size a drag can reach, and the
// expected numbers rest on that. A slider resizes the picture with each report, while the handle
// resizes the canvas during the drag and the picture at the release. QObject has to stay the first
// base class, because moc requires it.
class TestCanvasResize : public QObject, MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void sliderDrag_data();
    void sliderDrag();
    void sliderKeepsTheCursorInItsStrip();
    void shrinkThenWidenGivesWhite();
    void resizeKeepsThePicturesOtherDimension();
    void handleDragResizesOnlyAtRelease();
    void handleDragCountsFromWhereThePressWas();
    void handleRefusesToPassTheLimit();
    void handleStopsAtTheLimitByOnePixel_data();
    void handleStopsAtTheLimitByOnePixel();
    void handleClickGivesThePictureTheCanvasSize();
    void handleDraggedPastTheEdgeUsesNoNegativeSize();
    void restoreAfterResizeChangesNothing();
    void newAfterResizeKeepsTheSize();

private:
    // Presses at 100 along the slider, moves through the given points and releases at the last
    // one. The press alone changes nothing: the row that moves only to 11 and below still expects
    // 400 by 220 and no report. The list must not be empty, since last() needs an element.
    void dragSlider(ImageSlider* slider, QList<int> pointer) {
        const bool horizontal = slider == ui().widthSlider();
        // The point runs along the slider's long side and stays 2 pixels in on the short side. A
        // slider other than the width slider is taken as vertical.
        const auto at = [&](int p) { return horizontal ? QPoint(p, 2) : QPoint(2, p); };
        send(slider, QEvent::MouseButtonPress, at(100), Qt::LeftButton, Qt::LeftButton);
        for (int p : pointer)
            send(slider, QEvent::MouseMove, at(p), Qt::NoButton, Qt::LeftButton);
        send(slider, QEvent::MouseButtonRelease, at(pointer.last()), Qt::LeftButton, Qt::NoButton);
    }
    // Drags the size handle by whole screen offsets, as the cursor moves.
    void dragHandle(QList<QPoint> offsets) {
        // The start is read once, before the handle moves with the canvas. Offsets therefore count
        // from the press and do not add up: {-10, 0} followed by {-30, 0} ends 30 pixels to the
        // left, not 40. An empty list makes a plain click.
        const QPoint start = ui().sizeHandle()->mapToGlobal(QPoint(4, 4));
        QCursor::setPos(start);
        send(ui().sizeHandle(), QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton,
             Qt::LeftButton);
        for (QPoint offset : offsets) {
            // The real cursor is moved before the event is sent, so that both tell the same offset
            // from the start when the handle looks at either.
            QCursor::setPos(start + offset);
            send(ui().sizeHandle(), QEvent::MouseMove, QPoint(4, 4) + offset, Qt::NoButton,
                 Qt::LeftButton);
        }
        // The handle has followed the cursor by now, so (4, 4) is again the point under it.
        send(ui().sizeHandle(), QEvent::MouseButtonRelease, QPoint(4, 4), Qt::LeftButton,
             Qt::NoButton);
    }
    QSize pictureSize() const { return ui().document()->picture().size(); }
};

void TestCanvasResize::init() {
    QVERIFY(openWindow());
    // Solid red, so that white added by a later widening can be told from kept pixels.
    ui().document()->setPicture(solid(400, 220, Qt::red));
}

void TestCanvasResize::cleanup() {
    closeWindow();
}

// The expected sizes fit (p - 11) * length / (length - 22), rounded and cut off at the length.
// With 400 pixels, 12 gives 1.06, so 1; 200 gives 189 * 400 / 378 = 200; and 389 gives exactly
// 400. A result of 0 is not taken: the slider keeps its last position and reports nothing.
void TestCanvasResize::sliderDrag_data() {
    QTest::addColumn<Qt::Orientation>("slider");
    QTest::addColumn<QList<int>>("pointer");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("reports");
    const Qt::Orientation x = Qt::Horizontal, y = Qt::Vertical;
    QTest::newRow("12 gives the narrowest canvas") << x << QList<int>{12} << QSize(1, 220) << 1;
    QTest::newRow("11 and below change nothing")
        << x << QList<int>{11, 0, -5} << QSize(400, 220) << 0;
    QTest::newRow("middle") << x << QList<int>{200} << QSize(200, 220) << 1;
    QTest::newRow("far end") << x << QList<int>{389} << QSize(400, 220) << 1;
    QTest::newRow("beyond the end") << x << QList<int>{500} << QSize(400, 220) << 1;
    QTest::newRow("jump to the start keeps the last width")
        << x << QList<int>{200, 3} << QSize(200, 220) << 1;
    QTest::newRow("unchanged position still reports")
        << x << QList<int>{200, 200} << QSize(200, 220) << 2;
    // The position is rounded, not truncated: 9.52 gives 10 and 98.9 gives 99.
    QTest::newRow("width rounds to the nearest") << x << QList<int>{20} << QSize(10, 220) << 1;
    QTest::newRow("height rounds to the nearest") << y << QList<int>{100} << QSize(400, 99) << 1;
}

void TestCanvasResize::sliderDrag() {
    QFETCH(Qt::Orientation, slider);
    QFETCH(QList<int>, pointer);
    QFETCH(QSize, size);
    QFETCH(int, reports);
    const bool horizontal = slider == Qt::Horizontal;
    ImageSlider* dragged = horizontal ? ui().widthSlider() : ui().heightSlider();
    // The spy has to exist before the drag, as it counts only signals emitted after its
    // construction.
    QSignalSpy changes(dragged, &ImageSlider::changed);
    dragSlider(dragged, pointer);
    QCOMPARE(changes.count(), reports);
    QCOMPARE(ui().widthSlider()->position(), size.width());
    QCOMPARE(ui().heightSlider()->position(), size.height());
    QCOMPARE(ui().canvasPanel()->size(), size);
    QCOMPARE(window->windowTitle(),
             QStringLiteral("제목 없음.bmp (%1×%2)").arg(size.width()).arg(size.height()));
    // A row without reports has no resize to follow up, so picture, tooltip and handle are
    // compared only where one is expected.
    if (reports > 0) {
        QCOMPARE(pictureSize(), size);
        QCOMPARE(dragged->toolTip(), horizontal ? QStringLiteral("넓이: %1").arg(size.width())
                                                : QStringLiteral("높이: %1").arg(size.height()));
        // The handle's top left corner sits just outside the canvas, at a position equal to the
        // canvas size.
        QCOMPARE(ui().sizeHandle()->pos(), QPoint(size.width(), size.height()));
    }
}

void TestCanvasResize::sliderKeepsTheCursorInItsStrip() {
    // The strip is kept in screen coordinates, because QCursor::pos() is compared with it.
    const QRect strip(ui().heightSlider()->mapToGlobal(QPoint(0, 0)), ui().heightSlider()->size());
    send(ui().heightSlider(), QEvent::MouseButtonPress, QPoint(2, 100), Qt::LeftButton,
         Qt::LeftButton);
    send(ui().heightSlider(), QEvent::MouseMove, QPoint(60, 400), Qt::NoButton, Qt::LeftButton);
    QVERIFY(strip.contains(QCursor::pos()));
    // QRect's bottomRight() is the last pixel inside, left + width - 1 and top + height - 1, so
    // the cursor is held within the strip and not one pixel beyond it.
    QCOMPARE(QCursor::pos(), strip.bottomRight());
    send(ui().heightSlider(), QEvent::MouseButtonRelease, QPoint(2, 219), Qt::LeftButton,
         Qt::NoButton);
    QCOMPARE(ui().heightSlider()->position(), 220);
}

void TestCanvasResize::shrinkThenWidenGivesWhite() {
    dragSlider(ui().widthSlider(), {200});
    // 389 still means 400 after the canvas has shrunk to 200: the slider's range does not shrink
    // with it.
    dragSlider(ui().widthSlider(), {389});
    QCOMPARE(pictureSize(), QSize(400, 220));
    const QImage picture = ui().document()->picture().bitmap();
    // Column 199 is the last one the shrink to 200 kept, and column 200 the first one added by
    // widening. The red that stood there before must not return.
    QCOMPARE(picture.pixelColor(199, 100), QColor(Qt::red));
    QCOMPARE(picture.pixelColor(200, 100), QColor(Qt::white));
    QCOMPARE(ui().document()->canvasSurface().pixelColor(300, 100), QColor(Qt::white));
}

void TestCanvasResize::resizeKeepsThePicturesOtherDimension() {
    // The picture is now larger than the canvas, which stays at 400 by 220. Changing the width
    // must give 300 by 480; taking the height from the canvas would give 300 by 220.
    ui().document()->setPicture(solid(640, 480, Qt::blue));
    ui().widthSlider()->setPosition(300);
    // The signal is emitted by hand, since no mouse drag stands behind the new position.
    Q_EMIT ui().widthSlider()->changed();
    QCOMPARE(pictureSize(), QSize(300, 480));
    ui().heightSlider()->setPosition(200);
    Q_EMIT ui().heightSlider()->changed();
    QCOMPARE(pictureSize(), QSize(300, 200));
    QCOMPARE(window->windowTitle(), QStringLiteral("제목 없음.bmp (300×200)"));
    QCOMPARE(ui().widthSlider()->toolTip(), QStringLiteral("넓이: 300"));
    QCOMPARE(ui().heightSlider()->toolTip(), QStringLiteral("높이: 200"));
}

void TestCanvasResize::handleDragResizesOnlyAtRelease() {
    const QPoint start = ui().sizeHandle()->mapToGlobal(QPoint(4, 4));
    QCursor::setPos(start);
    send(ui().sizeHandle(), QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton, Qt::LeftButton);
    QCursor::setPos(start + QPoint(-100, -70));
    send(ui().sizeHandle(), QEvent::MouseMove, QPoint(-96, -66), Qt::NoButton, Qt::LeftButton);
    // 400 - 100 and 220 - 70. Canvas, handle, sliders and title follow at once, while the picture
    // waits for the release.
    QCOMPARE(ui().canvasPanel()->size(), QSize(300, 150));
    QCOMPARE(ui().sizeHandle()->pos(), QPoint(300, 150));
    QCOMPARE(ui().widthSlider()->position(), 300);
    QCOMPARE(ui().heightSlider()->position(), 150);
    QCOMPARE(window->windowTitle(), QStringLiteral("제목 없음.bmp (300×150)"));
    QCOMPARE(pictureSize(), QSize(400, 220)); // untouched during the drag
    send(ui().sizeHandle(), QEvent::MouseButtonRelease, QPoint(-96, -66), Qt::LeftButton,
         Qt::NoButton);
    QCOMPARE(pictureSize(), QSize(300, 150));
    // The drag has ended: a move without the button changes nothing.
    QCursor::setPos(start + QPoint(-150, -100));
    send(ui().sizeHandle(), QEvent::MouseMove, QPoint(-146, -96), Qt::NoButton, Qt::NoButton);
    QCOMPARE(ui().canvasPanel()->size(), QSize(300, 150));
    QCOMPARE(ui().widthSlider()->toolTip(), QStringLiteral("넓이: 300"));
    QCOMPARE(ui().heightSlider()->toolTip(), QStringLiteral("높이: 150"));
}

void TestCanvasResize::handleDragCountsFromWhereThePressWas() {
    // The cursor has moved on by the time the press is handled, as on a busy machine.
    const QPoint start = ui().sizeHandle()->mapToGlobal(QPoint(4, 4));
    QCursor::setPos(start + QPoint(-20, -10));
    send(ui().sizeHandle(), QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton, Qt::LeftButton);
    QCursor::setPos(start + QPoint(-100, -50));
    send(ui().sizeHandle(), QEvent::MouseMove, QPoint(-96, -46), Qt::NoButton, Qt::LeftButton);
    send(ui().sizeHandle(), QEvent::MouseButtonRelease, QPoint(-96, -46), Qt::LeftButton,
         Qt::NoButton);
    // The drag counts from the press event's own point: 400 - 100 and 220 - 50. Counting from the
    // cursor's place at the press, already 20 and 10 further on, would give 320 by 180.
    QCOMPARE(ui().canvasPanel()->size(), QSize(300, 170));
    QCOMPARE(window->windowTitle(), QStringLiteral("제목 없음.bmp (300×170)"));
}

void TestCanvasResize::handleRefusesToPassTheLimit() {
    // Leaves the handle 200 pixels of room below the limit. The start is taken afterwards, because
    // the handle moves with the canvas.
    dragSlider(ui().widthSlider(), {200});
    const QPoint start = ui().sizeHandle()->mapToGlobal(QPoint(4, 4));
    QCursor::setPos(start);
    send(ui().sizeHandle(), QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton, Qt::LeftButton);
    QCursor::setPos(start + QPoint(150, 0)); // to 350: accepted
    send(ui().sizeHandle(), QEvent::MouseMove, QPoint(154, 4), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(ui().canvasPanel()->width(), 350);
    QCursor::setPos(start + QPoint(260, 30)); // past 400 and past 220: both refused
    send(ui().sizeHandle(), QEvent::MouseMove, QPoint(264, 34), Qt::NoButton, Qt::LeftButton);
    // The move asked for 200 + 260 = 460 by 220 + 30 = 250. Both are dropped and not clamped, so
    // the width stays at 350 rather than going to 400.
    QCOMPARE(ui().canvasPanel()->size(), QSize(350, 220));
    QCOMPARE(QCursor::pos(), start + QPoint(150, 0)); // put back to the last accepted place
    QCursor::setPos(start + QPoint(200, 0));          // exactly 400 is allowed
    send(ui().sizeHandle(), QEvent::MouseMove, QPoint(204, 4), Qt::NoButton, Qt::LeftButton);
    send(ui().sizeHandle(), QEvent::MouseButtonRelease, QPoint(204, 4), Qt::LeftButton,
         Qt::NoButton);
    QCOMPARE(ui().canvasPanel()->size(), QSize(400, 220));
}

void TestCanvasResize::handleStopsAtTheLimitByOnePixel_data() {
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("401 wide") << QPoint(1, 0);
    QTest::newRow("221 high") << QPoint(0, 1);
}

// One pixel past 400 or 220 is refused at once, during the drag: the canvas and the handle stay
// and the cursor goes back. (The sliders' range would clamp the size only at the release.)
void TestCanvasResize::handleStopsAtTheLimitByOnePixel() {
    QFETCH(QPoint, offset);
    const QPoint start = ui().sizeHandle()->mapToGlobal(QPoint(4, 4));
    QCursor::setPos(start);
    send(ui().sizeHandle(), QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton, Qt::LeftButton);
    QCursor::setPos(start + offset);
    send(ui().sizeHandle(), QEvent::MouseMove, QPoint(4, 4) + offset, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(ui().canvasPanel()->size(), QSize(400, 220));
    QCOMPARE(ui().sizeHandle()->pos(), QPoint(400, 220));
    QCOMPARE(window->windowTitle(), QStringLiteral("제목 없음.bmp (400×220)"));
    QCOMPARE(QCursor::pos(), start);
    send(ui().sizeHandle(), QEvent::MouseButtonRelease, QPoint(4, 4), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(ui().canvasPanel()->size(), QSize(400, 220));
}

void TestCanvasResize::handleClickGivesThePictureTheCanvasSize() {
    ui().document()->setPicture(solid(640, 480, Qt::blue));
    // Without a move the canvas keeps its size, yet the release still cuts the 640 by 480 picture
    // down to it.
    dragHandle({});
    QCOMPARE(pictureSize(), QSize(400, 220));
    // The resize leaves the resized picture in the restore point.
    QCOMPARE(ui().document()->restorePoint().size(), QSize(400, 220));
}

void TestCanvasResize::handleDraggedPastTheEdgeUsesNoNegativeSize() {
    dragHandle({QPoint(-500, -300)});
    // 400 - 500 and 220 - 300 are both below zero and end as 0. Unlike the sliders, which stop at
    // 1, the handle can reach an empty canvas.
    QCOMPARE(ui().canvasPanel()->size(), QSize(0, 0));
    QCOMPARE(ui().widthSlider()->position(), 0);
    QCOMPARE(window->windowTitle(), QStringLiteral("제목 없음.bmp (0×0)"));
    QCOMPARE(pictureSize(), QSize(0, 0));
    // Widening again gives a white canvas that takes strokes.
    dragSlider(ui().widthSlider(), {200});
    dragSlider(ui().heightSlider(), {120});
    // The height slider's 120 gives 109 * 220 / 198 = 121.1, so 121.
    QCOMPARE(ui().canvasPanel()->size(), QSize(200, 121));
    QCOMPARE(ui().document()->canvasSurface().size(), QSize(200, 121));
    QCOMPARE(ui().document()->picture().size(), QSize(200, 121));
    // The last pixel of the new area, in the corner furthest from the origin.
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(199, 120), QColor(Qt::white));
}

void TestCanvasResize::restoreAfterResizeChangesNothing() {
    dragSlider(ui().widthSlider(), {250});
    const QImage before = ui().document()->picture().bitmap();
    ui().trigger("restoreAction");
    // The resize also renewed the restore point, so restoring brings back the resized picture and
    // not the 400 wide one.
    QCOMPARE(ui().document()->picture().bitmap(), before);
}

void TestCanvasResize::newAfterResizeKeepsTheSize() {
    dragSlider(ui().widthSlider(), {250});
    dragSlider(ui().heightSlider(), {100});
    ui().trigger("newAction");
    // 250 gives 239 * 400 / 378 = 252.9, so 253, and 100 gives 98.9, so 99. A new picture takes
    // the current canvas size instead of going back to 400 by 220.
    QCOMPARE(window->windowTitle(), QStringLiteral("제목 없음.bmp (253×99)"));
    QCOMPARE(ui().canvasPanel()->size(), QSize(253, 99));
    QCOMPARE(ui().document()->canvasSurface().size(), QSize(253, 99));
    QCOMPARE(ui().document()->picture().size(), QSize(253, 99));
}

// The macro creates the application object that widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestCanvasResize)
#include "tst_canvasresize.moc"
