#include "app/QuilloApplication.h"
#include "app/TQuilloMainForm.h"
#include "magnifier/ImageScreenSource.h"
#include "magnifier/Magnifier.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The main window's side of the magnifier: the percentage list, the button and the cursor nudge,
// over an 800 × 600 stand-in screen.
class TestMagnifierControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startState();
    void listChoiceSetsPercentage();
    void buttonStartsWithFreshCaptureAndStops();
    void nudgeOnTheBottomRowShowsBlank();

private:
    std::unique_ptr<TQuilloMainForm> form;
    ImageScreenSource* screen = nullptr;
};

void TestMagnifierControls::init() {
    form = std::make_unique<TQuilloMainForm>();
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    auto source = std::make_unique<ImageScreenSource>(image);
    screen = source.get();
    form->Zoom->setScreenSource(std::move(source));
    screen->setCursorPos({300, 200});
}

void TestMagnifierControls::cleanup() {
    form.reset();
}

void TestMagnifierControls::startState() {
    QVERIFY(!form->Zoom->Active());
    QCOMPARE(form->Zoom->ZoomLevel(), 50);
    QCOMPARE(form->Zoom->Delay(), 100u);
    QVERIFY(form->Zoom->CacheOnDeactivate());
    QVERIFY(!form->Zoom->Crosshair());
    QCOMPARE(form->Zoom->CrosshairColor(), QColor(Qt::black));
    QCOMPARE(form->Zoom->CrosshairSize(), 20);
    QVERIFY(!form->Zoom->CrossHairPicture().hasGraphic());
    QCOMPARE(form->Zoom->geometry(), QRect(565, 0, 161, 278));
    QCOMPARE(form->ZoomButton->text(), QStringLiteral("동작 (S)"));
    QCOMPARE(form->ZoomComboBox->count(), 15);
    QTest::qWait(250);
    QCOMPARE(screen->grabCount(), 0);
}

void TestMagnifierControls::listChoiceSetsPercentage() {
    form->ZoomComboBox->setFocus();
    // Down from "200" is "250": level 40.
    QTest::keyClick(form->ZoomComboBox, Qt::Key_Down);
    QCOMPARE(form->ZoomComboBox->currentText(), QStringLiteral("250"));
    QCOMPARE(form->Zoom->ZoomLevel(), 40);
    QTest::keyClick(form->ZoomComboBox, Qt::Key_End);
    QCOMPARE(form->Zoom->ZoomLevel(), 10);
    QTest::keyClick(form->ZoomComboBox, Qt::Key_Home);
    QCOMPARE(form->Zoom->ZoomLevel(), 1000);
}

void TestMagnifierControls::buttonStartsWithFreshCaptureAndStops() {
    QSignalSpy changed(form->Zoom, &Magnifier::OnContentsChanged);
    form->ZoomButton->click();
    QVERIFY(form->Zoom->Active());
    QCOMPARE(form->ZoomButton->text(), QStringLiteral("동작 (S)"));
    // The nudge's repaint captured one pixel lower; the cursor is back where it was.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(form->Zoom->LastCursorPos(), QPoint(300, 201));
    QCOMPARE(screen->cursorPos(), QPoint(300, 200));
    // The next tick captures at the cursor's own position.
    QTRY_COMPARE(form->Zoom->LastCursorPos(), QPoint(300, 200));

    form->ZoomButton->click();
    QVERIFY(!form->Zoom->Active());
    QCOMPARE(form->ZoomButton->text(), QStringLiteral("정지 (S)"));
    QCOMPARE(form->Zoom->CachedImage().pixelColor(80, 139), QColor(Qt::darkGreen));

    // Started again without moving the mouse: still a fresh capture.
    form->ZoomButton->click();
    QCOMPARE(form->ZoomButton->text(), QStringLiteral("동작 (S)"));
    QCOMPARE(form->Zoom->LastCursorPos(), QPoint(300, 201));
    QCOMPARE(form->Zoom->shownImage().pixelColor(80, 139), QColor(Qt::darkGreen));
}

void TestMagnifierControls::nudgeOnTheBottomRowShowsBlank() {
    form->ZoomButton->click();
    screen->setCursorPos({300, 599});
    form->Zoom->PaintNow();
    form->ZoomButton->click();
    QCOMPARE(form->Zoom->LastCursorPos(), QPoint(300, 599));

    // The move down cannot happen: the repaint finds the cursor unmoved and shows a blank area;
    // the move back leaves the cursor one pixel higher.
    QSignalSpy changed(form->Zoom, &Magnifier::OnContentsChanged);
    form->ZoomButton->click();
    QCOMPARE(changed.count(), 0);
    const QImage shown = form->Zoom->shownImage();
    QImage blank(shown.size(), QImage::Format_RGB32);
    blank.fill(form->Zoom->palette().color(form->Zoom->backgroundRole()));
    QCOMPARE(shown, blank);
    QCOMPARE(screen->cursorPos(), QPoint(300, 598));

    form->Zoom->PaintNow();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(form->Zoom->LastCursorPos(), QPoint(300, 598));
}

int main(int argc, char** argv) {
    QuilloApplication app(argc, argv);
    TestMagnifierControls test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_magnifiercontrols.moc"
