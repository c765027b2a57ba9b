#include "app/Application.h"
#include "app/MainWindow.h"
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
    std::unique_ptr<MainWindow> form;
    ImageScreenSource* screen = nullptr;
};

void TestMagnifierControls::init() {
    form = std::make_unique<MainWindow>();
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    auto source = std::make_unique<ImageScreenSource>(image);
    screen = source.get();
    form->m_magnifier->setScreenSource(std::move(source));
    screen->setCursorPos({300, 200});
}

void TestMagnifierControls::cleanup() {
    form.reset();
}

void TestMagnifierControls::startState() {
    QVERIFY(!form->m_magnifier->Active());
    QCOMPARE(form->m_magnifier->ZoomLevel(), 50);
    QCOMPARE(form->m_magnifier->Delay(), 100u);
    QVERIFY(form->m_magnifier->CacheOnDeactivate());
    QVERIFY(!form->m_magnifier->Crosshair());
    QCOMPARE(form->m_magnifier->CrosshairColor(), QColor(Qt::black));
    QCOMPARE(form->m_magnifier->CrosshairSize(), 20);
    QVERIFY(!form->m_magnifier->CrossHairPicture().hasGraphic());
    QCOMPARE(form->m_magnifier->geometry(), QRect(565, 0, 161, 278));
    QCOMPARE(form->m_magnifierButton->text(), QStringLiteral("동작 (S)"));
    QCOMPARE(form->m_zoomBox->count(), 15);
    QTest::qWait(250);
    QCOMPARE(screen->grabCount(), 0);
}

void TestMagnifierControls::listChoiceSetsPercentage() {
    form->m_zoomBox->setFocus();
    // Down from "200" is "250": level 40.
    QTest::keyClick(form->m_zoomBox, Qt::Key_Down);
    QCOMPARE(form->m_zoomBox->currentText(), QStringLiteral("250"));
    QCOMPARE(form->m_magnifier->ZoomLevel(), 40);
    QTest::keyClick(form->m_zoomBox, Qt::Key_End);
    QCOMPARE(form->m_magnifier->ZoomLevel(), 10);
    QTest::keyClick(form->m_zoomBox, Qt::Key_Home);
    QCOMPARE(form->m_magnifier->ZoomLevel(), 1000);
}

void TestMagnifierControls::buttonStartsWithFreshCaptureAndStops() {
    QSignalSpy changed(form->m_magnifier, &Magnifier::OnContentsChanged);
    form->m_magnifierButton->click();
    QVERIFY(form->m_magnifier->Active());
    QCOMPARE(form->m_magnifierButton->text(), QStringLiteral("동작 (S)"));
    // The nudge's repaint captured one pixel lower; the cursor is back where it was.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(form->m_magnifier->LastCursorPos(), QPoint(300, 201));
    QCOMPARE(screen->cursorPos(), QPoint(300, 200));
    // The next tick captures at the cursor's own position.
    QTRY_COMPARE(form->m_magnifier->LastCursorPos(), QPoint(300, 200));

    form->m_magnifierButton->click();
    QVERIFY(!form->m_magnifier->Active());
    QCOMPARE(form->m_magnifierButton->text(), QStringLiteral("정지 (S)"));
    QCOMPARE(form->m_magnifier->CachedImage().pixelColor(80, 139), QColor(Qt::darkGreen));

    // Started again without moving the mouse: still a fresh capture.
    form->m_magnifierButton->click();
    QCOMPARE(form->m_magnifierButton->text(), QStringLiteral("동작 (S)"));
    QCOMPARE(form->m_magnifier->LastCursorPos(), QPoint(300, 201));
    QCOMPARE(form->m_magnifier->shownImage().pixelColor(80, 139), QColor(Qt::darkGreen));
}

void TestMagnifierControls::nudgeOnTheBottomRowShowsBlank() {
    form->m_magnifierButton->click();
    screen->setCursorPos({300, 599});
    form->m_magnifier->PaintNow();
    form->m_magnifierButton->click();
    QCOMPARE(form->m_magnifier->LastCursorPos(), QPoint(300, 599));

    // The move down cannot happen: the repaint finds the cursor unmoved and shows a blank area;
    // the move back leaves the cursor one pixel higher.
    QSignalSpy changed(form->m_magnifier, &Magnifier::OnContentsChanged);
    form->m_magnifierButton->click();
    QCOMPARE(changed.count(), 0);
    const QImage shown = form->m_magnifier->shownImage();
    QImage blank(shown.size(), QImage::Format_RGB32);
    blank.fill(form->m_magnifier->palette().color(form->m_magnifier->backgroundRole()));
    QCOMPARE(shown, blank);
    QCOMPARE(screen->cursorPos(), QPoint(300, 598));

    form->m_magnifier->PaintNow();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(form->m_magnifier->LastCursorPos(), QPoint(300, 598));
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestMagnifierControls test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_magnifiercontrols.moc"
