// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CanvasDocument.h"
#include "document/RasterGraphic.h"
#include "tests/support/DocumentSetup.h"
#include "tests/support/TestImages.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

// The document alone, without any window: names, the restore point and canvas resizing.
Q_DECLARE_METATYPE(CanvasDocument::Shown)

class TestCanvasDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileNameAndSizeAnnounceTitles_data();
    void fileNameAndSizeAnnounceTitles();
    void strokeRestoreBringsBackThePictureBeforeTheStroke();
    void strokeChangesThePictureOnceAtItsEnd();
    void captureKeepsTheRestorePointFormat();
    void captureTakesWhatIsShown_data();
    void captureTakesWhatIsShown();
    void newPictureIsWhiteUntitledAndPlain();
    void fourBitFileDepthLastsWhileThePaletteFits();
    void resizeCutsAndExtendsWithWhite_data();
    void resizeCutsAndExtendsWithWhite();
    void fileOpenedAtImageSizeSizesTheRestorePoint();
    void openedDrawingStandsInForTheSourceOnce();
};

namespace {} // namespace

void TestCanvasDocument::fileNameAndSizeAnnounceTitles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("bmpName");
    QTest::addColumn<QString>("jpgName");
    QTest::newRow("untitled") << CanvasDocument::UntitledName << QSize(400, 220)
                              << QStringLiteral("제목 없음.bmp") << QStringLiteral("제목 없음.jpg");
    QTest::newRow("jpg, smaller canvas")
        << QStringLiteral("/home/me/cat.jpg") << QSize(300, 150)
        << QStringLiteral("/home/me/cat.bmp") << QStringLiteral("/home/me/cat.jpg");
    QTest::newRow("dotted folder, no extension")
        << QStringLiteral("/home/me/my.pics/cat") << QSize(0, 220)
        << QStringLiteral("/home/me/my.pics/cat.bmp") << QStringLiteral("/home/me/my.pics/cat.jpg");
}

void TestCanvasDocument::fileNameAndSizeAnnounceTitles() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    CanvasDocument document;
    QSignalSpy titleChanges(&document, &CanvasDocument::titleChanged);
    document.setFileName(name);
    document.setCanvasSize(size);
    QTEST(document.defaultBmpName(), "bmpName");
    QTEST(document.defaultJpgName(), "jpgName");
    // One announcement per real change.
    const int changes = int(name != CanvasDocument::UntitledName) + int(size != QSize(400, 220));
    QCOMPARE(titleChanges.count(), changes);
}

void TestCanvasDocument::strokeRestoreBringsBackThePictureBeforeTheStroke() {
    CanvasDocument document;
    document.setPicture(solid(400, 220, Qt::green));
    document.keepPictureAsRestorePoint();
    // The stroke draws on the picture; the restore point shares nothing it could see.
    document.drawOnPicture([](QPainter& p) { p.fillRect(10, 10, 5, 5, Qt::black); });
    QCOMPARE(document.picture().bitmap().pixelColor(12, 12), QColor(Qt::black));
    QCOMPARE(document.restorePoint().pixelColor(12, 12), QColor(Qt::green));

    QSignalSpy changes(&document, &CanvasDocument::pictureChanged);
    document.restore();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(document.picture().bitmap().pixelColor(12, 12), QColor(Qt::green));
    QCOMPARE(document.sourcePicture().bitmap().pixelColor(12, 12), QColor(Qt::green));
}

void TestCanvasDocument::strokeChangesThePictureOnceAtItsEnd() {
    CanvasDocument document;
    document.setCanvasSize(QSize(40, 20));
    document.setPicture(solid(30, 30, Qt::green));
    QSignalSpy pictureChanges(&document, &CanvasDocument::pictureChanged);

    document.beginStroke();
    document.drawOnCanvas([](QPainter& p) { p.fillRect(0, 0, 5, 5, Qt::black); });
    QImage preview(40, 20, QImage::Format_ARGB32_Premultiplied);
    preview.fill(Qt::transparent);
    preview.setPixelColor(35, 5, Qt::red);
    document.setStrokePreview(preview);
    // While it runs, the stroke and its preview are on the canvas only.
    QCOMPARE(pictureChanges.count(), 0);
    QCOMPARE(document.picture().bitmap().pixelColor(2, 2), QColor(Qt::green));
    QCOMPARE(document.canvasSurface().pixelColor(2, 2), QColor(Qt::black));
    QCOMPARE(document.canvasSurface().pixelColor(35, 5), QColor(Qt::white)); // beyond the picture
    QCOMPARE(document.canvasImage().pixelColor(35, 5), QColor(Qt::red));

    // A preview move shows the picture again under the preview.
    document.discardStrokeDrawing();
    QCOMPARE(document.canvasSurface().pixelColor(2, 2), QColor(Qt::green));
    document.drawOnCanvas([](QPainter& p) { p.fillRect(0, 0, 5, 5, Qt::blue); });

    // The end: the canvas becomes the picture in one change, without the preview; the part of
    // the picture beyond the canvas stays.
    document.setStrokePreview(QImage());
    document.finishStroke();
    QCOMPARE(pictureChanges.count(), 1);
    QCOMPARE(document.picture().size(), QSize(30, 30));
    QCOMPARE(document.picture().bitmap().pixelColor(2, 2), QColor(Qt::blue));
    QCOMPARE(document.picture().bitmap().pixelColor(10, 25), QColor(Qt::green));
    QCOMPARE(document.sourcePicture().bitmap().pixelColor(2, 2), QColor(Qt::blue));

    // Esc: the picture before the stroke, on the canvas too.
    document.restore();
    QCOMPARE(document.picture().bitmap().pixelColor(2, 2), QColor(Qt::green));
    QCOMPARE(document.canvasSurface().pixelColor(2, 2), QColor(Qt::green));
}

void TestCanvasDocument::captureTakesWhatIsShown_data() {
    QTest::addColumn<CanvasDocument::Shown>("shown");
    QTest::addColumn<QColor>("inPreview");
    QTest::addColumn<QColor>("farCorner");
    // An 80 × 40 picture, red in its far corner, on a 40 × 20 canvas; a blue preview at (1, 1).
    QTest::newRow("canvas") << CanvasDocument::Shown::Canvas << QColor(Qt::blue)
                            << QColor(Qt::green);
    QTest::newRow("fitted picture")
        << CanvasDocument::Shown::FittedPicture << QColor(Qt::green) << QColor(Qt::red);
}

void TestCanvasDocument::captureTakesWhatIsShown() {
    QFETCH(CanvasDocument::Shown, shown);
    CanvasDocument document;
    document.setCanvasSize(QSize(40, 20));
    document.setProportional(true);
    QImage picture = solid(80, 40, Qt::green);
    picture.setPixelColor(79, 39, Qt::red);
    picture.setPixelColor(78, 39, Qt::red);
    picture.setPixelColor(79, 38, Qt::red);
    picture.setPixelColor(78, 38, Qt::red);
    document.setPicture(picture);
    QImage preview(40, 20, QImage::Format_ARGB32_Premultiplied);
    preview.fill(Qt::transparent);
    preview.setPixelColor(1, 1, Qt::blue);
    document.setStrokePreview(preview);

    document.captureCanvas(shown);
    QCOMPARE(document.restorePoint().size(), QSize(40, 20));
    QTEST(document.restorePoint().pixelColor(1, 1), "inPreview");
    QTEST(document.restorePoint().pixelColor(39, 19), "farCorner");
}

void TestCanvasDocument::newPictureIsWhiteUntitledAndPlain() {
    CanvasDocument document;
    document.setCanvasSize(QSize(50, 30));
    document.setPicture(solid(50, 30, Qt::red));
    document.keepPictureAsRestorePoint();
    document.setInverted(true);
    document.setBrightness(40);
    document.setFileName(QStringLiteral("/tmp/x.jpg"));
    document.setOpenedAtCanvasSize(false);
    QSignalSpy effects(&document, &CanvasDocument::effectsChanged);

    document.newPicture();
    QCOMPARE(effects.count(), 1);
    QVERIFY(!document.effects().inverted);
    QCOMPARE(document.effects().brightness, 100);
    QVERIFY(!document.picture().hasGraphic());
    QCOMPARE(document.canvasImage().pixelColor(49, 29), QColor(Qt::white));
    QCOMPARE(document.fileName(), CanvasDocument::UntitledName);
    QVERIFY(document.openedAtCanvasSize());
    // The canvas size and the restore point stay.
    QCOMPARE(document.canvasSize(), QSize(50, 30));
    document.restore();
    QCOMPARE(document.picture().bitmap().pixelColor(0, 0), QColor(Qt::red));
}

void TestCanvasDocument::captureKeepsTheRestorePointFormat() {
    CanvasDocument document;
    // At start the restore point is a white canvas in the display's format.
    QCOMPARE(document.restorePoint().size(), QSize(400, 220));
    QCOMPARE(document.restorePoint().format(), QImage::Format_RGB32);
    QCOMPARE(document.restorePoint().pixelColor(399, 219), QColor(Qt::white));

    // An indexed restore point keeps its depth and palette through a capture.
    const QList<QRgb> palette = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0)};
    QImage indexed = solid(4, 4, Qt::white).convertToFormat(QImage::Format_Indexed8, palette);
    document.setPicture(indexed);
    document.keepPictureAsRestorePoint();
    document.keepCaptureAsRestorePoint(solid(400, 220, Qt::red));
    QCOMPARE(document.restorePoint().format(), QImage::Format_Indexed8);
    QCOMPARE(document.restorePoint().colorTable(), palette);
    QCOMPARE(document.restorePoint().pixelColor(5, 5), QColor(Qt::red));

    // A 24-bit restore point takes the capture at 24 bits.
    document.setPicture(solid(4, 4, Qt::white, QImage::Format_RGB888));
    document.keepPictureAsRestorePoint();
    document.keepCaptureAsRestorePoint(solid(400, 220, Qt::blue));
    QCOMPARE(document.restorePoint().format(), QImage::Format_RGB888);
    QCOMPARE(document.restorePoint().pixelColor(5, 5), QColor(Qt::blue));
}

// A 4-bit file opens as an 8-bit indexed image that remembers its depth: through a stroke's
// restore point, a capture and a canvas resize, as long as its palette fits 16 colours.
void TestCanvasDocument::fourBitFileDepthLastsWhileThePaletteFits() {
    CanvasDocument document;
    QList<QRgb> palette = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0)};
    const QImage small = solid(8, 8, Qt::white).convertToFormat(QImage::Format_Indexed8, palette);
    document.setPicture(BitmapGraphic(small, 4));
    document.keepPictureAsRestorePoint();
    QCOMPARE(document.restorePointBitmap().fileDepth(), 4);
    document.keepCaptureAsRestorePoint(solid(400, 220, Qt::red));
    QCOMPARE(document.restorePointBitmap().fileDepth(), 4);
    document.resizeCanvas(Qt::Horizontal, 300);
    QCOMPARE(document.restorePointBitmap().fileDepth(), 4);
    QCOMPARE(document.picture().asBitmap()->fileDepth(), 4);
    // A capture in a colour the palette lacks leaves the indexed format, and the 4 bits with it.
    document.keepCaptureAsRestorePoint(solid(300, 220, Qt::green));
    QCOMPARE(document.restorePointBitmap().fileDepth(), 32);

    // Without white among its 16 colours, the white a resize adds needs a 17th: 8 bits.
    palette.clear();
    for (int i = 0; i < 16; ++i)
        palette.append(qRgb(i, 0, 0));
    document.setPicture(
        BitmapGraphic(solid(8, 8, Qt::black).convertToFormat(QImage::Format_Indexed8, palette), 4));
    document.resizeCanvas(Qt::Vertical, 100);
    QCOMPARE(document.restorePointBitmap().fileDepth(), 8);
}

void TestCanvasDocument::resizeCutsAndExtendsWithWhite_data() {
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("length");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("picture");
    // The picture is 500 × 300: the moved edge cuts or extends it, the other keeps its length.
    QTest::newRow("width cut") << int(Qt::Horizontal) << 200 << QSize(200, 220) << QSize(200, 300);
    QTest::newRow("height cut") << int(Qt::Vertical) << 100 << QSize(400, 100) << QSize(500, 100);
    QTest::newRow("height extended")
        << int(Qt::Vertical) << 350 << QSize(400, 350) << QSize(500, 350);
    QTest::newRow("width below nothing")
        << int(Qt::Horizontal) << -5 << QSize(0, 220) << QSize(0, 0);
}

void TestCanvasDocument::resizeCutsAndExtendsWithWhite() {
    QFETCH(int, edge);
    QFETCH(int, length);
    QFETCH(QSize, canvas);
    QFETCH(QSize, picture);
    CanvasDocument document;
    document.setPicture(solid(500, 300, Qt::red));
    QSignalSpy sizes(&document, &CanvasDocument::canvasSizeChanged);
    document.resizeCanvas(Qt::Orientation(edge), length);
    QCOMPARE(document.canvasSize(), canvas);
    QCOMPARE(sizes.count(), 1);
    QCOMPARE(document.picture().size(), picture);
    if (picture.height() > 300)
        QCOMPARE(document.picture().bitmap().pixelColor(499, 349), QColor(Qt::white));
    // The resized picture is also what Esc brings back.
    QCOMPARE(document.restorePoint().size(), picture);
}

void TestCanvasDocument::fileOpenedAtImageSizeSizesTheRestorePoint() {
    CanvasDocument document;
    keepAsRestorePoint(document, solid(5, 5, Qt::red));
    document.adoptOpen(
        CanvasDocument::prepareOpen(std::make_unique<BitmapGraphic>(solid(640, 480, Qt::yellow)),
                                    document.openStart(false, false)));
    // The restore point grows to the picture's size from its top-left, white where it was
    // extended.
    QCOMPARE(document.restorePoint().size(), QSize(640, 480));
    QCOMPARE(document.restorePoint().pixelColor(4, 4), QColor(Qt::red));
    QCOMPARE(document.restorePoint().pixelColor(639, 479), QColor(Qt::white));
    QCOMPARE(document.picture().bitmap().pixelColor(639, 479), QColor(Qt::yellow));
}

// An open's drawing of its graphic, made ahead of time, is the picture once: the next effect
// rendering draws the source again, and the first stroke makes the picture the source. What the
// open replaced comes back to the caller, untouched.
void TestCanvasDocument::openedDrawingStandsInForTheSourceOnce() {
    CanvasDocument document;
    document.setPicture(solid(8, 6, Qt::green));
    document.setInverted(true);
    keepAsRestorePoint(document, solid(5, 5, Qt::yellow));
    const auto rendered = [&document] {
        document.setBrightness(100);
        return document.picture().bitmap().pixelColor(3, 3);
    };

    CanvasDocument::OpenedPicture opened;
    opened.picture = std::make_unique<BitmapGraphic>(solid(8, 6, Qt::blue));
    opened.source = std::make_unique<RasterGraphic>(Graphic::Kind::JpegImage, solid(8, 6, Qt::red));
    opened.restorePoint = BitmapGraphic(solid(8, 6, Qt::white));
    QSignalSpy changes(&document, &CanvasDocument::pictureChanged);
    const CanvasDocument::OpenedPicture replaced = document.adoptOpen(std::move(opened));
    QCOMPARE(changes.count(), 1);
    QVERIFY(!document.effects().inverted);
    QCOMPARE(document.picture().bitmap().pixelColor(3, 3), QColor(Qt::blue));
    QCOMPARE(document.sourcePicture().graphic()->kind(), Graphic::Kind::JpegImage);
    QCOMPARE(document.restorePoint(), solid(8, 6, Qt::white));
    QCOMPARE(replaced.restorePoint.image(), solid(5, 5, Qt::yellow));
    QCOMPARE(replaced.source->kind(), Graphic::Kind::Bitmap);
    QCOMPARE(replaced.picture->kind(), Graphic::Kind::Bitmap);
    QCOMPARE(rendered(), QColor(Qt::red)); // drawn again from the source

    document.drawOnPicture([](QPainter& p) { p.fillRect(0, 0, 1, 1, Qt::black); });
    QVERIFY(document.sourcePicture().isBitmap());
    QCOMPARE(rendered(), QColor(Qt::red));

    // A graphic other than a bitmap, opened at its own size, becomes its drawing, effects off.
    document.setInverted(true);
    document.adoptOpen(CanvasDocument::prepareOpen(
        std::make_unique<RasterGraphic>(Graphic::Kind::Icon, solid(8, 6, Qt::cyan)),
        document.openStart(false, false)));
    QCOMPARE(document.picture().bitmap().pixelColor(3, 3), QColor(Qt::cyan));
    QCOMPARE(document.sourcePicture().graphic()->kind(), Graphic::Kind::Icon);
}

QTEST_MAIN(TestCanvasDocument)
#include "tst_canvasdocument.moc"
