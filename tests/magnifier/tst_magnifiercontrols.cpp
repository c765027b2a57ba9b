// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"
#include "app/MainWindow.h"
#include "magnifier/ImageScreenSource.h"
#include "magnifier/Magnifier.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/PostedEvents.h"
#include "tests/support/TestServices.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The main window's side of the magnifier: the percentage list, the button and the cursor nudge,
// over an 800 × 600 stand-in screen.
class TestMagnifierControls : public QObject, MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startState();
    void listChoiceSetsPercentage();
    void buttonStartsWithFreshCaptureAndStops();
    void nudgeOnTheBottomRowShowsBlank();
    void startCapturesWhereThePointerCannotBeMoved();

private:
    ImageScreenSource* screen = nullptr;
};

void TestMagnifierControls::init() {
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    auto source = std::make_unique<ImageScreenSource>(image);
    screen = source.get();
    QVERIFY(openWindow(Shown::No, std::move(source)));
    screen->setCursorPos({300, 200});
}

void TestMagnifierControls::cleanup() {
    closeWindow();
}

void TestMagnifierControls::startState() {
    QVERIFY(!ui().magnifier()->isActive());
    QCOMPARE(ui().magnifier()->zoomLevel(), 50);
    QCOMPARE(ui().magnifier()->geometry(), QRect(565, 0, 161, 278));
    QCOMPARE(ui().magnifierButton()->text(), QStringLiteral("동작 (S)"));
    QCOMPARE(ui().zoomBox()->count(), 15);
    // Stopped from the start: no tick comes, and nothing start-up posted captures.
    const auto* refreshTimer = ui().magnifier()->findChild<QTimer*>(QStringLiteral("refreshTimer"),
                                                                    Qt::FindDirectChildrenOnly);
    QVERIFY(refreshTimer);
    QVERIFY(!refreshTimer->isActive());
    QVERIFY(processPostedEvents());
    QCOMPARE(screen->grabCount(), 0);
}

void TestMagnifierControls::listChoiceSetsPercentage() {
    ui().zoomBox()->setFocus();
    // Down from "200" is "250": level 40.
    QTest::keyClick(ui().zoomBox(), Qt::Key_Down);
    QCOMPARE(ui().zoomBox()->currentText(), QStringLiteral("250"));
    QCOMPARE(ui().magnifier()->zoomLevel(), 40);
    QTest::keyClick(ui().zoomBox(), Qt::Key_End);
    QCOMPARE(ui().magnifier()->zoomLevel(), 10);
    QTest::keyClick(ui().zoomBox(), Qt::Key_Home);
    QCOMPARE(ui().magnifier()->zoomLevel(), 1000);
}

void TestMagnifierControls::buttonStartsWithFreshCaptureAndStops() {
    QSignalSpy changed(ui().magnifier(), &Magnifier::contentsChanged);
    ui().magnifierButton()->click();
    QVERIFY(ui().magnifier()->isActive());
    QCOMPARE(ui().magnifierButton()->text(), QStringLiteral("동작 (S)"));
    // The nudge's repaint captured one pixel lower; the cursor is back where it was.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ui().magnifier()->lastCursorPos(), QPoint(300, 201));
    QCOMPARE(screen->cursorPos(), QPoint(300, 200));
    // The next tick captures at the cursor's own position.
    QTRY_COMPARE(ui().magnifier()->lastCursorPos(), QPoint(300, 200));

    ui().magnifierButton()->click();
    QVERIFY(!ui().magnifier()->isActive());
    QCOMPARE(ui().magnifierButton()->text(), QStringLiteral("정지 (S)"));
    ui().magnifier()->paintNow();
    QCOMPARE(ui().magnifier()->shownImage().pixelColor(80, 139), QColor(Qt::darkGreen));

    // Started again without moving the mouse: still a fresh capture.
    ui().magnifierButton()->click();
    QCOMPARE(ui().magnifierButton()->text(), QStringLiteral("동작 (S)"));
    QCOMPARE(ui().magnifier()->lastCursorPos(), QPoint(300, 201));
    QCOMPARE(ui().magnifier()->shownImage().pixelColor(80, 139), QColor(Qt::darkGreen));
}

void TestMagnifierControls::nudgeOnTheBottomRowShowsBlank() {
    ui().magnifierButton()->click();
    screen->setCursorPos({300, 599});
    ui().magnifier()->paintNow();
    ui().magnifierButton()->click();
    QCOMPARE(ui().magnifier()->lastCursorPos(), QPoint(300, 599));

    // The move down cannot happen: the repaint finds the cursor unmoved and shows a blank area;
    // the move back leaves the cursor one pixel higher.
    QSignalSpy changed(ui().magnifier(), &Magnifier::contentsChanged);
    ui().magnifierButton()->click();
    QCOMPARE(changed.count(), 0);
    const QImage shown = ui().magnifier()->shownImage();
    QImage blank(shown.size(), QImage::Format_RGB32);
    blank.fill(ui().magnifier()->palette().color(ui().magnifier()->backgroundRole()));
    QCOMPARE(shown, blank);
    QCOMPARE(screen->cursorPos(), QPoint(300, 598));

    ui().magnifier()->paintNow();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ui().magnifier()->lastCursorPos(), QPoint(300, 598));
}

void TestMagnifierControls::startCapturesWhereThePointerCannotBeMoved() {
    screen->setCursorMovable(false);
    ui().magnifierButton()->click();
    ui().magnifier()->paintNow();
    ui().magnifierButton()->click();

    // Started again with the mouse unmoved: a fresh capture at the pointer's own place, which
    // stays where the user left it.
    QSignalSpy changed(ui().magnifier(), &Magnifier::contentsChanged);
    ui().magnifierButton()->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ui().magnifier()->lastCursorPos(), QPoint(300, 200));
    QCOMPARE(screen->cursorPos(), QPoint(300, 200));
    QCOMPARE(ui().magnifier()->shownImage().pixelColor(80, 139), QColor(Qt::darkGreen));
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestMagnifierControls test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_magnifiercontrols.moc"
