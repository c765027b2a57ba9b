// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/QuilloError.h"
#include "metafile/MetafileImage.h"
#include "tests/support/MetafileBuilders.h"
#include "tests/support/MetafileFixtures.h"
#include "tests/support/MetafileRendering.h"

#include <QtTest>
#include <algorithm>

Q_DECLARE_METATYPE(MetafileFixture)

namespace {

const MetafileImage::Request OnTransparent{{}, {}, {}, MetafileImage::Background::Transparent};

// The largest difference in a channel between two images of one size, and where it is.
QString largestDifference(const QImage& a, const QImage& b, int* largest) {
    *largest = 0;
    QString where;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d > *largest) {
                *largest = d;
                where = QStringLiteral("%1 at %2, %3: %4 against %5")
                            .arg(d)
                            .arg(x)
                            .arg(y)
                            .arg(p, 8, 16)
                            .arg(q, 8, 16);
            }
        }
    return where;
}

// A WMF of 40 x 20 (or as asked) whose first object is a red brush and second a null pen, both
// selected.
WmfBuilder redWmf(qint16 width = 40, qint16 height = 20) {
    WmfBuilder wmf;
    wmf.record(0x020C, {height, width});   // SETWINDOWEXT: height, width
    wmf.record(0x02FC, {0, 0x00ff, 0, 0}); // CREATEBRUSHINDIRECT: solid red
    wmf.record(0x012D, {0});               // SELECTOBJECT
    wmf.record(0x02FA, {5, 0, 0, 0, 0});   // CREATEPENINDIRECT: the null pen
    wmf.record(0x012D, {1});               // SELECTOBJECT
    return wmf;
}

} // namespace

class TestMetafileImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transparentWhereNothingIsDrawn();
    void drawingIsAsOnWhite_data();
    void drawingIsAsOnWhite();
    void destinationReadersSeeWhite_data();
    void destinationReadersSeeWhite();
    void defaultSizeWithinBudget_data();
    void defaultSizeWithinBudget();
};

void TestMetafileImage::transparentWhereNothingIsDrawn() {
    const MetafileDocument ellipse(MetafileFixtures::emfEllipse());
    const QImage clear = MetafileImage::render(ellipse, OnTransparent);
    QCOMPARE(clear.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(clear.size(), QSize(40, 30));
    for (QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29)})
        QCOMPARE(qAlpha(clear.pixel(corner)), 0);
    QCOMPARE(clear.pixel(20, 15), qRgb(255, 0, 0));
    // White stays what the program shows.
    const QImage onWhite = MetafileImage::render(ellipse);
    QCOMPARE(onWhite.format(), QImage::Format_RGB32);
    QCOMPARE(onWhite.pixel(0, 0), qRgb(255, 255, 255));
    // A caller's image without alpha cannot hold transparency.
    QImage opaque(40, 30, QImage::Format_RGB32);
    QVERIFY_THROWS_EXCEPTION(QuilloError,
                             MetafileImage::renderInto(ellipse, OnTransparent, opaque));
}

void TestMetafileImage::drawingIsAsOnWhite_data() {
    QTest::addColumn<MetafileFixture>("fixture");
    for (const MetafileFixture& fixture : MetafileFixtures::all())
        QTest::newRow(fixture.name) << fixture;
    QTest::newRow("ellipse") << MetafileFixture{"ellipse", QStringLiteral("emf"),
                                                MetafileFixtures::emfEllipse(), QSize(40, 30)};
}

void TestMetafileImage::drawingIsAsOnWhite() {
    // Over white, a transparent drawing is the drawing on white, but for the rounding of
    // translucent colours kept premultiplied.
    QFETCH(MetafileFixture, fixture);
    const MetafileDocument document(fixture.bytes);
    const QImage onWhite = MetafileImage::render(document);
    const QImage flat = overWhite(MetafileImage::render(document, OnTransparent));
    int largest = 0;
    const QString where = largestDifference(flat, onWhite, &largest);
    QVERIFY2(largest <= 1, qPrintable(where));
}

void TestMetafileImage::destinationReadersSeeWhite_data() {
    // Each picture combines something with the output where nothing is drawn yet: drawn, a
    // pixel it writes (opaque, the colour it has on white); nothing, one no record reaches.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QPoint>("drawn");
    QTest::addColumn<QPoint>("nothing");
    {
        WmfBuilder wmf = redWmf();
        wmf.record(0x061D, {0x0009, 0x0055, 20, 20, 0, 0}); // PATBLT DSTINVERT: h, w, y, x
        QTest::newRow("PatBlt inverting") << wmf.build() << QPoint(5, 5) << QPoint(30, 10);
    }
    {
        WmfBuilder wmf = redWmf();
        wmf.record(0x061D, {0x0049, 0x005A, 20, 20, 0, 0}); // PATBLT PATINVERT
        QTest::newRow("PatBlt pattern xor") << wmf.build() << QPoint(5, 5) << QPoint(30, 10);
    }
    {
        WmfBuilder wmf = redWmf();
        wmf.record(0x0104, {6});            // SETROP2: R2_NOT
        wmf.record(0x041B, {20, 20, 0, 0}); // RECTANGLE: bottom, right, top, left
        QTest::newRow("fill mixed R2_NOT") << wmf.build() << QPoint(5, 5) << QPoint(30, 10);
    }
    {
        WmfBuilder wmf = redWmf();
        wmf.record(0x02FA, {0, 3, 0, 0x00ff, 0}); // CREATEPENINDIRECT: solid red, 3 wide
        wmf.record(0x012D, {2});
        wmf.record(0x0104, {7});      // SETROP2: R2_XORPEN
        wmf.record(0x0214, {5, 5});   // MOVETO: y, x
        wmf.record(0x0213, {15, 35}); // LINETO
        QTest::newRow("line mixed R2_XORPEN") << wmf.build() << QPoint(20, 10) << QPoint(5, 15);
    }
    {
        // Large enough to be worked through in strips of rows: a fill and a thick line across
        // their edges.
        WmfBuilder wmf = redWmf(2000, 1000);
        wmf.record(0x0104, {6});
        wmf.record(0x041B, {900, 1500, 100, 100});
        wmf.record(0x02FA, {0, 9, 0, 0x00ff, 0});
        wmf.record(0x012D, {2});
        wmf.record(0x0104, {7});
        wmf.record(0x0214, {50, 50});
        wmf.record(0x0213, {950, 1950});
        QTest::newRow("large, mixed") << wmf.build() << QPoint(1000, 880) << QPoint(1800, 200);
    }
    {
        // The left quarter red, then the left half copied beside it: the copy of nothing is
        // white, as on a white page.
        WmfBuilder wmf = redWmf();
        wmf.record(0x041B, {20, 10, 0, 0});
        // BITBLT without a bitmap, SRCCOPY: ySrc, xSrc, reserved, h, w, y, x.
        wmf.record(0x0922, {0x0020, 0x00CC, 0, 0, 0, 20, 20, 0, 20});
        QTest::newRow("copy within the picture") << wmf.build() << QPoint(35, 10) << QPoint(15, 10);
    }
    {
        // A bitmap's black quarter SRCINVERT over nothing: white.
        EmfBuilder emf;
        QByteArray bmi;
        for (qint32 v : {40, 2, 2, 1 | (24 << 16), 0, 0, 0, 0, 0, 0})
            EmfBuilder::put32(bmi, quint32(v));
        const QByteArray bits = QByteArray::fromHex("ffffff0000000000"
                                                    "00ff00ffffff0000");
        emf.record(81, {0, 0, 15, 15, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00660046, 16, 16},
                   bmi + bits); // STRETCHDIBITS
        QTest::newRow("bitmap SRCINVERT") << emf.build(32, 16) << QPoint(12, 12) << QPoint(24, 8);
    }
    {
        EmfBuilder emf;
        // INVERTRGN: bounds, data size, a region header (size, type, count, bytes, bounds) and
        // its one rectangle.
        emf.record(73, {0, 0, 20, 20, 48, 32, 1, 1, 16, 0, 0, 20, 20, 0, 0, 20, 20});
        QTest::newRow("InvertRgn") << emf.build(40, 30) << QPoint(5, 5) << QPoint(30, 10);
    }
}

void TestMetafileImage::destinationReadersSeeWhite() {
    QFETCH(QByteArray, bytes);
    QFETCH(QPoint, drawn);
    QFETCH(QPoint, nothing);
    const MetafileDocument document(bytes);
    const QImage onWhite = MetafileImage::render(document);
    const QImage clear = MetafileImage::render(document, OnTransparent);
    QCOMPARE(clear.pixel(drawn), onWhite.pixel(drawn));
    QCOMPARE(qAlpha(clear.pixel(nothing)), 0);
    int largest = 0;
    const QString where = largestDifference(overWhite(clear), onWhite, &largest);
    QVERIFY2(largest == 0, qPrintable(where));
}

void TestMetafileImage::defaultSizeWithinBudget_data() {
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QSize>("expected");
    const qint64 mb = 1 << 20;
    QTest::newRow("fits") << QSize(2000, 1000) << 8 * mb << QSize(2000, 1000);
    QTest::newRow("exactly fits") << QSize(1024, 512) << 2 * mb << QSize(1024, 512);
    QTest::newRow("a pixel over") << QSize(1024, 512) << 2 * mb - 1 << QSize(1023, 511);
    QTest::newRow("shrunk") << QSize(14031, 9921) << 128 * mb << QSize(6888, 4870);
    QTest::newRow("no budget, the picture limits")
        << QSize(40000, 20000) << qint64(0) << QSize(16384, 8192);
    QTest::newRow("a budget beyond the picture limits")
        << QSize(40000, 20000) << 4096 * mb << QSize(16384, 8192);
    QTest::newRow("both: the budget is the lower")
        << QSize(40000, 20000) << 128 * mb << QSize(8192, 4096);
    QTest::newRow("a strip held at one pixel high")
        << QSize(16000, 3) << qint64(4000) << QSize(1000, 1);
    QTest::newRow("a strip held at one pixel wide")
        << QSize(2, 16000) << qint64(400) << QSize(1, 100);
}

void TestMetafileImage::defaultSizeWithinBudget() {
    QFETCH(QSize, natural);
    QFETCH(qint64, maxBytes);
    QFETCH(QSize, expected);
    QCOMPARE(MetafileImage::defaultSize(natural, maxBytes), expected);
}

QTEST_MAIN(TestMetafileImage)
#include "tst_metafileimage.moc"
