// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CanvasDocument.h"
#include "tests/support/DocumentSetup.h"
#include "tests/support/TestImages.h"
#include "tools/StrokeController.h"

#include <QSignalSpy>
#include <QtTest>

using Kind = DrawingTool::Kind;
Q_DECLARE_METATYPE(DrawingTool::Kind)

// Strokes on a document without any window: press, moves and release as the canvas reports
// them.
class TestStrokeController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void strokeChangesThePictureOnceAtTheRelease_data();
    void strokeChangesThePictureOnceAtTheRelease();
    void movesDrawOnlyWithTheLeftButton();
    void penStyleTakesEffectAtTheNextPress();
    void toolChangesAreAnnouncedOnce();
};

void TestStrokeController::strokeChangesThePictureOnceAtTheRelease_data() {
    QTest::addColumn<Kind>("tool");
    // A pixel and its colour on the canvas while the stroke moves, on the preview layer, and in
    // the picture after the release. On a white 40 × 20 canvas, from (5, 5) over (20, 15) to
    // (30, 15), in black with a red fill colour; the fill is a click at (5, 5).
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("onCanvas");
    QTest::addColumn<QColor>("inPreview");
    QTest::addColumn<QColor>("inPicture");
    const QColor black(Qt::black), white(Qt::white), red(Qt::red), none(Qt::transparent);
    // The line draws freehand: each move adds a segment to the canvas, without a preview.
    QTest::newRow("line, on the first segment")
        << Kind::Line << QPoint(12, 10) << black << none << black;
    // Shapes show a preview until the release draws them once.
    QTest::newRow("rectangle, on its top edge")
        << Kind::Rectangle << QPoint(10, 5) << white << black << black;
    QTest::newRow("rectangle, inside it")
        << Kind::Rectangle << QPoint(10, 10) << white << white << white;
    QTest::newRow("colour rectangle, inside it")
        << Kind::FillRect << QPoint(10, 10) << white << red << red;
    QTest::newRow("ellipse, at its left end")
        << Kind::Ellipse << QPoint(5, 10) << white << black << black;
    // The whole-canvas fill paints at the press (a click: no moves).
    QTest::newRow("fill, far corner") << Kind::FillColor << QPoint(39, 19) << red << none << red;
}

void TestStrokeController::strokeChangesThePictureOnceAtTheRelease() {
    QFETCH(Kind, tool);
    QFETCH(QPoint, at);
    CanvasDocument document;
    document.setCanvasSize(QSize(40, 20));
    document.setPicture(solid(40, 20, Qt::white));
    keepAsRestorePoint(document, solid(40, 20, Qt::green)); // an older one
    StrokeController strokes(&document);
    strokes.setTool(tool);
    strokes.setFillColor(colorValueFromRgb(255, 0, 0));
    QSignalSpy pictureChanges(&document, &CanvasDocument::pictureChanged);

    strokes.press(QPoint(5, 5));
    if (tool != Kind::FillColor)
        strokes.move(QPoint(20, 15), Qt::LeftButton);
    QCOMPARE(pictureChanges.count(), 0);
    QCOMPARE(document.picture().bitmap().pixelColor(at), QColor(Qt::white));
    QTEST(document.canvasSurface().pixelColor(at), "onCanvas");
    const QImage preview = document.strokePreview();
    QTEST(preview.isNull() ? QColor(Qt::transparent) : preview.pixelColor(at), "inPreview");

    strokes.release(QPoint(30, 15));
    QCOMPARE(pictureChanges.count(), 1);
    QVERIFY(document.strokePreview().isNull());
    QTEST(document.picture().bitmap().pixelColor(at), "inPicture");
    // The restore point is the picture the stroke started from.
    QCOMPARE(document.restorePoint().pixelColor(at), QColor(Qt::white));
}

void TestStrokeController::movesDrawOnlyWithTheLeftButton() {
    CanvasDocument document;
    document.setCanvasSize(QSize(40, 20));
    StrokeController strokes(&document);
    strokes.press(QPoint(5, 5));
    strokes.move(QPoint(30, 5), Qt::RightButton);
    QCOMPARE(document.canvasSurface().pixelColor(15, 5), QColor(Qt::white));
    strokes.move(QPoint(30, 5), Qt::LeftButton | Qt::RightButton);
    QCOMPARE(document.canvasSurface().pixelColor(15, 5), QColor(Qt::black));
}

void TestStrokeController::penStyleTakesEffectAtTheNextPress() {
    CanvasDocument document;
    StrokeController strokes(&document);
    strokes.press(QPoint(1, 1));
    strokes.setPenStyle(OverlayPen::Dot);
    strokes.setBrushPattern(OverlayPen::Cross);
    QCOMPARE(strokes.pen().penStyle, int(OverlayPen::Solid));
    strokes.release(QPoint(1, 1));
    strokes.press(QPoint(2, 2));
    QCOMPARE(strokes.pen().penStyle, int(OverlayPen::Dot));
    QCOMPARE(strokes.pen().brushPattern, int(OverlayPen::Cross));
    // A style the pen does not know leaves the last one.
    strokes.setPenStyle(42);
    strokes.press(QPoint(3, 3));
    QCOMPARE(strokes.pen().penStyle, int(OverlayPen::Dot));
    QCOMPARE(strokes.anchor(), QPoint(3, 3));
}

void TestStrokeController::toolChangesAreAnnouncedOnce() {
    CanvasDocument document;
    StrokeController strokes(&document);
    QSignalSpy changes(&strokes, &StrokeController::toolChanged);
    strokes.setTool(Kind::Line);
    strokes.setTool(Kind::Ellipse);
    strokes.setTool(Kind::Ellipse);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<Kind>(), Kind::Ellipse);
    QCOMPARE(strokes.tool(), Kind::Ellipse);
}

QTEST_GUILESS_MAIN(TestStrokeController)
#include "tst_strokecontroller.moc"
