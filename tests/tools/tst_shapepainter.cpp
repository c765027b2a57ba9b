// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/OverlayPen.h"
#include "tools/ShapePainter.h"

#include <QPainter>
#include <QtTest>

#include <queue>

namespace {

const QRgb Grey = qRgb(200, 200, 200);
const QRgb Black = qRgb(0, 0, 0);
const QRgb White = qRgb(255, 255, 255);

enum Shape { Ellipse, Rectangle };

QImage draw(Shape shape, int penStyle, int width, QPoint from, QPoint to,
            QSize size = QSize(400, 220)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Grey);
    OverlayPen pen;
    pen.penStyle = penStyle;
    pen.penWidth = width;
    QPainter painter(&image);
    shape == Ellipse ? ShapePainter::ellipse(painter, pen, from, to)
                     : ShapePainter::rectangle(painter, pen, from, to);
    return image;
}

QRect setPixels(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != Grey)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The pixels reached from 'start' through 4-neighbours that are not the pen's colour.
QList<QPoint> floodFill(const QImage& image, QPoint start) {
    QList<QPoint> reached;
    QImage seen(image.size(), QImage::Format_Mono);
    seen.fill(0);
    std::queue<QPoint> pending;
    pending.push(start);
    while (!pending.empty()) {
        const QPoint p = pending.front();
        pending.pop();
        if (!image.rect().contains(p) || seen.pixelIndex(p) || image.pixel(p) == Black)
            continue;
        seen.setPixel(p, 1);
        reached << p;
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
            pending.push(p + step);
    }
    return reached;
}

// How many pen pixels run from 'from' in direction 'step'.
int penRun(const QImage& image, QPoint from, QPoint step) {
    int run = 0;
    for (QPoint p = from; image.rect().contains(p) && image.pixel(p) == Black; p += step)
        ++run;
    return run;
}

} // namespace

class TestShapePainter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wellFormedShapes_data();
    void wellFormedShapes();
    void patternedPensStayInTheirBand_data();
    void patternedPensStayInTheirBand();
    void farOffShapesDrawOnlyTheirVisiblePart();
};

void TestShapePainter::wellFormedShapes_data() {
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("penStyle");
    QTest::addColumn<int>("width");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");

    const struct {
        const char* name;
        QPoint from, to;
    } boxes[] = {
        {"flat 360x10", {20, 100}, {380, 110}}, {"flat 200x20", {20, 100}, {220, 120}},
        {"flat 51x30", {50, 50}, {101, 80}},    {"tall 30x150", {100, 30}, {130, 180}},
        {"tall 9x60", {200, 20}, {209, 80}},    {"square 40", {120, 60}, {160, 100}},
        {"square 41", {121, 61}, {162, 102}},   {"dragged backwards", {300, 150}, {200, 60}},
    };
    const struct {
        const char* name;
        int style;
    } styles[] = {{"solid", OverlayPen::Solid}, {"inside frame", OverlayPen::InsideFrame}};
    for (const auto& box : boxes)
        for (const auto& style : styles)
            for (const int width : {1, 2, 5, 12})
                for (const int shape : {Ellipse, Rectangle})
                    QTest::addRow("%s %s %s width %d", shape == Ellipse ? "ellipse" : "rectangle",
                                  box.name, style.name, width)
                        << shape << style.style << width << box.from << box.to;
}

// Every outline lies in its box (grown by the outer half of a centred pen), reaches all four
// sides of it, is symmetric about the box's centre lines, is as wide as the pen at the middle of
// each side and has no bump or notch; the interior is sealed off from the outside.
void TestShapePainter::wellFormedShapes() {
    QFETCH(int, shape);
    QFETCH(int, penStyle);
    QFETCH(int, width);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);

    const QImage image = draw(Shape(shape), penStyle, width, from, to);
    const QRect box(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                    QPoint(std::max(from.x(), to.x()) - 1, std::max(from.y(), to.y()) - 1));
    const int outside = penStyle == OverlayPen::InsideFrame ? 0 : width / 2;
    const QRect expected = box.adjusted(-outside, -outside, outside, outside);
    QCOMPARE(setPixels(image), expected);

    const QImage shapePixels = image.copy(expected);
    QVERIFY2(shapePixels == shapePixels.mirrored(true, false), "not symmetric left to right");
    QVERIFY2(shapePixels == shapePixels.mirrored(false, true), "not symmetric top to bottom");

    // Each row is one run, and the runs widen towards the middle and narrow after it.
    int previous = 0;
    for (int y = expected.top(); y <= expected.center().y(); ++y) {
        int first = -1, last = -1, count = 0;
        for (int x = expected.left(); x <= expected.right(); ++x)
            if (image.pixel(x, y) != Grey) {
                first = first < 0 ? x : first;
                last = x;
                ++count;
            }
        QVERIFY2(count == last - first + 1, qPrintable(QStringLiteral("row %1 has a gap").arg(y)));
        QVERIFY2(count >= previous, qPrintable(QStringLiteral("row %1 narrows").arg(y)));
        previous = count;
    }

    // The pen is as wide as it was asked at the middle of each side, unless it fills the shape;
    // an ellipse is measured across its longer sides, where its curve is flattest.
    const int middleX = expected.left() + expected.width() / 2;
    const int middleY = expected.top() + expected.height() / 2;
    const int across = std::min(expected.width(), expected.height());
    if (2 * width < across) {
        if (shape == Rectangle || expected.width() >= expected.height()) {
            QCOMPARE(penRun(image, QPoint(middleX, expected.top()), QPoint(0, 1)), width);
            QCOMPARE(penRun(image, QPoint(middleX, expected.bottom()), QPoint(0, -1)), width);
        }
        if (shape == Rectangle || expected.height() >= expected.width()) {
            QCOMPARE(penRun(image, QPoint(expected.left(), middleY), QPoint(1, 0)), width);
            QCOMPARE(penRun(image, QPoint(expected.right(), middleY), QPoint(-1, 0)), width);
        }
        const QList<QPoint> interior = floodFill(image, expected.center());
        QVERIFY(!interior.isEmpty());
        for (const QPoint p : interior)
            QVERIFY2(
                image.pixel(p) == White,
                qPrintable(
                    QStringLiteral("the interior leaks out at (%1, %2)").arg(p.x()).arg(p.y())));
    }
}

void TestShapePainter::patternedPensStayInTheirBand_data() {
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("width");
    QTest::newRow("ellipse width 1") << int(Ellipse) << 1;
    QTest::newRow("ellipse width 5") << int(Ellipse) << 5;
    QTest::newRow("rectangle width 1") << int(Rectangle) << 1;
    QTest::newRow("rectangle width 6") << int(Rectangle) << 6;
}

// A dashed pen paints part of the band the solid pen covers, and nothing else.
void TestShapePainter::patternedPensStayInTheirBand() {
    QFETCH(int, shape);
    QFETCH(int, width);
    const QPoint from(20, 100), to(380, 130);
    const QImage solid = draw(Shape(shape), OverlayPen::Solid, width, from, to);
    const QImage dashed = draw(Shape(shape), OverlayPen::Dash, width, from, to);
    int painted = 0, gaps = 0;
    for (int y = 0; y < solid.height(); ++y)
        for (int x = 0; x < solid.width(); ++x) {
            if (dashed.pixel(x, y) == Black) {
                QVERIFY2(solid.pixel(x, y) == Black,
                         qPrintable(QStringLiteral("(%1, %2) is off the band").arg(x).arg(y)));
                ++painted;
            } else if (solid.pixel(x, y) == Black) {
                ++gaps;
            }
        }
    QVERIFY(painted > gaps / 2);
    QVERIFY(gaps > 0);
}

// Shapes from drags far beyond the canvas keep their exact geometry and draw only what shows.
void TestShapePainter::farOffShapesDrawOnlyTheirVisiblePart() {
    const QImage near = draw(Ellipse, OverlayPen::Solid, 12, QPoint(-30000, 40), QPoint(30000, 180),
                             QSize(400, 220));
    // The visible part of an ellipse 60000 wide is a band along its top and bottom.
    QCOMPARE(near.pixel(200, 34), Black);
    QCOMPARE(near.pixel(200, 45), Black);
    QCOMPARE(near.pixel(200, 46), White);
    QCOMPARE(near.pixel(200, 33), Grey);
    QCOMPARE(near.pixel(200, 185), Black);
    QCOMPARE(near.pixel(200, 186), Grey);
}

QTEST_MAIN(TestShapePainter)
#include "tst_shapepainter.moc"
