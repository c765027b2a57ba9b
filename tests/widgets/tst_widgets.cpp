// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ApplicationStyle.h"
#include "widgets/ArtworkPaths.h"
#include "widgets/BalloonHint.h"
#include "widgets/BalloonHintWindow.h"
#include "widgets/ColorPanel.h"
#include "widgets/DataGrid.h"
#include "widgets/FlatImageButton.h"
#include "widgets/HintPlacement.h"
#include "widgets/ImageSlider.h"
#include "widgets/ImageStrip.h"
#include "widgets/Led.h"
#include "widgets/MountGradient.h"
#include "widgets/SizeHandle.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace {

QRgb rgb(int r, int g, int b) {
    return qRgb(r, g, b);
}

// The mount colour of ring i of n between blue and aqua: only green moves.
QRgb blueToAqua(int i, int n) {
    // Rounds to the nearest: ring 10 of 20 gives 127.5 and so green 128. n must not be 0.
    return rgb(0, qRound(255.0 * i / n), 255);
}

// Paints the blue-to-aqua gradient into 'area' of an image filled with 'fill'. The default magenta
// has red in it and the ring colours have none, so a pixel the gradient left alone can be told
// from a painted one.
QImage mountImage(const QSize& size, const QRect& area, QColor fill = Qt::magenta) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(fill);
    QPainter p(&img);
    paintMountGradient(p, area, QColor(0, 0, 255), QColor(0, 255, 255));
    return img;
}

// Grabs the widget without needing it on the screen. The fixed format matters because QImage's
// comparison also fails on differing formats, and the expected images are RGB32.
QImage render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QPixmap solid(int w, int h, const QColor& c) {
    QPixmap pm(w, h);
    pm.fill(c);
    return pm;
}

// A knob image whose two halves and spare middle column are told apart by colour.
QPixmap knobImage(int w, int h, int half) {
    QPixmap pm(w, h);
    pm.fill(Qt::blue);
    QPainter p(&pm);
    // For the 45 x 8 knob with halves of 22, red takes columns 0 to 21, blue keeps column 22 and
    // green takes 23 to 44.
    p.fillRect(0, 0, half, h, Qt::red);
    p.fillRect(w - half, 0, half, h, Qt::green);
    return pm;
}

// Delivers the tooltip event at once, as if the pointer had rested at 'local', so the tests need
// not wait for the wake-up delay. The global position is derived from the local one, so the two
// agree.
void sendToolTip(QWidget* w, const QPoint& local) {
    QHelpEvent e(QEvent::ToolTip, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &e);
}

// One of our controls that the keyboard reaches, at its size in the program.
QWidget* makeControl(const QString& kind, QWidget* parent) {
    if (kind == QLatin1String("flat button")) {
        auto* button = new FlatImageButton(parent);
        button->setImage(solid(8, 8, Qt::blue));
        button->resize(18, 18);
        return button;
    }
    if (kind == QLatin1String("LED")) {
        auto* led = new Led(parent);
        led->resize(16, 16);
        return led;
    }
    if (kind == QLatin1String("slider")) {
        auto* slider = new ImageSlider(Qt::Horizontal, parent);
        slider->setRulerImage(solid(126, 3, Qt::gray));
        slider->setKnobImage(knobImage(45, 8, 22));
        // The maximum goes first, because setPosition() clamps to the maximum in force when it is
        // called.
        slider->setMaximum(400);
        slider->setPosition(200);
        slider->resize(400, 4);
        return slider;
    }
    if (kind == QLatin1String("size handle")) {
        auto* handle = new SizeHandle(parent);
        handle->resize(8, 8);
        return handle;
    }
    // Reached by "colour panel" and equally by a kind that matches none of the names above, so a
    // misspelt kind yields a panel. The parent owns the control in each case.
    auto* panel = new ColorPanel(parent);
    panel->resize(152, 162);
    return panel;
}

// Sends one key event straight to 'target', whether or not it has the focus. 'autoRepeat' marks
// the event as one that a held key generates.
void sendKey(QWidget* target, QEvent::Type type, int key, bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the test it is named after. The balloon controller installed at the start is shared
// by the tests; the widgets are built anew in each test or row.
class TestWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void mountSteps_data();
    void mountSteps();
    void mountRingsRunFromEdgeToCentre();
    void mountStaysInsideItsArea();
    void mountTinyAreas();
    void mountWidgetShowsTheGradient();
    void mountClippedMatchesWhole_data();
    void mountClippedMatchesWhole();
    void mountWidgetPaintedPiecewiseMatchesWholeGradient();
    void mountWidgetPreparedPartMatchesWholeGradient();

    void colorPanelStartsAtDefault();
    void colorPanelSwatchClickReportsOnlyChanges();
    void colorPanelPressAndReleaseOnDifferentSwatches();
    void colorPanelDefaultButton();
    void colorPanelCustomDialog();
    void colorPanelMarksSelection();
    void colorPanelButtonsCaptionsAndHints();
    void colorPanelCaptionsReadableInEveryState_data();
    void colorPanelCaptionsReadableInEveryState();

    void sliderKnobOffset_data();
    void sliderKnobOffset();
    void sliderSetPositionClampsSilently();
    void sliderDrawsKnobHalves();

    void ledClick();
    void ledShowsStateColour();

    void flatButtonClickAndTransparency();

    void ownControlsTakeTheFocusByTabOnly_data();
    void ownControlsTakeTheFocusByTabOnly();
    void sliderKeys_data();
    void sliderKeys();
    void spaceAndEnterClick_data();
    void spaceAndEnterClick();
    void sizeHandleArrowsStep();
    void colorPanelKeysPickColours();
    void gridTabWalksTheRowThenLeaves();

    void stripImages();
    void artworkSizes_data();
    void artworkSizes();

    void balloonWakeUpDelay();
    void balloonSplitLines_data();
    void balloonSplitLines();
    void balloonShowsAndHides();
    void hintPlacement_data();
    void hintPlacement();
    void balloonOpensOnTheScreenAtItsEdges_data();
    void balloonOpensOnTheScreenAtItsEdges();
    void balloonShortensLinesWiderThanTheScreen();
    void balloonUsesParentHintAndSkipsWidgetsWithout();
    void balloonFollowsHintChanges();
    void balloonSurvivesDestroyedWidgets();
};

// Runs once before the tests. The balloon tests take the controller from instance() without
// checking it, and balloonWakeUpDelay() expects the application's style to answer with the short
// delay already.
void TestWidgets::initTestCase() {
    BalloonHint::install(*qApp);
}

// Runs after each test function and data row, also when a check has failed and returned early, so
// an open balloon does not carry over into the next one.
void TestWidgets::cleanup() {
    if (BalloonHint* hint = BalloonHint::instance())
        hint->hideBalloon();
}

// --- mount gradient ----------------------------------------------------------------------------

void TestWidgets::mountSteps_data() {
    // The expected steps are half the shorter side, rounded down and capped at 100: 710 / 2 = 355
    // and 224 / 2 = 112 both give 100, 40 / 2 gives 20, 7 / 2 gives 3 and 1 / 2 gives 0.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("steps");
    QTest::newRow("main window") << QSize(950, 710) << 100;
    QTest::newRow("about box") << QSize(334, 224) << 100;
    QTest::newRow("narrow") << QSize(40, 300) << 20;
    QTest::newRow("flat") << QSize(300, 7) << 3;
    QTest::newRow("one pixel wide") << QSize(1, 50) << 0;
}

void TestWidgets::mountSteps() {
    QFETCH(QSize, size);
    QFETCH(int, steps);
    QCOMPARE(mountGradientSteps(size), steps);
}

void TestWidgets::mountRingsRunFromEdgeToCentre() {
    // 40 x 40 gives n = 20 and ring i starting exactly i pixels in from each side.
    const QImage img = mountImage(QSize(40, 40), QRect(0, 0, 40, 40));
    // Twenty steps make 21 rings, 0 to 20, the last of them in the end colour. The probes run
    // along row 20 and column 20, away from the rounded corners.
    for (int i = 0; i <= 20; ++i) {
        QCOMPARE(img.pixel(i, 20), blueToAqua(i, 20)); // left side of ring i
        // Holds for i = 0 to 18. At i = 19 the mirrored column would be 20, which already belongs
        // to ring 20.
        if (39 - i > 20) // right side, a column short; the centre column is the last ring's
            QCOMPARE(img.pixel(39 - i, 20), blueToAqua(i, 20));
        QCOMPARE(img.pixel(20, i), blueToAqua(i, 20)); // top
    }
    // rounded to the nearest, not truncated: 255 / 20 = 12.75
    QCOMPARE(qGreen(img.pixel(1, 20)), 13);
    QCOMPARE(img.pixel(20, 20), rgb(0, 255, 255));
    // the corners are rounded: ring 1's corner shows ring 0
    QCOMPARE(img.pixel(1, 1), rgb(0, 0, 255));
    QCOMPARE(img.pixel(39, 39), rgb(0, 0, 255));
}

// The area covers columns 10 to 49 and rows 5 to 44. The first four probes lie one pixel outside
// its left, right, top and bottom; the others check that the rings count from the area's own
// corner, so ring 2 starts at column 12 and the centre is (30, 25).
void TestWidgets::mountStaysInsideItsArea() {
    const QImage img = mountImage(QSize(70, 50), QRect(10, 5, 40, 40));
    const QRgb untouched = QColor(Qt::magenta).rgb();
    QCOMPARE(img.pixel(9, 25), untouched);
    QCOMPARE(img.pixel(50, 25), untouched);
    QCOMPARE(img.pixel(30, 4), untouched);
    QCOMPARE(img.pixel(30, 45), untouched);
    QCOMPARE(img.pixel(10, 25), rgb(0, 0, 255));
    QCOMPARE(img.pixel(12, 25), blueToAqua(2, 20));
    QCOMPARE(img.pixel(30, 25), rgb(0, 255, 255));
}

void TestWidgets::mountTinyAreas() {
    // n = 0: the start colour alone, no division by zero
    QImage img = mountImage(QSize(3, 6), QRect(1, 0, 1, 6));
    // The area is the single column 1. Half its width rounds down to 0 steps, and column 0 beside
    // it must keep the magenta.
    for (int y = 0; y < 6; ++y)
        QCOMPARE(img.pixel(1, y), rgb(0, 0, 255));
    QCOMPARE(img.pixel(0, 3), QColor(Qt::magenta).rgb());

    // n = 1 on 3 x 3: the innermost ring keeps one pixel, so the end colour shows
    img = mountImage(QSize(3, 3), QRect(0, 0, 3, 3));
    QCOMPARE(img.pixel(1, 1), rgb(0, 255, 255));
    QCOMPARE(img.pixel(0, 0), rgb(0, 0, 255));
    // Column 2 mirrors column 0 about the centre pixel, so the start colour shows on the right as
    // well.
    QCOMPARE(img.pixel(2, 1), rgb(0, 0, 255));

    // an empty area paints nothing
    img = mountImage(QSize(4, 4), QRect(1, 1, 0, 3));
    QCOMPARE(img.pixel(1, 1), QColor(Qt::magenta).rgb());
}

// The widget's colours are not set before the first comparison, so it also pins the defaults to
// blue and aqua, the colours that mountImage() uses.
void TestWidgets::mountWidgetShowsTheGradient() {
    MountGradient w;
    // The background must let mouse events through to what lies beneath it.
    QVERIFY(w.testAttribute(Qt::WA_TransparentForMouseEvents));
    w.resize(60, 44);
    QCOMPARE(render(w), mountImage(QSize(60, 44), QRect(0, 0, 60, 44)));

    // new colours and a new size replace the cached rendering
    w.setStartColor(Qt::black);
    // The first render has already filled any cache at 60 x 44 with the old colours; stale content
    // would show up in the second comparison.
    w.setEndColor(QColor(0, 0, 255));
    w.resize(30, 20);
    QImage expected(30, 20, QImage::Format_RGB32);
    QPainter p(&expected);
    paintMountGradient(p, expected.rect(), Qt::black, QColor(0, 0, 255));
    p.end();
    QCOMPARE(render(w), expected);
}

void TestWidgets::mountClippedMatchesWhole_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("clip");
    // The main window's background seen through its basic and expanded layouts, and clips that
    // hug the corner arcs of the inner rings or lie wholly inside the innermost ones.
    QTest::newRow("basic window") << QSize(950, 710) << QRect(200, 200, 564, 309);
    QTest::newRow("expanded window") << QSize(950, 710) << QRect(200, 200, 727, 428);
    QTest::newRow("near a corner arc") << QSize(950, 710) << QRect(300, 240, 40, 30);
    // Columns 470 to 479 and rows 350 to 359, next to the middle of the area at (475, 355), where
    // outer rings cannot show.
    QTest::newRow("centre") << QSize(950, 710) << QRect(470, 350, 10, 10);
    QTest::newRow("one pixel") << QSize(190, 140) << QRect(95, 70, 1, 1);
    QTest::newRow("whole area") << QSize(190, 140) << QRect(0, 0, 190, 140);
}

// Paints the same gradient once without and once with a clip on the painter. Just the clip's
// rectangle is compared, because the rest of the clipped image is still magenta.
void TestWidgets::mountClippedMatchesWhole() {
    QFETCH(QSize, size);
    QFETCH(QRect, clip);
    const QImage whole = mountImage(size, QRect(QPoint(0, 0), size));
    QImage clipped(size, QImage::Format_RGB32);
    clipped.fill(Qt::magenta);
    QPainter p(&clipped);
    // The clip is set on the painter while the area passed below stays whole, so the rings must
    // still be laid out for the full size and not for the clip.
    p.setClipRect(clip);
    paintMountGradient(p, clipped.rect(), QColor(0, 0, 255), QColor(0, 255, 255));
    p.end();
    QCOMPARE(clipped.copy(clip), whole.copy(clip));
}

void TestWidgets::mountWidgetPaintedPiecewiseMatchesWholeGradient() {
    // A background larger than its window is uncovered piece by piece as the window grows; each
    // piece, and the parts already shown, must be what one whole rendering gives.
    MountGradient w;
    w.resize(190, 140);
    const QImage whole = mountImage(w.size(), w.rect());
    QImage shown(w.size(), QImage::Format_RGB32);
    shown.fill(Qt::magenta);
    // The first three pieces join up to columns 40 to 189 and rows 40 to 139, like a window that
    // grows to the right and then downwards. The fourth lies inside the first and so repaints a
    // part already shown; the last adds the margins at the top and left.
    for (const QRect& piece : {QRect(40, 40, 120, 70), QRect(160, 40, 30, 100),
                               QRect(40, 110, 120, 30), QRect(50, 50, 10, 10), w.rect()}) {
        // The target offset equals the piece's corner, so a piece lands at its own coordinates in
        // 'shown' and can be compared in place.
        w.render(&shown, piece.topLeft(), QRegion(piece));
        QCOMPARE(shown.copy(piece), whole.copy(piece));
    }
}

void TestWidgets::mountWidgetPreparedPartMatchesWholeGradient() {
    // The part its window shows is rendered ahead on another thread; the paints show what one
    // whole rendering gives there and beyond, and new colours replace the prepared part.
    QWidget window;
    window.resize(100, 80);
    auto* w = new MountGradient(&window);
    // The 100 x 80 window shows the part of the widget that starts at (40, 30), which is the first
    // piece compared below. The geometry has to be set before prepareShownPart(), since the shown
    // part follows from it.
    w->setGeometry(-40, -30, 190, 140);
    w->prepareShownPart();
    const QImage whole = mountImage(w->size(), w->rect());
    QImage shown(w->size(), QImage::Format_RGB32);
    for (const QRect& piece : {QRect(40, 30, 100, 80), w->rect()}) {
        // Filled again for each piece, so pixels left from the first cannot pass for the second,
        // which covers the whole widget.
        shown.fill(Qt::magenta);
        w->render(&shown, piece.topLeft(), QRegion(piece));
        QCOMPARE(shown.copy(piece), whole.copy(piece));
    }

    // Prepares once more with the old colours and changes the start colour straight afterwards,
    // whether or not that rendering has finished. The result must show black at the edge and
    // nothing of the prepared blue.
    w->prepareShownPart();
    w->setStartColor(Qt::black);
    QImage expected(w->size(), QImage::Format_RGB32);
    QPainter p(&expected);
    paintMountGradient(p, expected.rect(), Qt::black, QColor(0, 255, 255));
    p.end();
    QCOMPARE(render(*w), expected);
}

// --- colour panel ------------------------------------------------------------------------------

void TestWidgets::colorPanelStartsAtDefault() {
    ColorPanel panel;
    QCOMPARE(panel.selectedColor(), DefaultColor);
    QCOMPARE(panel.sizeHint(), QSize(152, 162));

    const auto& colors = ColorPanel::standardColors();
    // A set drops duplicates, so a size of 40 means that 40 different colours are offered.
    QCOMPARE(std::set<ColorValue>(colors.begin(), colors.end()).size(), size_t(40));
    QCOMPARE(colors.front(), colorValueFromRgb(0, 0, 0));
    QCOMPARE(colors.back(), colorValueFromRgb(255, 255, 255));

    // every swatch fits in the panel, below the default button and above the custom one
    for (int i = 0; i < 40; ++i) {
        // Rectangles are asked for by index from 0 to 39, the same index that standardColors()
        // uses.
        const QRect r = ColorPanel::swatchRect(i);
        QVERIFY(QRect(0, 0, 152, 162).contains(r));
        QVERIFY(!r.intersects(panel.defaultColorButton()->geometry()));
        QVERIFY(!r.intersects(panel.customColorButton()->geometry()));
    }
}

void TestWidgets::colorPanelSwatchClickReportsOnlyChanges() {
    ColorPanel panel;
    panel.resize(152, 162);
    QSignalSpy spy(&panel, &ColorPanel::colorChanged);
    const auto& colors = ColorPanel::standardColors();
    // The grid has eight colours to a row, so index 13 is the sixth swatch of the second row (8 +
    // 5).
    const int blue = 13;
    QCOMPARE(colors[blue], colorValueFromRgb(0, 0, 255));

    QTest::mouseClick(&panel, Qt::LeftButton, {}, ColorPanel::swatchRect(blue).center());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<ColorValue>(), colors[blue]);
    QCOMPARE(panel.selectedColor(), colors[blue]);

    // The second click hits the swatch that is already selected, so the count stays at 1.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, ColorPanel::swatchRect(blue).center());
    QCOMPARE(spy.count(), 1);

    // black is a colour of its own, not the default colour that draws black
    QTest::mouseClick(&panel, Qt::LeftButton, {}, ColorPanel::swatchRect(0).center());
    // The panel compares colour values, not how they look: black counts as a change from blue and
    // is reported as the plain RGB value, while DefaultColor is a value apart.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<ColorValue>(), colorValueFromRgb(0, 0, 0));

    // other buttons and the space between the parts select nothing
    QTest::mouseClick(&panel, Qt::RightButton, {}, ColorPanel::swatchRect(5).center());
    // The point lies two pixels from the right edge of the 152 wide panel, beside the swatches.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(150, 80));
    QCOMPARE(spy.count(), 2);
}

// A swatch is chosen by a press and a release on the same one. Sliding from swatch 3 to its
// neighbour 4 must choose neither, so that a press can still be taken back.
void TestWidgets::colorPanelPressAndReleaseOnDifferentSwatches() {
    ColorPanel panel;
    panel.resize(152, 162);
    QSignalSpy spy(&panel, &ColorPanel::colorChanged);
    QTest::mousePress(&panel, Qt::LeftButton, {}, ColorPanel::swatchRect(3).center());
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, ColorPanel::swatchRect(4).center());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(panel.selectedColor(), DefaultColor);
}

void TestWidgets::colorPanelDefaultButton() {
    ColorPanel panel;
    QSignalSpy spy(&panel, &ColorPanel::colorChanged);
    QTest::mouseClick(panel.defaultColorButton(), Qt::LeftButton);
    QCOMPARE(spy.count(), 0); // already the default

    // Setting the colour from code emits colorChanged as well, unlike ImageSlider::setPosition(),
    // which is silent. Callers that set the colour in answer to the signal stop after one round,
    // because an unchanged colour is not reported.
    panel.setSelectedColor(colorValueFromRgb(1, 2, 3));
    QCOMPARE(spy.count(), 1);
    QTest::mouseClick(panel.defaultColorButton(), Qt::LeftButton);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<ColorValue>(), DefaultColor);
    QCOMPARE(panel.selectedColor(), DefaultColor);
}

void TestWidgets::colorPanelCustomDialog() {
    ColorPanel panel;
    QSignalSpy spy(&panel, &ColorPanel::colorChanged);
    // The hook below captures this by reference, so assigning a new answer later changes what the
    // next click gets. An empty optional stands for a cancelled dialog.
    std::optional<QColor> answer = QColor(10, 20, 30);
    QColor askedWith;
    QWidget* askedBy = nullptr;
    int asked = 0;
    // Takes the place of the real colour dialog, which would wait for a user. It records what the
    // panel passes in and counts the calls.
    panel.setColorDialogHook([&](QColor initial, QWidget* parent) {
        ++asked;
        askedWith = initial;
        askedBy = parent;
        return answer;
    });

    QTest::mouseClick(panel.customColorButton(), Qt::LeftButton);
    QCOMPARE(asked, 1);
    QCOMPARE(askedWith, QColor(0, 0, 0)); // the default colour starts the dialog at black
    QCOMPARE(askedBy, &panel);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(panel.selectedColor(), colorValueFromRgb(10, 20, 30));

    // confirming the colour already selected is no change
    QTest::mouseClick(panel.customColorButton(), Qt::LeftButton);
    // The dialog now starts at the colour picked before, which shows that the panel hands over its
    // current selection. The answer is the same colour, so no second signal follows.
    QCOMPARE(askedWith, QColor(10, 20, 30));
    QCOMPARE(spy.count(), 1);

    // cancelling changes nothing
    answer = std::nullopt;
    QTest::mouseClick(panel.customColorButton(), Qt::LeftButton);
    // The hook ran at each of the three clicks, though just the first one changed the colour.
    QCOMPARE(asked, 3);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(panel.selectedColor(), colorValueFromRgb(10, 20, 30));
}

void TestWidgets::colorPanelMarksSelection() {
    ColorPanel panel;
    panel.resize(152, 162);
    const QRgb mark = panel.palette().color(QPalette::HighlightedText).rgb();
    const QRgb plain = panel.palette().color(QPalette::Highlight).rgb();
    // If the palette gave both roles the same colour, the marks below could not be told from
    // unmarked swatches.
    QVERIFY(mark != plain);
    // Renders the panel afresh at each call and looks at the top left pixel of the swatch's
    // rectangle, where the selection mark is drawn in the HighlightedText colour.
    const auto markedAt = [&](int swatch) {
        return render(panel).pixel(ColorPanel::swatchRect(swatch).topLeft()) == mark;
    };
    QVERIFY(!markedAt(9));
    panel.setSelectedColor(ColorPanel::standardColors()[9]);
    QVERIFY(markedAt(9));
    panel.setSelectedColor(ColorPanel::standardColors()[10]);
    // Selecting another swatch must also remove the old mark, not just add the new one.
    QVERIFY(!markedAt(9));
    QVERIFY(markedAt(10));
}

void TestWidgets::colorPanelButtonsCaptionsAndHints() {
    ColorPanel panel;
    QCOMPARE(panel.defaultColorButton()->text(), QStringLiteral("기본 색"));
    QCOMPARE(panel.defaultColorButton()->toolTip(), QStringLiteral("검정"));
    QCOMPARE(panel.customColorButton()->text(), QStringLiteral("사용자 지정 색"));
    QCOMPARE(panel.customColorButton()->toolTip(), QStringLiteral("지정된 색"));
    QCOMPARE(panel.defaultColorButton()->font().pixelSize(), 11);
    QCOMPARE(panel.customColorButton()->font().pixelSize(), 11);
    // The panel has no hint of its own. A parent's hint is shown for children without one, and one
    // here would also appear over the swatches.
    QVERIFY(panel.toolTip().isEmpty());
}

// WCAG's contrast ratio of two colours, 1 to 21.
double contrastRatio(QRgb a, QRgb b) {
    // Relative luminance: the sRGB channels are made linear and then weighted, green the most and
    // blue the least.
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black on
    // white gives (1 + 0.05) / (0 + 0.05) = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void TestWidgets::colorPanelCaptionsReadableInEveryState_data() {
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("state");
    // Two buttons in four states make eight rows.
    for (const bool custom : {false, true}) {
        for (const char* state : {"normal", "hover", "pressed", "focus"}) {
            const QByteArray name = QByteArray(custom ? "사용자 지정 색, " : "기본 색, ") + state;
            QTest::newRow(name.constData()) << custom << QString::fromLatin1(state);
        }
    }
}

// Puts one button into one state, grabs the caption as the panel shows it and measures the
// contrast between its letters and its ground. It works from pixels, so it holds for whatever
// colours the style picks for a state.
void TestWidgets::colorPanelCaptionsReadableInEveryState() {
    QFETCH(bool, custom);
    QFETCH(QString, state);
    ColorPanel panel;
    panel.resize(152, 162);
    panel.show();
    // A widget gets the keyboard focus only in an active window, so the focus row depends on this
    // wait.
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    QToolButton* button = custom ? panel.customColorButton() : panel.defaultColorButton();
    // Activating the window may have given the focus to one of the panel's controls. Without
    // clearing it the other states could be measured with a focus frame.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    // The states are set directly on the button, without moving the mouse pointer, so the result
    // does not depend on where the pointer happens to be.
    if (state == QLatin1String("hover"))
        button->setAttribute(Qt::WA_UnderMouse, true);
    else if (state == QLatin1String("pressed"))
        button->setDown(true);
    else if (state == QLatin1String("focus"))
        button->setFocus(Qt::TabFocusReason);
    // Checks the set-up: the button has the focus in the focus row and in no other.
    QCOMPARE(button->hasFocus(), state == QLatin1String("focus"));

    // The caption, right of the colour chip, as the panel shows it: its most frequent colour
    // is the ground, its pixel farthest from that the letters.
    const QRect caption = button->geometry().adjusted(20, 4, -4, -4);
    // Grabbed from the panel and not from the button, so that the panel's own background is
    // included where the button leaves it visible.
    const QImage shown = panel.grab(caption).toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ++counts[shown.pixel(x, y)];
    // The ground fills more of the caption than the letters do, so the colour counted most often
    // is taken as the ground.
    const QRgb ground =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    // Starts at 1, the lowest ratio there is. The best pixel decides, because smoothed letter
    // edges blend into the ground and would pull an average down.
    double best = 1;
    for (const auto& [colour, count] : counts)
        best = std::max(best, contrastRatio(colour, ground));
    QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("letters %1:1 against their ground %2")
                                         .arg(best, 0, 'f', 2)
                                         .arg(QColor(ground).name())));
}

// --- image slider ------------------------------------------------------------------------------

void TestWidgets::sliderKnobOffset_data() {
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("offset");
    // The expected offset is position x (track - 22) / maximum, rounded, where 22 is the knob's
    // length. The track is 400 or 220 long here, so the knob travels 378 or 198 pixels: 200 x 378
    // / 400 = 189 and 110 x 198 / 220 = 99.
    const QSize x(400, 4), y(4, 220);
    QTest::newRow("x full") << Qt::Horizontal << x << 400 << 400 << 378;
    QTest::newRow("x half") << Qt::Horizontal << x << 400 << 200 << 189;
    QTest::newRow("x one") << Qt::Horizontal << x << 400 << 1 << 1; // 0.945 rounds up
    QTest::newRow("x nought") << Qt::Horizontal << x << 400 << 0 << 0;
    QTest::newRow("x 301") << Qt::Horizontal << x << 400 << 301 << 284; // 284.445
    QTest::newRow("y full") << Qt::Vertical << y << 220 << 220 << 198;
    QTest::newRow("y half") << Qt::Vertical << y << 220 << 110 << 99;
    QTest::newRow("y 5") << Qt::Vertical << y << 220 << 5 << 5; // 4.5 rounds up
    // The height of 122 leaves 100 pixels of travel, so position 50 of 100 gives 50. Taking the
    // width of 400 by mistake would give 189.
    QTest::newRow("y track is the height") << Qt::Vertical << QSize(400, 122) << 100 << 50 << 50;
    // With a maximum of 0 there is nothing to divide by, and the knob stays at the start.
    QTest::newRow("maximum 0") << Qt::Horizontal << x << 0 << 0 << 0;
    // The travel would be 10 - 22 = -12; the offset must stay at 0 and not turn negative.
    QTest::newRow("shorter than the knob") << Qt::Horizontal << QSize(10, 4) << 10 << 10 << 0;
}

void TestWidgets::sliderKnobOffset() {
    QFETCH(Qt::Orientation, orientation);
    QFETCH(QSize, size);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(int, offset);
    ImageSlider s(orientation);
    s.resize(size);
    // Set before the position, which would otherwise be clamped to the maximum in force before.
    s.setMaximum(maximum);
    s.setPosition(position);
    QCOMPARE(s.knobOffset(), offset);
}

// Values outside 0 to the maximum are pulled to the nearer end, whether the position or the
// maximum changes. The spy watches from the start, so its final count covers the calls from code
// as well as the click.
void TestWidgets::sliderSetPositionClampsSilently() {
    ImageSlider s;
    QSignalSpy spy(&s, &ImageSlider::changed);
    s.setMaximum(400);
    s.setPosition(400);
    QCOMPARE(s.position(), 400);
    s.setPosition(401);
    QCOMPARE(s.position(), 400);
    s.setPosition(-5);
    QCOMPARE(s.position(), 0);
    s.setPosition(250);
    s.setMaximum(220); // a lower maximum pulls the position down
    QCOMPARE(s.position(), 220);
    // A negative maximum counts as 0, and the position of 220 follows it down, which keeps 0 <=
    // position <= maximum.
    s.setMaximum(-1);
    QCOMPARE(s.maximum(), 0);
    QCOMPARE(s.position(), 0);

    // neither pressing nor releasing reports anything yet
    s.resize(400, 4);
    // Sends a press and a release with no move between them.
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(200, 2));
    QCOMPARE(spy.count(), 0);
}

void TestWidgets::sliderDrawsKnobHalves() {
    ImageSlider s(Qt::Horizontal);
    s.resize(400, 4);
    s.setRulerImage(solid(126, 3, Qt::gray));
    s.setKnobImage(knobImage(45, 8, 22));
    s.setMaximum(400);
    s.setPosition(200);
    // Half of the 378 pixels of travel, so 189. The knob then covers columns 189 to 210, and
    // columns 188 and 211 must show the ruler.
    const int at = s.knobOffset();
    const QRgb grey = QColor(Qt::gray).rgb();

    QImage img = render(s);
    QCOMPARE(img.pixel(at - 1, 1), grey);
    QCOMPARE(img.pixel(at, 1), QColor(Qt::red).rgb());
    QCOMPARE(img.pixel(at + 21, 1), QColor(Qt::red).rgb());
    // Just one half of the knob image is drawn at a time: neither its spare blue column nor its
    // green half may follow the red one.
    QCOMPARE(img.pixel(at + 22, 1), grey);
    QCOMPARE(img.pixel(0, 3), grey); // the ruler is stretched over the whole widget
    QCOMPARE(img.pixel(399, 0), grey);

    // The press is at column 10, well off the knob at 189. It switches the knob to its green half
    // and leaves it where it is.
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(10, 2));
    img = render(s);
    QCOMPARE(img.pixel(at, 1), QColor(Qt::green).rgb());
    QCOMPARE(img.pixel(at + 21, 1), QColor(Qt::green).rgb());
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(10, 2));
    QCOMPARE(render(s).pixel(at, 1), QColor(Qt::red).rgb());

    // vertical: the halves are still left and right, the knob runs down the track
    ImageSlider v(Qt::Vertical);
    // At the maximum the offset is 220 - 22 = 198, so the knob fills rows 198 to 219, the last on
    // the widget. The red half of the 8 wide image is 4 columns, as wide as the widget.
    v.resize(4, 220);
    v.setRulerImage(solid(3, 126, Qt::gray));
    v.setKnobImage(knobImage(8, 22, 4));
    v.setMaximum(220);
    v.setPosition(220);
    img = render(v);
    QCOMPARE(img.pixel(2, 197), grey);
    QCOMPARE(img.pixel(2, 198), QColor(Qt::red).rgb());
    QCOMPARE(img.pixel(2, 219), QColor(Qt::red).rgb());
}

// --- LED and flat button -----------------------------------------------------------------------

void TestWidgets::ledClick() {
    Led led;
    led.resize(16, 16);
    QSignalSpy spy(&led, &Led::clicked);
    QTest::mouseClick(&led, Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(led.isActive(), false); // the click handler decides, the LED does not toggle

    // Neither a right click nor a left press that is let go at column 30, outside the 16 wide LED,
    // may add to the count.
    QTest::mouseClick(&led, Qt::RightButton, {}, QPoint(8, 8));
    QTest::mousePress(&led, Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseRelease(&led, Qt::LeftButton, {}, QPoint(30, 8)); // let go outside
    QCOMPARE(spy.count(), 1);
}

void TestWidgets::ledShowsStateColour() {
    Led led;
    led.resize(16, 16);
    QCOMPARE(led.onColor(), QColor(0, 0, 255));
    QCOMPARE(led.offColor(), QColor(0, 255, 0));
    // Renders anew at each call and reads one pixel near the middle. The checks use limits and not
    // exact colours, which leaves room for shading on the LED.
    const auto centre = [&] { return QColor(render(led).pixel(8, 9)); };

    led.setActive(true);
    QVERIFY(led.isActive());
    QVERIFY(centre().blue() > 200 && centre().green() < 100);
    led.setActive(false);
    QVERIFY(centre().green() > 200 && centre().blue() < 100);
    // The LED is off at this point, so the new colour must show without another call to
    // setActive().
    led.setOffColor(QColor(255, 0, 0));
    QVERIFY(centre().red() > 200 && centre().green() < 100);
}

void TestWidgets::flatButtonClickAndTransparency() {
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette pal;
    // Red behind the button lets the test see where the button paints and where the parent shows
    // through.
    pal.setColor(QPalette::Window, Qt::red);
    parent.setPalette(pal);
    parent.resize(40, 40);
    auto* b = new FlatImageButton(&parent);
    b->setGeometry(10, 10, 18, 18);
    b->setImage(solid(4, 4, Qt::blue));

    const QImage img = render(parent);
    // Window pixel (11, 11) is the button's own (1, 1), well outside the centred image.
    QCOMPARE(img.pixel(11, 11), QColor(Qt::red).rgb());          // no background of its own
    QCOMPARE(img.pixel(10 + 7, 10 + 7), QColor(Qt::blue).rgb()); // centred: columns 7..10
    QCOMPARE(img.pixel(10 + 10, 10 + 10), QColor(Qt::blue).rgb());
    // Button column 11 is the first one right of the image, so the parent's red shows there again.
    QCOMPARE(img.pixel(10 + 11, 10 + 7), QColor(Qt::red).rgb());

    QSignalSpy spy(b, &FlatImageButton::clicked);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(9, 9));
    QCOMPARE(spy.count(), 1);
}

// --- keyboard ----------------------------------------------------------------------------------

void TestWidgets::ownControlsTakeTheFocusByTabOnly_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"flat button", "LED", "slider", "size handle", "colour panel"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// A click leaves the focus where it is; Tab brings it, and a frame shows it until it moves on.
void TestWidgets::ownControlsTakeTheFocusByTabOnly() {
    QFETCH(QString, kind);
    QWidget window;
    // Created before the control, which puts it just ahead in the tab order, so a single Tab leads
    // from this button to the control.
    auto* other = new QPushButton(QStringLiteral("other"), &window);
    other->setGeometry(0, 0, 60, 20);
    QWidget* control = makeControl(kind, &window);
    control->move(0, 30);
    window.resize(420, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());

    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    QVERIFY(other->hasFocus());
    // Taken after the click, because a click may change how a control looks, for example by
    // selecting a swatch in the colour panel. The focus frame should be the only difference left.
    const QImage plain = render(*control);

    sendKey(other, QEvent::KeyPress, Qt::Key_Tab);
    QVERIFY(control->hasFocus());
    QVERIFY2(render(*control) != plain, "no focus frame");
    other->setFocus(Qt::TabFocusReason);
    QVERIFY(other->hasFocus());
    // Once the focus has moved on, the frame must be gone without a trace.
    QCOMPARE(render(*control), plain);
}

void TestWidgets::sliderKeys_data() {
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("position");
    // An arrow key moves by 1 and a page key by 10. Along the vertical track Up and Page Up lower
    // the position, since the knob runs downwards from 0.
    const Qt::Orientation x = Qt::Horizontal, y = Qt::Vertical;
    // Towards the maximum: Right, and Up along a horizontal track, Down along a vertical one.
    QTest::newRow("x right") << x << 200 << int(Qt::Key_Right) << 201;
    QTest::newRow("x left") << x << 200 << int(Qt::Key_Left) << 199;
    QTest::newRow("x up") << x << 200 << int(Qt::Key_Up) << 201;
    QTest::newRow("x down") << x << 200 << int(Qt::Key_Down) << 199;
    QTest::newRow("x page up") << x << 200 << int(Qt::Key_PageUp) << 210;
    QTest::newRow("x page down") << x << 200 << int(Qt::Key_PageDown) << 190;
    QTest::newRow("y down") << y << 100 << int(Qt::Key_Down) << 101;
    QTest::newRow("y up") << y << 100 << int(Qt::Key_Up) << 99;
    QTest::newRow("y right") << y << 100 << int(Qt::Key_Right) << 101;
    QTest::newRow("y page down") << y << 100 << int(Qt::Key_PageDown) << 110;
    QTest::newRow("y page up") << y << 100 << int(Qt::Key_PageUp) << 90;
    QTest::newRow("home") << x << 200 << int(Qt::Key_Home) << 0;
    QTest::newRow("end") << y << 100 << int(Qt::Key_End) << 220;
    // 5 - 10 would be -5, so the move is cut short at 0.
    QTest::newRow("page down stops at 0") << x << 5 << int(Qt::Key_PageDown) << 0;
    // No move, no report.
    QTest::newRow("right at the maximum") << x << 400 << int(Qt::Key_Right) << 400;
    QTest::newRow("left at 0") << x << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("another key") << x << 200 << int(Qt::Key_A) << 200;
}

// The keys move the knob as the user's own change: reported when the position moves.
void TestWidgets::sliderKeys() {
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, position);
    ImageSlider s(orientation);
    // Gives the tracks of the program's two sliders, with maxima of 400 and 220 as the rows
    // assume.
    s.resize(orientation == Qt::Horizontal ? QSize(400, 4) : QSize(4, 220));
    s.setMaximum(orientation == Qt::Horizontal ? 400 : 220);
    s.setPosition(start);
    // Attached after the set-up, so just the key's own effect is counted.
    QSignalSpy changed(&s, &ImageSlider::changed);
    // Built here and not through sendKey(), because the test reads back afterwards whether the
    // slider accepted the event.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&s, &press);
    QCOMPARE(s.position(), position);
    QCOMPARE(changed.count(), position == start ? 0 : 1);
    // A key the slider knows is accepted even at the end of the track, where nothing moves. Other
    // keys are left for the parent to handle.
    QCOMPARE(press.isAccepted(), key != Qt::Key_A);
}

void TestWidgets::spaceAndEnterClick_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<int>("clicks");
    // Two controls with six rows each; a 'repeats' of 3 stands for a key held down.
    for (const char* kind : {"flat button", "LED"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::addRow("%s, space", kind) << k << int(Qt::Key_Space) << 0 << 1;
        QTest::addRow("%s, return", kind) << k << int(Qt::Key_Return) << 0 << 1;
        QTest::addRow("%s, keypad enter", kind) << k << int(Qt::Key_Enter) << 0 << 1;
        QTest::addRow("%s, space held", kind) << k << int(Qt::Key_Space) << 3 << 1;
        QTest::addRow("%s, return held", kind) << k << int(Qt::Key_Return) << 3 << 1;
        QTest::addRow("%s, another key", kind) << k << int(Qt::Key_X) << 0 << 0;
    }
}

// Space and Enter click at their release, once however long they are held.
void TestWidgets::spaceAndEnterClick() {
    QFETCH(QString, kind);
    QFETCH(int, key);
    QFETCH(int, repeats);
    QFETCH(int, clicks);
    QWidget window;
    QWidget* control = makeControl(kind, &window);
    std::unique_ptr<QSignalSpy> spy;
    // The two classes have their own clicked signals, so the spy is made for the class at hand.
    // The cast in the other branch is valid because the rows name just the flat button and the
    // LED.
    if (auto* button = qobject_cast<FlatImageButton*>(control))
        spy = std::make_unique<QSignalSpy>(button, &FlatImageButton::clicked);
    else
        spy = std::make_unique<QSignalSpy>(static_cast<Led*>(control), &Led::clicked);
    sendKey(control, QEvent::KeyPress, key);
    // A held key arrives as pairs of release and press marked as auto-repeat. A control that
    // ignored the mark would click at each of these releases: four times in all with three repeats
    // and the real release.
    for (int i = 0; i < repeats; ++i) {
        sendKey(control, QEvent::KeyRelease, key, true);
        sendKey(control, QEvent::KeyPress, key, true);
    }
    // No click so far, neither from the first press nor from the repeats.
    QCOMPARE(spy->count(), 0);
    sendKey(control, QEvent::KeyRelease, key);
    QCOMPARE(spy->count(), clicks);
}

void TestWidgets::sizeHandleArrowsStep() {
    SizeHandle handle;
    QSignalSpy steps(&handle, &SizeHandle::stepped);
    for (const int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_A})
        sendKey(&handle, QEvent::KeyPress, key);
    // Five keys were sent; the letter A is no step.
    QCOMPARE(steps.count(), 4);
    // In the order the keys were sent above. y grows downwards, so Up is -1.
    const QList<QPoint> expected = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(steps.at(i).at(0).toPoint(), expected[i]);
}

// In the grid the arrows pick the neighbouring colour, within the grid's edges; Space picks the
// colour the frame is on. The keys start at the selected colour.
void TestWidgets::colorPanelKeysPickColours() {
    ColorPanel panel;
    panel.resize(152, 162);
    const auto& colors = ColorPanel::standardColors();
    // Eight swatches to a row put index 16 at 2 x 8.
    panel.setSelectedColor(colors[16]); // first of the third row
    panel.show();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    panel.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(panel.hasFocus());
    QCOMPARE(panel.keyboardSwatch(), 16);
    QSignalSpy changed(&panel, &ColorPanel::colorChanged);
    QSignalSpy moved(&panel, &ColorPanel::keyboardSwatchChanged);

    // Sends one key and checks which swatch the keyboard frame is on afterwards.
    const auto press = [&](int key, int swatch) {
        sendKey(&panel, QEvent::KeyPress, key);
        QCOMPARE(panel.keyboardSwatch(), swatch);
    };
    press(Qt::Key_Left, 16); // the grid's left edge
    QCOMPARE(changed.count(), 0);
    press(Qt::Key_Right, 17);
    QCOMPARE(panel.selectedColor(), colors[17]);
    // One row up is eight indices less: 17 - 8 = 9.
    press(Qt::Key_Up, 9);
    // Down leads from 9 to 17, 25 and 33. A fourth step would reach 41, past the last index of 39,
    // so the frame stays on 33.
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Down, std::min(17 + 8 * i, 33));
    QCOMPARE(panel.selectedColor(), colors[33]);
    // The five changes are 17, 9, 17, 25 and 33; the first Left and the last Down moved nothing
    // and so reported nothing.
    QCOMPARE(changed.count(), 5); // the last Down met the grid's bottom edge
    QCOMPARE(moved.count(), 5);

    QTest::mouseClick(panel.defaultColorButton(), Qt::LeftButton);
    QCOMPARE(panel.selectedColor(), DefaultColor);
    // Choosing the default colour leaves the keyboard frame on swatch 33, so Space selects that
    // swatch again.
    sendKey(&panel, QEvent::KeyPress, Qt::Key_Space);
    QCOMPARE(panel.selectedColor(), colors[33]);
}

// Tab moves along the current row's columns and then on to the next control, Shift+Tab back.
void TestWidgets::gridTabWalksTheRowThenLeaves() {
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* grid = new DataGrid(&window);
    auto* after = new QPushButton(QStringLiteral("after"), &window);
    before->setGeometry(0, 0, 60, 20);
    grid->setGeometry(0, 30, 300, 100);
    after->setGeometry(0, 140, 60, 20);
    // Two rows of three columns. Starting in the second row leaves a row above, so Shift+Tab at
    // column 0 would have somewhere to go if it wrapped to the previous row.
    QStandardItemModel model(2, 3);
    grid->setModel(&model);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    grid->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(grid->hasFocus());
    grid->setCurrentIndex(model.index(1, 0));

    const auto tab = [](bool forward) {
        // Qt reports Shift+Tab as its own key, Key_Backtab, together with the Shift modifier.
        QKeyEvent event(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        // Goes to whichever widget has the focus at that moment, so the same helper also works
        // once the grid has been left.
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    };
    tab(true);
    QCOMPARE(grid->currentIndex(), model.index(1, 1));
    tab(true);
    QCOMPARE(grid->currentIndex(), model.index(1, 2));
    QVERIFY(grid->hasFocus());
    tab(true);
    QVERIFY(after->hasFocus());
    // Leaving the grid keeps its current cell, and that is where Shift+Tab comes back to below.
    QCOMPARE(grid->currentIndex(), model.index(1, 2));

    tab(false);
    QVERIFY(grid->hasFocus());
    // Two steps back from column 2 to column 0; the next one leaves the grid for the button before
    // it.
    tab(false);
    tab(false);
    QCOMPARE(grid->currentIndex(), model.index(1, 0));
    tab(false);
    QVERIFY(before->hasFocus());
}

// --- artwork -----------------------------------------------------------------------------------

void TestWidgets::stripImages() {
    // Fixes the number of images: callers pick them by index, so the valid range is 0 to 13.
    QCOMPARE(ImageStrip::count(), 14);
    QImage previous;
    for (int i = 0; i < ImageStrip::count(); ++i) {
        const QImage img = ImageStrip::image(i).toImage();
        QCOMPARE(img.size(), QSize(16, 16));
        QVERIFY(img.hasAlphaChannel());
        // Compares an image with the one just before it; the first is compared with a null image.
        QVERIFY2(img != previous, qPrintable(QStringLiteral("image %1 repeats").arg(i)));
        previous = img;
    }
    // the spinner's corners are see-through, so it sits on any background
    QCOMPARE(qAlpha(ImageStrip::image(0).toImage().pixel(0, 0)), 0);
    // The indices just outside the range, -1 and 14, give a null pixmap.
    QVERIFY(ImageStrip::image(-1).isNull());
    QVERIFY(ImageStrip::image(14).isNull());
}

void TestWidgets::artworkSizes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("help") << Artwork::HelpGlyphPath << QSize(12, 12);
    QTest::newRow("x ruler") << Artwork::SliderXRulerPath << QSize(126, 3);
    // The knob length of 22 in the slider tests comes from these images: 45 columns are two halves
    // of 22 and a spare one, and the vertical knob is 22 rows high.
    QTest::newRow("x knob") << Artwork::SliderXKnobPath << QSize(45, 8);
    QTest::newRow("y ruler") << Artwork::SliderYRulerPath << QSize(3, 126);
    QTest::newRow("y knob") << Artwork::SliderYKnobPath << QSize(8, 22);
    QTest::newRow("icon") << Artwork::AppIconPath << QSize(64, 64);
}

void TestWidgets::artworkSizes() {
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // Called before the image is read from its path. An image that cannot be loaded has size 0 x 0
    // and fails the comparison.
    Artwork::ensureLoaded();
    QCOMPARE(QImage(path).size(), size);

    // A count of exactly 1 asks that a size is there and that it was not added twice.
    const QIcon icon = Artwork::applicationIcon();
    for (int s : {16, 32, 48, 64, 128, 256})
        QCOMPARE(icon.availableSizes().count(QSize(s, s)), 1);
}

// --- balloon hints -----------------------------------------------------------------------------

void TestWidgets::balloonWakeUpDelay() {
    ApplicationStyle style;
    QCOMPARE(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 100);
    // the installed style answers for the whole application, other hints as before
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 100);
    // Other hints must come through from the base style unchanged.
    QCOMPARE(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay),
             style.baseStyle()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay));
    // A second install hands back the existing controller and does not make another.
    QCOMPARE(BalloonHint::install(*qApp), BalloonHint::instance());
}

void TestWidgets::balloonSplitLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one") << "Ctrl+B" << QStringList{"Ctrl+B"};
    QTest::newRow("crlf") << "Ctrl+O\r\n마우스 오른쪽: 열기 / 설정"
                          << QStringList{"Ctrl+O", "마우스 오른쪽: 열기 / 설정"};
    QTest::newRow("lf and cr") << "a\nb\rc" << QStringList{"a", "b", "c"};
    // Each \r\n counts as one break, which leaves one empty line between a and b. Breaking at each
    // character would give three empty lines.
    QTest::newRow("empty line kept") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
}

void TestWidgets::balloonSplitLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(BalloonHintWindow::splitLines(text), lines);
}

void TestWidgets::balloonShowsAndHides() {
    BalloonHint* hint = BalloonHint::instance();
    QWidget window;
    window.resize(200, 100);
    auto* w = new QWidget(&window);
    w->setGeometry(10, 10, 50, 30);
    w->setToolTip(QStringLiteral("Ctrl+M\r\n최소: Ctrl+1"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QPoint local(5, 5);
    sendToolTip(w, local);
    BalloonHintWindow* balloon = hint->visibleBalloon();
    QVERIFY(balloon);
    // Qt's own tooltip must stay away, or two hints would show for the same event.
    QVERIFY(!QToolTip::isVisible());
    QCOMPARE(balloon->lines(), (QStringList{"Ctrl+M", "최소: Ctrl+1"}));
    QCOMPARE(hint->target(), w);
    // right of and below the cursor
    QCOMPARE(balloon->pos() + balloon->tipOffset(),
             w->mapToGlobal(local) + HintPlacement::kBelowRightOffset);

    // Leaving the widget closes the balloon. The parts below open it again and check that a key
    // press and a mouse click close it too.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    QVERIFY(!hint->visibleBalloon());

    sendToolTip(w, local);
    QVERIFY(hint->visibleBalloon());
    QTest::keyClick(&window, Qt::Key_A);
    QVERIFY(!hint->visibleBalloon());

    sendToolTip(w, local);
    // The click, like the key before it, goes to the window and not to the hinted widget, which
    // ends at column 59. Input elsewhere closes the balloon as well.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(150, 50));
    QVERIFY(!hint->visibleBalloon());
}

void TestWidgets::hintPlacement_data() {
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("above");
    QTest::addColumn<bool>("left");
    const QRect screen(0, 0, 1280, 1024);
    // The pointing corner lies 10 pixels in from the side edge; a balloon of 100 x 40.
    const QSize balloon(100, 40);
    // The pointing corner sits 2 right of the pointer and 18 below it. With the corner 10 in from
    // the side, the balloon starts at 500 + 2 - 10 = 492 and 500 + 18 = 518.
    QTest::newRow("room everywhere: right, below")
        << QPoint(500, 500) << balloon << screen << QRect(492, 518, 100, 40) << false << false;
    // Below, the balloon would end at 1000 + 18 + 40 = 1058, past 1024. Above, it fills rows 959
    // to 998.
    QTest::newRow("bottom edge: above")
        << QPoint(500, 1000) << balloon << screen << QRect(492, 959, 100, 40) << true << false;
    // 966 + 18 + 40 = 1024 fits exactly, so the limit itself still counts as room.
    QTest::newRow("just room below")
        << QPoint(500, 966) << balloon << screen << QRect(492, 984, 100, 40) << false << false;
    // To the right it would run from 1242 to 1342, past 1280, so it goes left and covers columns
    // 1159 to 1258.
    QTest::newRow("right edge: left")
        << QPoint(1250, 500) << balloon << screen << QRect(1159, 518, 100, 40) << false << true;
    QTest::newRow("tray at the bottom right: above and left")
        << QPoint(1270, 1015) << QSize(300, 30) << screen << QRect(979, 984, 300, 30) << true
        << true;
    // Left of the pointer it would start at 1185 and end at 1285, so it is moved back by 5 to
    // 1180.
    QTest::newRow("right at the right edge: left, pushed onto the screen")
        << QPoint(1276, 500) << balloon << screen << QRect(1180, 518, 100, 40) << false << true;
    // There is no room below, and directly above the pointer it would still overlap the panel. It
    // is moved up to end at the area's edge: 956 + 40 = 996.
    QTest::newRow("over a bottom panel outside the available area: above it")
        << QPoint(1000, 1010) << balloon << QRect(0, 0, 1280, 996) << QRect(992, 956, 100, 40)
        << true << false;
    QTest::newRow("second screen below a top panel")
        << QPoint(1300, 30) << balloon << QRect(1280, 28, 1024, 740) << QRect(1292, 48, 100, 40)
        << false << false;
    // The natural start would be 1270 - 8 = 1262, on the neighbouring screen, so it is moved to
    // the area's left edge at 1280.
    QTest::newRow("pointer left of the area: right, pushed onto it")
        << QPoint(1270, 10) << balloon << QRect(1280, 0, 1024, 768) << QRect(1280, 28, 100, 40)
        << false << false;
    // With no room on either side the balloon keeps to below and is moved up to 1024 - 1000 = 24,
    // over the pointer's row.
    QTest::newRow("too tall for either side: kept on the screen")
        << QPoint(500, 500) << QSize(100, 1000) << screen << QRect(492, 24, 100, 1000) << false
        << false;
    QTest::newRow("wider than the screen: from its left edge")
        << QPoint(500, 500) << QSize(1500, 40) << screen << QRect(0, 518, 1500, 40) << false
        << false;
}

void TestWidgets::hintPlacement() {
    QFETCH(QPoint, pointer);
    QFETCH(QSize, size);
    QFETCH(QRect, available);
    QFETCH(QRect, geometry);
    QFETCH(bool, above);
    QFETCH(bool, left);
    // The last argument is the distance of the pointing corner from the side edge, the 10 that the
    // rows are worked out with.
    const HintPlacement placed = HintPlacement::place(pointer, size, available, 10);
    QCOMPARE(placed.geometry, geometry);
    QCOMPARE(placed.above, above);
    QCOMPARE(placed.leftOfPointer, left);
    // A balloon larger than the area cannot lie inside it, as in the 1500 wide row, so containment
    // is asked only where the size fits.
    if (size.width() <= available.width() && size.height() <= available.height())
        QVERIFY(available.contains(placed.geometry));
}

void TestWidgets::balloonOpensOnTheScreenAtItsEdges_data() {
    QTest::addColumn<QPoint>("fromCorner"); // the pointer, from the screen's bottom-right corner
    QTest::addColumn<bool>("above");
    QTest::addColumn<bool>("left");
    QTest::newRow("bottom edge") << QPoint(-400, -5) << true << false;
    QTest::newRow("right edge") << QPoint(-20, -400) << false << true;
    QTest::newRow("bottom-right corner") << QPoint(-20, -3) << true << true;
}

void TestWidgets::balloonOpensOnTheScreenAtItsEdges() {
    QFETCH(QPoint, fromCorner);
    QFETCH(bool, above);
    QFETCH(bool, left);
    BalloonHint* hint = BalloonHint::instance();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // The window fills the available area, so a pointer anywhere near the screen's edges is still
    // over the widget with the hint.
    window.setGeometry(available);
    window.setToolTip(QStringLiteral("Ctrl+M\r\n최소: Ctrl+1\r\n기본: Ctrl+2\r\n확대: Ctrl+3"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The offsets are negative and count from the last pixel inside the area, so the pointer stays
    // on the screen.
    const QPoint pointer = available.bottomRight() + fromCorner;
    sendToolTip(&window, window.mapFromGlobal(pointer));
    BalloonHintWindow* balloon = hint->visibleBalloon();
    QVERIFY(balloon);
    QVERIFY2(available.contains(balloon->geometry()), "the balloon lies wholly on the screen");
    QCOMPARE(balloon->isAbovePointer(), above);
    QCOMPARE(balloon->isLeftOfPointer(), left);
    // Its pointer still points at the mouse pointer, from the side it lies on, and the body does
    // not cover the hot spot.
    const QPoint tip = balloon->pos() + balloon->tipOffset();
    // The offsets are stored as positive distances, so for a balloon above or to the left the
    // tip's difference from the pointer is their negative.
    QCOMPARE(tip.y() - pointer.y(),
             above ? -HintPlacement::kAboveLeftOffset.y() : HintPlacement::kBelowRightOffset.y());
    QCOMPARE(tip.x() - pointer.x(),
             left ? -HintPlacement::kAboveLeftOffset.x() : HintPlacement::kBelowRightOffset.x());
    QVERIFY(!balloon->geometry().contains(pointer));
    // The mask, the balloon's drawn shape, holds the pointer at that corner: the row next to its
    // tip, and not the far corner of the window.
    QVERIFY(balloon->mask().contains(balloon->tipOffset() + QPoint(0, above ? -1 : 1)));
    // The corner diagonally across from the tip: bottom right for a balloon below and to the
    // right, top left for one above and to the left.
    QVERIFY(!balloon->mask().contains(
        QPoint(left ? 0 : balloon->width() - 1, above ? 0 : balloon->height() - 1)));
}

void TestWidgets::balloonShortensLinesWiderThanTheScreen() {
    BalloonHint* hint = BalloonHint::instance();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(200, 100);
    // Forty repeats of a folder name between a known start and a known end make the line far wider
    // than a screen and let the test see which part was cut.
    const QString longPath = QStringLiteral("Quillo - /home/user/") +
                             QStringLiteral("아주 긴 폴더 이름/").repeated(40) +
                             QStringLiteral("고양이.bmp (400×220)");
    window.setToolTip(longPath);
    window.show();
    sendToolTip(&window, QPoint(5, 5));
    BalloonHintWindow* balloon = hint->visibleBalloon();
    QVERIFY(balloon);
    // lines() keeps the full text of the hint, while shownLines() gives what is drawn after
    // shortening.
    QCOMPARE(balloon->lines(), QStringList{longPath});
    // value(0) gives an empty string if there is no line, so the checks below fail without reading
    // out of range.
    const QString shown = balloon->shownLines().value(0);
    QVERIFY2(shown.size() < longPath.size(), qPrintable(shown));
    // Shortened in the middle: the program's name first, the picture's size last.
    QVERIFY(shown.startsWith(QStringLiteral("Quillo - /home")));
    QVERIFY(shown.endsWith(QStringLiteral(".bmp (400×220)")));
    QVERIFY(available.contains(balloon->geometry()));
}

void TestWidgets::balloonUsesParentHintAndSkipsWidgetsWithout() {
    BalloonHint* hint = BalloonHint::instance();
    QWidget window;
    window.resize(200, 100);
    auto* combo = new QWidget(&window);
    combo->setGeometry(0, 0, 100, 50);
    combo->setToolTip(QStringLiteral("선 굵기: Ctrl+W"));
    auto* inner = new QWidget(combo); // like a combo box's line edit
    inner->setGeometry(2, 2, 60, 20);
    auto* plain = new QWidget(&window);
    plain->setGeometry(100, 0, 100, 50);
    window.show();

    // The event goes to the inner widget, which has no hint. The search moves up to its parent,
    // and that parent becomes the target.
    sendToolTip(inner, QPoint(3, 3));
    QVERIFY(hint->visibleBalloon());
    QCOMPARE(hint->visibleBalloon()->lines(), QStringList{"선 굵기: Ctrl+W"});
    QCOMPARE(hint->target(), combo);

    // Closed first, so that the check below tests that no balloon opens and not whether an old one
    // closes.
    hint->hideBalloon();
    // Neither this widget nor the window above it has a hint, so the search ends with nothing to
    // show.
    sendToolTip(plain, QPoint(3, 3));
    QVERIFY(!hint->visibleBalloon());
}

void TestWidgets::balloonFollowsHintChanges() {
    BalloonHint* hint = BalloonHint::instance();
    QWidget window;
    window.resize(200, 100);
    window.setToolTip(QStringLiteral("넓이: 400"));
    window.show();
    sendToolTip(&window, QPoint(5, 5));
    QVERIFY(hint->visibleBalloon());

    // An open balloon takes over the new text without another tooltip event; an empty text closes
    // it.
    window.setToolTip(QStringLiteral("넓이: 300"));
    QCOMPARE(hint->visibleBalloon()->lines(), QStringList{"넓이: 300"});
    window.setToolTip(QString());
    QVERIFY(!hint->visibleBalloon());
}

void TestWidgets::balloonSurvivesDestroyedWidgets() {
    BalloonHint* hint = BalloonHint::instance();
    // Held by a smart pointer so that the window can be destroyed in the middle of the test.
    auto window = std::make_unique<QWidget>();
    window->resize(200, 100);
    auto* w = new QWidget(window.get());
    w->setGeometry(0, 0, 50, 50);
    w->setToolTip(QStringLiteral("About: Ctrl+A"));
    window->show();

    sendToolTip(w, QPoint(5, 5));
    QVERIFY(hint->visibleBalloon());
    // The hinted widget goes while its window stays. The balloon must close and target() must
    // become null instead of keeping a pointer to the deleted widget.
    delete w;
    QVERIFY(!hint->visibleBalloon());
    QVERIFY(!hint->target());

    // the balloon belongs to the window and goes with it
    window->setToolTip(QStringLiteral("x"));
    sendToolTip(window.get(), QPoint(5, 5));
    QVERIFY(hint->visibleBalloon());
    // Here the target is the window itself, so widget, window and balloon go together; the
    // controller outlives them and must report no balloon.
    window.reset();
    QVERIFY(!hint->visibleBalloon());

    // and a later hint in another window still shows
    QWidget other;
    other.setToolTip(QStringLiteral("y"));
    other.show();
    sendToolTip(&other, QPoint(5, 5));
    QVERIFY(hint->visibleBalloon());
}

// Creates the QApplication that widgets need before the first of them is built, then runs the
// slots of the class.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
