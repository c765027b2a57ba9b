// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"
#include "app/MainWindow.h"
#include "document/CanvasDocument.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/TestServices.h"
#include "tools/StrokeController.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"
#include "widgets/ColorPanel.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>
#include <set>

namespace {

// Four colours that tell who painted a pixel: grey is the untouched background, black the default
// pen, white the interior of ellipses and rectangles, and red a colour chosen in the panel.
const QColor Grey(200, 200, 200);
const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);

} // namespace

// Draws with synthetic mouse events on the overlay of a real window and reads the result back from
// the document as pixels. A test picks tool, pen and brush through the window's own controls, then
// presses, moves and releases. Three images matter: picture() holds what is committed,
// canvasImage() adds the preview of a running stroke, and restorePoint() holds the state before
// the press. Each test starts from a plain grey picture of 400 by 220, the size of the canvas.
class TestDrawingTools : public QObject, MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void shapes_data();
    void shapes();
    void previewNeverReachesThePicture();
    void previewAndCommitDrawTheSameFlatEllipse_data();
    void previewAndCommitDrawTheSameFlatEllipse();
    void rightButtonEllipseHasNoPreview();
    void fillVanishesWhenTheMouseMoves();
    void strokeLeavingTheCanvasIsClippedAndCommitted();
    void restoreBringsBackTheSnapshot();
    void hatchesPaintOnlyTheirLines_data();
    void hatchesPaintOnlyTheirLines();
    void penWidthBox_data();
    void penWidthBox();
    void hugeWidthDrawsPromptly();
    void defaultColourDrawsBlack();
    void chosenColourReachesPenAndFills();
    void strokesOnAPastedPaletteImageKeepTheirColour_data();
    void strokesOnAPastedPaletteImageKeepTheirColour();
    void clickGivesTheCanvasTheFocus();

private:
    // The conversion to RGB32 lets tests compare pixels and whole images whatever format the
    // document holds. Each call fetches the picture as it is now, so a result kept from before a
    // stroke does not show that stroke. Loops over many pixels take it once instead of calling
    // at() for each.
    QImage picture() const {
        return ui().document()->picture().bitmap().convertToFormat(QImage::Format_RGB32);
    }
    QColor at(int x, int y) const { return picture().pixelColor(x, y); }
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons);
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        send(QEvent::MouseButtonPress, p, b, b);
    }
    // A move names no button of its own; the button that is down goes into the held set. Tests of
    // the right button must pass it here as well as to press() and release().
    void move(QPoint p, Qt::MouseButtons held = Qt::LeftButton) {
        send(QEvent::MouseMove, p, Qt::NoButton, held);
    }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        send(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
    // Goes by way of the midpoint, so a stroke sees at least two moves, and moves to the end
    // before releasing there. Since it always moves, it does not suit the fill tool, whose fill a
    // move undoes; those tests call press() and release() themselves.
    void drag(QPoint from, QPoint to) {
        press(from);
        move((from + to) / 2);
        move(to);
        release(to);
    }
    // Checking a radio button unchecks the others of its group, so the previous tool needs no
    // reset.
    void selectTool(QRadioButton* button) { button->setChecked(true); }
};

void TestDrawingTools::init() {
    QVERIFY(openWindow());
    QImage background(400, 220, QImage::Format_RGB32);
    background.fill(Grey);
    ui().document()->setPicture(background);
}

void TestDrawingTools::cleanup() {
    closeWindow();
}

void TestDrawingTools::send(QEvent::Type type, QPoint p, Qt::MouseButton button,
                            Qt::MouseButtons buttons) {
    // The overlay's local coordinates serve as canvas pixels, so a point in a test is the pixel it
    // expects to change. Points beyond the overlay are delivered too.
    QMouseEvent event(type, QPointF(p), QPointF(ui().overlay()->mapToGlobal(p)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(ui().overlay(), &event);
}

// Tool, pen style and brush are indexes: the tool into the array in shapes(), the other two into
// the window's combo boxes. In these rows pen style 0 is solid, 5 draws no outline and 6 keeps the
// outline inside the box; brush 0 is solid, 1 hollow, 2 and 6 are hatches. The points and colours
// lists go together by index and must be equally long.
void TestDrawingTools::shapes_data() {
    QTest::addColumn<int>("tool"); // 0 line, 1 ellipse, 2 rectangle, 3 colour rectangle
    QTest::addColumn<int>("penStyle");
    QTest::addColumn<int>("brush");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<QColor>>("colours");

    const QPoint a(10, 10), b(30, 20);
    // The box is half open: a drag from (10, 10) to (30, 20) paints columns 10 to 29 and rows 10
    // to 19, so (29, 19) is the black corner and (30, 20) stays grey.
    QTest::newRow("rectangle solid")
        << 2 << 0 << 0 << "1" << a << b
        << QList<QPoint>{{10, 10}, {29, 19}, {30, 20}, {20, 15}, {9, 10}}
        << QList<QColor>{Black, Black, Grey, White, Grey};
    // The same box from the opposite corner must give the same pixels, with no shift by one.
    QTest::newRow("rectangle dragged backwards")
        << 2 << 0 << 0 << "1" << b << a << QList<QPoint>{{10, 10}, {29, 19}, {30, 20}, {20, 15}}
        << QList<QColor>{Black, Black, Grey, White};
    QTest::newRow("rectangle hollow")
        << 2 << 0 << 1 << "1" << a << b << QList<QPoint>{{10, 10}, {20, 15}}
        << QList<QColor>{Black, Grey};
    QTest::newRow("rectangle without pen")
        << 2 << 5 << 0 << "1" << a << b << QList<QPoint>{{10, 10}, {29, 19}, {30, 20}}
        << QList<QColor>{White, White, Grey};
    // A pen of 9 centred on the edge at 20 covers columns 16 to 24: 17 and 23 are black, and 26 is
    // already interior.
    QTest::newRow("rectangle width 9 centred on the edge")
        << 2 << 0 << 0 << "9" << QPoint(20, 20) << QPoint(60, 50)
        << QList<QPoint>{{17, 35}, {23, 35}, {26, 35}} << QList<QColor>{Black, Black, White};
    // The same pen kept inside the box covers columns 20 to 28. Column 17 stays grey, 29 is
    // interior, and on the right the outline ends at 59, the last column of the box.
    QTest::newRow("rectangle width 9 inside frame")
        << 2 << 6 << 0 << "9" << QPoint(20, 20) << QPoint(60, 50)
        << QList<QPoint>{{17, 35}, {20, 35}, {28, 35}, {29, 35}, {59, 35}}
        << QList<QColor>{Grey, Black, Black, White, Black};
    QTest::newRow("ellipse solid") << 1 << 0 << 0 << "1" << QPoint(10, 10) << QPoint(51, 31)
                                   << QList<QPoint>{{10, 10}, {30, 20}, {50, 30}, {51, 31}}
                                   << QList<QColor>{Grey, White, Grey, Grey};
    // The drag box's right column and bottom row lie outside the ellipse.
    QTest::newRow("ellipse stops short of the right and bottom edges")
        << 1 << 0 << 0 << "1" << QPoint(10, 10) << QPoint(51, 31)
        << QList<QPoint>{{50, 20}, {51, 20}, {30, 30}, {30, 31}}
        << QList<QColor>{Black, Grey, Black, Grey};
    // Hatches paint only their lines, in the interior's white, and leave the grey between them.
    // Qt's hatches repeat every 8 pixels from the canvas origin: rows 11, 19, 27, columns 20, 28.
    QTest::newRow("ellipse hatched interior")
        << 1 << 5 << 6 << "1" << QPoint(10, 10) << QPoint(51, 31)
        << QList<QPoint>{{30, 19}, {28, 23}, {30, 22}, {12, 11}, {10, 10}}
        << QList<QColor>{White, White, Grey, Grey, Grey};
    // Horizontal lines only: (28, 22) stays grey although a cross hatch would paint column 28. The
    // outline is drawn in full on both sides, at columns 10 and 39, also on rows between the
    // lines.
    QTest::newRow("rectangle hatched interior")
        << 2 << 0 << 2 << "1" << QPoint(10, 10) << QPoint(40, 30)
        << QList<QPoint>{{20, 11}, {20, 19}, {20, 20}, {28, 22}, {39, 19}, {40, 19}, {10, 22}}
        << QList<QColor>{White, White, Grey, Grey, Black, Grey, Black};
    // The pen width of 9 must have no effect: an outline that wide would reach (9, 9).
    QTest::newRow("colour rectangle")
        << 3 << 0 << 0 << "9" << b << a << QList<QPoint>{{10, 10}, {29, 19}, {30, 20}, {9, 9}}
        << QList<QColor>{Red, Red, Grey, Grey};
    QTest::newRow("colour rectangle hollow paints nothing")
        << 3 << 0 << 1 << "1" << a << b << QList<QPoint>{{10, 10}, {20, 15}}
        << QList<QColor>{Grey, Grey};
    QTest::newRow("line width 1 stops short of its end")
        << 0 << 0 << 0 << "1" << QPoint(10, 10) << QPoint(20, 10)
        << QList<QPoint>{{10, 10}, {15, 10}, {19, 10}, {20, 10}, {15, 11}}
        << QList<QColor>{Black, Black, Black, Grey, Grey};
    // A pen of 9 around row 40 covers rows 36 to 44, and 46 is clear of it.
    QTest::newRow("line width 9") << 0 << 0 << 0 << "9" << QPoint(10, 40) << QPoint(60, 40)
                                  << QList<QPoint>{{30, 36}, {30, 44}, {30, 46}}
                                  << QList<QColor>{Black, Black, Grey};
    QTest::newRow("line without pen") << 0 << 5 << 0 << "1" << QPoint(10, 10) << QPoint(20, 10)
                                      << QList<QPoint>{{15, 10}} << QList<QColor>{Grey};
}

void TestDrawingTools::shapes() {
    QFETCH(int, tool);
    QFETCH(int, penStyle);
    QFETCH(int, brush);
    QFETCH(QString, width);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QColor>, colours);

    // The order must match the tool numbers in the rows of shapes_data().
    QRadioButton* tools[] = {ui().lineToolButton(), ui().ellipseToolButton(),
                             ui().rectangleToolButton(), ui().colorRectangleToolButton()};
    selectTool(tools[tool]);
    ui().penStyleBox()->setCurrentIndex(penStyle);
    ui().brushPatternBox()->setCurrentIndex(brush);
    ui().penWidthBox()->setEditText(width);
    ui().colorPanel()->setSelectedColor(colorValueFromRgb(255, 0, 0));
    ui().colorPanel()->setSelectedColor(DefaultColor); // the pen stays black; fills read red below
    // Of these four tools only the colour rectangle is expected to fill with the chosen colour, so
    // red is selected again for it alone.
    if (tool == 3)
        ui().colorPanel()->setSelectedColor(colorValueFromRgb(255, 0, 0));

    drag(from, to);
    const QImage shown = picture();
    for (qsizetype i = 0; i < points.size(); ++i)
        QVERIFY2(shown.pixelColor(points[i]) == colours[i],
                 qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                .arg(points[i].x())
                                .arg(points[i].y())
                                .arg(shown.pixelColor(points[i]).name(), colours[i].name())));
    // The release must also drop the preview, or it would go on covering the committed picture.
    QVERIFY(ui().document()->strokePreview().isNull());
}

void TestDrawingTools::previewNeverReachesThePicture() {
    selectTool(ui().rectangleToolButton());
    press({10, 10});
    move({50, 40});
    QVERIFY(!ui().document()->strokePreview().isNull());
    QCOMPARE(at(10, 10), Grey); // the picture holds the snapshot
    QCOMPARE(ui().document()->canvasImage().pixelColor(10, 10),
             Black); // the canvas shows the preview
    move({30, 20});
    // (49, 39) was the corner of the first preview, from (10, 10) to (50, 40). Each preview has to
    // start from the snapshot; drawing onto the previous one would leave this corner black.
    QCOMPARE(ui().document()->canvasImage().pixelColor(49, 39),
             Grey); // the earlier preview is gone
    QCOMPARE(ui().document()->canvasImage().pixelColor(29, 19), Black);
    release({30, 20});
    QCOMPARE(at(29, 19), Black);
    QCOMPARE(at(49, 39), Grey);
    // The snapshot of the press is what undo restores.
    QCOMPARE(ui().document()->restorePoint().pixelColor(29, 19), Grey);
}

void TestDrawingTools::previewAndCommitDrawTheSameFlatEllipse_data() {
    QTest::addColumn<int>("penStyle");
    QTest::addColumn<QString>("width");
    QTest::newRow("solid width 1") << 0 << "1";
    QTest::newRow("inside frame width 5") << 6 << "5";
}

// The preview shows exactly the pixels the release commits, all of them inside the dragged box.
void TestDrawingTools::previewAndCommitDrawTheSameFlatEllipse() {
    QFETCH(int, penStyle);
    QFETCH(QString, width);
    selectTool(ui().ellipseToolButton());
    ui().penStyleBox()->setCurrentIndex(penStyle);
    ui().penWidthBox()->setEditText(width);
    press({20, 100});
    move({380, 110});
    // Taken before the release, because afterwards the preview is gone and there is nothing left
    // to compare the commit with.
    const QImage preview = ui().document()->canvasImage().convertToFormat(QImage::Format_RGB32);
    release({380, 110});
    QCOMPARE(picture(), preview);
    // Columns 20 to 379 and rows 100 to 109, as the end point (380, 110) is excluded. An ellipse
    // 360 wide and 10 high is flat enough for a rounding error of one row to show.
    const QRect box(20, 100, 360, 10);
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 400; ++x)
            if (!box.contains(x, y) && preview.pixelColor(x, y) != Grey)
                QFAIL(qPrintable(QStringLiteral("(%1, %2) lies outside the box").arg(x).arg(y)));
    // The four extremes: leftmost and rightmost column, top and bottom row. Together with the
    // check above they show that the ellipse fills its box exactly.
    QCOMPARE(at(20, 105), Black);
    QCOMPARE(at(379, 104), Black);
    QCOMPARE(at(200, 100), Black);
    QCOMPARE(at(200, 109), Black);
}

void TestDrawingTools::rightButtonEllipseHasNoPreview() {
    selectTool(ui().ellipseToolButton());
    press({10, 10}, Qt::RightButton);
    move({51, 31}, Qt::RightButton);
    // With the right button the ellipse appears only at the release, so nothing may be previewed
    // while it is held.
    QVERIFY(ui().document()->strokePreview().isNull());
    release({51, 31}, Qt::RightButton);
    QCOMPARE(at(30, 10), Black); // top of the ellipse
    QCOMPARE(at(30, 20), White);
}

void TestDrawingTools::fillVanishesWhenTheMouseMoves() {
    selectTool(ui().fillToolButton());
    press({5, 5});
    release({5, 5});
    // The far corner from the press, which shows that the fill covers the whole canvas.
    QCOMPARE(at(399, 219), Black); // the default colour fills black

    ui().document()->setPicture(QImage(picture()).copy());
    // The first fill left the picture black, where another black fill could not be seen. Grey
    // makes it visible again.
    ui().document()->drawOnPicture([](QPainter& p) { p.fillRect(0, 0, 400, 220, Grey); });
    press({5, 5});
    // One pixel of movement between press and release is enough to withdraw the fill.
    move({6, 6});
    release({6, 6});
    QCOMPARE(at(399, 219), Grey);
}

// No tool is chosen, so the window's initial one draws, following the moves. The segment from
// (380, 100) to (420, 100) crosses the right edge and keeps row 100 black up to column 399. A
// straight line from press to release would pass (390, 100) two to three pixels lower.
void TestDrawingTools::strokeLeavingTheCanvasIsClippedAndCommitted() {
    press({380, 100});
    move({420, 100});
    move({500, 130});
    release({500, 130});
    QCOMPARE(ui().document()->picture().size(), QSize(400, 220));
    QCOMPARE(at(390, 100), Black);
    QCOMPARE(at(399, 100), Black);
}

void TestDrawingTools::restoreBringsBackTheSnapshot() {
    selectTool(ui().rectangleToolButton());
    drag({10, 10}, {30, 20});
    QCOMPARE(at(10, 10), Black);
    ui().trigger("restoreAction");
    QCOMPARE(at(10, 10), Grey);
    // Picture and canvas surface are separate images, and the restore has to reach both.
    QCOMPARE(ui().document()->canvasSurface().pixelColor(10, 10), Grey);
}

void TestDrawingTools::hatchesPaintOnlyTheirLines_data() {
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QPoint>("step"); // moving along a line by this step stays on the line
    QTest::newRow("horizontal ▤") << 2 << QPoint(1, 0);
    QTest::newRow("vertical ▥") << 3 << QPoint(0, 1);
    QTest::newRow("falling ▧") << 4 << QPoint(1, 1);
    QTest::newRow("rising ▨") << 5 << QPoint(1, -1);
    // A cross has lines in two directions, which one step cannot follow. The zero step turns that
    // check off, here and for the diagonal cross.
    QTest::newRow("cross ▦") << 6 << QPoint(0, 0);
    QTest::newRow("diagonal cross ▩") << 7 << QPoint(0, 0);
}

void TestDrawingTools::hatchesPaintOnlyTheirLines() {
    QFETCH(int, pattern);
    QFETCH(QPoint, step);
    selectTool(ui().fillToolButton());
    ui().brushPatternBox()->setCurrentIndex(pattern);
    ui().colorPanel()->setSelectedColor(colorValueFromRgb(255, 0, 0));
    press({5, 5});
    release({5, 5});
    const QImage shown = picture();
    int red = 0, grey = 0;
    // 40 by 40 pixels hold five repeats of the 8 pixel pattern each way. The margin keeps a step
    // from the border, to 60 or 19, inside the picture.
    for (int y = 20; y < 60; ++y)
        for (int x = 20; x < 60; ++x) {
            const QColor c = shown.pixelColor(x, y);
            // A third colour would mean that the gaps are filled or that the lines are smoothed.
            QVERIFY(c == Red || c == Grey);
            c == Red ? ++red : ++grey;
            if (c == Red && !step.isNull())
                QCOMPARE(shown.pixelColor(QPoint(x, y) + step), Red);
        }
    QVERIFY(red > 0);
    // Even the densest patterns leave most of the ground bare: a cross paints 8 + 8 - 1 = 15
    // pixels of each 8 by 8 tile and leaves 49.
    QVERIFY(grey > red);
}

// Each row starts from width 5. Text that is no number is replaced by the last valid width, so
// "9a" typed key by key first sets 9 and then falls back to 9, while pasted "abc" falls back to 5.
// A negative number leaves the width alone but stays in the box, which is why width and text are
// separate columns.
void TestDrawingTools::penWidthBox_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("pasted"); // pasted in one piece, or typed key by key
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("typed number") << "12" << false << 12 << "12";
    QTest::newRow("a letter brings back the previous width") << "9a" << false << 9 << "9";
    QTest::newRow("pasted letters") << "abc" << true << 5 << "5";
    QTest::newRow("emptied") << "" << true << 5 << "5";
    QTest::newRow("lone minus") << "-" << false << 5 << "5";
    QTest::newRow("pasted negative is ignored") << "-7" << true << 5 << "-7";
    QTest::newRow("zero") << "0" << true << 0 << "0";
    QTest::newRow("no upper limit") << "100000" << true << 100000 << "100000";
}

void TestDrawingTools::penWidthBox() {
    QFETCH(QString, input);
    QFETCH(bool, pasted);
    QFETCH(int, width);
    QFETCH(QString, text);
    ui().penWidthBox()->setCurrentIndex(4); // "5"
    // Makes sure the starting width has reached the pen; otherwise the rows that expect 5 would
    // prove nothing.
    QCOMPARE(ui().strokes()->pen().penWidth, 5);
    QLineEdit* edit = ui().penWidthBox()->lineEdit();
    // With everything selected, the input replaces the old text. Inserting an empty string then
    // clears the box, which is the "emptied" row.
    edit->selectAll();
    if (pasted)
        edit->insert(input);
    else
        QTest::keyClicks(edit, input);
    QCOMPARE(ui().strokes()->pen().penWidth, width);
    QCOMPARE(ui().penWidthBox()->currentText(), text);
}

void TestDrawingTools::hugeWidthDrawsPromptly() {
    // Still fits an int, whose largest value is 2147483647, but doubling it would not. Width
    // arithmetic on the way to the painter has to allow for that.
    ui().penWidthBox()->setEditText(QStringLiteral("2000000000"));
    QCOMPARE(ui().strokes()->pen().penWidth, 2000000000);
    drag({100, 100}, {110, 100});
    // The stroke is ten pixels long, yet its width covers the canvas to both far corners.
    QCOMPARE(at(0, 0), Black);
    QCOMPARE(at(399, 219), Black);
    selectTool(ui().ellipseToolButton());
    ui().penStyleBox()->setCurrentIndex(6);
    drag({10, 10}, {40, 40}); // inside frame wider than the shape
    // The outline meets in the middle of the 30 by 30 box. Any interior left over would show white
    // here.
    QCOMPARE(at(25, 25), Black);
}

void TestDrawingTools::defaultColourDrawsBlack() {
    QCOMPARE(ui().colorPanel()->selectedColor(), DefaultColor);
    drag({10, 10}, {20, 10});
    QCOMPARE(at(12, 10), Black);
    // The default colour has to come out black by both routes, as the pen of a stroke and as the
    // fill of this tool.
    selectTool(ui().colorRectangleToolButton());
    drag({10, 30}, {20, 40});
    QCOMPARE(at(15, 35), Black);
}

void TestDrawingTools::chosenColourReachesPenAndFills() {
    ui().colorPanel()->setSelectedColor(colorValueFromRgb(0, 0, 255));
    QCOMPARE(ui().strokes()->pen().penColor, colorValueFromRgb(0, 0, 255));
    drag({10, 10}, {20, 10});
    QCOMPARE(at(12, 10), QColor(0, 0, 255));
    // Ellipses and rectangles keep a white interior whatever colour is chosen.
    selectTool(ui().rectangleToolButton());
    drag({10, 30}, {30, 50});
    QCOMPARE(at(10, 30), QColor(0, 0, 255));
    QCOMPARE(at(20, 40), White);
}

void TestDrawingTools::strokesOnAPastedPaletteImageKeepTheirColour_data() {
    QTest::addColumn<QColor>("colour");
    // Neither colour is in the palette of white, blue, red and black used below, so a stroke bent
    // to the nearest entry would show: dark grey, for instance, would turn black.
    QTest::newRow("pink") << QColor(0xff, 0x00, 0xff);
    QTest::newRow("dark grey") << QColor(0x33, 0x33, 0x33);
}

// A pasted picture takes the display's format, so its palette cannot bend later strokes to its
// nearest colours.
void TestDrawingTools::strokesOnAPastedPaletteImageKeepTheirColour() {
    QFETCH(QColor, colour);
    QImage palette(40, 20, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 0, 0)});
    // On an indexed image setPixel() takes a colour table index, not a colour. The result is four
    // stripes of 10 columns: white, blue, red, black.
    for (int y = 0; y < palette.height(); ++y)
        for (int x = 0; x < palette.width(); ++x)
            palette.setPixel(x, y, uint((x / 10) % 4));
    // Handed over as a 4-colour PNG, the way a program puts a palette picture on the clipboard.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QVERIFY(palette.save(&png, "PNG"));
    const QImage decoded = QImage::fromData(png.data(), "PNG");
    // The premise of the test: had decoding already turned the picture into full colour, there
    // would be no palette left to bend the stroke.
    QCOMPARE(decoded.format(), QImage::Format_Indexed8);
    QGuiApplication::clipboard()->setImage(decoded);

    ui().trigger("pasteAction");
    QCOMPARE(ui().document()->picture().bitmap().format(), QImage::Format_RGB32);
    QCOMPARE(at(15, 5), QColor(0, 0, 255)); // the pasted pixels themselves are kept
    ui().colorPanel()->setSelectedColor(
        colorValueFromRgb(colour.red(), colour.green(), colour.blue()));
    drag({2, 10}, {38, 10});
    // One probe in each stripe, along the stroke's row 10, so the colour is checked over each
    // palette entry.
    for (const int x : {2, 15, 25, 35})
        QCOMPARE(at(x, 10), colour);
}

void TestDrawingTools::clickGivesTheCanvasTheFocus() {
    // Without an active window QApplication::focusWidget() returns null, and the comparison below
    // could not succeed.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Puts the focus elsewhere first, so the click has to move it. The click lands on the overlay,
    // but the focus belongs to the canvas panel.
    ui().saveBmpButton()->setFocus();
    QTest::mouseClick(ui().overlay(), Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(QApplication::focusWidget(), ui().canvasPanel());
}

QTEST_MAIN(TestDrawingTools)
#include "tst_drawingtools.moc"
