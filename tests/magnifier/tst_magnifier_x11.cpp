// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnifier/Magnifier.h"
#include "tests/support/SkippedExitCode.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>

// The magnifier over the real X screen: the root window shows a pattern of coloured squares (set
// by another X client, so it is not ours to render), the magnifier runs over it, and we read back
// what the X server then shows in the magnifier's place. Run under Xvfb by
// tests/e2e/magnifier_x11.sh, which puts the pattern on the root window; anywhere else the
// program reports itself skipped.

namespace {

constexpr int Square = 10;

// The same colours and layout as the pattern the script draws.
QColor patternColor(int x, int y) {
    static const QColor colors[] = {Qt::red, Qt::blue, Qt::yellow, Qt::darkGreen, Qt::cyan};
    return colors[(x / Square + 3 * (y / Square)) % 5];
}

// Where the shown pixel at t comes from, when all of the pixel's share of the area lies in one
// square (the exact rounding of the stretch is not the point here).
bool insideOneSquare(int t, int targetExtent, int sourceStart, int sourceExtent, int* s) {
    const double from = sourceStart + double(t) * sourceExtent / targetExtent;
    const double to = sourceStart + double(t + 1) * sourceExtent / targetExtent;
    *s = int(from);
    return int(from - 1) / Square == int(to + 1) / Square && from >= 1;
}

} // namespace

class TestMagnifierX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void magnifiesTheScreenAroundTheCursor_data();
    void magnifiesTheScreenAroundTheCursor();

private:
    QImage screenPixels(const QRect& area) const {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

void TestMagnifierX11::magnifiesTheScreenAroundTheCursor_data() {
    QTest::addColumn<int>("percentage");
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QRect>("source");
    QTest::newRow("200 in the middle of the pattern")
        << 200 << QPoint(200, 200) << QRect(160, 131, 80, 138);
    QTest::newRow("200 at the bottom-right corner")
        << 200 << QPoint(1279, 799) << QRect(1200, 662, 80, 138);
    // Larger than the 1280 × 800 screen: pinned to the top-left, the rest is background.
    QTest::newRow("10 at the corner") << 10 << QPoint(5, 5) << QRect(0, 0, 1600, 2780);
}

void TestMagnifierX11::magnifiesTheScreenAroundTheCursor() {
    QFETCH(int, percentage);
    QFETCH(QPoint, cursor);
    QFETCH(QRect, source);

    QWidget host(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    host.setGeometry(600, 100, 161, 278);
    // The magnifier is on the screen too: at "10" it shows itself there.
    const QRect itself = host.geometry().adjusted(-1, -1, 1, 1);
    Magnifier zoom(&host);
    zoom.setGeometry(0, 0, 161, 278);
    zoom.setZoomPercentage(percentage);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The first paint on the screen captures wherever the pointer was.
    QTRY_VERIFY(zoom.lastCursorPos() != Magnifier::ForgottenCursorPos);

    QCursor::setPos(cursor);
    QTRY_COMPARE(zoom.lastCursorPos(), cursor);
    QSignalSpy changed(&zoom, &Magnifier::contentsChanged);
    // Ticks with the cursor still change nothing on the screen.
    const auto* refreshTimer =
        zoom.findChild<QTimer*>(QStringLiteral("refreshTimer"), Qt::FindDirectChildrenOnly);
    QVERIFY(refreshTimer);
    QSignalSpy ticks(refreshTimer, &QTimer::timeout);
    QTRY_VERIFY2(ticks.count() >= 3, "the magnifier's timer does not tick");
    QCOMPARE(changed.count(), 0);

    const QImage shown = screenPixels(QRect(host.pos(), zoom.size()));
    QCOMPARE(shown, zoom.shownImage().convertToFormat(QImage::Format_RGB32));

    const QColor background = zoom.palette().color(zoom.backgroundRole());
    const QSize screen = QGuiApplication::primaryScreen()->size();
    int checked = 0;
    for (int fy = 0; fy < shown.height(); ++fy) {
        for (int fx = 0; fx < shown.width(); ++fx) {
            int sx = 0;
            int sy = 0;
            const bool clearX = insideOneSquare(fx, 161, source.x(), source.width(), &sx);
            const bool clearY = insideOneSquare(fy, 278, source.y(), source.height(), &sy);
            const QColor actual = shown.pixelColor(fx, fy);
            if (sx >= screen.width() + 1 || sy >= screen.height() + 1) {
                QCOMPARE(actual, background);
                ++checked;
            } else if (clearX && clearY && !itself.contains(sx, sy)) {
                QCOMPARE(actual, patternColor(sx, sy));
                ++checked;
            }
        }
    }
    QVERIFY(checked > 1000);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        !qEnvironmentVariableIsSet("QUILLO_ROOT_PATTERN")) {
        std::fputs("SKIP: needs an X server showing the pattern: run by "
                   "tests/e2e/magnifier_x11.sh\n",
                   stderr);
        return SkippedExitCode;
    }
    TestMagnifierX11 test;
    QTEST_SET_MAIN_SOURCE_PATH
    // Any number of failures is 1, which CTest cannot mistake for the skip code.
    return QTest::qExec(&test, argc, argv) == 0 ? 0 : 1;
}
#include "tst_magnifier_x11.moc"
