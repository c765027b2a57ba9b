// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CanvasDocument.h"
#include "view/CanvasOverlay.h"

#include <QtMath>
#include <QtTest>

// The canvas overlay paints the document's canvas, pixel for pixel.
class TestCanvasOverlay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void overlayPaintsCrispOnHighDensityScreens_data();
    void overlayPaintsCrispOnHighDensityScreens();
};

void TestCanvasOverlay::overlayPaintsCrispOnHighDensityScreens_data() {
    // The canvas is 40 x 20, so the device images come out as 50 x 25, 60 x 30 and 80 x 40. At
    // 1.25 and 1.5 some canvas pixels must take more device pixels than others.
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1.25") << 1.25;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
}

void TestCanvasOverlay::overlayPaintsCrispOnHighDensityScreens() {
    QFETCH(qreal, scale);
    QWidget panel;
    CanvasDocument document;
    document.setCanvasSize(QSize(40, 20));
    CanvasOverlay box(&document, &panel);
    box.resize(40, 20);
    QImage checker(40, 20, QImage::Format_RGB32);
    // Neighbours across and down differ, so smoothing would mix black with white and show up as
    // grey.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    document.setPicture(checker);

    QImage screen(qCeil(40 * scale), qCeil(20 * scale), QImage::Format_RGB32);
    // With the ratio set, the 40 x 20 widget is painted over the full device size of the image.
    screen.setDevicePixelRatio(scale);
    // Red does not occur in the checker, so a device pixel the overlay leaves unpainted fails the
    // check below too.
    screen.fill(Qt::red);
    box.render(&screen);
    // Every device pixel shows one canvas pixel as it is: no smoothed in-between shades.
    for (int y = 0; y < int(20 * scale); ++y)
        for (int x = 0; x < int(40 * scale); ++x) {
            const QRgb rgb = screen.pixel(x, y);
            QVERIFY2(rgb == qRgb(0, 0, 0) || rgb == qRgb(255, 255, 255),
                     qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(rgb, 0, 16)));
        }
    if (scale == 2.0) {
        // Canvas pixel (1, 0) is black and covers device pixels (2..3, 0..1).
        QCOMPARE(screen.pixel(2, 0), qRgb(0, 0, 0));
        QCOMPARE(screen.pixel(3, 1), qRgb(0, 0, 0));
        // Device pixel (3, 2) belongs to canvas pixel (1, 1), whose even sum makes it white.
        QCOMPARE(screen.pixel(3, 2), qRgb(255, 255, 255));
    }
}

QTEST_MAIN(TestCanvasOverlay)
#include "tst_canvasoverlay.moc"
