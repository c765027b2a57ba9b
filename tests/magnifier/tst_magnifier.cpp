// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnifier/DesktopScreenSource.h"
#include "magnifier/ImageScreenSource.h"
#include "magnifier/Magnifier.h"
#include "magnifier/MagnifierGeometry.h"
#include "tests/support/PostedEvents.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Every pixel names its own position, so a magnified pixel tells which screen pixel it shows.
QRgb encode(int x, int y) {
    // Red and green hold the low bytes of x and y, blue holds the high nibble of x above that of
    // y. So (1881, 942) gives red 89, green 174 and blue 0x73. Coordinates must stay within
    // 0..4095; x = 4096 would read back as 0.
    return qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4) | (y >> 8));
}

// Undoes encode() and ignores alpha. A background pixel decodes to some position as well, so tests
// for background compare raw colours instead.
QPoint decode(QRgb pixel) {
    return {qRed(pixel) | ((qBlue(pixel) >> 4) << 8), qGreen(pixel) | ((qBlue(pixel) & 0xf) << 8)};
}

QImage coordinateScreen(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 keeps one 32-bit 0xffRRGGBB value per pixel, the layout of QRgb, so a row
        // can be written as a QRgb array.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = encode(x, y);
    }
    return image;
}

QImage solidScreen(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The timer whose ticks capture: while it is stopped no tick comes.
const QTimer* refreshTimer(const Magnifier& zoom) {
    return zoom.findChild<QTimer*>(QStringLiteral("refreshTimer"), Qt::FindDirectChildrenOnly);
}

// Compares with alpha included, so the colour has to be opaque. An image without pixels counts as
// solid.
bool isSolid(const QImage& image, QColor color) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != color.rgb())
                return false;
        }
    }
    return true;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintCounter() override { m_widget->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }

private:
    QWidget* m_widget;
};

// The magnifier as the main window has it: 161 × 278, level 50, running, over a stand-in screen.
struct Fixture {
    // Not owned: the source belongs to the magnifier after the constructor, so this pointer is
    // good only as long as zoom lives.
    ImageScreenSource* screen = nullptr;
    std::unique_ptr<Magnifier> zoom;

    explicit Fixture(QImage screenImage, QPoint cursor = {960, 540}) {
        auto source = std::make_unique<ImageScreenSource>(std::move(screenImage));
        // The pointer has to be taken here, because source is empty once it has been moved into
        // the magnifier.
        screen = source.get();
        screen->setCursorPos(cursor);
        zoom = std::make_unique<Magnifier>(nullptr, std::move(source));
        // The widget is still hidden, so Qt holds its resize event back and the new size causes no
        // capture yet. Tests that count grabs rely on starting from 0.
        zoom->resize(161, 278);
        zoom->setZoomLevel(50);
    }
    QColor background() const { return zoom->palette().color(zoom->backgroundRole()); }
};

} // namespace

class TestMagnifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void geometry_data();
    void geometry();
    void percentageItems_data();
    void percentageItems();
    void percentageRules_data();
    void percentageRules();
    void captureIsPlainStretchOfTheArea();
    void idleTickDoesNothing();
    void areaOffTheScreenShowsBackground();
    void repaintWithoutMovementIsBlank();
    void timerRunsOnlyWhileActive();
    void stopKeepsCacheAndLevelWaitsForStart();
    void sizeChangeCaptures();
    void ownWindowsWhereThePlatformCannotGrab();
    void focusFrameLiesOverTheImage();
};

// The expected areas follow from half extents, each truncated and then doubled. For 161 × 278 at
// level 50 these are 80 * 50 / 100 = 40 and 139 * 50 / 100 = 69, so 80 × 138. The origin is the
// cursor minus the half extent, held between 0 and screen minus area.
void TestMagnifier::geometry_data() {
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<int>("level");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("area");

    const QSize fullHd(1920, 1080);
    QTest::newRow("top-left corner at 200") << QPoint(0, 0) << 50 << fullHd << QRect(0, 0, 80, 138);
    // 1919 - 40 = 1879 is held at 1920 - 80 = 1840, and 1079 - 69 = 1010 at 1080 - 138 = 942.
    QTest::newRow("bottom-right corner at 200")
        << QPoint(1919, 1079) << 50 << fullHd << QRect(1840, 942, 80, 138);
    QTest::newRow("middle at 200") << QPoint(960, 540) << 50 << fullHd << QRect(920, 471, 80, 138);
    QTest::newRow("exactly half a width from the left edge")
        << QPoint(40, 69) << 50 << fullHd << QRect(0, 0, 80, 138);
    QTest::newRow("exactly half a width from the right edge")
        << QPoint(1880, 1011) << 50 << fullHd << QRect(1840, 942, 80, 138);
    QTest::newRow("one past the right edge's limit")
        << QPoint(1881, 500) << 50 << fullHd << QRect(1840, 431, 80, 138);
    // Taller than the screen: pinned to the top wherever the cursor is, reaching past the bottom.
    QTest::newRow("10, middle") << QPoint(960, 540) << 1000 << fullHd << QRect(160, 0, 1600, 2780);
    // Here the upper limit, 1080 - 2780 = -1700, lies below the lower one. The limit 0 has to win,
    // otherwise the area would start above the screen.
    QTest::newRow("10, bottom row")
        << QPoint(960, 1079) << 1000 << fullHd << QRect(160, 0, 1600, 2780);
    QTest::newRow("10, left edge") << QPoint(0, 0) << 1000 << fullHd << QRect(0, 0, 1600, 2780);
    QTest::newRow("10, right edge")
        << QPoint(1919, 0) << 1000 << fullHd << QRect(320, 0, 1600, 2780);
    // Level 1: no columns at all, two rows.
    QTest::newRow("level 1") << QPoint(0, 0) << 1 << fullHd << QRect(0, 0, 0, 2);
    // The cursor on a second screen left of the primary one.
    QTest::newRow("left of the primary screen")
        << QPoint(-500, 300) << 50 << fullHd << QRect(0, 231, 80, 138);
}

void TestMagnifier::geometry() {
    QFETCH(QPoint, cursor);
    QFETCH(int, level);
    QFETCH(QSize, screen);
    QFETCH(QRect, area);
    QCOMPARE(MagnifierGeometry::captureArea(cursor, level, {161, 278}, screen), area);
}

// The level is 10000 / percentage in whole numbers, so 30 gives 333 and 750 gives 13. At level 333
// the half width is 80 * 333 / 100 = 266, which makes the area 532 wide and not 536.
void TestMagnifier::percentageItems_data() {
    QTest::addColumn<int>("percentage");
    QTest::addColumn<int>("level");
    QTest::addColumn<QSize>("area");
    const struct {
        int percentage, level, w, h;
    } rows[] = {{10, 1000, 1600, 2780}, {20, 500, 800, 1390}, {30, 333, 532, 924},
                {40, 250, 400, 694},    {50, 200, 320, 556},  {75, 133, 212, 368},
                {100, 100, 160, 278},   {150, 66, 104, 182},  {200, 50, 80, 138},
                {250, 40, 64, 110},     {300, 33, 52, 90},    {400, 25, 40, 68},
                {500, 20, 32, 54},      {750, 13, 20, 36},    {1000, 10, 16, 26}};
    for (const auto& row : rows)
        QTest::addRow("%d", row.percentage) << row.percentage << row.level << QSize(row.w, row.h);
}

void TestMagnifier::percentageItems() {
    QFETCH(int, percentage);
    QFETCH(int, level);
    QFETCH(QSize, area);
    // Just large enough for the "10" area around its centre.
    Fixture f(solidScreen(1600, 2780, Qt::white), {800, 1390});
    f.zoom->setZoomPercentage(percentage);
    QCOMPARE(f.zoom->zoomLevel(), level);
    f.zoom->paintNow();
    // The cursor sits at the centre of the screen, so no area is shifted or clipped. For "30" the
    // grab starts at (800 - 266, 1390 - 462) = (534, 928). The extents are even, so halving them
    // is exact.
    QCOMPARE(f.screen->lastGrab(),
             QRect(QPoint(800, 1390) - QPoint(area.width(), area.height()) / 2, area));
}

void TestMagnifier::percentageRules_data() {
    QTest::addColumn<int>("percentage");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("forgets");
    QTest::newRow("0 is ignored") << 0 << 50 << false;
    QTest::newRow("the level in effect") << 200 << 50 << false;
    QTest::newRow("above 10000 gives level 0") << 10001 << 50 << false;
    QTest::newRow("negative") << -5 << 50 << false;
    QTest::newRow("10000 gives level 1") << 10000 << 1 << true;
    QTest::newRow("3 truncates") << 3 << 3333 << true;
    QTest::newRow("1") << 1 << 10000 << true;
}

void TestMagnifier::percentageRules() {
    QFETCH(int, percentage);
    QFETCH(int, level);
    QFETCH(bool, forgets);
    Fixture f(coordinateScreen(1920, 1080));
    // Captures first, so that lastCursorPos() holds a real position and a forgotten one can be
    // told apart from it.
    f.zoom->paintNow();
    f.zoom->setZoomPercentage(percentage);
    QCOMPARE(f.zoom->zoomLevel(), level);
    // A changed level forgets the position, which makes the next paint capture even with the
    // cursor still. An ignored value, or the level already in effect, must leave it alone.
    QCOMPARE(f.zoom->lastCursorPos() == Magnifier::ForgottenCursorPos, forgets);
    // Level 0 is refused by the direct setter too, whatever level the row has left in effect.
    f.zoom->setZoomLevel(0);
    QCOMPARE(f.zoom->zoomLevel(), level);
}

void TestMagnifier::captureIsPlainStretchOfTheArea() {
    Fixture f(coordinateScreen(1920, 1080), {500, 400});
    QSignalSpy changed(f.zoom.get(), &Magnifier::contentsChanged);
    f.zoom->paintNow();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.zoom->lastCursorPos(), QPoint(500, 400));
    const QImage shown = f.zoom->shownImage();
    QCOMPARE(shown.size(), QSize(161, 278));

    // Every shown pixel is one screen pixel of the area (no smoothing); each row shows the area's
    // columns in order, none left out, and each column its rows.
    const QRect area(460, 331, 80, 138);
    // Neighbouring pixels may differ by 0 or 1 screen pixel. Together with the two corners checked
    // below, this proves that all 80 columns and 138 rows appear, since a skipped one would need a
    // step of 2.
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QPoint p = decode(shown.pixel(x, y));
            QVERIFY2(area.contains(p), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            if (x > 0)
                QVERIFY(p.x() - decode(shown.pixel(x - 1, y)).x() == 0 ||
                        p.x() - decode(shown.pixel(x - 1, y)).x() == 1);
            if (y > 0)
                QVERIFY(p.y() - decode(shown.pixel(x, y - 1)).y() == 0 ||
                        p.y() - decode(shown.pixel(x, y - 1)).y() == 1);
        }
    }
    // The corners must be (460, 331) and (539, 468), the first and last pixels of the area.
    QCOMPARE(decode(shown.pixel(0, 0)), area.topLeft());
    QCOMPARE(decode(shown.pixel(160, 277)), area.bottomRight());
}

void TestMagnifier::idleTickDoesNothing() {
    Fixture f(coordinateScreen(1920, 1080));
    f.zoom->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.zoom.get()));
    // Waiting for the window runs the event loop, so a tick may already have captured. This call
    // settles the state, and the counts below are taken relative to it.
    f.zoom->paintNow();
    QSignalSpy changed(f.zoom.get(), &Magnifier::contentsChanged);
    const int grabs = f.screen->grabCount();
    // A QImage gets a new cache key when it is written to or replaced, so an equal key shows that
    // the cached image was not even redrawn with the same content.
    const qint64 key = f.zoom->shownImage().cacheKey();
    const QImage before = f.zoom->shownImage();

    f.zoom->paintNow();
    QCOMPARE(f.screen->grabCount(), grabs);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(f.zoom->shownImage().cacheKey(), key);
    // grab() renders the widget through its paint event, which has to draw the cached image. The
    // count of grabs + 1 below also shows that this took no capture.
    QCOMPARE(f.zoom->grab().toImage().convertToFormat(QImage::Format_RGB32), before);

    // A move of one pixel captures again.
    f.screen->setCursorPos(f.screen->cursorPos() + QPoint(1, 0));
    f.zoom->paintNow();
    QCOMPARE(f.screen->grabCount(), grabs + 1);
    QCOMPARE(changed.count(), 1);
}

void TestMagnifier::areaOffTheScreenShowsBackground() {
    // At "10" the 1600 × 2780 area is far larger than this 400 × 300 screen.
    Fixture f(coordinateScreen(400, 300), {399, 299});
    f.zoom->setZoomPercentage(10);
    f.zoom->paintNow();
    // The request is cut to the part of the area that lies on the screen.
    QCOMPARE(f.screen->lastGrab(), QRect(0, 0, 400, 300));
    const QImage shown = f.zoom->shownImage();
    QCOMPARE(decode(shown.pixel(0, 0)), QPoint(0, 0));
    // The screen fills 400 / 1600 of the width and 300 / 2780 of the height.
    QCOMPARE(decode(shown.pixel(40, 29)), QPoint(397, 290));
    // Column 40 starts at 40 * 1600 / 161 = 397, still on the screen, while column 41 starts at
    // 407, past its 400 columns. Likewise row 29 starts at 290 and row 30 at 300, the first row
    // off the screen.
    QCOMPARE(shown.pixel(41, 10), f.background().rgb());
    QCOMPARE(shown.pixel(10, 30), f.background().rgb());
    QCOMPARE(shown.pixel(160, 277), f.background().rgb());
}

void TestMagnifier::repaintWithoutMovementIsBlank() {
    Fixture f(coordinateScreen(1920, 1080));
    f.zoom->paintNow();
    QSignalSpy changed(f.zoom.get(), &Magnifier::contentsChanged);
    // Erasing drops the old picture, and an unmoved cursor gives no new capture to replace it, so
    // only background is left.
    f.zoom->eraseAndPaintNow();
    QCOMPARE(changed.count(), 0);
    QVERIFY(isSolid(f.zoom->shownImage(), f.background()));

    f.screen->setCursorPos({100, 100});
    f.zoom->eraseAndPaintNow();
    QCOMPARE(changed.count(), 1);
    // The area starts at (60, 31). Column 81 shows 60 + 81 * 80 / 161 = 100 and row 139 shows 31 +
    // 139 * 138 / 278 = 100, the cursor's own pixel.
    QCOMPARE(decode(f.zoom->shownImage().pixel(81, 139)), QPoint(100, 100));
}

void TestMagnifier::timerRunsOnlyWhileActive() {
    Fixture f(coordinateScreen(1920, 1080));
    QTRY_COMPARE(f.screen->grabCount(), 1);
    f.screen->setCursorPos({10, 10});
    QTRY_COMPARE(f.screen->grabCount(), 2);

    f.zoom->setActive(false);
    f.screen->setCursorPos({20, 20});
    // No tick can come, and the repaint the stop asked for shows the cache.
    QVERIFY(refreshTimer(*f.zoom));
    QVERIFY(!refreshTimer(*f.zoom)->isActive());
    QVERIFY(processPostedEvents());
    QCOMPARE(f.screen->grabCount(), 2);

    f.zoom->setActive(true);
    QTRY_COMPARE(f.screen->grabCount(), 3);
    QCOMPARE(f.zoom->lastCursorPos(), QPoint(20, 20));
}

void TestMagnifier::stopKeepsCacheAndLevelWaitsForStart() {
    Fixture f(coordinateScreen(1920, 1080), {300, 300});
    f.zoom->paintNow();
    const QImage captured = f.zoom->shownImage();

    f.zoom->setActive(false);
    // Stopped, an erasing repaint shows again what was on show.
    f.zoom->eraseAndPaintNow();
    QCOMPARE(f.zoom->shownImage(), captured);
    // Another percentage while stopped: stored, but the cached image stays on show.
    f.zoom->setZoomPercentage(400);
    QCOMPARE(f.zoom->zoomLevel(), 25);
    f.screen->setCursorPos({600, 600});
    f.zoom->eraseAndPaintNow();
    // Neither kind of paint may capture while stopped, although both the level and the cursor have
    // changed. The one grab counted below is the first paint's.
    f.zoom->paintNow();
    QCOMPARE(f.zoom->shownImage(), captured);
    QCOMPARE(f.screen->grabCount(), 1);

    // Starting leaves lastCursorPos alone; the next paint captures at the new level.
    f.zoom->setActive(true);
    // The position was forgotten by the percentage change made while stopped, not by the start. No
    // event loop runs in between, so a tick cannot capture first.
    QCOMPARE(f.zoom->lastCursorPos(), Magnifier::ForgottenCursorPos);
    f.zoom->paintNow();
    // At level 25 the half extents are 80 * 25 / 100 = 20 and 139 * 25 / 100 = 34, so the area
    // starts at (580, 566).
    QCOMPARE(f.screen->lastGrab(), QRect(580, 600 - 34, 40, 68));
}

void TestMagnifier::sizeChangeCaptures() {
    Fixture f(coordinateScreen(1920, 1080), {700, 500});
    // Qt delivers a resize event at once only to a visible widget; for a hidden one it would wait
    // until the widget is shown.
    f.zoom->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.zoom.get()));
    f.zoom->paintNow();
    const int grabs = f.screen->grabCount();
    f.zoom->resize(100, 60);
    // The cursor has not moved, so this capture comes from the new size alone, inside resize().
    QCOMPARE(f.screen->grabCount(), grabs + 1);
    QCOMPARE(f.zoom->shownImage().size(), QSize(100, 60));
    QCOMPARE(f.screen->lastGrab(), QRect(700 - 25, 500 - 15, 50, 30));
}

void TestMagnifier::ownWindowsWhereThePlatformCannotGrab() {
    if (DesktopScreenSource::platformCanGrab())
        QSKIP("the platform reads the real screen");
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::magenta);
    window.setPalette(palette);
    window.setGeometry(100, 100, 60, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Shown running inside a window of ours: its first size change captures, and rendering our
    // windows must not start another capture from inside that one.
    QWidget host;
    host.setGeometry(300, 300, 161, 278);
    // Declared after its parent, so it is destroyed first and removes itself from host, which then
    // does not delete it a second time.
    Magnifier zoom(&host);
    zoom.setGeometry(0, 0, 161, 278);
    zoom.setZoomLevel(100);
    // Starts the cursor away from the position used below, so that the later move counts as one.
    // The host itself lies outside the area checked then.
    QCursor::setPos(350, 350);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The area (40, 0)-(200, 278), stretched by one column: the window, x and y 100..159 on the
    // screen, shows in columns 61..120 and rows 100..159.
    QCursor::setPos(120, 139);
    zoom.paintNow();
    QCOMPARE(zoom.lastCursorPos(), QPoint(120, 139));
    const QImage shown = zoom.shownImage();
    const QColor background = zoom.palette().color(zoom.backgroundRole());
    // Column 61 shows 40 + 61 * 160 / 161 = 100, the window's first column, and column 60 shows
    // 99, just outside. At the other edge column 120 shows 159 and column 121 shows 160. Rows map
    // one to one.
    QCOMPARE(shown.pixelColor(61, 100), QColor(Qt::magenta));
    QCOMPARE(shown.pixelColor(120, 159), QColor(Qt::magenta));
    QCOMPARE(shown.pixelColor(60, 100), background);
    QCOMPARE(shown.pixelColor(121, 100), background);
    QCOMPARE(shown.pixelColor(61, 99), background);
    QCOMPARE(shown.pixelColor(61, 160), background);
}

// Tab's focus frame is drawn over what the magnifier shows, never into its image, and coming or
// going it runs no paint rule: a running magnifier whose cursor has not moved is not blanked.
void TestMagnifier::focusFrameLiesOverTheImage() {
    Fixture f(coordinateScreen(1920, 1080));
    f.zoom->show();
    QVERIFY(QTest::qWaitForWindowActive(f.zoom.get()));
    f.screen->setCursorPos(f.screen->cursorPos() + QPoint(1, 0));
    f.zoom->paintNow();
    const QImage shown = f.zoom->shownImage();
    QVERIFY(!isSolid(shown, f.background()));
    // The window gave its one control the focus: the focus comes anew, as Tab brings it.
    f.zoom->clearFocus();
    f.zoom->setAttribute(Qt::WA_KeyboardFocusChange);
    PaintCounter paints(f.zoom.get());
    f.zoom->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.zoom->hasFocus());
    // At once, from the image on show: a repaint requested for later would blank it.
    QCOMPARE(paints.count, 1);
    QCOMPARE(f.zoom->shownImage(), shown);

    f.zoom->setActive(false);
    const QImage framed = f.zoom->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(f.zoom->shownImage(), shown);
    QVERIFY(framed != shown);
    QCOMPARE(framed.copy(1, 1, 159, 276), shown.copy(1, 1, 159, 276));
    f.zoom->clearFocus();
    QCOMPARE(f.zoom->grab().toImage().convertToFormat(QImage::Format_RGB32), shown);
}

// Supplies main() with the QApplication that widgets need. The .moc include after it brings in the
// meta-object code for a Q_OBJECT class declared in a .cpp file.
QTEST_MAIN(TestMagnifier)
#include "tst_magnifier.moc"
