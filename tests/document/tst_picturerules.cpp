// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/QuilloError.h"
#include "document/BitmapGraphic.h"
#include "document/CanvasDocument.h"
#include "document/FitRule.h"
#include "document/RasterGraphic.h"
#include "tests/support/TestImages.h"

#include <QPainter>
#include <QtTest>

// The rules of the picture without any view: where it lies on the canvas, how a bitmap changes
// size, how the source picture follows, what can be drawn on, and what the canvas shows.
class TestPictureRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs a slot ending in _data before the test of the same name and repeats that test
    // for each row. The two names must stay in step, or the test finds no rows to fetch.
    void fitRule_data();
    void fitRule();
    void sizeChangeKeepsTopLeftAndFillsWhite_data();
    void sizeChangeKeepsTopLeftAndFillsWhite();
    void sizeChangeOfIndexedBitmapKeepsPalette();
    void everyChangeUpdatesSourcePicture();
    void drawingSurfaceRule();
    void effectsBackToNeutralShowTheSource();
    void canvasTurnsOtherGraphicsIntoBitmap();
    void canvasShowsPictureOneToOneOverWhite();
    void copiesDoNotSeeEachOthersDrawing();
};

// Each row holds a picture size, the two settings and the size to be drawn. Proportional alone may
// shrink a picture but not enlarge it; together with stretch it scales both ways.
void TestPictureRules::fitRule_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<bool>("proportional");
    QTest::addColumn<QSize>("drawn");
    // A 400 × 220 canvas throughout.
    QTest::newRow("800x440 proportional") << QSize(800, 440) << false << true << QSize(400, 220);
    QTest::newRow("800x440 both") << QSize(800, 440) << true << true << QSize(400, 220);
    QTest::newRow("800x440 neither") << QSize(800, 440) << false << false << QSize(800, 440);
    // The smaller ratio wins: 400/100 = 4 and 220/50 = 4.4, so the picture grows four times to 400
    // × 200 and leaves 20 rows free.
    QTest::newRow("100x50 both") << QSize(100, 50) << true << true << QSize(400, 200);
    QTest::newRow("100x50 proportional") << QSize(100, 50) << false << true << QSize(100, 50);
    // The height decides here: 220/768 × 1024 = 293.3, cut to 293.
    QTest::newRow("1024x768 proportional") << QSize(1024, 768) << false << true << QSize(293, 220);
    QTest::newRow("300x400 both") << QSize(300, 400) << true << true << QSize(165, 220);
    // Without proportional each side is stretched on its own, so the 2:1 shape is lost.
    QTest::newRow("100x50 stretch") << QSize(100, 50) << true << false << QSize(400, 220);
    QTest::newRow("square tall fit") << QSize(500, 500) << false << true << QSize(220, 220);
    // An empty size has no ratio to keep, so the whole canvas is expected even with proportional
    // on.
    QTest::newRow("no graphic stretched") << QSize(0, 0) << true << true << QSize(400, 220);
    // The fitted side keeps the integer part: 366.7 gives 366, 142.9 gives 142.
    QTest::newRow("500x300 proportional") << QSize(500, 300) << false << true << QSize(366, 220);
    QTest::newRow("700x250 proportional") << QSize(700, 250) << false << true << QSize(400, 142);
}

void TestPictureRules::fitRule() {
    QFETCH(QSize, picture);
    QFETCH(bool, stretch);
    QFETCH(bool, proportional);
    QFETCH(QSize, drawn);
    // The origin is (0, 0) in every row: a picture smaller than the canvas stays at the top left
    // and is not centred.
    QCOMPARE(FitRule::pictureRect(picture, QSize(400, 220), stretch, proportional),
             QRect(QPoint(0, 0), drawn));
}

void TestPictureRules::sizeChangeKeepsTopLeftAndFillsWhite_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("32 bit") << int(QImage::Format_RGB32);
    QTest::newRow("24 bit") << int(QImage::Format_RGB888);
}

void TestPictureRules::sizeChangeKeepsTopLeftAndFillsWhite() {
    QFETCH(int, format);
    QImage image = solid(4, 3, Qt::red, QImage::Format(format));
    // The blue pixel marks the bottom right corner of the 4 × 3 image, so a later check can tell
    // whether cut pixels come back.
    image.setPixelColor(3, 2, Qt::blue);

    // One side grows while the other shrinks: columns 4 and 5 are new and white, and row 2 with
    // the blue pixel is dropped.
    const QImage wider = BitmapGraphic::resized(image, 6, 2);
    QCOMPARE(wider.size(), QSize(6, 2));
    QCOMPARE(int(wider.format()), format);
    QCOMPARE(wider.pixelColor(3, 1), QColor(Qt::red));
    QCOMPARE(wider.pixelColor(4, 0), QColor(Qt::white));

    // Narrowing to 2 columns discards columns 2 and 3 for good. Widening again gives white at (3,
    // 2), not the former blue, while (1, 2) was never cut and stays red.
    const QImage back = BitmapGraphic::resized(BitmapGraphic::resized(image, 2, 3), 4, 3);
    QCOMPARE(back.pixelColor(1, 2), QColor(Qt::red));
    QCOMPARE(back.pixelColor(3, 2), QColor(Qt::white)); // cut off, then added as white

    // A zero on either side gives a null image, so callers must expect one.
    QVERIFY(BitmapGraphic::resized(image, 0, 3).isNull());
    QVERIFY(BitmapGraphic::resized(image, 4, 0).isNull());
}

void TestPictureRules::sizeChangeOfIndexedBitmapKeepsPalette() {
    QImage indexed(2, 2, QImage::Format_Indexed8);
    // The palette has no white on purpose. An indexed image can show only colours in its table, so
    // the white expected at (2, 2) has to be added to it.
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 0, 0)});
    indexed.fill(1);
    const QImage larger = BitmapGraphic::resized(indexed, 3, 3);
    QCOMPARE(larger.format(), QImage::Format_Indexed8);
    QCOMPARE(larger.pixel(1, 1), qRgb(200, 0, 0));
    QCOMPARE(larger.pixel(2, 2), qRgb(255, 255, 255));
}

void TestPictureRules::everyChangeUpdatesSourcePicture() {
    CanvasDocument document;
    document.setCanvasSize(QSize(400, 220));
    int changes = 0;
    connect(&document, &CanvasDocument::pictureChanged, [&] { ++changes; });

    document.setPicture(solid(5, 5, Qt::white));
    QCOMPARE(document.sourcePicture().bitmap().pixelColor(2, 2), QColor(Qt::white));
    document.drawOnPicture([](QPainter& p) { p.fillRect(0, 0, 5, 5, Qt::green); });
    document.drawOnPicture([](QPainter& p) { p.fillRect(0, 0, 1, 1, Qt::red); });
    // One signal for setPicture and one for each of the two drawings. The second drawing adds to
    // the first, so the source ends up green with a red corner.
    QCOMPARE(changes, 3);
    QCOMPARE(document.sourcePicture().bitmap().pixelColor(2, 2), QColor(Qt::green));
    QCOMPARE(document.sourcePicture().bitmap().pixelColor(0, 0), QColor(Qt::red));

    // A rendering writes back without touching the source.
    document.setInverted(true);
    QCOMPARE(document.picture().bitmap().format(), QImage::Format_RGB888);
    // Inverting green (0, 255, 0) gives magenta (255, 0, 255). The source stays green, so a later
    // effect starts from the original colours and not from an already inverted picture.
    QCOMPARE(document.picture().bitmap().pixelColor(2, 2), QColor(Qt::magenta));
    QCOMPARE(document.sourcePicture().bitmap().pixelColor(2, 2), QColor(Qt::green));
    // Both flags are down again by the time the setter returns: the rendering has finished within
    // the call.
    QVERIFY(!document.isRendering());
    QVERIFY(!document.isWritingBack());

    document.clearPicture();
    QVERIFY(!document.sourcePicture().hasGraphic());
}

void TestPictureRules::drawingSurfaceRule() {
    CanvasDocument document;
    document.setCanvasSize(QSize(250, 100));
    // Even a drawing that paints nothing gives an empty document a white bitmap of the canvas
    // size, as both picture and source.
    document.drawOnPicture([](QPainter&) {});
    const Picture& surface = document.picture();
    QCOMPARE(surface.size(), QSize(250, 100));
    QCOMPARE(surface.bitmap().pixelColor(249, 99), QColor(Qt::white));
    QCOMPARE(document.sourcePicture().size(), QSize(250, 100));

    for (auto kind : {Graphic::Kind::JpegImage, Graphic::Kind::Icon}) {
        // Setting such a graphic is allowed; only drawing on it throws.
        document.setPicture(std::make_unique<RasterGraphic>(kind, solid(3, 3, Qt::red)));
        try {
            document.drawOnPicture([](QPainter&) {});
            QFAIL("a non-bitmap graphic must not give a drawing surface");
        } catch (const InvalidOperationError& error) {
            // The text is compared word for word, so rewording the message breaks this test.
            QCOMPARE(error.message(),
                     QStringLiteral("Can only modify an image if it contains a bitmap"));
        }
    }
}

void TestPictureRules::effectsBackToNeutralShowTheSource() {
    CanvasDocument document;
    document.setPicture(solid(3, 3, Qt::red));
    document.setFlipped(true);
    document.setBrightness(0);
    QCOMPARE(document.picture().bitmap().pixelColor(0, 0), QColor(Qt::black));
    document.setFlipped(false);
    document.setBrightness(100);
    // Brightness 0 had turned every pixel black. Red can return only because each rendering starts
    // from the source.
    QCOMPARE(document.picture().bitmap().pixelColor(0, 0), QColor(Qt::red));
    // Brightness always renders: the picture is the source rendered at 24 bits per pixel.
    QCOMPARE(document.picture().bitmap().format(), QImage::Format_RGB888);
}

void TestPictureRules::canvasTurnsOtherGraphicsIntoBitmap() {
    CanvasDocument document;
    document.setCanvasSize(QSize(400, 220));
    document.setInverted(true);
    // The spy is created after the inversion is set, so that change is not counted and the one
    // signal expected below is the reset.
    QSignalSpy resets(&document, &CanvasDocument::effectsChanged);
    document.setPicture(
        std::make_unique<RasterGraphic>(Graphic::Kind::JpegImage, solid(10, 10, Qt::blue)));
    // The canvas cannot show a graphic it cannot draw on: every effect goes off once, which
    // renders the picture into a bitmap.
    const QImage surface = document.canvasSurface();
    QCOMPARE(resets.count(), 1);
    QVERIFY(!document.effects().inverted);
    QVERIFY(document.picture().isBitmap());
    // Blue, not its inverse yellow, shows that the picture was rendered after the inversion went
    // off.
    QCOMPARE(surface.pixelColor(5, 5), QColor(Qt::blue));
    QCOMPARE(surface.pixelColor(50, 50), QColor(Qt::white));
}

void TestPictureRules::canvasShowsPictureOneToOneOverWhite() {
    CanvasDocument document;
    document.setCanvasSize(QSize(400, 220));
    QVERIFY(document.isCanvasSurfaceStale());

    // No graphic: the first look at the canvas makes the picture a white bitmap of its size.
    QCOMPARE(document.canvasSurface().size(), QSize(400, 220));
    QCOMPARE(document.picture().size(), QSize(400, 220));
    QVERIFY(!document.isCanvasSurfaceStale());

    // A larger picture shows its top-left part; a picture change makes the surface stale.
    QImage big = solid(640, 480, Qt::yellow);
    // This is the last pixel a 400 × 220 canvas can show. Finding red exactly there proves that
    // the picture is neither scaled nor shifted.
    big.setPixelColor(399, 219, Qt::red);
    document.setPicture(big);
    QVERIFY(document.isCanvasSurfaceStale());
    QCOMPARE(document.canvasSurface().size(), QSize(400, 220));
    QCOMPARE(document.canvasSurface().pixelColor(399, 219), QColor(Qt::red));

    document.setPicture(solid(10, 10, Qt::black));
    // (9, 9) is the picture's last pixel and (10, 10) the first beyond it. White there also shows
    // that nothing of the larger yellow picture is left.
    QCOMPARE(document.canvasSurface().pixelColor(9, 9), QColor(Qt::black));
    QCOMPARE(document.canvasSurface().pixelColor(10, 10), QColor(Qt::white));

    // A canvas size change makes it stale too.
    document.setCanvasSize(QSize(30, 20));
    QVERIFY(document.isCanvasSurfaceStale());
    QCOMPARE(document.canvasSurface().size(), QSize(30, 20));
}

void TestPictureRules::copiesDoNotSeeEachOthersDrawing() {
    CanvasDocument document;
    const QImage original = solid(4, 4, Qt::white);
    document.setPicture(original);
    QImage copy = document.picture().bitmap(); // shares pixels until one side is written
    // The drawing must detach from the shared pixels first; painting in place would turn the copy
    // black too.
    document.drawOnPicture([](QPainter& p) { p.fillRect(0, 0, 4, 4, Qt::black); });
    QCOMPARE(copy.pixelColor(1, 1), QColor(Qt::white));
    QCOMPARE(document.sourcePicture().bitmap().pixelColor(1, 1), QColor(Qt::black));
}

// This macro supplies main(). The .moc include after it is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(TestPictureRules)
#include "tst_picturerules.moc"
